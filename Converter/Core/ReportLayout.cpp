/*
 * Manages the columns of a report: the definitions read from XML, the ordered layout built from
 * them, and the optional settings of each column. The layout takes a new column only if the
 * current project's definitions know its name, so those must be in place before Add or
 * LoadFromNode is called. A saved layout is a "layout" node with "column" children, whose settings
 * are "options" children holding a name, a type code and a text. Column names are matched without
 * regard to letter case.
 */
#include "Converter/Core/ReportLayout.h"

#include "Common/TxmlNode.h"
#include "Common/xToken.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"

#include <algorithm>

namespace {

// Serves both saving and loading of the sort direction, so that both use the same words.
const QString kDirections = QStringLiteral("asc,desc");

// Type codes of the saved column settings, as the settings files of the
// program have always written them.
enum TVarCode {
    varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5, varCurrency = 6,
    varDate = 7, varOleStr = 8, varBoolean = 11, varShortInt = 16, varByte = 17, varWord = 18, varLongWord = 19,
    varInt64 = 20, varUInt64 = 21, varString = 0x100, varUString = 0x102,
};

// Gives the code under which a value is saved. This is a smaller set than VarFromText accepts: a
// value read as varSmallint is an int by then and is saved again as varInteger.
int VarCode(const QVariant& V)
{
    switch (V.typeId()) {
    case QMetaType::UnknownType: return varNull;
    case QMetaType::Bool: return varBoolean;
    case QMetaType::Int: return varInteger;
    case QMetaType::UInt: return varLongWord;
    case QMetaType::LongLong: return varInt64;
    case QMetaType::ULongLong: return varUInt64;
    case QMetaType::Float:
    case QMetaType::Double: return varDouble;
    // Strings, and types without a code of their own, are saved as text.
    default: return varUString;
    }
}

// Numbers locale-free, Booleans as "True" and "False".
QString VarText(const QVariant& V)
{
    switch (V.typeId()) {
    case QMetaType::Bool: return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Float:
    case QMetaType::Double: return FloatToText(V.toDouble());
    default: return V.toString();
    }
}

// The value of a saved text of a type; a text that does not fit its type
// is kept as text, so nothing read is lost.
QVariant VarFromText(int Code, const QString& Text)
{
    bool Ok = false;
    QVariant V;
    switch (Code) {
    case varEmpty:
    // Both codes give an invalid QVariant whatever the text says; VarCode writes it back as
    // varNull.
    case varNull: return QVariant();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: V = Text.toInt(&Ok); break;
    case varLongWord: V = Text.toUInt(&Ok); break;
    case varInt64: V = Text.toLongLong(&Ok); break;
    case varUInt64: V = Text.toULongLong(&Ok); break;
    case varSingle:
    case varDouble:
    case varCurrency:
    // A decimal comma is accepted too, so "1,5" reads as 1.5. Dates are plain numbers here and
    // come back as doubles.
    case varDate: V = QString(Text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&Ok); break;
    case varBoolean:
        if (EqualText(Text, QStringLiteral("True")) || Text == QLatin1String("-1") || Text == QLatin1String("1")) V = true;
        else if (EqualText(Text, QStringLiteral("False")) || Text == QLatin1String("0")) V = false;
        // V is still invalid when neither spelling matched, which sends the text to the fallback
        // below.
        Ok = V.isValid();
        break;
    // String codes and unknown codes leave Ok false, so they too end up as text.
    default: break;
    }
    // For example, "abc" under varInteger becomes the string "abc" and is saved next time as
    // varUString.
    return Ok ? V : QVariant(Text);
}

// A caption as saved: the text up to a zero character.
QString CaptionText(const QString& Caption)
{
    const qsizetype Zero = Caption.indexOf(QChar(0));
    return Zero < 0 ? Caption : Caption.left(Zero);
}

const TReportColumns* CurrentColumns()
{
    // Asked anew on each call, so the definitions are those of the project data at that moment.
    // Callers must expect null.
    return ProjectData() ? ProjectData()->ReportColumns() : nullptr;
}

} // namespace

// ---- Column settings ----

QVariant TReportColumnSettings::GetValue(const QString& Name) const
{
    for (const auto& V : FValues)
        if (V.first.compare(Name, Qt::CaseInsensitive) == 0) return V.second;
    // An unknown name looks the same as a stored null value; GetStr turns both into an empty text.
    return QVariant();
}

QString TReportColumnSettings::GetStr(const QString& Name) const
{
    return VarText(GetValue(Name));
}

void TReportColumnSettings::SetValue(const QString& Name, const QVariant& Value)
{
    for (auto& V : FValues)
        if (V.first.compare(Name, Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the entry's position and the spelling of its name, and
            // leaves one entry per name.
            V.second = Value;
            return;
        }
    FValues.append({Name, Value});
}

void TReportColumnSettings::LoadFromNode(const TxmlNode* Node)
{
    // Clears before the null check, so a null node also discards the earlier settings.
    Clear();
    if (!Node) return;
    // Goes through SetValue, so when a name occurs twice the later value wins.
    for (const TxmlNode* C : *Node)
        if (C->IsName(QStringLiteral("options")))
            SetValue(C->GetValues(QStringLiteral("name")),
                     VarFromText(C->GetValueInt(QStringLiteral("type")), C->GetValues(QStringLiteral("value"))));
}

void TReportColumnSettings::SaveToNode(TxmlNode* Node) const
{
    // Old options go first, or a second save would duplicate them. Counting down keeps the indexes
    // of the nodes still to be checked valid.
    for (int i = Node->Count() - 1; i >= 0; --i)
        if (Node->GetNodes(i)->IsName(QStringLiteral("options"))) Node->Delete(i);
    for (const auto& V : FValues) {
        TxmlNode* O = Node->Add(QStringLiteral("options"));
        O->SetValues(QStringLiteral("name"), V.first);
        O->SetValues(QStringLiteral("type"), QString::number(VarCode(V.second)));
        O->SetValues(QStringLiteral("value"), VarText(V.second));
    }
}

// ---- Column definitions ----

TReportColumns::TReportColumns(const std::shared_ptr<IXMLNode>& Root)
{
    const TxmlNode* R = GetTXMLNode(Root);
    if (!R) return;
    for (const TxmlNode* Columns : *R) {
        if (!Columns->IsName(QStringLiteral("columns"))) continue;
        for (TxmlNode* C : *Columns) {
            if (!C->IsName(QStringLiteral("column"))) continue;
            const QString Name = C->GetValues(QStringLiteral("name"));
            // A name may occur again, in the same or another "columns" group. The first occurrence
            // sets caption, width, type and format; later ones only add their node to Nodes.
            auto Known = std::find_if(FColumns.begin(), FColumns.end(), [&](const auto& D) {
                return D->Column.Name.compare(Name, Qt::CaseInsensitive) == 0;
            });
            if (Known != FColumns.end()) {
                (*Known)->Nodes.append(TXMLNodeWrap::Wrap(C));
                continue;
            }
            auto D = std::make_unique<TReportColumnDefinition>();
            D->Column.Name = Name;
            D->Column.Caption = C->GetValues(QStringLiteral("caption"));
            if (D->Column.Caption.isEmpty()) D->Column.Caption = Name;
            D->Column.Width = C->GetValueInt(QStringLiteral("width"));
            // A width that is absent or zero must not make the column invisible, so it gets 64.
            if (D->Column.Width == 0) D->Column.Width = 64;
            D->FieldType = C->GetValues(QStringLiteral("type"));
            D->Format = C->GetValues(QStringLiteral("format"));
            D->CanSummary = C->GetValueBool(QStringLiteral("summary"));
            D->Nodes.append(TXMLNodeWrap::Wrap(C));
            FColumns.push_back(std::move(D));
        }
    }
}

const TReportColumnDefinition* TReportColumns::Find(const QString& ColName) const
{
    // The definition remains owned by this object; callers must not delete it.
    for (const auto& D : FColumns)
        if (D->Column.Name.compare(ColName, Qt::CaseInsensitive) == 0) return D.get();
    return nullptr;
}

// ---- Layout ----

const TPropTable& TReportLayout::ClassPropTable()
{
    using C = TReportLayout;
    static const TPropTable T = TPropTableBuilder<C>(QStringLiteral("TReportLayout"), &TCustomProperties::ClassPropTable())
        .Prop(QStringLiteral("PageColumns"), &C::PageColumns, &C::SetPageColumns).Default(QStringLiteral("0"))
        .Prop(QStringLiteral("ViewProperties"), &C::ViewProperties, &C::SetViewProperties).Default(QString())
        .Object(QStringLiteral("Paper"), &C::FPaper)
        .Build();
    return T;
}

TReportLayout::TReportLayout()
    : FPaper(std::make_unique<ReportPaper::TPaperProperties>())
{
}

TReportColumn* TReportLayout::GetColumn(int Index) const
{
    // An index out of range raises, whereas the lookups by name return null or -1.
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FColumns[size_t(Index)].get();
}

TReportColumn* TReportLayout::Add(const QString& ColName)
{
    const TReportColumns* Columns = CurrentColumns();
    const TReportColumnDefinition* D = Columns ? Columns->Find(ColName) : nullptr;
    // Null tells the caller that the current project does not define this column; the layout is
    // left as it was.
    if (!D) return nullptr;
    auto Col = std::make_unique<TReportColumn>();
    Col->Name = D->Column.Name;
    Col->Width = D->Column.Width;
    Col->Caption = D->Column.Caption;
    FColumns.push_back(std::move(Col));
    // The column lives on the heap, so this pointer survives later additions and moves, until the
    // column is removed.
    return FColumns.back().get();
}

int TReportLayout::IndexOf(const QString& ColName) const
{
    for (int i = 0; i < Count(); ++i)
        if (EqualText(FColumns[size_t(i)]->Name, ColName)) return i;
    return -1;
}

TReportColumn* TReportLayout::Find(const QString& ColName) const
{
    const int i = IndexOf(ColName);
    return i < 0 ? nullptr : FColumns[size_t(i)].get();
}

void TReportLayout::Delete(const QString& ColName)
{
    const int i = IndexOf(ColName);
    if (i >= 0) FColumns.erase(FColumns.begin() + i);
}

void TReportLayout::Move(const QString& ColName, bool bUp)
{
    const int i = IndexOf(ColName);
    // An unknown name stays -1 and so raises below, as does moving the first column up or the last
    // one down.
    const int To = i < 0 ? i : (bUp ? i - 1 : i + 1);
    if (To < 0 || To >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(To));
    std::swap(FColumns[size_t(i)], FColumns[size_t(To)]);
}

void TReportLayout::MoveToFront(const QString& ColName)
{
    const int i = IndexOf(ColName);
    // Nothing to do for an unknown column or one already in front.
    if (i <= 0) return;
    // The column is taken out before its emptied slot is erased, and the others keep their order:
    // A, B, C with C moved gives C, A, B.
    auto Col = std::move(FColumns[size_t(i)]);
    FColumns.erase(FColumns.begin() + i);
    FColumns.insert(FColumns.begin(), std::move(Col));
}

int TReportLayout::ColWidth(const TReportColumn& Col)
{
    // Zero means that no width was set; 64 is also the default of the definitions.
    return Col.Width == 0 ? 64 : Col.Width;
}

int TReportLayout::SummaryWidth() const
{
    int W = 0;
    for (const auto& Col : FColumns) W += ColWidth(*Col);
    return W;
}

int TReportLayout::RecordsPerPage() const
{
    // The least row height, which also keeps the division below from dividing by zero. Without
    // larger rows a page holds 1080 / 24 = 45 records.
    int Height = 24;
    for (const auto& Col : FColumns) {
        if (!Col->FSettings) continue;
        const QVariant H = Col->FSettings->GetValue(QStringLiteral("height"));
        // Only integer heights count, each with 8 added; the tallest decides. A height of 100
        // makes rows of 108, thus 10 records per page.
        switch (H.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: Height = std::max<qlonglong>(Height, H.toLongLong() + 8); break;
        default: break;
        }
    }
    return 1080 / Height;
}

QString TReportLayout::Heading(const TReportColumn& Col)
{
    // Only the caption's part before a zero character is translated, the same part that is saved.
    return Translate(Col.Caption.isEmpty() ? Col.Name : CaptionText(Col.Caption));
}

const TReportColumnDefinition* TReportLayout::Definition(const TReportColumn& Col)
{
    const TReportColumns* Columns = CurrentColumns();
    return Columns ? Columns->Find(Col.Name) : nullptr;
}

TReportColumnSettings& TReportLayout::Settings(TReportColumn& Col)
{
    // Created on first access. SaveToNode and RecordsPerPage skip columns without settings, so
    // read-only code should test FSettings instead of calling this.
    if (!Col.FSettings) Col.FSettings = std::make_unique<TReportColumnSettings>();
    return *Col.FSettings;
}

void TReportLayout::SaveToNode(const std::shared_ptr<IXMLNode>& Root)
{
    TxmlNode* R = GetTXMLNode(Root);
    if (!R) return;
    TxmlNode* L = R->Add(QStringLiteral("layout"));
    L->SetValues(QStringLiteral("order_by"), OrderBy.FieldName);
    L->SetOrdValue(QStringLiteral("order_direction"), kDirections, OrderBy.Direction);
    for (const auto& Col : FColumns) {
        TxmlNode* C = L->Add(QStringLiteral("column"));
        C->SetValues(QStringLiteral("name"), Col->Name);
        C->SetValues(QStringLiteral("caption"), CaptionText(Col->Caption));
        C->SetValues(QStringLiteral("width"), QString::number(Col->Width));
        if (Col->FSettings) Col->FSettings->SaveToNode(C);
    }
}

void TReportLayout::LoadFromNode(const std::shared_ptr<IXMLNode>& Root)
{
    // Runs before the checks, so a missing root or "layout" node does not keep the old columns.
    Clear();
    const TxmlNode* R = GetTXMLNode(Root);
    const TxmlNode* L = R ? R->FindNode(QStringLiteral("layout")) : nullptr;
    if (!L) return;
    OrderBy.FieldName = L->GetValues(QStringLiteral("order_by"));
    OrderBy.Direction = static_cast<TReportSortDirection>(L->GetOrdValue(QStringLiteral("order_direction"), kDirections, rsdAsc));
    for (const TxmlNode* C : *L) {
        if (!C->IsName(QStringLiteral("column"))) continue;
        TReportColumn* Col = Add(C->GetValues(QStringLiteral("name")));
        // A saved column that the current definitions no longer contain is dropped, and loading
        // goes on with the next.
        if (!Col) continue;
        Col->Caption = C->GetValues(QStringLiteral("caption"));
        Col->Width = C->GetValueInt(QStringLiteral("width"));
        // This replaces the width Add took from the definition; a saved zero becomes 96 here, not
        // 64.
        if (Col->Width == 0) Col->Width = 96;
        // The test avoids creating empty settings for columns saved without any.
        if (C->FindNode(QStringLiteral("options"))) Settings(*Col).LoadFromNode(C);
    }
    // File-name columns lead, when the report mode offers them.
    if (!Find(QStringLiteral("filename")) && !Add(QStringLiteral("FileName"))) return;
    // Each call puts its column before the previous one, so the order ends as LineNo, FileIcon,
    // FileName. Columns not in the layout are ignored.
    MoveToFront(QStringLiteral("FileName"));
    MoveToFront(QStringLiteral("FileIcon"));
    MoveToFront(QStringLiteral("LineNo"));
}

void TReportLayout::AssignColumns(const TReportLayout& Source)
{
    // Without this test, assigning a layout to itself would clear the columns before they were
    // copied.
    if (&Source == this) return;
    Clear();
    for (const auto& S : Source.FColumns) {
        auto Col = std::make_unique<TReportColumn>();
        Col->Name = S->Name;
        Col->Width = S->Width;
        Col->Caption = S->Caption;
        // Each layout gets its own settings object, so a later change in one does not reach the
        // other.
        if (S->FSettings) Col->FSettings = std::make_unique<TReportColumnSettings>(*S->FSettings);
        FColumns.push_back(std::move(Col));
    }
    // The sort order goes along with the columns; the source's paper and page columns are not
    // copied.
    OrderBy = Source.OrderBy;
}
