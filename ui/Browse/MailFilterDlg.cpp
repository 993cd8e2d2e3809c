/*
 * Lets the user edit a mail filter and pick a range of rows to check or uncheck. The filter dialog
 * builds one frame per field named by the store, loads each from the filter's present condition,
 * and writes them back in Apply once the dialog is accepted. The frames share an interface of
 * IsEmpty, Save and Load, so the dialog needs to know the field's type just when it creates them.
 * The range dialog is a plain form that OpenCheckRange fills and reads.
 */
#include "ui/Browse/MailFilterDlg.h"

#include "Converter/Core/cmTranslate.h"
#include "ui/Browse/MailDataStore.h"
#include "ui/Forms/cmForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The layout is made here because the derived constructors append their editor to it, below the
// caption.
TCommonMailFilterFrame::TCommonMailFilterFrame(QWidget* Parent) : QWidget(Parent)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(8, 4, 8, 4);
    lbCaption = new QLabel(this);
    L->addWidget(lbCaption);
}

void TCommonMailFilterFrame::Open(const QString& Caption, const QString& FieldName)
{
    FFieldName = FieldName;
    lbCaption->setText(Caption + QLatin1Char(':'));
}

TMailFilterTextFrame::TMailFilterTextFrame(QWidget* Parent) : TCommonMailFilterFrame(Parent)
{
    edtCondition = new QLineEdit(this);
    layout()->addWidget(edtCondition);
}

bool TMailFilterTextFrame::IsEmpty() const
{
    return edtCondition->text().trimmed().isEmpty();
}

// The text is kept as one string, such as "invoice, offer"; it is split into words when the filter
// tests its first row.
void TMailFilterTextFrame::Save(TMailFilterCondition& Condition) const
{
    Condition.Condition = mcContains;
    Condition.Value = edtCondition->text().trimmed();
}

void TMailFilterTextFrame::Load(const TMailFilterCondition& Condition)
{
    edtCondition->setText(Condition.Value.toString());
}

TMailFilterDateFrame::TMailFilterDateFrame(QWidget* Parent) : TCommonMailFilterFrame(Parent)
{
    cbCondition = new QComboBox(this);
    // The position in the list is what Save stores, so the captions must stay in the order of
    // TDatePeriod.
    for (const QString& Period : DatePeriodCaptions()) cbCondition->addItem(Translate(Period));
    layout()->addWidget(cbCondition);
}

bool TMailFilterDateFrame::IsEmpty() const
{
    // Index 0 is "Anytime" and -1 means no choice; neither restricts the dates, so neither becomes
    // a condition.
    return cbCondition->currentIndex() <= 0;
}

// Writes the period number alone. The mcMore set by NewCondition is provisional: "Yesterday" is
// saved as 1 and turned into mcBetween when the filter prepares the condition.
void TMailFilterDateFrame::Save(TMailFilterCondition& Condition) const
{
    Condition.Value = cbCondition->currentIndex();
}

void TMailFilterDateFrame::Load(const TMailFilterCondition& Condition)
{
    cbCondition->setCurrentIndex(Condition.Value.toInt());
}

TMailFilterDialog::TMailFilterDialog(TMailDataStore& Store, TMailFilter& Filter, QWidget* Parent)
    : QDialog(Parent), FFilter(Filter)
{
    setWindowTitle(tr("Mail filter"));
    auto* L = new QVBoxLayout(this);
    for (const QString& Name : Store.FilterFields().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const TField* F = Store.FindField(Name.trimmed());
        // A name the store doesn't know gets no frame, and neither does a field that is not text
        // or date, such as a number or a Boolean.
        if (!F) continue;
        TCommonMailFilterFrame* Frame = nullptr;
        if (F->DataType() == ftString || F->DataType() == ftWideString) Frame = new TMailFilterTextFrame(this);
        else if (F->IsDateTime()) Frame = new TMailFilterDateFrame(this);
        if (!Frame) continue;
        Frame->Open(Translate(F->DisplayName()), F->FieldName());
        // A field without a condition keeps its frame as constructed: an empty text or "Anytime".
        if (const PMailFilterCondition C = Filter.Find(F->FieldName())) Frame->Load(*C);
        L->addWidget(Frame);
        FFrames.push_back(Frame);
    }
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    L->addStretch();
    L->addWidget(Buttons);
    // Room for the whole title, and for longer words than English ones.
    setMinimumWidth(TitleFitWidth(this, 360));
}

void TMailFilterDialog::Apply()
{
    // Starting from an empty list is how a cleared frame loses its condition. It also drops the
    // words and date bounds worked out for the old conditions, so the new ones are prepared
    // afresh.
    FFilter.Clear();
    for (const TCommonMailFilterFrame* Frame : FFrames) {
        if (Frame->IsEmpty()) continue;
        PMailFilterCondition C = FFilter.Add(Frame->FieldName(), Frame->NewCondition(), QVariant());
        // C points into the filter's vector and is valid until the next Add, so it has to be
        // filled within this pass.
        Frame->Save(*C);
    }
}

bool TMailFilterDialog::Execute(TMailDataStore& Store, TMailFilter& Filter, QWidget* Parent)
{
    TMailFilterDialog Dlg(Store, Filter, Parent);
    // Nothing has touched the filter up to here, so Cancel leaves the old conditions in force.
    if (Dlg.exec() != QDialog::Accepted) return false;
    Dlg.Apply();
    return true;
}

TCheckRangeDialog::TCheckRangeDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(tr("Check range"));
    auto* L = new QFormLayout(this);
    edFrom = new QSpinBox(this);
    edTo = new QSpinBox(this);
    // Rows are numbered from 0 (the "#" column): the first row must be reachable.
    edFrom->setRange(0, 1 << 30);
    edTo->setRange(0, 1 << 30);
    cbUncheck = new QCheckBox(tr("Uncheck"), this);
    L->addRow(tr("Check from:"), edFrom);
    L->addRow(tr("Check to:"), edTo);
    L->addRow(cbUncheck);
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    L->addRow(Buttons);
    setMinimumWidth(TitleFitWidth(this));
}

// From and To give the starting values and, on OK, take the result; on Cancel all three arguments
// keep their values. The incoming Check is not read: the box starts unticked, so a plain OK
// returns true. A negative start value shows as 0, the lower limit of the spin boxes.
bool OpenCheckRange(int& From, int& To, bool& Check, QWidget* Parent)
{
    TCheckRangeDialog Dlg(Parent);
    Dlg.edFrom->setValue(From);
    Dlg.edTo->setValue(To);
    if (Dlg.exec() != QDialog::Accepted) return false;
    From = Dlg.edFrom->value();
    To = Dlg.edTo->value();
    Check = !Dlg.cbUncheck->isChecked();
    return true;
}
