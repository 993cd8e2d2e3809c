/*
 * Keeps rows of typed values in memory and hands them out through fields that read and write the
 * row under a shared cursor. A field holds no value itself: reads go through GetFieldValue of its
 * data set, while writes are converted to the field's type and then passed to SetFieldValue. The
 * in-memory table must be open before Append or Edit, and takes values only from then until Post
 * or Cancel. A cell's position in its row equals the field's index, so adding a field widens the
 * stored rows too.
 */
#include "Platform/DataSet/DataSet.h"

#include "Common/xTemplate.h"

#include <cmath>

namespace {

// A value in the form the field type keeps it.
QVariant Normalize(TFieldType Type, const QVariant& V)
{
    // Null and invalid input both become the invalid QVariant, which lets the field getters test
    // isValid alone.
    if (!V.isValid() || V.isNull()) return QVariant();
    switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return QVariant(V.toLongLong());
    case ftBoolean: return QVariant(V.toBool());
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime: return QVariant(V.toDouble());
    case ftBlob:
    case ftGraphic: return QVariant(V.toByteArray());
    default: return QVariant(V.toString());
    }
}

} // namespace

TField::TField(TDataSet* DataSet, int Index, const QString& Name, TFieldType Type, int Size)
    : FDataSet(DataSet), FIndex(Index), FName(Name), FType(Type), FSize(Size)
{
}

TAlignment TField::Alignment() const
{
    return IsNumeric() ? taRightJustify : taLeftJustify;
}

QVariant TField::Value() const
{
    return FDataSet->GetFieldValue(FIndex);
}

void TField::SetValue(const QVariant& Value)
{
    FDataSet->SetFieldValue(FIndex, Normalize(FType, Value));
}

qint64 TField::AsLargeInt() const
{
    const QVariant V = Value();
    if (!V.isValid()) return 0;
    // Doubles, dates among them, round to the nearest whole number with halves away from zero: 2.5
    // gives 3, -2.5 gives -3.
    if (V.typeId() == QMetaType::Double) return qint64(std::llround(V.toDouble()));
    return V.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant V = Value();
    return V.isValid() ? V.toDouble() : 0.0;
}

bool TField::AsBoolean() const
{
    const QVariant V = Value();
    return V.isValid() && V.toBool();
}

QByteArray TField::AsBytes() const
{
    const QVariant V = Value();
    if (!V.isValid()) return {};
    return V.typeId() == QMetaType::QString ? V.toString().toUtf8() : V.toByteArray();
}

QString TField::AsString() const
{
    return ValueText(FType, Value(), FDataSet->FormatSettings, false);
}

QString TField::DisplayText() const
{
    if (OnGetText) {
        QString Text;
        // The handler starts with an empty Text, and what it leaves there is shown even if empty;
        // there is no fall-back to the default text.
        OnGetText(const_cast<TField&>(*this), Text, true);
        return Text;
    }
    return ValueText(FType, Value(), FDataSet->FormatSettings, true);
}

QString TField::ValueText(TFieldType Type, const QVariant& Value, const TFormatSettings& Settings, bool Display)
{
    if (!Value.isValid() || Value.isNull()) return QString();
    switch (Type) {
    case ftBoolean: return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat: {
        // Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3. QString::number
        // writes a point whatever the locale, hence the replacement below.
        QString S = QString::number(Value.toDouble(), 'g', 15);
        if (Settings.DecimalSeparator != QLatin1Char('.')) S.replace(QLatin1Char('.'), Settings.DecimalSeparator);
        return S;
    }
    case ftDate: return DateTimeUtil::ToQDateTime(Value.toDouble()).date().toString(Settings.ShortDateFormat);
    case ftTime: return DateTimeUtil::ToQDateTime(Value.toDouble()).time().toString(Settings.LongTimeFormat);
    case ftDateTime: return TMacro::FormatDateTime(QStringLiteral("c"), Value.toDouble(), Settings);
    case ftBlob:
    case ftGraphic: return Display ? QStringLiteral("(BLOB)") : QString::fromUtf8(Value.toByteArray());
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return QString::number(Value.toLongLong());
    default: return Value.toString();
    }
}

// ---------------------------------------------------------------------------

TDataSet::~TDataSet() = default;

TField* TDataSet::FindField(const QString& Name) const
{
    for (const auto& F : FFields)
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0) return F.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& Name) const
{
    if (TField* F = FindField(Name)) return F;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
}

void TDataSet::SetFieldValue(int, const QVariant&)
{
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

TField* TDataSet::AddFieldDef(const QString& Name, TFieldType Type, int Size)
{
    // The index is the count before the push, which is the new field's position. Fields are held
    // by pointer, so TField addresses handed out earlier survive growth of the vector.
    FFields.push_back(std::make_unique<TField>(this, FieldCount(), Name, Type, Size));
    return FFields.back().get();
}

// ---------------------------------------------------------------------------

TMemData::TMemData()
{
    AddFieldDef(QStringLiteral("RecId"), ftInteger, 0);
}

TField* TMemData::AddField(const QString& Name, TFieldType Type, int Size)
{
    if (FindField(Name)) throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(Name));
    TField* F = AddFieldDef(Name, Type, Size);
    // Existing rows get a null cell, and so does the copy saved by Edit; a shorter row put back by
    // Cancel would be read past its end.
    for (auto& Row : FRows) Row.emplace_back();
    if (!FSaved.empty()) FSaved.emplace_back();
    return F;
}

void TMemData::Open()
{
    if (FState == dsInactive) FState = dsBrowse;
    FCurrent = FRows.empty() ? -1 : 0;
}

void TMemData::Close()
{
    // The fields and FNextRecId stay, so a reopened table does not give out the same RecId numbers
    // again.
    FRows.clear();
    FSaved.clear();
    FCurrent = -1;
    FState = dsInactive;
}

void TMemData::CheckBrowse(const char* Operation) const
{
    if (FState == dsInactive) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FState != dsBrowse)
        throw EDatabaseError(QStringLiteral("%1: dataset in edit or insert mode").arg(QLatin1String(Operation)));
}

void TMemData::First()
{
    FCurrent = FRows.empty() ? -1 : 0;
}

void TMemData::Next()
{
    // Stops one past the last row: with 3 rows FCurrent goes 0, 1, 2, 3 and stays there, where
    // RecNo is 0 and values read as null.
    if (!Eof()) ++FCurrent;
}

bool TMemData::Eof() const
{
    return FCurrent < 0 || FCurrent >= int(FRows.size());
}

void TMemData::Last()
{
    FCurrent = int(FRows.size()) - 1;
}

void TMemData::SetRecNo(int Value)
{
    if (Value < 1 || Value > int(FRows.size()))
        throw EDatabaseError(QStringLiteral("Record number %1 out of range").arg(Value));
    FCurrent = Value - 1;
}

void TMemData::Append()
{
    CheckBrowse("Append");
    std::vector<QVariant> Row(static_cast<size_t>(FieldCount()));
    // Cell 0 is RecId, the field the constructor adds first. The number of a cancelled row is not
    // reused.
    Row[0] = QVariant(FNextRecId++);
    FRows.push_back(std::move(Row));
    FCurrent = int(FRows.size()) - 1;
    FState = dsInsert;
}

void TMemData::Edit()
{
    CheckBrowse("Edit");
    if (Eof()) throw EDatabaseError(QStringLiteral("Edit: no current record"));
    FSaved = FRows[size_t(FCurrent)];
    FState = dsEdit;
}

void TMemData::Post()
{
    // SetFieldValue has already written into the row itself, so posting only ends the mode and
    // drops the copy kept for Cancel.
    if (FState == dsEdit || FState == dsInsert) FState = dsBrowse;
    FSaved.clear();
}

void TMemData::Cancel()
{
    if (FState == dsInsert) {
        FRows.erase(FRows.begin() + FCurrent);
        // The cursor lands on the last remaining row, or -1 when none is left, not on the row that
        // was current before Append.
        FCurrent = int(FRows.size()) - 1;
    } else if (FState == dsEdit) {
        FRows[size_t(FCurrent)] = std::move(FSaved);
    }
    FSaved.clear();
    if (FState != dsInactive) FState = dsBrowse;
}

QVariant TMemData::ValueAt(int RecNo, int Index) const
{
    if (RecNo < 1 || RecNo > int(FRows.size()) || Index < 0 || Index >= FieldCount()) return QVariant();
    return FRows[size_t(RecNo - 1)][size_t(Index)];
}

QVariant TMemData::GetFieldValue(int Index) const
{
    if (Eof()) return QVariant();
    return FRows[size_t(FCurrent)][size_t(Index)];
}

void TMemData::SetFieldValue(int Index, const QVariant& Value)
{
    if (FState != dsEdit && FState != dsInsert) throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    FRows[size_t(FCurrent)][size_t(Index)] = Value;
}

void TMemData::CopyFromDataSet(TDataSet& Source)
{
    std::vector<std::pair<TField*, TField*>> Map;
    for (const auto& S : Source) {
        // RecId is skipped because Append numbers each copied row afresh in this table.
        if (S->FieldName().compare(QLatin1String("RecId"), Qt::CaseInsensitive) == 0) continue;
        TField* D = FindField(S->FieldName());
        if (!D) {
            D = AddField(S->FieldName(), S->DataType(), S->Size());
            D->Visible = S->Visible;
            D->DisplayLabel = S->DisplayLabel;
            D->Tag = S->Tag;
        }
        if (S->OnGetText) D->OnGetText = S->OnGetText;
        Map.emplace_back(S.get(), D);
    }
    if (!Active()) Open();
    for (Source.First(); !Source.Eof(); Source.Next()) {
        Append();
        // SetValue converts to the target's type, so a field already here may differ from its
        // namesake: a Boolean true lands in a text field as "true".
        for (const auto& [S, D] : Map) D->SetValue(S->Value());
        Post();
    }
    First();
}
