// HTML documents the user opens: a message whose body holds scripts, frames,
// objects, event handlers, a javascript: link, a refresh and a base address
// comes out with none of them, its text, links and picture kept, the
// picture found beside the document. The program itself is run, one file a
// message and combined.
#include "RunScripted.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/active.olm");

// "wendlore root Dest -olm active.olm -c HTML" and More, settings below Home.
int Convert(const QString& Home, const QString& Dest, QString& Output, const QStringList& More = {})
{
    return RunScripted(QStringList{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"),
                                   QStringLiteral("HTML")}
                           + More,
                       Home, Output);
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

    const QString Combined = Dir.filePath(QStringLiteral("all.html"));
    ASSERT_EQ(Convert(Dir.path(), Combined, Output, {QStringLiteral("-combine")}), 0) << Output.toStdString();
    const QString All = Read(Combined);
    CheckDocument(Dir.path(), All);
    EXPECT_TRUE(All.contains(QLatin1String("<p>Second message.</p>")));
}
