// HTML documents the user opens: a message whose body holds scripts, frames,
// objects, event handlers, a javascript: link, a refresh and a base address
// comes out with none of them, its text, links and picture kept, the
// picture found beside the document. The program itself is run, one file a
// message and combined. Every output shows what a body holds for readers
// without scripts or plugins, and links nothing that would run.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/active.olm");

// "wendlore root Dest -olm active.olm -c Type" and More, settings below Home.
int Convert(const QString& Home, const QString& Dest, QString& Output, const QStringList& More = {},
            const QString& Type = QStringLiteral("HTML"))
{
    return RunScripted(
        QStringList{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), Type} + More,
        Home, Output);
}

// What a tool printed.
QString ToolOutput(const QString& Program, const QStringList& Args)
{
    QProcess P;
    P.start(Program, Args);
    return P.waitForFinished(60000) ? QString::fromUtf8(P.readAllStandardOutput()) : QString();
}

// The one file of Folder whose name ends with Ending.
QString OneFile(const QString& Folder, const QString& Ending)
{
    const QStringList Files = QDir(Folder).entryList({QLatin1Char('*') + Ending}, QDir::Files);
    return Files.size() == 1 ? Folder + QLatin1Char('/') + Files[0] : QString();
}

// What the text of the third message, its noscript and noembed content
// too, must show in every output; the links in it are text.
const char* const kFallbackTexts[] = {
    "Fallback report, first line.", "Shown without scripts.", "Shown without plugins.", "Data page", "Spaced script",
    "Encoded script", "Basic script", "Drawing page", "Tide table", "Script inside", "Fallback report, last line."};

void ExpectFallbackTexts(const QString& Text, const QString& Where)
{
    for (const char* Want : kFallbackTexts)
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Want))) << Want << " in " << Where.toStdString();
}

// Link targets that would run something.
bool IsRunnable(QString Target)
{
    Target = Target.trimmed().toLower();
    for (const char* Prefix : {"javascript:", "vbscript:", "data:text/html", "data:image/svg+xml"})
        if (Target.startsWith(QLatin1String(Prefix))) return true;
    return false;
}

QString Read(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// What the document of the active message must and must not hold; Folder
// is where the document lies (its picture's path is relative to it).
void CheckDocument(const QString& Folder, const QString& Html)
{
    for (const char* Gone : {"<script", "INJECTED", "<iframe", "<object", "<embed", "onload", "onclick",
                             "javascript:", "<base", "refresh", "example.com/frame"})
        EXPECT_FALSE(Html.contains(QLatin1String(Gone), Qt::CaseInsensitive)) << Gone;
    for (const char* Kept : {"<p>Harbour report, first line.</p>", "<p>Click-free paragraph.</p>",
                             "<a>Harmless link text</a>", "<p>Harbour report, last line.</p>",
                             // The link relative to the base address now holds it.
                             "<a href=\"http://example.com/dir/report.html?a=1&amp;b=2\">Full report</a>",
                             "<a href=\"https://other.example/x\">Elsewhere</a>"})
        EXPECT_TRUE(Html.contains(QLatin1String(Kept))) << Kept;
    // The picture shown by its content id is the saved one, beside the document.
    static const QRegularExpression Picture(QStringLiteral("<img src=\"([^\"]+)\" alt=\"lantern\">"));
    const QRegularExpressionMatch M = Picture.match(Html);
    ASSERT_TRUE(M.hasMatch());
    const QString Src = QUrl::fromPercentEncoding(M.captured(1).toUtf8());
    EXPECT_TRUE(QFile::exists(Folder + QLatin1Char('/') + Src)) << Src.toStdString();
}

} // namespace

TEST(HtmlActiveContentRun, NothingOfTheSendersRunsOrLoads)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Output;
    const QString One = Dir.filePath(QStringLiteral("one"));
    ASSERT_EQ(Convert(Dir.path(), One + QLatin1Char('/'), Output), 0) << Output.toStdString();
    const QStringList Documents = QDir(One).entryList({QStringLiteral("*Active content.html")}, QDir::Files);
    ASSERT_EQ(Documents.size(), 1);
    CheckDocument(One, Read(One + QLatin1Char('/') + Documents[0]));
    // Links that would run something keep their text only.
    const QString Fallback = Read(OneFile(One, QStringLiteral("Fallback content.html")));
    ASSERT_FALSE(Fallback.isEmpty());
    for (const char* Gone : {"javascript", "avascript&colon;", "vbscript", "data:text/html", "svg+xml"})
        EXPECT_FALSE(Fallback.contains(QLatin1String(Gone), Qt::CaseInsensitive)) << Gone;
    EXPECT_TRUE(Fallback.contains(QLatin1String("<a href=\"https://harbour.example/tides\">Tide table</a>")));
    EXPECT_TRUE(Fallback.contains(QLatin1String("<a>Data page</a>")));

    const QString Combined = Dir.filePath(QStringLiteral("all.html"));
    ASSERT_EQ(Convert(Dir.path(), Combined, Output, {QStringLiteral("-combine")}), 0) << Output.toStdString();
    const QString All = Read(Combined);
    CheckDocument(Dir.path(), All);
    EXPECT_TRUE(All.contains(QLatin1String("<p>Second message.</p>")));
}

TEST(HtmlActiveContentRun, PdfShowsFallbackContentAndLinksNothingThatRuns)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Output;
    const QString Out = Dir.filePath(QStringLiteral("pdf"));
    ASSERT_EQ(Convert(Dir.path(), Out + QLatin1Char('/'), Output, {}, QStringLiteral("PDF")), 0)
        << Output.toStdString();
    const QString Pdf = OneFile(Out, QStringLiteral("Fallback content.pdf"));
    ASSERT_FALSE(Pdf.isEmpty());
    ExpectFallbackTexts(ToolOutput(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}), Pdf);
    // The link annotations, read by qpdf.
    const QString Plain = Dir.filePath(QStringLiteral("plain.pdf"));
    ToolOutput(QStringLiteral("qpdf"),
               {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, Plain});
    QFile F(Plain);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Objects = QString::fromLatin1(F.readAll());
    QStringList Targets;
    static const QRegularExpression Uri(QStringLiteral(R"(/URI \((.*)\))"));
    for (auto It = Uri.globalMatch(Objects); It.hasNext();) Targets << It.next().captured(1);
    EXPECT_TRUE(Targets.contains(QStringLiteral("https://harbour.example/tides"))) << Targets.join(u' ').toStdString();
    for (const QString& Target : Targets) EXPECT_FALSE(IsRunnable(Target)) << Target.toStdString();
}

// The office program failed on noscript and noembed elements: the
// message's document was pictures of its pages, and the run could stop.
TEST(HtmlActiveContentRun, WordDocumentsHoldEveryMessagesText)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    auto DocumentText = [](const QString& Docx) {
        return ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), Docx, QStringLiteral("word/document.xml")})
            .remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    };
    auto LinkTargets = [](const QString& Docx) {
        return ToolOutput(QStringLiteral("unzip"),
                          {QStringLiteral("-p"), Docx, QStringLiteral("word/_rels/document.xml.rels")});
    };
    QString Output;
    const QString Out = Dir.filePath(QStringLiteral("doc"));
    const QString Log = Dir.filePath(QStringLiteral("doc.log"));
    ASSERT_EQ(
        Convert(Dir.path(), Out + QLatin1Char('/'), Output, {QStringLiteral("-log"), Log}, QStringLiteral("DOC")), 0)
        << Output.toStdString();
    EXPECT_FALSE(Read(Log).contains(QLatin1String("office program"))) << Read(Log).toStdString();
    const QString First = OneFile(Out, QStringLiteral("Active content.docx"));
    EXPECT_TRUE(DocumentText(First).contains(QLatin1String("Harbour report, last line."))) << First.toStdString();
    const QString Second = OneFile(Out, QStringLiteral("Plain follow-up.docx"));
    EXPECT_TRUE(DocumentText(Second).contains(QLatin1String("Second message."))) << Second.toStdString();
    const QString Third = OneFile(Out, QStringLiteral("Fallback content.docx"));
    ExpectFallbackTexts(DocumentText(Third), Third);
    const QString Targets = LinkTargets(Third);
    EXPECT_TRUE(Targets.contains(QLatin1String("Target=\"https://harbour.example/tides\"")));
    for (const char* Gone : {"javascript", "vbscript", "data:"})
        EXPECT_FALSE(Targets.contains(QLatin1String(Gone), Qt::CaseInsensitive)) << Gone;

    const QString Combined = Dir.filePath(QStringLiteral("all.docx"));
    ASSERT_EQ(Convert(Dir.path(), Combined, Output, {QStringLiteral("-combine")}, QStringLiteral("DOC")), 0)
        << Output.toStdString();
    const QString All = DocumentText(Combined);
    EXPECT_TRUE(All.contains(QLatin1String("Harbour report, last line.")));
    EXPECT_TRUE(All.contains(QLatin1String("Second message.")));
    ExpectFallbackTexts(All, Combined);
}
