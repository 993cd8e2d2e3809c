/*
 * Builds the common look of a wizard page and links the page to its wizard. The wizard is found by
 * walking up the parents, and the job's properties are reached through it, so a page holds no copy
 * of either. Load and Save move values between those properties and the controls named in
 * FControls. Outside a wizard the button calls do nothing and Properties is null.
 */
#include "ui/Wizard/cmWizardFrame.h"

#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmProp.h"
#include "Common/TxmlNode.h"
#include "ui/Dialogs/cmDialog.h"
#include "ui/Wizard/xWizard.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TCommonWizardFrame::TCommonWizardFrame(QWidget* Owner) : QWidget(Owner)
{
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(61);
    // Without this a child widget shows its parent's background and the white palette colour would
    // not appear.
    Panel1->setAutoFillBackground(true);
    QPalette Pal = Panel1->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(Pal);
    auto* Head = new QHBoxLayout(Panel1);
    Head->setContentsMargins(12, 6, 12, 6);
    Image = new QLabel(Panel1);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(48, 48);
    Image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    Head->addWidget(Image);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont Bold = Label1->font();
    Bold.setBold(true);
    Label1->setFont(Bold);
    Label1->setStyleSheet(QStringLiteral("color: gray"));
    Head->addWidget(Label1, 1);
    Root->addWidget(Panel1);
    auto* Line = new QFrame(this);
    Line->setObjectName(QStringLiteral("Bevel1"));
    Line->setFrameShape(QFrame::HLine);
    Line->setStyleSheet(QStringLiteral("color: #d0d0d0"));
    Root->addWidget(Line);
    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("pnBody"));
    auto* Outer = new QVBoxLayout(Body);
    Outer->setContentsMargins(16, 12, 16, 12);
    FContent = new QVBoxLayout;
    FContent->setSpacing(6);
    Outer->addLayout(FContent);
    // The stretch comes after FContent, so controls that descendants add later stay at the top of
    // the page.
    Outer->addStretch(1);
    Root->addWidget(Body, 1);
}

void TCommonWizardFrame::SetDescription(const QString& Text)
{
    Label1->setText(Text);
}

void TCommonWizardFrame::Load()
{
    // A page without bindings, or one outside a wizard, is left untouched; such a page overrides
    // Load and Save to move its own values.
    if (!FControls.isEmpty() && Properties()) LoadBindings(FControls, this, *Properties());
}

void TCommonWizardFrame::Save()
{
    if (!FControls.isEmpty() && Properties()) SaveBindings(FControls, this, *Properties());
}

void TCommonWizardFrame::UpdateEx()
{
    for (QLabel* L : findChildren<QLabel*>()) L->update();
}

void TCommonWizardFrame::SelectFirstControl()
{
    for (QWidget* W : findChildren<QWidget*>()) {
        // Visibility is asked relative to the page, so this works while the page itself is still
        // hidden. The focus policy is tested by its tab bit, which skips labels and plain
        // containers. The first match in the object tree wins, which need not be the first in tab
        // order.
        if (W->isVisibleTo(this) && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus)) {
            W->setFocus();
            return;
        }
    }
}

// Searched anew on each call, so the answer stays right when the page gets another parent.
TCustomWizard* TCommonWizardFrame::GetWizard() const
{
    for (QObject* O = parent(); O; O = O->parent())
        if (auto* W = qobject_cast<TCustomWizard*>(O)) return W;
    return nullptr;
}

TCustomProperties* TCommonWizardFrame::Properties() const
{
    const TCustomWizard* W = GetWizard();
    return W ? W->Properties() : nullptr;
}

QString TCommonWizardFrame::FrameClass() const
{
    return WizardNode ? WizardNode->GetValues(QStringLiteral("class")) : QString();
}

void TCommonWizardFrame::EnableButton(TWizardButton Btn, bool bEnable)
{
    if (TCustomWizard* W = GetWizard()) W->EnableButton(Btn, bEnable);
}

void TCommonWizardFrame::SetButtons()
{
    if (TCustomWizard* W = GetWizard()) W->SetButtons();
}

void TCommonWizardFrame::EnableOK(bool bEnable)
{
    EnableButton(wbNext, bEnable);
    EnableButton(wbStart, bEnable);
}

void TCommonWizardFrame::Translate()
{
    TranslateForm(this);
}

int TCommonWizardFrame::GetIndex() const
{
    const TCustomWizard* W = GetWizard();
    return W ? W->IndexOfFrame(this) : -1;
}

// Saves before the rebuild, so that the page list is made from the new values. BeginUpdate and
// EndUpdate must come in pairs: a count left above 0 would turn this into a call without effect.
void TCommonWizardFrame::Changed()
{
    if (InUpdate()) return;
    Save();
    if (TCustomWizard* W = GetWizard()) W->BuildFrameList();
}
