// Runs as a script or a cron job starts them: no display, no log file, an
// output folder that already holds the files. Nothing may wait on a
// question nobody sees; the overwrite mode decides what happens to the
// files. And runs that write one file, given a folder.
#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/DesktopEntry.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "Common/xLogFile.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/basic.olm");
// Marked compares the whole content with this text, so a file counts as untouched when it holds
// exactly these bytes and nothing more.
const QByteArray kMark = "written before\n";

// A file that cannot be opened gives the same empty array as an empty file. Tests that need the
// content therefore check it for text or for emptiness afterwards.
QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Overwrites every file below Folder with the mark; the files.
QStringList MarkFiles(const QString& Folder)
{
    // The list is taken before the next run and handed back, so a test can later ask about exactly
    // these files even when that run has added others.
    const QStringList Files = FilesBelow(Folder);
    for (const QString& Name : Files) {
        QFile F(Name);
        // F closes at the end of each round, which puts the mark on disk before the program runs
        // again.
        if (F.open(QIODevice::WriteOnly | QIODevice::Truncate)) F.write(kMark);
    }
    return Files;
}

// Each comparison adds 0 or 1. A file that has vanished since reads as empty and does not count as
// marked.
int Marked(const QStringList& Files)
{
    int N = 0;
    for (const QString& F : Files) N += ReadAll(F) == kMark;
    return N;
}

// The errors and warnings of a log file as a run without one prints them.
QStringList LoggedProblems(const QString& LogName)
{
    // Entries of other kinds are left out and the order of the log is kept. A warning with the
    // file name "Inbox" and the message "x" becomes "Warning: Inbox: x"; without a file name it
    // becomes "Warning: x".
    QStringList Lines;
    for (const TLogLine& E : TxLogFile::SplitEntries(QString::fromUtf8(ReadAll(LogName))))
        if (E.Kind == QLatin1String("error") || E.Kind == QLatin1String("warning"))
            Lines << (E.Kind == QLatin1String("error") ? QStringLiteral("Error: ") : QStringLiteral("Warning: "))
                         + (E.FileName.isEmpty() ? E.Msg : E.FileName + QStringLiteral(": ") + E.Msg);
    return Lines;
}

} // namespace

// Converts the archive once without a log and once with one, and compares standard error of the
// first run with the log of the second. Then it marks the files of the first run and converts over
// them twice.
TEST(ScriptedRun, NoDisplayNoLogFinishesAndOverwrites)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    const QStringList Base{QStringLiteral("root"), Out, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("EML")};
    QString Printed, Told;
    // The archive holds damaged items: their errors are told, not asked.
    // Standard error has each error and warning the log of the same run
    // holds, one line each and in the same order; standard output nothing.
    ASSERT_EQ(RunScripted(Base, Dir.path(), Printed, &Told), 8) << Told.toStdString();
    // Told was passed, so the channels were kept apart and Printed holds standard output alone.
    EXPECT_EQ(Printed, QString());
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    // The logged run writes to a folder of its own, so the files in Out come from the first run
    // alone and neither run meets files of the other.
    ASSERT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("logged/")), QStringLiteral("-olm"), kArchive,
                           QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), LogName},
                          Dir.path(), Printed),
              8);
    const QStringList Expected = LoggedProblems(LogName);
    // Among them the address book that announces more contacts than it holds.
    EXPECT_EQ(Expected.size(), 6);
    // Skipping empty parts drops the piece behind the last line break, which would otherwise make
    // one entry more than the log has.
    EXPECT_EQ(Told.split(QLatin1Char('\n'), Qt::SkipEmptyParts), Expected);
    const QStringList First = FilesBelow(Out);
    // Without files the checks below would prove nothing: Marked of an empty list is 0 as well.
    ASSERT_GT(First.size(), 5);
    // Overwriting is expected both without a key for it and with -fo.
    for (const QStringList& Extra : {QStringList(), QStringList{QStringLiteral("-fo")}}) {
        SCOPED_TRACE(Extra.join(QLatin1Char(' ')).toStdString());
        const QStringList Files = MarkFiles(Out);
        // Of the exit code it matters here that it is not -1, which RunScripted gives when the
        // time limit ends the run.
        ASSERT_NE(RunScripted(Base + Extra, Dir.path(), Printed), -1) << "the run over existing files waited";
        // The same list of names means that no renamed copies were added and no file was lost;
        // that no mark is left means each file was written anew.
        EXPECT_EQ(FilesBelow(Out), Files) << Printed.toStdString();
        EXPECT_EQ(Marked(Files), 0) << Printed.toStdString();
    }
}

// What opening a cut archive finds lost is told before any message, with
// or without a log file.
TEST(ScriptedRun, ACutArchiveSaysWhatIsLostWithoutALog)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Cut = QStringLiteral(WENDLORE_OLM_FIXTURES "/truncated.olm");
    QString Printed, Told;
    // The code itself is not fixed here. The run with a log has to end with the same one, whatever
    // it is.
    const int Code = RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), Cut,
                                  QStringLiteral("-c"), QStringLiteral("EML")},
                                 Dir.path(), Printed, &Told);
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("logged/")), QStringLiteral("-olm"), Cut,
                           QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), LogName},
                          Dir.path(), Printed),
              Code);
    const QStringList Expected = LoggedProblems(LogName);
    ASSERT_FALSE(Expected.isEmpty());
    // Being first in the log shows that the loss was noted before any problem with a single
    // message. The assertion above makes sure there is a first entry.
    EXPECT_TRUE(Expected.first().contains(QStringLiteral("truncated"))) << Expected.first().toStdString();
    // Lines of standard error without one of the two prefixes are passed over, so other output
    // does not disturb the comparison.
    QStringList Problems;
    for (const QString& Line : Told.split(QLatin1Char('\n')))
        if (Line.startsWith(QStringLiteral("Error: ")) || Line.startsWith(QStringLiteral("Warning: "))) Problems << Line;
    EXPECT_EQ(Problems, Expected) << Told.toStdString();
}

// Runs the conversion inside the test process, since the overwrite mode is handed in through the
// CreateOptions hook, which a child process would not see. Each case fills the folder, marks the
// files, runs again under its mode and counts what is left of the marks.
TEST(ScriptedRun, EachOverwriteModeGivesItsFiles)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Set ahead of RegisterStartup, so that what this process looks up in the user's config folder
    // from then on lies in the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
    // The hook belongs to state that outlives this test, so the earlier one is kept and put back
    // at the end.
    const auto Previous = CmdLineProject().CreateOptions;
    TCheckFileMode Mode = cfmAsk;
    // Mode is captured by reference: an assignment to it decides what the next run gets, without
    // setting the hook again.
    CmdLineProject().CreateOptions = [&Mode]() -> std::unique_ptr<TCustomProperties> {
        auto P = std::make_unique<TOLMProperties>();
        P->SetCheckFileMode(Mode);
        return P;
    };
    const QString Out = Dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    auto Run = [&] {
        // Each call of Run works with a project of its own, so the runs do not share one.
        auto Project = TProjectData::Create<TWendloreProjectData>();
        ExecuteCommandLine(QStringLiteral("wendlore root \"%1\" -olm \"%2\" -c EML").arg(Out, kArchive));
        Project->CommandKeys.reset();
    };
    Run();
    // The first run goes into a folder that does not exist yet, where there is nothing to ask
    // about. Its number of files is the measure for all the cases below.
    const int Count = int(FilesBelow(Out).size());
    ASSERT_GT(Count, 5);
    struct Case {
        TCheckFileMode Mode;
        int Files;  // after the second run
        int Marked; // of the files written before it
    };
    // With 6 files, cfmRename must leave 12, the 6 old ones still marked. cfmAsk has nobody to ask
    // and must come out like cfmOverwrite, with no mark left. cfmSkip and cfmCancel expect the
    // same numbers, so this table does not tell those two apart.
    const Case Cases[] = {{cfmAsk, Count, 0},    {cfmOverwrite, Count, 0}, {cfmSkip, Count, Count},
                          {cfmRename, 2 * Count, Count}, {cfmCancel, Count, Count}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Mode));
        // Renamed copies of an earlier case would spoil the count, so every case starts from an
        // empty place.
        QDir(Out).removeRecursively();
        // The filling run has the same mode in every case; the mode under test is set after the
        // files are marked and touches the second run alone.
        Mode = cfmOverwrite;
        Run();
        const QStringList Before = MarkFiles(Out);
        Mode = C.Mode;
        Run();
        EXPECT_EQ(FilesBelow(Out).size(), C.Files) << FilesBelow(Out).join(QLatin1Char('\n')).toStdString();
        // Counts among the files written before the second run. The new files of cfmRename are not
        // in that list.
        EXPECT_EQ(Marked(Before), C.Marked);
    }
    CmdLineProject().CreateOptions = Previous;
}

// Gives the run a folder where its format writes a single file, and expects that file to take the
// archive's base name: basic.olm becomes basic.pst or basic.pdf. Programs from outside then open
// the results.
TEST(ScriptedRun, OneFileRunsIntoAFolderAreNamedAfterTheArchive)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    QString Printed;
    // A store: one PST file in the folder, which a reader that is not ours opens.
    ASSERT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("PST")},
                          Dir.path(), Printed),
              8)
        << Printed.toStdString();
    // Folders are listed too, so a stray subfolder next to the file fails the comparison as a
    // second file would.
    EXPECT_EQ(QDir(Out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("basic.pst")});
    QProcess Info;
    Info.start(QStringLiteral("pffinfo"), {Out + QStringLiteral("basic.pst")});
    // False as well when pffinfo cannot be started: a machine without the tool fails the test, it
    // does not skip it.
    ASSERT_TRUE(Info.waitForFinished(60000));
    EXPECT_EQ(Info.exitCode(), 0) << Info.readAll().toStdString();

    // A combined document: one PDF of several pages.
    const QString PdfOut = Dir.filePath(QStringLiteral("pdf")) + QLatin1Char('/');
    // Any exit code but -1 will do here; the checks on the document below decide whether the run
    // worked.
    ASSERT_NE(RunScripted({QStringLiteral("root"), PdfOut, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("PDF"),
                           QStringLiteral("-combine")},
                          Dir.path(), Printed),
              -1);
    EXPECT_EQ(QDir(PdfOut).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("basic.pdf")})
        << Printed.toStdString();
    QProcess Pdf;
    Pdf.start(QStringLiteral("pdfinfo"), {PdfOut + QStringLiteral("basic.pdf")});
    ASSERT_TRUE(Pdf.waitForFinished(60000));
    const QString PdfInfo = QString::fromUtf8(Pdf.readAllStandardOutput());
    // Takes the number out of a line such as "Pages:    12", however wide the gap. The match is
    // asserted before the number is read, since without one captured gives an empty string, which
    // converts to 0.
    const QRegularExpressionMatch Pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(PdfInfo);
    ASSERT_TRUE(Pages.hasMatch()) << PdfInfo.toStdString();
    EXPECT_GT(Pages.captured(1).toInt(), 5);

    // Below a file there can be neither a file nor a folder: the run says what to give.
    QFile Blocker(Dir.filePath(QStringLiteral("plain.txt")));
    // Opening for writing creates an empty plain file. The path given next uses it as if it were a
    // folder, which fails for any user, root included.
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    // The same code 4 is expected further down for a wizard without a display and for an unknown
    // language.
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("plain.txt/store.pst")), QStringLiteral("-olm"), kArchive,
                           QStringLiteral("-c"), QStringLiteral("PST")},
                          Dir.path(), Printed),
              4);
    EXPECT_TRUE(Printed.contains(QStringLiteral("give the PST file to write, or a folder to write it in"))) << Printed.toStdString();
}

TEST(ScriptedRun, AnArchiveFolderIsOneFolderOfTheStore)
{
    // hostile.olm has a folder "Back\slash": one folder of the store, as on
    // disk, never "Back" holding "slash".
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Names the PST file itself this time, in a folder that does not exist before the run.
    const QString Store = Dir.filePath(QStringLiteral("out/store.pst"));
    QString Printed;
    ASSERT_NE(RunScripted({QStringLiteral("root"), Store, QStringLiteral("-olm"),
                           QStringLiteral(WENDLORE_OLM_FIXTURES "/hostile.olm"), QStringLiteral("-c"), QStringLiteral("PST")},
                          Dir.path(), Printed),
              -1);
    QProcess List;
    List.start(QStringLiteral("lspst"), {Store});
    ASSERT_TRUE(List.waitForFinished(60000));
    // lspst prints a line for each item. Those for folders are kept whole, because contains on a
    // string list compares complete entries, not parts of them.
    const QStringList Folders = QString::fromUtf8(List.readAllStandardOutput())
                                    .split(QLatin1Char('\n'))
                                    .filter(QRegularExpression(QStringLiteral("^Folder ")));
    // The doubled backslash is C++ spelling; the printed line holds a single one.
    EXPECT_TRUE(Folders.contains(QStringLiteral("Folder \"Back\\slash\""))) << Folders.join(QLatin1Char('\n')).toStdString();
    // A name split at the backslash would show up as a folder "slash" of its own.
    EXPECT_FALSE(Folders.contains(QStringLiteral("Folder \"slash\""))) << Folders.join(QLatin1Char('\n')).toStdString();
}

// Converts the archive once in UTC and once in Asia/Tokyo, reads the date of every mail file and
// compares the two lists as moments in UTC.
TEST(ScriptedRun, MailFilesNameTheSameMomentInEveryTimeZone)
{
    // The archive's times are UTC: a run far from it writes the same
    // moments (in its own offset), not the archive's wall-clock times.
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // qgetenv gives an empty array for a variable that is not set, too. HadZone keeps the two
    // cases apart, so that the end can remove TZ where it was missing.
    const QByteArray OldZone = qgetenv("TZ");
    const bool HadZone = qEnvironmentVariableIsSet("TZ");
    QList<QList<QDateTime>> Dates;
    for (const char* Zone : {"UTC", "Asia/Tokyo"}) {
        // Set in the test's own process: the run starts from a copy of that environment and so
        // inherits the zone.
        qputenv("TZ", Zone);
        // The slash would make a folder within a folder, so "Asia/Tokyo" writes to "Asia_Tokyo".
        const QString Out = Dir.filePath(QString::fromLatin1(Zone).replace(QLatin1Char('/'), QLatin1Char('_'))) + u'/';
        QString Printed;
        // A failure is noted without leaving the test. An ASSERT here would return before TZ is
        // put back and leave the zone changed for the tests that follow.
        EXPECT_NE(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"),
                               QStringLiteral("EML")},
                              Dir.path(), Printed),
                  -1);
        // The reference is good for this round; the next emplaceBack may move the lists.
        QList<QDateTime>& Found = Dates.emplaceBack();
        for (const QString& F : FilesBelow(Out)) {
            if (!F.endsWith(QLatin1String(".eml"))) continue;
            for (const QByteArray& Line : ReadAll(F).split('\n'))
                if (Line.startsWith("Date: ")) {
                    // Skips the six characters of "Date: ". A line with "Thu, 04 Mar 2021 18:15:30
                    // +0900" becomes 09:15:30 UTC, the same value the run in UTC has to give.
                    Found << QDateTime::fromString(QString::fromLatin1(Line.mid(6).trimmed()), Qt::RFC2822Date).toUTC();
                    // The first such line is the one in the mail's own header. Later ones may
                    // belong to the text or to an attached message.
                    break;
                }
        }
        // The files come sorted by path, and a path may differ between the zones. Sorting by time
        // makes the comparison independent of the names.
        std::sort(Found.begin(), Found.end());
    }
    if (HadZone) qputenv("TZ", OldZone); else qunsetenv("TZ");
    ASSERT_EQ(Dates.size(), 2);
    // Two empty lists would be equal as well.
    EXPECT_FALSE(Dates[0].isEmpty());
    EXPECT_EQ(Dates[0], Dates[1]);
}

TEST(ScriptedRun, TheWizardWithoutADisplayEndsTheRunInsteadOfWaiting)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Dir.filePath(QStringLiteral("out/")), QStringLiteral("-olm"), kArchive,
                           QStringLiteral("-wizard"), QStringLiteral("EML")},
                          Dir.path(), Printed),
              4);
    EXPECT_TRUE(Printed.contains(QStringLiteral("The wizard needs a display"))) << Printed.toStdString();
    // Not even the output folder may exist, which shows that the run gave up before it began to
    // write.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("out"))));
}

TEST(ScriptedRun, WithoutParametersOrDisplayTheStateIs1)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    // An empty list of arguments, unlike the wizard above, which is asked for by a key and ends
    // with 4.
    EXPECT_EQ(RunScripted({}, Dir.path(), Printed), 1);
    EXPECT_TRUE(Printed.contains(QStringLiteral("no display"))) << Printed.toStdString();
}

TEST(ScriptedRun, InitRegistersTheProgramAndTheArchiveTypeWithTheDesktop)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    // Without a display no window follows; the run ends at once.
    ASSERT_EQ(RunScripted({QStringLiteral("-INIT")}, Dir.path(), Printed), 0) << Printed.toStdString();
    // The run gets its XDG_DATA_HOME here, so the desktop files of the user who runs the tests
    // stay untouched.
    const QString Data = Dir.filePath(QStringLiteral("data"));
    const QString Entry = QString::fromUtf8(ReadAll(Data + QStringLiteral("/applications/wendlore.desktop")));
    EXPECT_TRUE(Entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << Entry.toStdString();
    // The line break in front pins the key to the start of a line. The path is compared as it
    // stands, so the test expects a build path without characters that an Exec key has to escape.
    // The desktop puts the opened file in place of %f.
    EXPECT_TRUE(Entry.contains(QStringLiteral("\nExec=\"") + QStringLiteral(WENDLORE_BINARY) + QStringLiteral("\" -olm %f\n")))
        << Entry.toStdString();
    EXPECT_TRUE(Entry.contains(QStringLiteral("\nMimeType=application/x-olm-archive;\n")));
    const QString Package = QString::fromUtf8(ReadAll(Data + QStringLiteral("/mime/packages/wendlore-olm.xml")));
    EXPECT_TRUE(Package.contains(QStringLiteral("<glob pattern=\"*.olm\"/>"))) << Package.toStdString();
    // The user's MIME cache knows the type (when the desktop's tool is installed).
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        // update-mime-database writes one XML file for each type it knows, so this file shows that
        // the package was taken in, not merely copied.
        EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("/mime/application/x-olm-archive.xml")));
    }
    // Nothing else was written into the data folder.
    for (const QString& F : FilesBelow(Data))
        EXPECT_TRUE(F.startsWith(Data + QStringLiteral("/applications/")) || F.startsWith(Data + QStringLiteral("/mime/")))
            << F.toStdString();
}

// Calls the function directly, without a run. In the second path a dollar sign first becomes \$
// and then \\$, and a backslash first becomes two and then four; the space stays as it is, since
// the quotes around the path cover it.
TEST(DesktopEntry, ProgramPathIsQuotedForTheExecKey)
{
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/usr/bin/wendlore")), QStringLiteral("\"/usr/bin/wendlore\""));
    // Reserved characters take a backslash, which the entry's own escaping
    // doubles; a percent sign is doubled.
    EXPECT_EQ(DesktopExecArgument(QStringLiteral("/opt/a \"b\"/$x`y\\z%d")),
              QStringLiteral("\"/opt/a \\\\\"b\\\\\"/\\\\$x\\\\`y\\\\\\\\z%%d\""));
}

// Converts the same archive plain, zipped and gzipped, and expects the same exit code and the same
// relative file names each time.
TEST(ScriptedRun, APackedArchiveIsUnpackedAndConvertedAsItself)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    // Packed with Python's own modules: a ZIP holding the archive, and a gzip file.
    QProcess Pack;
    // With -c the first argument after the script is sys.argv[1], the archive, and the next is
    // sys.argv[2], the folder for both packed files.
    Pack.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import zipfile, gzip, shutil, sys\n"
                                                     "with zipfile.ZipFile(sys.argv[2] + '/packed.zip', 'w', zipfile.ZIP_DEFLATED) as z:"
                                                     " z.write(sys.argv[1], 'basic.olm')\n"
                                                     "with open(sys.argv[1], 'rb') as i, gzip.open(sys.argv[2] + '/basic.olm.gz', 'wb') as o:"
                                                     " shutil.copyfileobj(i, o)\n"),
                kArchive, Dir.path()});
    ASSERT_TRUE(Pack.waitForFinished(60000));
    ASSERT_EQ(Pack.exitCode(), 0) << Pack.readAll().toStdString();
    // Cuts the folder off each path, so that results from different folders can be compared.
    // Folder has to end in a slash: "/t/out0/Inbox/a.eml" then gives "Inbox/a.eml".
    auto Names = [&](const QString& Folder) {
        QStringList N;
        for (const QString& F : FilesBelow(Folder)) N << F.mid(Folder.size());
        return N;
    };
    // The plain archive comes first, because its file names become the measure for the two packed
    // ones.
    const QStringList Sources{kArchive, Dir.filePath(QStringLiteral("packed.zip")), Dir.filePath(QStringLiteral("basic.olm.gz"))};
    QStringList Expected;
    for (const QString& Source : Sources) {
        SCOPED_TRACE(Source.toStdString());
        // The position in the list numbers the folders, out0 to out2, so no run meets the files of
        // another.
        const QString Out = Dir.filePath(QStringLiteral("out%1/").arg(Sources.indexOf(Source)));
        EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), Source, QStringLiteral("-c"), QStringLiteral("EML"),
                               QStringLiteral("-log"), Dir.filePath(QStringLiteral("run.log"))},
                              Dir.path(), Printed),
                  8)
            << Printed.toStdString() << ReadAll(Dir.filePath(QStringLiteral("run.log"))).toStdString();
        if (Expected.isEmpty()) Expected = Names(Out);
        else EXPECT_EQ(Names(Out), Expected);
    }
    // Guards against runs that agree because none of them wrote anything.
    EXPECT_GT(Expected.size(), 5);
}

TEST(ScriptedRun, LangSwitchesTheTextsTheRunShows)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Printed;
    ASSERT_EQ(RunScripted({QStringLiteral("-h")}, Dir.path(), Printed), 0);
    EXPECT_TRUE(Printed.startsWith(QStringLiteral("Usage: "))) << Printed.toStdString();
    // The key lists the languages the program has catalogues of.
    EXPECT_TRUE(Printed.contains(QStringLiteral("-lang\tUsed language { de, en }"))) << Printed.toStdString();
    // The language key stands before -h, and the help that follows already has to be in German.
    ASSERT_EQ(RunScripted({QStringLiteral("-lang"), QStringLiteral("de"), QStringLiteral("-h")}, Dir.path(), Printed), 0);
    EXPECT_TRUE(Printed.startsWith(QStringLiteral("Aufruf: "))) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(QStringLiteral("Wenn ein Pfad Leerzeichen enthält"))) << Printed.toStdString();
    // A language without a catalogue is refused.
    EXPECT_EQ(RunScripted({QStringLiteral("-lang"), QStringLiteral("xx"), QStringLiteral("-h")}, Dir.path(), Printed), 4);
    // The message has to name both the value and the key, so that a script's author can find the
    // mistake.
    EXPECT_TRUE(Printed.contains(QStringLiteral("invalid value \"xx\" for key lang"))) << Printed.toStdString();
}

// A message's date in names, text and HTML headers takes the form of the
// user's locale, read from LC_ALL, LC_TIME or LANG; under the C locale
// (or none) the neutral M/d/yyyy and h:mm:ss AP, so scripted runs keep
// their names.
TEST(ScriptedRun, DatesTakeTheFormOfTheUsersLocale)
{
    // Locale holds entries for TScriptedRun::Environment, Name the file name without its
    // extension, and Date the text expected inside the file.
    struct Case {
        QStringList Locale;
        const char* Name;
        const char* Date;
    };
    // Every row is about the same message of 4 March 2021. A slash of the date becomes an
    // underscore in the file name, while the German dots stay. "LC_ALL=" takes away a value of the
    // test machine that would win over the variable under test. In the fifth row LC_TIME has to
    // win over LANG.
    const Case Cases[] = {
        {{"LC_ALL=C.UTF-8"}, "01. 3_4_2021 - Quarterly figures", "3/4/2021 9:15:30 AM"},
        {{"LC_ALL=", "LANG=", "LC_TIME="}, "01. 3_4_2021 - Quarterly figures", "3/4/2021 9:15:30 AM"},
        {{"LC_ALL=POSIX"}, "01. 3_4_2021 - Quarterly figures", "3/4/2021 9:15:30 AM"},
        {{"LC_ALL=", "LANG=de_DE.UTF-8"}, "01. 04.03.21 - Quarterly figures", "04.03.21 09:15:30"},
        {{"LC_ALL=", "LANG=C.UTF-8", "LC_TIME=de_DE.UTF-8"}, "01. 04.03.21 - Quarterly figures", "04.03.21 09:15:30"},
        {{"LC_ALL=en_GB.UTF-8"}, "01. 04_03_2021 - Quarterly figures", "04/03/2021 09:15:30"},
    };
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Numbers the output folders from 1 to 12, six locales with two formats each, so every run
    // starts in a folder of its own.
    int Run = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Locale.join(QLatin1Char(' ')).toStdString());
        TScriptedRun How;
        // The expected 9:15:30 is the time in UTC; a test machine in another zone would print
        // another hour.
        How.Environment = C.Locale + QStringList{QStringLiteral("TZ=UTC")};
        for (const char* Type : {"TXT", "HTML"}) {
            SCOPED_TRACE(Type);
            const QString Out = Dir.filePath(QString::number(++Run)) + u'/';
            QString Printed;
            EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"), kArchive, QStringLiteral("-c"),
                                   QLatin1String(Type)},
                                  Dir.path(), Printed, nullptr, How),
                      8)
                << Printed.toStdString();
            // For the first run this gives "1/Inbox/01. 3_4_2021 - Quarterly figures.txt".
            const QString File = Out + QStringLiteral("Inbox/") + QLatin1String(C.Name) + u'.' + QString::fromLatin1(Type).toLower();
            const QString Text = QString::fromUtf8(ReadAll(File));
            // An empty text most likely means that the file has another name, so the failure lists
            // the files that are there.
            ASSERT_FALSE(Text.isEmpty()) << File.toStdString() << "\n" << FilesBelow(Out).join(u'\n').toStdString();
            const QString Date = QLatin1String(C.Date);
            // What stands around the date pins its full length: the line end in the text file, the
            // tags on both sides in the HTML file. A date followed by anything more, such as an AM
            // too many, does not match.
            if (QLatin1String(Type) == QLatin1String("TXT"))
                EXPECT_TRUE(Text.contains(QStringLiteral("Date: ") + Date + QStringLiteral("\r\n"))) << Text.toStdString();
            else
                EXPECT_TRUE(Text.contains(QLatin1Char('>') + Date + QLatin1Char('<'))) << Text.toStdString();
        }
    }
}

// Contacts and appointments whose start tag holds no attribute are
// converted; an address book holding fewer contacts than its XML announces
// is told, a warning naming the folder (exit code 9).
TEST(ScriptedRun, ItemsWithBareStartTagsAreConvertedAndAShortFolderIsTold)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("out")) + u'/';
    QString Printed, Told;
    // Expects 9, where a warning is all that is told; basic.olm, with errors among its problems,
    // ends with 8 in the tests above.
    EXPECT_EQ(RunScripted({QStringLiteral("root"), Out, QStringLiteral("-olm"),
                           QStringLiteral(WENDLORE_OLM_FIXTURES "/baretags.olm"), QStringLiteral("-c"), QStringLiteral("TXT")},
                          Dir.path(), Printed, &Told),
              9)
        << Told.toStdString();
    // Compares the whole of standard error, so any further problem fails the test, not just a
    // missing warning.
    EXPECT_EQ(Told.split(u'\n', Qt::SkipEmptyParts),
              QStringList{QStringLiteral("Warning: Local\\Address Book: The folder announces 4 items, 3 of them were found")});
    // Base names are enough, as the test asks whether the items were converted and not in which
    // folder they ended up.
    QStringList Names;
    for (const QString& F : FilesBelow(Out)) Names << QFileInfo(F).fileName();
    for (const char* Name : {"Bare Tag.txt", "Broken Line.txt", "Plain Shape.txt"})
        EXPECT_TRUE(Names.contains(QLatin1String(Name))) << Names.join(u'\n').toStdString();
    // filter looks for part of a name, so a number or a date around the title does not matter.
    EXPECT_FALSE(Names.filter(QStringLiteral("Bare appointment")).isEmpty()) << Names.join(u'\n').toStdString();
}
