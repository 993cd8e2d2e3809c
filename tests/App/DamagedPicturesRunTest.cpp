// Messages that show damaged pictures (damagedpictures.olm) converted to the
// office types by the program itself, one file a message and combined, and
// read back by the office program and by Python: a picture that can't be
// read costs that picture alone, named in the log as its message's; the
// text and links of every message stay text; every picture our decoders
// read is shown, its own pixels.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/damagedpictures.olm");

// The subjects of the archive's messages and the lines each holds as text
// (DAMAGED_PICTURE_LINES of the generator), with its link's target.
// "Deep tables" holds tables the office program may refuse to open.
struct TMessage {
    const char* Subject;
    const char* Lines[3];
    const char* Link;
};
const TMessage kMessages[] = {
    {"Cut picture", {"Cut picture, first line.", "Cut picture link", "Cut picture, last line."}, "https://harbour.example/cut"},
    {"Few bytes", {"Few bytes, first line.", "Few bytes link", "Few bytes, last line."}, "https://harbour.example/few"},
    {"Eight pictures",
     {"Eight pictures, first line.", "Eight pictures link", "Eight pictures, last line."},
     "https://harbour.example/eight"},
    {"Plain follow-up",
     {"Plain follow-up, first line.", "Plain follow-up link", "Plain follow-up, last line."},
     "https://harbour.example/plain"},
    {"Logo twice", {"Logo twice, first line.", "Logo twice link", "Logo twice, last line."}, "https://harbour.example/logo"},
    {"Logo again", {"Logo again, first line.", "Logo again link", "Logo again, last line."}, "https://harbour.example/logo"},
    {"Checksum picture",
     {"Checksum picture, first line.", "Checksum picture link", "Checksum picture, last line."},
     "https://harbour.example/checksum"},
    {"Empty pictures",
     {"Empty pictures, first line.", "Empty pictures link", "Empty pictures, last line."},
     "https://harbour.example/empty"},
    {"Drawn pictures",
     {"Drawn pictures, first line.", "Drawn pictures link", "Drawn pictures, last line."},
     "https://harbour.example/drawn"},
    {"Deep tables", {"Deep tables, first line.", "Deep tables link", "Deep tables, last line."}, "https://harbour.example/deep"},
};
// The message the office program may refuse, the last.
const QString kDeepTablesEntry = QStringLiteral("root\\Inbox\\9");
const QString kDeepTables = QStringLiteral("Deep tables");

QString Read(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// What a program printed on standard output; Ok tells whether it ended well.
QString ToolOutput(const QString& Program, const QStringList& Args, bool* Ok = nullptr,
                   const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment())
{
    QProcess P;
    P.setProcessEnvironment(Env);
    P.start(Program, Args);
    const bool Done = P.waitForFinished(kRunLimit) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    if (Ok) *Ok = Done;
    return QString::fromUtf8(P.readAllStandardOutput());
}

// The text of each of Documents as the office program reads it, by
// document; Work is a folder of its own for the office program's profile
// and home (tests that run beside this one start their own) and the texts.
QHash<QString, QString> OfficeTexts(const QString& Work, const QStringList& Documents)
{
    QDir().mkpath(Work + QStringLiteral("/home"));
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("HOME"), Work + QStringLiteral("/home"));
    bool Ok = false;
    ToolOutput(QStringLiteral("soffice"),
               QStringList{QStringLiteral("-env:UserInstallation=")
                               + QUrl::fromLocalFile(Work + QStringLiteral("/profile")).toString(QUrl::FullyEncoded),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), Work}
                   + Documents,
               &Ok, Env);
    EXPECT_TRUE(Ok);
    QHash<QString, QString> Texts;
    for (const QString& D : Documents)
        Texts.insert(D, Read(Work + u'/' + QFileInfo(D).completeBaseName() + QStringLiteral(".txt")));
    return Texts;
}

// The lines of a text log of one Kind ("warning", "error"), as
// "source\ttext".
QStringList LogLines(const QString& Log, QLatin1StringView Kind)
{
    QStringList Lines;
    for (const QString& Line : Read(Log).split(u'\n')) {
        const QStringList Fields = Line.split(u'\t');
        if (Fields.size() >= 4 && Fields[0] == Kind) Lines << Fields[2] + u'\t' + Fields[3];
    }
    return Lines;
}

QStringList Warnings(const QString& Log)
{
    return LogLines(Log, QLatin1StringView("warning"));
}

// "wendlore root Dest -olm damagedpictures.olm -c Type -log Log" and More:
// the run converts every message, warning of the pictures it left out.
void Convert(const QTemporaryDir& Dir, const QString& Dest, const QString& Type, const QString& Log,
             const QStringList& More = {})
{
    QString Output;
    ASSERT_EQ(RunScripted(QStringList{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"),
                                      Type, QStringLiteral("-log"), Log}
                              + More,
                          Dir.path(), Output),
              9)
        << Output.toStdString() << Read(Log).toStdString();
}

} // namespace

// A damaged picture used to make the office program fail on the whole
// document: an RTF message, and every message of a combined RTF document,
// became pictures of their pages, the log calling it a success. What the
// office program truly can't convert is pictures of its pages, that
// message's alone, and a warning of it.
TEST(DamagedPicturesRun, EveryOfficeTypeKeepsTheTextOfEveryMessage)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    for (const char* Type : {"DOC", "RTF"}) {
        const QString Ext = QLatin1String(Type) == QLatin1String("DOC") ? QStringLiteral(".docx") : QStringLiteral(".rtf");
        const QString Kind = Ext.mid(1);
        for (const bool Combined : {false, true}) {
            const QString Run = QLatin1String(Type) + (Combined ? QStringLiteral("-combined") : QStringLiteral("-plain"));
            SCOPED_TRACE(Run.toStdString());
            const QString Out = Dir.filePath(Run), Log = Dir.filePath(Run + QStringLiteral(".log"));
            ASSERT_NO_FATAL_FAILURE(Convert(Dir, Combined ? Out + QStringLiteral("/all") + Ext : Out + u'/', QLatin1String(Type),
                                            Log, Combined ? QStringList{QStringLiteral("-combine")} : QStringList{}));
            const QStringList Files = FilesBelow(Out);
            ASSERT_EQ(Files.size(), Combined ? 1 : qsizetype(std::size(kMessages))) << Files.join(u' ').toStdString();
            const QHash<QString, QString> Texts = OfficeTexts(Dir.filePath(QStringLiteral("read-") + Run), Files);
            const QStringList Told = Warnings(Log);
            const QStringList AsPictures = Told.filter(QLatin1String("Pages written as pictures"));
            for (const TMessage& M : kMessages) {
                QString Document = Files.front();
                for (const QString& F : Files)
                    if (F.endsWith(QLatin1String(M.Subject) + Ext)) Document = F;
                const QString Text = Texts.value(Document);
                // The office program refuses the deep tables (7.4 does):
                // that message alone is pictures, and a warning says so.
                if (M.Subject == kDeepTables && !Text.contains(QLatin1String(M.Lines[0]))) {
                    EXPECT_EQ(AsPictures.size(), 1) << Told.join(u'\n').toStdString();
                    continue;
                }
                for (const char* Line : M.Lines)
                    EXPECT_TRUE(Text.contains(QLatin1String(Line))) << Line << " in " << Document.toStdString();
                const QString Links = ToolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_CHECK_LINKS), Kind, Document});
                EXPECT_TRUE(Links.contains(QLatin1String(M.Link))) << M.Link << " in " << Document.toStdString();
            }
            // No other message is ever pictures of its pages.
            for (const QString& Warning : AsPictures)
                EXPECT_TRUE(Warning.startsWith(u'"' + kDeepTablesEntry + QStringLiteral("\"\t"))) << Warning.toStdString();
        }
    }
}

namespace {

// The results of the entries of an XML log, by path: "result" or "result:
// reason".
QHash<QString, QString> LoggedResults(const QString& Log)
{
    QHash<QString, QString> Results;
    QXmlStreamReader X(Read(Log).toUtf8());
    while (!X.atEnd()) {
        if (X.readNext() != QXmlStreamReader::StartElement || X.name() != QLatin1String("file")) continue;
        const QXmlStreamAttributes A = X.attributes();
        const QString Reason = A.value(QLatin1String("reason")).toString();
        if (A.hasAttribute(QLatin1String("result")))
            Results.insert(A.value(QLatin1String("path")).toString(),
                           A.value(QLatin1String("result")).toString() + (Reason.isEmpty() ? QString() : QStringLiteral(": ") + Reason));
    }
    return Results;
}

} // namespace

// The office program stores pictures of the same pixels once in a DOCX or
// DOC, under the first one's bytes, and every picture it can't read as the
// first of them. The pictures of the same pixels were taken out as if they
// showed another picture, a logo's second encoding too; in a combined
// document one message's picture was told as another's, and in one made of
// its entries apart it was told as the document's (an entry's XML log
// result "success"). A PNG our decoder reads (its data's checksum wrong),
// a drawing, a picture of no bytes went without a word. Every picture our
// decoders read is shown, its own pixels, read back by a reader of the
// package and by the office program (pixels decoded by ImageMagick); every
// other one is left out and told as its own message's warning, in both
// logs: DOC and RTF, one file a message, one combined document and one
// made of its entries apart (the office program refuses the last message).
TEST(DamagedPicturesRun, EveryReadablePictureIsShown)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    struct TRun {
        QString Type, Name;
        QStringList More;
    };
    QList<TRun> Runs;
    for (const char* Type : {"DOC", "RTF"}) {
        const QString Ext = QLatin1String(Type) == QLatin1String("DOC") ? QStringLiteral("docx") : QStringLiteral("rtf");
        Runs << TRun{QLatin1String(Type), QLatin1String(Type) + QStringLiteral("-plain/"), {}}
             << TRun{QLatin1String(Type), QLatin1String(Type) + QStringLiteral("-one/all.") + Ext,
                     {QStringLiteral("-combine"), QStringLiteral("-limit"), QString::number(std::size(kMessages) - 1)}}
             << TRun{QLatin1String(Type), QLatin1String(Type) + QStringLiteral("-apart/all.") + Ext, {QStringLiteral("-combine")}};
    }
    // The runs go side by side; each is given its own home.
    std::vector<std::unique_ptr<QProcess>> Running;
    for (const TRun& R : Runs) {
        const QString Base = Dir.filePath(R.Name.section(u'/', 0, 0));
        Running.push_back(std::make_unique<QProcess>());
        StartScripted(*Running.back(),
                      QStringList{QStringLiteral("root"), Dir.filePath(R.Name), QStringLiteral("-olm"), kArchive,
                                  QStringLiteral("-c"), R.Type, QStringLiteral("-log"), Base + QStringLiteral(".log"),
                                  QStringLiteral("-xmllog"), Base + QStringLiteral(".xml")}
                          + R.More,
                      Base + QStringLiteral("-home"));
    }
    for (qsizetype i = 0; i < Runs.size(); ++i) {
        QString Output;
        EXPECT_EQ(FinishScripted(*Running[i], kRunLimit, Output), 9) << Runs[i].Name.toStdString() << Output.toStdString();
    }
    const QString Tools = QFileInfo(QStringLiteral(WENDLORE_MAKE_OLM)).path();
    for (const TRun& R : Runs) {
        SCOPED_TRACE(R.Name.toStdString());
        const QString Base = Dir.filePath(R.Name.section(u'/', 0, 0));
        const QStringList Told = Warnings(Base + QStringLiteral(".log"));
        const QHash<QString, QString> Results = LoggedResults(Base + QStringLiteral(".xml"));
        // What each reader shows of every picture: "message\tname\twant\tgot".
        QStringList Shown;
        for (const QString& Reader : R.Type == QLatin1String("DOC") ? QStringList{QStringLiteral("docx"), QStringLiteral("office")}
                                                                      : QStringList{QStringLiteral("office")}) {
            bool Ok = false;
            const QStringList Read =
                ToolOutput(QStringLiteral("/usr/bin/python3"),
                           QStringList{QStringLiteral(WENDLORE_CHECK_PICTURES), Reader, Tools} + FilesBelow(Base), &Ok)
                    .split(u'\n', Qt::SkipEmptyParts);
            EXPECT_TRUE(Ok) << Reader.toStdString() << " could not read the documents";
            // Every picture of the archive but the last message's (none).
            EXPECT_EQ(Read.size(), 19) << Reader.toStdString() << "\n" << Read.join(u'\n').toStdString();
            Shown += Read;
        }
        // Every picture left out is told once, as its own message's
        // ("entry\tpicture"); no other is.
        QSet<QString> LeftOut;
        for (const QString& Line : std::as_const(Shown)) {
            const QStringList F = Line.split(u'\t');
            ASSERT_EQ(F.size(), 4) << Line.toStdString();
            EXPECT_EQ(F[3], F[2]) << Line.toStdString();
            if (F[2] == QLatin1String("none")) LeftOut << QStringLiteral("root\\Inbox\\") + F[0] + u'\t' + F[1];
        }
        QStringList ToldLeftOut;
        for (const QString& Warning : Told)
            if (Warning.contains(QLatin1String("\" is left out: ")))
                ToldLeftOut << Warning.section(u'"', 1, 1) + u'\t' + Warning.section(QStringLiteral("\"Picture \""), 1).section(QStringLiteral("\" is left out"), 0, 0);
        QStringList Wanted(LeftOut.begin(), LeftOut.end());
        Wanted.sort();
        ToldLeftOut.sort();
        EXPECT_EQ(ToldLeftOut, Wanted) << Told.join(u'\n').toStdString();
        // Each message's XML log result says so.
        for (int i = 0; i + 1 < int(std::size(kMessages)); ++i) {
            const QString Entry = QStringLiteral("root\\Inbox\\") + QString::number(i);
            const QString Result = Results.value(Entry);
            if (std::any_of(LeftOut.begin(), LeftOut.end(), [&](const QString& P) { return P.startsWith(Entry + u'\t'); })) {
                EXPECT_TRUE(Result.startsWith(QLatin1String("warning: Picture \"")) && Result.contains(QLatin1String("\" is left out: ")))
                    << Entry.toStdString() << " " << Result.toStdString();
            } else {
                EXPECT_EQ(Result, QStringLiteral("success")) << Entry.toStdString();
            }
        }
    }
}

// ---- An entry that fails every way ------------------------------------------

namespace {

const QString kDeepTablesArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/deeptables.olm");
// The line each message of deeptables.olm holds as text, in order
// (DEEP_TABLE_MESSAGES of the generator); the second fails every way.
const char* const kDeepTableLines[] = {"Harbour dues are paid.", "Deep tables, first line.", "The tide table is attached.",
                                       "The crew list is complete."};

} // namespace

// The office program fails on the combined document of deeptables.olm and
// on "Deep tables" alone, and the layout engine can't lay that message's
// pages out as pictures either: the entry is left out, named with the
// reason in both logs, and the document holds every other entry, as a
// combined PDF does. The whole document used to be lost (every entry
// "combine skipped", state 10). The same without an office program at
// all, where the document is pictures of its pages.
TEST(DamagedPicturesRun, ACombinedDocumentLeavesOutOnlyTheEntryThatFailsEveryWay)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // An office program that ends as it starts, first on the path.
    const QString NoOffice = Dir.filePath(QStringLiteral("no-office"));
    QDir().mkpath(NoOffice);
    QFile Fake(NoOffice + QStringLiteral("/soffice"));
    ASSERT_TRUE(Fake.open(QIODevice::WriteOnly) && Fake.write("#!/bin/sh\nexit 1\n") > 0
                && Fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Fake.close();
    const struct {
        const char* Type;
        const char* Ext;
        bool Office;
    } Cases[] = {{"DOC", ".docx", true}, {"RTF", ".rtf", true}, {"RTF", ".rtf", false}};
    for (const auto& C : Cases) {
        const QString Run = QLatin1String(C.Type) + (C.Office ? QString() : QStringLiteral("-without-office"));
        SCOPED_TRACE(Run.toStdString());
        const QString Out = Dir.filePath(Run), Document = Out + QStringLiteral("/all") + QLatin1String(C.Ext);
        const QString Log = Out + QStringLiteral(".log"), XmlLog = Out + QStringLiteral(".xml");
        TScriptedRun How;
        if (!C.Office) How.Environment << QStringLiteral("PATH=") + NoOffice + u':' + qEnvironmentVariable("PATH");
        QString Output;
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Document, QStringLiteral("-olm"), kDeepTablesArchive, QStringLiteral("-c"),
                               QLatin1String(C.Type), QStringLiteral("-combine"), QStringLiteral("-log"), Log,
                               QStringLiteral("-xmllog"), XmlLog},
                              Dir.path(), Output, nullptr, How),
                  8)
            << Output.toStdString() << Read(Log).toStdString();
        ASSERT_EQ(FilesBelow(Out), QStringList{Document});
        // The lost entry, named in both logs with the reason; the others
        // converted.
        const QString Reason = QStringLiteral("The HTML layout engine stopped while laying out the document");
        EXPECT_EQ(LogLines(Log, QLatin1StringView("error")), QStringList{QStringLiteral("\"root\\Inbox\\1\"\t\"") + Reason + u'"'})
            << Read(Log).toStdString();
        const QString Xml = Read(XmlLog);
        for (int i = 0; i < 4; ++i) {
            const QRegularExpression Entry(QStringLiteral("<file path=\"root\\\\Inbox\\\\%1\" result=\"([a-z]+)\"[^>]*>").arg(i));
            const QRegularExpressionMatch M = Entry.match(Xml);
            ASSERT_TRUE(M.hasMatch()) << i << Xml.toStdString();
            if (i == 1) {
                EXPECT_EQ(M.captured(1), QStringLiteral("skip"));
                EXPECT_TRUE(M.captured(0).contains(QStringLiteral("reason=\"") + Reason + u'"')) << M.captured(0).toStdString();
            } else {
                // Pictures of its pages, with a warning, without the office program.
                EXPECT_EQ(M.captured(1), C.Office ? QStringLiteral("success") : QStringLiteral("warning"));
            }
        }
        // The office program reads the document; it holds the text of every
        // entry but the lost one (pictures of pages keep none).
        const QString Text = OfficeTexts(Dir.filePath(QStringLiteral("read-") + Run), {Document}).value(Document);
        if (!C.Office) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Text.contains(QLatin1String(kDeepTableLines[i])), i != 1) << kDeepTableLines[i];
        EXPECT_FALSE(Text.contains(QLatin1String("Innermost cell.")));
    }
}
