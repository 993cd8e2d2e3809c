#pragma once
// A project module whose report mode 0 offers the columns of a "columns"
// XML text, and XML helpers for the report tests.

#include "tests/Core/MailOptionFixtures.h"

#include "Common/TxmlParser.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ReportLayout.h"
#include "Converter/Core/dmProject.h"
#include "tests/TestDefinitionCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The tree of an XML text, under a nameless root.
inline std::unique_ptr<TxmlNode> ParseXML(const QString& Text)
{
    auto Root = std::make_unique<TxmlNode>();
    TxmlParser(Root.get()).LoadFromBytes(Text.toUtf8());
    return Root;
}

// The XML text of an element, indented by four blanks a level, without
// the blank the writer may put before the end of a start tag.
inline QString XMLText(const TxmlNode* Node)
{
    QStringList Lines;
    Node->SaveToStrings(Lines, 0, wxoCloseInvalidTags);
    static const QRegularExpression BlankBeforeEnd(QStringLiteral("(\\S) +(/?>)"));
    return Lines.join(QLatin1Char('\n')).replace(BlankBeforeEnd, QStringLiteral("\\1\\2"));
}

// A "columns" element with one plain column per name.
inline QString ColumnsXML(const QStringList& Names)
{
    QString S = QStringLiteral("<columns>");
    for (const QString& N : Names) S += QStringLiteral("<column name=\"%1\"/>").arg(N);
    return S + QStringLiteral("</columns>");
}

// The columns of the mail report.
inline QStringList MailColumnNames()
{
    return {"Sender",   "Subject",      "To",       "CC",          "BCC",      "ClientSubmit", "Delivery",
            "Creation", "Modification", "Attaches", "Priority",    "Headers",  "Body"};
}

// The current project while it lives, with a provider that gives Columns
// for report mode 0 and counts its calls; the default folder is a
// temporary folder.
class TReportProject {
public:
    explicit TReportProject(const QString& Columns = ColumnsXML(MailColumnNames()))
    {
        InitProjectResources();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        ProductId() = QStringLiteral("RavelinWendlore");
        ProjectName() = QStringLiteral("Wendlore");
        ReportDefinitionProvider() = [this, Columns](int Mode) {
            ++Calls;
            if (Mode != 0) throw Exception(QStringLiteral("Mail report unsupported mode"));
            return ParseXML(Columns);
        };
        Project = TProjectData::Create<TProjectData>();
        DefaultFolder() = Folder();
    }
    ~TReportProject()
    {
        Project.reset();
        ReportDefinitionProvider() = nullptr;
        DefaultFolder().clear();
        LastDestinationFolder().clear();
    }
    TReportProject(const TReportProject&) = delete;
    TReportProject& operator=(const TReportProject&) = delete;

    QString Folder() const { return IncludeTrailingDelimiter(Dir.path()); }

    QTemporaryDir Dir;
    int Calls = 0;
    std::unique_ptr<TProjectData> Project;
};

// The names of a layout's columns, in order.
inline QStringList ColumnNames(const TReportLayout& Layout)
{
    QStringList Names;
    for (const auto& Col : Layout) Names << Col->Name;
    return Names;
}
