/*
 * Makes an editing form out of an object's property table. Build walks the table, or a given list
 * of rows, and AddRow picks a control by the property's kind and records it in FEditors with its
 * path, owner and property. Load and Save then go over that one list, copying values from the
 * objects to the controls and back, so Build has to come first. The records hold plain pointers:
 * the edited object and its nested objects must outlive the last Load or Save.
 */
#include "ui/Wizard/PropertyFrame.h"

#include "ui/Wizard/ButtonEdit.h"

#include "Converter/Core/PropInfo.h"
#include "Converter/Core/cmTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

QString PropertyCaption(const QString& Name)
{
    QString S;
    for (int i = 0; i < Name.size(); ++i) {
        const QChar C = Name[i];
        // A word starts at a capital after a small letter, or at one before a small letter, which
        // ends a run of capitals: "LogPath" gives "Log path" and "XMLFile" gives "XML file".
        const bool Boundary = i > 0 && C.isUpper() && (Name[i - 1].isLower() || (i + 1 < Name.size() && Name[i + 1].isLower()));
        if (Boundary) S += QLatin1Char(' ');
        S += (i > 0 && Boundary) ? C.toLower() : C;
    }
    if (!S.isEmpty()) S[0] = S[0].toUpper();
    return S;
}

std::function<QString(QWidget*, const QString&, const QString&)>& TPropertyFrame::FolderDialog()
{
    // Returned by reference, so that a caller can put another chooser in place of the system
    // dialog; it serves all frames.
    static std::function<QString(QWidget*, const QString&, const QString&)> F =
        [](QWidget* Parent, const QString& Caption, const QString& Start) {
            return QFileDialog::getExistingDirectory(Parent, Caption, Start);
        };
    return F;
}

TPropertyFrame::TPropertyFrame(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PropertyFrame"));
}

void TPropertyFrame::Build(TPersistent* Object)
{
    FObject = Object;
    // A widget takes only one layout, so Build is for a single call per frame.
    auto* Form = new QFormLayout(this);
    Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (Object) AddRows(Object, QString(), Form);
}

void TPropertyFrame::Build(TPersistent* Object, const std::vector<TRow>& Rows)
{
    FObject = Object;
    auto* Form = new QFormLayout(this);
    Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (!Object) return;
    for (const TRow& R : Rows)
        if (const TPropInfo* P = Object->PropTable().Find(R.Name))
            AddRow(Object, *P, P->Name, R.Caption.isEmpty() ? PropertyCaption(P->Name) : R.Caption, R.Folder, Form);
}

void TPropertyFrame::AddRows(TPersistent* Object, const QString& Prefix, QFormLayout* Form)
{
    for (const TPropInfo* P : Object->PropTable().Items()) {
        // The flag drops plain properties only; an object is still entered, and its own properties
        // are judged one by one.
        if (P->Has(pfCmdIgnore) && P->Kind != TPropKind::Object) continue;
        const QString Path = Prefix + P->Name;
        if (P->Kind == TPropKind::Object) {
            TPersistent* Nested = GetObjectProp(*Object, *P);
            if (!Nested) continue;
            auto* Box = new QGroupBox(Translate(PropertyCaption(P->Name)), this);
            Box->setObjectName(Path);
            auto* Inner = new QFormLayout(Box);
            Inner->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            // Nested paths are dotted, as in "Outer.Inner", which keeps equal names in different
            // objects apart in FEditors and Editor().
            AddRows(Nested, Path + QLatin1Char('.'), Inner);
            // No rows means that nothing in the box was recorded in FEditors, so deleting it
            // leaves no dangling control.
            if (Inner->rowCount() == 0) delete Box;
            else Form->addRow(Box);
            continue;
        }
        // Tested after the object case, so a read-only object property still shows its writable
        // members.
        if (P->IsReadOnly()) continue;
        AddRow(Object, *P, Path, PropertyCaption(P->Name), false, Form);
    }
}

void TPropertyFrame::AddRow(TPersistent* Owner, const TPropInfo& P, const QString& Path, const QString& Caption,
                            bool Folder, QFormLayout* Form)
{
    QWidget* Control = nullptr;
    QWidget* Field = nullptr;
    switch (P.Kind) {
    case TPropKind::Bool: {
        auto* C = new QCheckBox(Translate(Caption), this);
        Control = C;
        Form->addRow(C);
        FEditors.push_back({Path, Owner, &P, C});
        C->setObjectName(Path);
        // Leaves early because a check box carries its own caption and needs no label beside it.
        return;
    }
    case TPropKind::Enum: {
        auto* C = new QComboBox(this);
        if (P.ValueNames) C->addItems(*P.ValueNames);
        Control = C;
        break;
    }
    case TPropKind::Set: {
        auto* C = new QListWidget(this);
        if (P.ValueNames)
            for (const QString& N : *P.ValueNames) {
                auto* I = new QListWidgetItem(N, C);
                I->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                I->setCheckState(Qt::Unchecked);
            }
        // Room for six rows at most, the rest scrolls: ten rows of 20 pixels give 6 * 20 + 6 =
        // 126.
        C->setMaximumHeight(C->sizeHintForRow(0) * std::min(6, C->count()) + 6);
        Control = C;
        break;
    }
    case TPropKind::Integer: {
        auto* C = new QSpinBox(this);
        // The default range of 0 to 99 would clamp a loaded value, and Save would then store the
        // clamped one.
        C->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        Control = C;
        break;
    }
    case TPropKind::Float: {
        auto* C = new QDoubleSpinBox(this);
        C->setRange(-1e12, 1e12);
        C->setDecimals(4);
        Control = C;
        break;
    }
    case TPropKind::Char: {
        auto* C = new QLineEdit(this);
        C->setMaxLength(1);
        Control = C;
        break;
    }
    default: {  // String and Int64 (a 64-bit number does not fit a spin box)
        if (Folder) {
            auto* Row = new TButtonEdit(this);
            Row->Button()->setObjectName(Path + QStringLiteral("Button"));
            const QString Title = Translate(Caption);
            QLineEdit* C = Row->Edit();
            // FolderDialog() is looked up at each click, so a chooser replaced after Build still
            // counts. An empty result, as after Cancel, keeps the text.
            connect(Row, &TButtonEdit::buttonClicked, this, [this, C, Title] {
                const QString F = FolderDialog()(this, Title, C->text());
                if (!F.isEmpty()) C->setText(F);
            });
            Control = C;
            // The form gets the whole row, while Control stays the inner edit, so Load and Save
            // treat a folder like other text.
            Field = Row;
            break;
        }
        auto* C = new QLineEdit(this);
        if (P.Has(pfSecret)) C->setEchoMode(QLineEdit::Password);
        Control = C;
        break;
    }
    }
    Control->setObjectName(Path);
    Form->addRow(Translate(Caption), Field ? Field : Control);
    FEditors.push_back({Path, Owner, &P, Control});
}

QWidget* TPropertyFrame::Editor(const QString& Path) const
{
    // The first match wins, whatever the case of the letters; null when no row has that path.
    for (const TEditor& E : FEditors)
        if (E.Path.compare(Path, Qt::CaseInsensitive) == 0) return E.Control;
    return nullptr;
}

QStringList TPropertyFrame::Paths() const
{
    QStringList L;
    for (const TEditor& E : FEditors) L << E.Path;
    return L;
}

void TPropertyFrame::Load()
{
    for (const TEditor& E : FEditors) {
        const QVariant V = GetPropValue(*E.Owner, *E.Prop);
        // The control's class picks the conversion; an enum's value serves as the index in the
        // combo box, so ValueNames must be in value order.
        if (auto* C = qobject_cast<QCheckBox*>(E.Control)) C->setChecked(V.toBool());
        else if (auto* C = qobject_cast<QComboBox*>(E.Control)) C->setCurrentIndex(V.toInt());
        else if (auto* C = qobject_cast<QSpinBox*>(E.Control)) C->setValue(V.toInt());
        else if (auto* C = qobject_cast<QDoubleSpinBox*>(E.Control)) C->setValue(V.toDouble());
        else if (auto* C = qobject_cast<QListWidget*>(E.Control)) {
            for (int i = 0; i < C->count(); ++i)
                C->item(i)->setCheckState((V.toULongLong() >> i) & 1 ? Qt::Checked : Qt::Unchecked);
        } else if (auto* C = qobject_cast<QLineEdit*>(E.Control)) {
            C->setText(E.Prop->Kind == TPropKind::Char ? QString(V.value<QChar>()) : GetPropText(*E.Owner, *E.Prop));
        }
    }
}

void TPropertyFrame::Save()
{
    // Writes every editor back, changed or not, in the order the rows were built.
    for (const TEditor& E : FEditors) {
        TPersistent& O = *E.Owner;
        const TPropInfo& P = *E.Prop;
        if (auto* C = qobject_cast<QCheckBox*>(E.Control)) SetPropValue(O, P, C->isChecked());
        else if (auto* C = qobject_cast<QComboBox*>(E.Control)) SetPropValue(O, P, C->currentIndex());
        else if (auto* C = qobject_cast<QSpinBox*>(E.Control)) SetPropValue(O, P, C->value());
        else if (auto* C = qobject_cast<QDoubleSpinBox*>(E.Control)) SetPropValue(O, P, C->value());
        else if (auto* C = qobject_cast<QListWidget*>(E.Control)) {
            quint64 Bits = 0;
            for (int i = 0; i < C->count(); ++i)
                if (C->item(i)->checkState() == Qt::Checked) Bits |= quint64(1) << i;
            SetPropValue(O, P, QVariant(qulonglong(Bits)));
        } else if (auto* C = qobject_cast<QLineEdit*>(E.Control)) {
            if (P.Kind == TPropKind::Char) {
                // An emptied edit has no character to give, so the property keeps its old value.
                if (!C->text().isEmpty()) SetPropValue(O, P, QVariant::fromValue(C->text()[0]));
            } else {
                // Goes through text, as Load does, so a 64-bit number keeps all its digits.
                SetPropText(O, P, C->text());
            }
        }
    }
}
