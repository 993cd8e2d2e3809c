/*
 * Common part of the destination pages: the edit with its button, the timestamp box, the folder
 * buttons, the panel for format options and the error line. A descendant supplies the texts and
 * the edit's name, then calls PrepareDestination once the page can reach its properties. That call
 * sets FFormatFrame, on which LoadFormat and SaveFormat depend; while it is null they do nothing.
 */
#include "ui/Wizard/frWizardDestination.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/cmFileFormatFrame.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDestinationWizardFrame::TDestinationWizardFrame(QWidget* Owner, const QString& Description,
                                                 const QString& EditCaption, const QString& EditName)
    : TCommonWizardFrame(Owner)
{
    SetDescription(Description);
    QVBoxLayout* L = Content();
    L->addWidget(new QLabel(EditCaption, this));
    FEdit = new TButtonEdit(this);
    FEdit->setObjectName(EditName);
    FEdit->Edit()->setObjectName(EditName + QStringLiteral("Edit"));
    L->addWidget(FEdit);
    // An empty row between the edit and the timestamp box, with its layout ready for controls of a
    // descendant.
    FExtraRow = new QWidget(this);
    auto* Extra = new QVBoxLayout(FExtraRow);
    Extra->setContentsMargins(0, 0, 0, 0);
    L->addWidget(FExtraRow);
    cbCopyDateStamps = new QCheckBox(N_("Copy original timestamps"), this);
    cbCopyDateStamps->setObjectName(QStringLiteral("cbCopyDateStamps"));
    L->addWidget(cbCopyDateStamps);
    auto* Buttons = new QHBoxLayout;
    btnUseSource = new QPushButton(N_("Use source folder"), this);
    btnUseSource->setObjectName(QStringLiteral("btnUseSource"));
    bnSetDefault = new QPushButton(N_("Set this path as default"), this);
    bnSetDefault->setObjectName(QStringLiteral("bnSetDefault"));
    Buttons->addWidget(btnUseSource);
    Buttons->addWidget(bnSetDefault);
    Buttons->addStretch(1);
    L->addLayout(Buttons);
    pnSubType = new QWidget(this);
    pnSubType->setObjectName(QStringLiteral("pnSubType"));
    L->addWidget(pnSubType);
    lbError = new QLabel(this);
    lbError->setObjectName(QStringLiteral("lbError"));
    lbError->setWordWrap(true);
    // Keeps Qt from reading an error text as rich text, so characters such as "<" appear as they
    // are.
    lbError->setTextFormat(Qt::PlainText);
    lbError->setStyleSheet(QStringLiteral("color: red"));
    L->addWidget(lbError);
}

QString TDestinationWizardFrame::ErrorText() const
{
    return lbError->text();
}

// Keeps the flag, the message and the Next and Start buttons in step; a valid result also clears
// the old message.
void TDestinationWizardFrame::ShowCheck(bool Valid, const QString& Error)
{
    FValid = Valid;
    lbError->setText(Valid ? QString() : Error);
    EnableOK(Valid);
}

void TDestinationWizardFrame::PrepareDestination()
{
    TCustomProperties* P = Properties();
    const TPropertyOptions O = P ? P->PropertyOptions() : TPropertyOptions();
    // The box is shown only when the job has both options, and without properties it is hidden.
    cbCopyDateStamps->setVisible(O.Contains(potFiles) && O.Contains(potFileDestination));
    FFormatFrame = P ? TFileFormatFrameManager::SetFrame(P, pnSubType) : nullptr;
    // SetFrame hides the panel itself, but it is not called when there are no properties.
    if (!FFormatFrame) pnSubType->hide();
}

void TDestinationWizardFrame::LoadFormat()
{
    if (FFormatFrame) FFormatFrame->Load();
}

void TDestinationWizardFrame::SaveFormat()
{
    if (FFormatFrame) FFormatFrame->Save();
}

QString TDestinationWizardFrame::SourceFolder() const
{
    const TCustomProperties* P = Properties();
    if (!P) return QString();
    // Only a folder on disk: the entries of an archive live in no folder.
    auto OnDisk = [](const QString& Folder) {
        // The absolute test is needed because QFileInfo would look up a relative path from the
        // current directory.
        return QDir::isAbsolutePath(Folder) && QFileInfo(Folder).isDir() ? Folder : QString();
    };
    // A base path that is set decides alone: if it is no folder on disk the answer is empty, and
    // the first entry is not tried.
    if (!P->List().BasePath().isEmpty()) return OnDisk(P->List().BasePath());
    return P->List().Count() > 0 ? OnDisk(ExtractPathEx(P->List().GetPath(0))) : QString();
}

void TDestinationWizardFrame::SetDefaultFolder(const QString& Folder)
{
    // With a project the folder goes to its data; without one it is written through the reference
    // that DefaultFolder returns.
    if (TProjectData* D = ProjectData()) D->SetDefaultFolder(Folder);
    else DefaultFolder() = Folder;
}
