#pragma once
// The columns a report mode offers (TReportColumns, read from the "columns"
// nodes of a report definition) and the layout a user chose from them
// (TReportLayout: columns in order with caption, width and settings, the
// sort column, page columns, view options and the report paper).

#include "Common/IXMLNode.h"
#include "Converter/Core/ReportPaper.h"
#include "Converter/Core/cmProp.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

enum TReportViewType { rstFullFileName, rstFullFolderName, rstSummary };
WENDLORE_ENUM_NAMES(TReportViewType, "rstFullFileName", "rstFullFolderName", "rstSummary")
using TReportViewProperties = TEnumSet<TReportViewType>;

enum TReportSortDirection { rsdAsc, rsdDesc };

struct TReportOrderBy {
    QString FieldName;
    TReportSortDirection Direction = rsdAsc;
};

// Named values of one layout column (names ignore letter case), such as the
// "height" of its rows or its "dateformat".
class TReportColumnSettings : public TObject {
public:
    void Clear() { FValues.clear(); }
    int Count() const { return int(FValues.size()); }
    // An invalid (null) value when absent.
    QVariant GetValue(const QString& Name) const;
    // The value as text; empty when absent.
    QString GetStr(const QString& Name) const;
    // Replaces the value of Name or adds it.
    void SetValue(const QString& Name, const QVariant& Value);
    // Every child "options" of Node (name, type code, value as text).
    void LoadFromNode(const TxmlNode* Node);
    // Replaces the children "options" of Node by one per value.
    void SaveToNode(TxmlNode* Node) const;

private:
    QList<QPair<QString, QVariant>> FValues;
};

// A column of a layout. Width is in pixels, 0 meaning the default.
struct TReportColumn {
    std::unique_ptr<TReportColumnSettings> FSettings;
    QString Name;
    int Width = 0;
    QString Caption;
};

// A column that a report mode offers.
struct TReportColumnDefinition {
    TReportColumn Column;
    QString FieldType;
    // The name of a data format of the column's values.
    QString Format;
    bool CanSummary = false;
    // Every node that defined the column (a name defined twice keeps both).
    QList<std::shared_ptr<IXMLNode>> Nodes;
};

// The column definitions of one report mode, in definition order.
class TReportColumns : public TObject {
public:
    // Reads every "column" of every child "columns" of Root.
    explicit TReportColumns(const std::shared_ptr<IXMLNode>& Root);
    TReportColumns(const TReportColumns&) = delete;
    TReportColumns& operator=(const TReportColumns&) = delete;

    int Count() const { return int(FColumns.size()); }
    // By name, letter case ignored; null when absent.
    const TReportColumnDefinition* Find(const QString& ColName) const;
    // The definitions in definition order.
    auto begin() const { return FColumns.cbegin(); }
    auto end() const { return FColumns.cend(); }

private:
    std::vector<std::unique_ptr<TReportColumnDefinition>> FColumns;
};

class TReportLayout : public TCustomProperties {
    WENDLORE_PUBLISHED()

public:
    TReportLayout();

    void Clear() { FColumns.clear(); }
    int Count() const { return int(FColumns.size()); }
    // EListError when Index is out of range.
    TReportColumn* GetColumn(int Index) const;
    // The columns in order.
    auto begin() const { return FColumns.cbegin(); }
    auto end() const { return FColumns.cend(); }

    // Appends the column of that name when the current report mode defines
    // one, with the definition's name, width and caption; null otherwise.
    TReportColumn* Add(const QString& ColName);
    // The first column of that name (ASCII letter case ignored), or null.
    TReportColumn* Find(const QString& ColName) const;
    void Delete(const QString& ColName);
    // Moves the column one place; EListError when it cannot move that way.
    void Move(const QString& ColName, bool bUp);
    // The width of a column, 64 when it has none.
    static int ColWidth(const TReportColumn& Col);
    int SummaryWidth() const;
    // How many rows of the tallest row height fit on a page.
    int RecordsPerPage() const;
    // What heads a column where it is shown (the wizard's choices, the
    // report's files): its caption, or its name without one, in the
    // interface's language.
    static QString Heading(const TReportColumn& Col);
    // The definition of a column in the current report mode, or null.
    static const TReportColumnDefinition* Definition(const TReportColumn& Col);
    // The settings of a column, made empty on first request.
    static TReportColumnSettings& Settings(TReportColumn& Col);

    // The columns and the sort order as a child "layout" of Root. Loading
    // starts from no column and keeps only the columns the current report
    // mode defines.
    void SaveToNode(const std::shared_ptr<IXMLNode>& Root) override;
    void LoadFromNode(const std::shared_ptr<IXMLNode>& Root) override;
    // Copies the columns (with their settings) and the sort order of Source.
    void AssignColumns(const TReportLayout& Source);

    int PageColumns() const { return FPageColumns; }
    void SetPageColumns(int Value) { FPageColumns = Value; }
    TReportViewProperties ViewProperties() const { return FViewProperties; }
    void SetViewProperties(TReportViewProperties Value) { FViewProperties = Value; }
    ReportPaper::TPaperProperties* Paper() const { return FPaper.get(); }

    TReportOrderBy OrderBy;

private:
    int IndexOf(const QString& ColName) const;
    void MoveToFront(const QString& ColName);

    std::vector<std::unique_ptr<TReportColumn>> FColumns;
    int FPageColumns = 0;
    TReportViewProperties FViewProperties;
    std::unique_ptr<ReportPaper::TPaperProperties> FPaper;
};
