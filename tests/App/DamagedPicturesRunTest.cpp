// Messages that show damaged pictures (damagedpictures.olm) converted to the
// office types by the program itself, one file a message and combined, and
// read back by the office program and by Python: a picture that can't be
// read costs that picture alone, named in the log; the text and links of
// every message stay text; every picture a DOCX shows is its own bytes.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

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
    {"Deep tables", {"Deep tables, first line.", "Deep tables link", "Deep tables, last line."}, "https://harbour.example/deep"},
};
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
            ASSERT_EQ(Files.size(), Combined ? 1 : 5) << Files.join(u' ').toStdString();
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
                EXPECT_TRUE(Warning.startsWith(QLatin1String("\"root\\Inbox\\4\"\t"))) << Warning.toStdString();
            // Each picture left out is named as its message's, with a
            // warning.
            for (const char* Picture : {"\"root\\Inbox\\0\"\t\"Picture \"cut.gif\" is left out",
                                        "\"root\\Inbox\\1\"\t\"Picture \"data:image/gif\" is left out",
                                        "\"root\\Inbox\\2\"\t\"Picture \"badcrc.png\" is left out"})
                EXPECT_EQ(Told.filter(QLatin1String(Picture)).size(), 1) << Picture << "\n" << Told.join(u'\n').toStdString();
        }
    }
}

// The office program stores pictures of the same pixels once in a DOCX,
// and every picture it can't read as the first of them: a picture was shown
// with another's bytes. Each picture of "Eight pictures" is its own bytes
// after its line, or it is left out and named in the log, one file a
// message and combined.
TEST(DamagedPicturesRun, EveryPictureOfADocxIsItsOwn)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The pictures each line "Picture <name>:" is followed by, up to the
    // next line of text, as the generator's own bytes show them: "own",
    // "none" or "other".
    const char* const Script = R"py(
import os, re, sys, zipfile
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from olmgen.content import damaged_pictures
own = dict(damaged_pictures())
docx = zipfile.ZipFile(sys.argv[1])
rels = {m.group(1): m.group(2) for m in re.finditer(r'<Relationship[^>]*?Id="([^"]+)"[^>]*?Target="([^"]+)"',
                                                      docx.read("word/_rels/document.xml.rels").decode())}
shown, name = {}, None
for p in re.findall(r"<w:p[ >].*?</w:p>", docx.read("word/document.xml").decode(), re.S):
    text = "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", p))
    line = re.match(r"Picture (\S+):$", text)
    if line:
        name = line.group(1)
        shown[name] = []
        continue
    if text.strip():
        name = None
    if name is None:
        continue
    for rid in re.findall(r'r:embed="([^"]+)"', p):
        shown[name].append("own" if docx.read("word/" + rels[rid]) == own[name] else "other")
for name in own:
    print(name, " ".join(shown.get(name, ["missing"])) or "none")
)py";
    for (const bool Combined : {false, true}) {
        SCOPED_TRACE(Combined ? "combined" : "a file a message");
        const QString Out = Dir.filePath(Combined ? QStringLiteral("combined") : QStringLiteral("plain"));
        const QString Log = Out + QStringLiteral(".log");
        ASSERT_NO_FATAL_FAILURE(Convert(Dir, Combined ? Out + QStringLiteral("/all.docx") : Out + u'/', QStringLiteral("DOC"),
                                        Log, Combined ? QStringList{QStringLiteral("-combine")} : QStringList{}));
        QString Docx;
        for (const QString& F : FilesBelow(Out))
            if (F.endsWith(Combined ? QStringLiteral("/all.docx") : QStringLiteral("Eight pictures.docx"))) Docx = F;
        ASSERT_FALSE(Docx.isEmpty());
        bool Ok = false;
        const QStringList Shown =
            ToolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(Script), Docx,
                                                             QStringLiteral(WENDLORE_MAKE_OLM)},
                       &Ok)
                .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_TRUE(Ok);
        ASSERT_EQ(Shown.size(), 8) << Shown.join(u'\n').toStdString();
        const QStringList Told = Warnings(Log);
        for (const QString& Line : Shown) {
            const QString Name = Line.section(u' ', 0, 0), Where = Line.section(u' ', 1);
            const QStringList Named =
                Told.filter(QStringLiteral("\"root\\Inbox\\2\"\t\"Picture \"") + Name + QStringLiteral("\" is left out"));
            if (Name.startsWith(QLatin1String("good")) || Name == QLatin1String("iccp-notags.png")) {
                // Good pictures, and the first of two of the same pixels.
                EXPECT_EQ(Where, QStringLiteral("own")) << Line.toStdString();
                EXPECT_TRUE(Named.isEmpty()) << Line.toStdString();
            } else {
                EXPECT_TRUE(Where == QLatin1String("own") || Where == QLatin1String("none")) << Line.toStdString();
                EXPECT_EQ(Named.size(), Where == QLatin1String("none") ? 1 : 0)
                    << Line.toStdString() << "\n" << Told.join(u'\n').toStdString();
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
