/*
 * Runs the converter on small files in a temporary folder and compares the outputs, the text log,
 * the XML log and the count of converted entries. A test fills the options in P with sources and
 * settings, runs a converter on them and reads the results back from disk. The test task takes its
 * orders from the content of a source: words such as "skip", "fail", "error" or "cancel" bring
 * about that outcome, and other text is converted by copying it. The test tasks have to be
 * registered before a run, and tests that compare logs name the log files first. The last tests
 * use the task registry and a single task without a run.
 */
#include "CoreFixtures.h"

#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmZipPack.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmTaskController.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Counts how often the converter reports that its limit was reached.
class TCountingConverter : public TWendloreConverter {
public:
    using TWendloreConverter::TWendloreConverter;
    void LimitReached() override { ++Limits; }
    int Limits = 0;
};

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestTasks();
        // Deleted originals go to a trash inside the test folder.
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        P = std::make_unique<TTestProperties>();
        // Outputs left by an earlier run in the same test are replaced, unless the test picks
        // another mode.
        P->SetCheckFileMode(cfmOverwrite);
    }

    QString Path(const QString& Rel) const { return Dir.path() + QLatin1Char('/') + Rel; }

    // A source file with that content, added to the job's list.
    QString Source(const QString& Rel, const QByteArray& Content)
    {
        // Sources are converted in the order of these calls, apart from the one case in
        // EntryEqualToFirstDestinationGoesFirst.
        WriteAll(Path(Rel), Content);
        P->List().Add(Path(Rel));
        return Path(Rel);
    }

    bool Run()
    {
        // A new converter for each run, so counts start at zero, while P keeps its list and
        // settings for a second run. It is stored before Execute starts, so a test can still
        // question it after an exception.
        Converter = std::make_unique<TCountingConverter>(P.get());
        Converter->SetController(std::make_shared<TCustomTaskController>(Converter.get()));
        return Converter->Execute();
    }

    // The text log with the time of each line replaced by "T" and the test
    // folder by "D".
    QString LogText() const
    {
        // The pattern takes the first word of a line and replaces the field between the first two
        // tabs. Continuation lines of an entry start with a tab, so they don't match and stay as
        // they are.
        QString S = QString::fromUtf8(ReadAll(Path(QStringLiteral("run.log"))));
        S.replace(QRegularExpression(QStringLiteral("^(\\w+)\\t[^\\t]*\\t"), QRegularExpression::MultilineOption),
                  QStringLiteral("\\1\tT\t"));
        return S.replace(Dir.path(), QStringLiteral("D"));
    }

    void OpenLogs()
    {
        P->SetLogVerbosity(lvDetail);
        P->SetLogFileName(Path(QStringLiteral("run.log")));
        P->SetXMLLogFileName(Path(QStringLiteral("run.xml")));
    }

    QString XmlText()
    {
        // The XML log is written out on request, so it has to be saved before the file is read.
        P->XMLLog()->Save();
        return QString::fromUtf8(ReadAll(Path(QStringLiteral("run.xml")))).replace(Dir.path(), QStringLiteral("D"));
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // converter goes before the options it points to, and the folder with the open logs goes last.
    QTemporaryDir Dir;
    std::unique_ptr<TTestProperties> P;
    std::unique_ptr<TCountingConverter> Converter;
};

// Lists the names in the order of the archive. A file that can't be opened as a zip gives an empty
// list, so a missing archive shows up as a failed comparison.
QStringList ZipEntries(const QString& Zip)
{
    QStringList Names;
    archive* A = archive_read_new();
    archive_read_support_format_zip(A);
    if (archive_read_open_filename(A, QFile::encodeName(Zip).constData(), 10240) == ARCHIVE_OK) {
        archive_entry* E;
        while (archive_read_next_header(A, &E) == ARCHIVE_OK) Names << QString::fromUtf8(archive_entry_pathname(E));
    }
    // Also closes the archive, whether or not opening it succeeded.
    archive_read_free(A);
    return Names;
}

} // namespace

TEST_F(ConverterTest, LogsEveryOutcome)
{
    OpenLogs();
    Source(QStringLiteral("in/a.txt"), "alpha");
    Source(QStringLiteral("in/b.txt"), "skip");
    Source(QStringLiteral("in/c.txt"), "gamma");
    P->SetDestination(Path(QStringLiteral("out/")));
    P->SetConvertTypeCmd(QStringLiteral("html"));
    // A skipped entry in the middle does not spoil the result. NameClashes shows that a skipped
    // last entry does.
    EXPECT_TRUE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 2);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/a.html"))), QByteArray("alpha"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/b.html"))));
    EXPECT_EQ(LogText(), QStringLiteral("success\tT\t\"D/in/a.txt\"\t\"operation completed successfully\"\n"
                                        "warning\tT\t\"D/in/b.txt\"\t\"skipped\"\n"
                                        "success\tT\t\"D/in/c.txt\"\t\"operation completed successfully\"\n"));
    // The skipped entry has no destination, because no file was written for it.
    EXPECT_EQ(XmlText(),
              QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                             "<!-- created by Vantreck XML package -->\r\n"
                             "  <files>\r\n"
                             "    <file path=\"D/in/a.txt\" type=\"txt\" result=\"success\" destination=\"D/out/a.html\" />\r\n"
                             "    <file path=\"D/in/b.txt\" type=\"txt\" result=\"skip\" />\r\n"
                             "    <file path=\"D/in/c.txt\" type=\"txt\" result=\"success\" destination=\"D/out/c.html\" />\r\n"
                             "  </files>\r\n"));
}

TEST_F(ConverterTest, CombinesIntoOneOutput)
{
    OpenLogs();
    Source(QStringLiteral("in/a.txt"), "A");
    Source(QStringLiteral("in/b.txt"), "B");
    P->SetConvertTypeCmd(QStringLiteral("pdf"));
    P->SetCombineFiles(true);
    // The whole set is replaced, not added to, so that only these two options hold for the
    // combined run.
    P->SetPropertyOptions(TPropertyOptions{potFiles, potFileDestination});
    P->SetDestination(Path(QStringLiteral("out/all.pdf")));
    QStringList Parts;
    Converter = std::make_unique<TCountingConverter>(P.get());
    // Called for each part as it is written and then for the combined file, so two sources give
    // three calls.
    Converter->SetOnComplete([&](TObject*, const QString& F) { Parts << F; });
    EXPECT_TRUE(Converter->Execute());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/all.pdf"))), QByteArray("AB"));
    // The list is indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(Parts.size(), 3);
    // The parts were made in the private temporary folder and are gone.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Parts[i].startsWith(GetTempFolder())) << Parts[i].toStdString();
        EXPECT_FALSE(QFileInfo::exists(Parts[i]));
    }
    EXPECT_EQ(Parts[2], Path(QStringLiteral("out/all.pdf")));
    // The text log knows only the combined file. The sources appear in the XML log, without
    // destinations, since their parts are gone.
    EXPECT_EQ(LogText(), QStringLiteral("success\tT\t\"D/out/all.pdf\"\t\"combine complete\"\n"));
    EXPECT_EQ(XmlText(),
              QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                             "<!-- created by Vantreck XML package -->\r\n"
                             "  <combine>\r\n"
                             "    <source>\r\n"
                             "      <file path=\"D/in/a.txt\" type=\"txt\" result=\"success\" />\r\n"
                             "      <file path=\"D/in/b.txt\" type=\"txt\" result=\"success\" />\r\n"
                             "    </source>\r\n"
                             "    <destination>\r\n"
                             "      <file path=\"D/out/all.pdf\" />\r\n"
                             "    </destination>\r\n"
                             "  </combine>\r\n"));
}

// One row of the destination table: sources and settings in, the built output names out. Expected
// may be longer than Sources, to ask for an entry past the end.
struct TDestCase {
    const char* Name;
    QStringList Sources;        // relative to the test folder
    QString Destination;        // "" or relative ("out/", "out/*.pdf", "one.pdf")
    bool Keep;
    int Level;
    QStringList Expected;       // relative to the test folder; "/" marks an absolute path
};

// WithParamInterface and not TestWithParam, which would bring in ::testing::Test a second time
// beside the fixture.
class DestinationTable : public ConverterTest, public ::testing::WithParamInterface<TDestCase> {};

TEST_P(DestinationTable, Builds)
{
    const TDestCase& C = GetParam();
    for (const QString& S : C.Sources) P->List().Add(Path(S));
    // Kept folders are taken relative to the common base, so the base has to be known before a
    // destination is asked for.
    P->List().FindBasePath();
    P->SetConvertTypeCmd(QStringLiteral("pdf"));
    P->SetKeepFolderStructure(C.Keep);
    P->SetKeepFolderLevel(C.Level);
    P->SetDestination(C.Destination.isEmpty() ? QString() : Path(C.Destination));
    // Made in every case, but only the source exists.eml runs into it: its output can't take the
    // name of a folder and becomes exists0.pdf.
    QDir().mkpath(Path(QStringLiteral("exists.pdf")));
    TCustomConverter Conv(P.get());
    for (int i = 0; i < C.Expected.size(); ++i) {
        QString D = Conv.GetDestination(i);
        // Cuts off the test folder and the slash behind it, so the table can hold short names.
        if (D.startsWith(Dir.path())) D = D.mid(Dir.path().size() + 1);
        EXPECT_EQ(D, C.Expected[i]) << C.Name << " entry " << i;
    }
}

// A star in the destination stands for the source's name without extension, so "out/x_*.pdf" turns
// report.eml into x_report.pdf. Two sources of one name get the same destination: names are only
// built here, and clashes are settled when the run writes the files. An index past the list gives
// the bare folder.
INSTANTIATE_TEST_SUITE_P(
    Converter, DestinationTable,
    ::testing::Values(
        TDestCase{"one, no destination", {"in/a.eml"}, "", true, 0, {"in/a.pdf"}},
        TDestCase{"one, folder", {"in/a.eml"}, "out/", true, 0, {"out/a.pdf"}},
        TDestCase{"one, file", {"in/a.eml"}, "one.pdf", true, 0, {"one.pdf"}},
        TDestCase{"one, a folder has the name", {"exists.eml"}, "", true, 0, {"exists0.pdf"}},
        TDestCase{"many, kept structure",
                  {"in/a/x.eml", "in/b/y.eml", "in/z.eml"}, "out/", true, 0,
                  {"out/a/x.pdf", "out/b/y.pdf", "out/z.pdf"}},
        TDestCase{"many, flat", {"in/a/x.eml", "in/b/y.eml"}, "out/", false, 0, {"out/x.pdf", "out/y.pdf"}},
        TDestCase{"many, no destination", {"in/a/x.eml", "in/b/y.eml"}, "", false, 0, {"in/a/x.pdf", "in/b/y.pdf"}},
        TDestCase{"many, name pattern", {"in/report.eml", "in/memo.eml"}, "out/*.pdf", false, 0,
                  {"out/report.pdf", "out/memo.pdf"}},
        TDestCase{"many, name pattern with text", {"in/report.eml", "in/memo.eml"}, "out/x_*.pdf", false, 0,
                  {"out/x_report.pdf", "out/x_memo.pdf"}},
        TDestCase{"name clash without structure", {"in/a/x.eml", "in/b/x.eml"}, "out/", false, 0,
                  {"out/x.pdf", "out/x.pdf"}},
        TDestCase{"index past the list", {"in/a.eml", "in/b.eml"}, "out/", true, 0, {"out/a.pdf", "out/b.pdf", "out/"}}),
    [](const ::testing::TestParamInfo<TDestCase>& I) {
        // Test names may hold only letters, digits and underscores, so "one, folder" becomes
        // one__folder. The names must still differ after that.
        QString N = QString::fromLatin1(I.param.Name);
        N.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return N.toStdString();
    });

TEST_F(ConverterTest, KeepFolderLevels)
{
    P->List().Add(QStringLiteral("/a/b/c/x.eml"));
    P->List().Add(QStringLiteral("/a/b/y.eml"));
    P->List().FindBasePath();
    P->SetConvertTypeCmd(QStringLiteral("pdf"));
    P->SetDestination(QStringLiteral("/out/"));
    TCustomConverter Conv(P.get());
    // Level 0 keeps the folders below the common base /a/b/, so only c remains. Other levels count
    // from the root and keep one folder less than their number: 1 none, 2 a, 3 a/b. 9 asks for
    // more than there are and keeps them all.
    const std::pair<int, const char*> Cases[] = {{0, "/out/c/x.pdf"}, {1, "/out/x.pdf"}, {2, "/out/a/x.pdf"},
                                                 {3, "/out/a/b/x.pdf"}, {9, "/out/a/b/c/x.pdf"}};
    for (auto [Level, Expected] : Cases) {
        // The level is read at each call, so one converter serves every case.
        P->SetKeepFolderLevel(Level);
        EXPECT_EQ(Conv.GetDestination(0), QString::fromLatin1(Expected)) << Level;
    }
    // Without a common base an entry keeps its name only.
    P->List().SetBasePath(QString());
    // The level is still 9 here, so a missing base outweighs it.
    EXPECT_EQ(Conv.GetDestination(0), QStringLiteral("/out/x.pdf"));
}

TEST_F(ConverterTest, NameClashes)
{
    Source(QStringLiteral("in/a/x.txt"), "first");
    Source(QStringLiteral("in/b/x.txt"), "second");
    // Without the folder structure both sources want out/x.txt.
    P->SetKeepFolderStructure(false);
    P->SetDestination(Path(QStringLiteral("out/")));
    // The second output finds the first one's file and takes the next free name, with a counter of
    // three digits starting at 000.
    P->SetCheckFileMode(cfmRename);
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/x.txt"))), QByteArray("first"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/x (000).txt"))), QByteArray("second"));

    // With "skip" the second output is not written; the first stays.
    QDir(Path(QStringLiteral("out"))).removeRecursively();
    P->SetCheckFileMode(cfmSkip);
    EXPECT_FALSE(Run()); // the last entry was skipped
    // Counted by the second run's own converter. The two entries of the first run are not in it.
    EXPECT_EQ(Converter->ConvertedCount(), 1);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/x.txt"))), QByteArray("first"));
}

TEST_F(ConverterTest, RenameAnswerKeepsExistingOutput)
{
    Source(QStringLiteral("a.eml"), "new");
    WriteAll(Path(QStringLiteral("a.txt")), "old");
    // The clash is with a file from before the run, next to the source, as no destination is set.
    P->SetCheckFileMode(cfmRename);
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a.txt"))), QByteArray("old"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a (000).txt"))), QByteArray("new"));
}

TEST_F(ConverterTest, ExistingOutputModes)
{
    Source(QStringLiteral("a.eml"), "new");
    WriteAll(Path(QStringLiteral("a.txt")), "old");
    // The existing file stops the run before anything is written, so the old content has to be
    // intact.
    P->SetCheckFileMode(cfmCancel);
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a.txt"))), QByteArray("old"));
    P->SetCheckFileMode(cfmAsk); // the silent controller overwrites
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a.txt"))), QByteArray("new"));
}

TEST_F(ConverterTest, SourceEqualToDestination)
{
    OpenLogs();
    const QString S = Source(QStringLiteral("same.txt"), "data");
    P->SetDestination(S);
    // Refused although the mode is to overwrite, because writing the output would destroy its own
    // source. The entry then counts as skipped, and with nothing converted the run adds its
    // closing warning.
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadAll(S), QByteArray("data"));
    EXPECT_EQ(LogText(), QStringLiteral("error\tT\t\"\"\t\"D/same.txt Can not convert file to itself\"\n"
                                        "warning\tT\t\"D/same.txt\"\t\"skipped\"\n"
                                        "warning\tT\t\"\"\t\"no files were converted\"\n"));
    // With automatic renaming the same job goes through: the output moves to a free name, and the
    // source stays.
    P->SetPropertyOptions(P->PropertyOptions() + TPropertyOptions{potAutoRenameIfExists});
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("same (000).txt"))), QByteArray("data"));
}

TEST_F(ConverterTest, ACombinedOutputNeverReplacesASource)
{
    OpenLogs();
    const QString A = Source(QStringLiteral("in/a.pdf"), "A");
    Source(QStringLiteral("in/b.txt"), "B");
    P->SetConvertTypeCmd(QStringLiteral("pdf"));
    P->SetCombineFiles(true);
    P->SetPropertyOptions(TPropertyOptions{potFiles, potFileDestination});
    // Named as it was given, and in another spelling: refused before any entry.
    for (const QString& Dest : {A, Path(QStringLiteral("in/../in/./a.pdf"))}) {
        SCOPED_TRACE(Dest.toStdString());
        // Each spelling gets an empty log, so the comparison sees the lines of one run only.
        QFile::remove(Path(QStringLiteral("run.log")));
        OpenLogs();
        P->SetDestination(Dest);
        EXPECT_FALSE(Run());
        EXPECT_EQ(ReadAll(A), QByteArray("A"));
        // The message repeats the destination as it was written, dots included, though the
        // comparison with the sources saw through them.
        EXPECT_EQ(LogText(), QStringLiteral("error\tT\t\"%1\"\t\"%1: Can not convert file to itself\"\n")
                                 .arg(QString(Dest).replace(Dir.path(), QStringLiteral("D"))));
    }
}

TEST_F(ConverterTest, LimitCount)
{
    for (int i = 0; i < 10; ++i) Source(QStringLiteral("in/%1.eml").arg(i), "x");
    P->SetDestination(Path(QStringLiteral("out/")));
    P->SetLimitCount(3);
    // Stopping at the limit is a success. The limit is reported once, not for each of the seven
    // entries left over.
    EXPECT_TRUE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 3);
    EXPECT_EQ(Converter->Limits, 1);
    EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files).size(), 3);
}

TEST_F(ConverterTest, CancelStopsTheRun)
{
    OpenLogs();
    // The third entry cancels, so 0 and 1 are converted and 3 and 4 are never started.
    for (int i = 0; i < 5; ++i) Source(QStringLiteral("in/%1.eml").arg(i), i == 2 ? "cancel" : "x");
    P->SetDestination(Path(QStringLiteral("out/")));
    // Packing is on to show that a cancelled run leaves it out and keeps the outputs as loose
    // files.
    P->SetPackAfterConvert(true);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/3.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/archive.zip"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("out/1.txt"))));
    EXPECT_TRUE(LogText().endsWith(QStringLiteral("warning\tT\t\"D/in/2.eml\"\t\"operation cancelled\"\n")));
}

// A stop (the window's Cancel, SIGTERM) that comes once an entry's file or
// the combined document has its name is taken at one point, and the state,
// both logs and the disk agree: what was named is converted, and the run
// is cancelled at the next step that can still be left undone (the next
// entry, the combined document, the pack), or is complete when none is
// left. A stop that comes before the combined document is made leaves it
// unmade, and a file of its name from before as it was.
TEST_F(ConverterTest, AStopIsTakenAtOnePointAndTheLogsSayWhatIsOnDisk)
{
    // Cancelled is what the converter has to report after the run. Files lists out/ in full,
    // including a document or archive put there before the run.
    struct Case {
        const char* Name;
        QByteArrayList Sources; // a.eml, b.eml, ...
        bool Combine;
        bool Pack;
        bool Cancelled;
        QStringList Files; // in out/
        QString Log;
        QStringList Results; // of the XML log's entries
    };
    // Building blocks for the expected text logs; %1 takes the name below the test folder. A
    // cancelled run names the first step left undone, and after a signal one more line names the
    // signal.
    const QString Success = QStringLiteral("success\tT\t\"D/%1.eml\"\t\"operation completed successfully\"\n");
    const QString Cancelled = QStringLiteral("warning\tT\t\"D/%1\"\t\"operation cancelled\"\n");
    const QString BySignal = QStringLiteral("error\tT\t\"\"\t\"The run was cancelled by SIGTERM\"\n");
    const QString Ok = QStringLiteral("success"), Cancel = QStringLiteral("cancel");
    const Case Cases[] = {
        {"Cancel once the middle entry is written", {"x", "cancel once written", "x"}, false, false, true,
         {"a.txt", "b.txt"}, Success.arg(QLatin1String("a")) + Success.arg(QLatin1String("b")) + Cancelled.arg(QStringLiteral("c.eml")), {Ok, Ok, Cancel}},
        {"SIGTERM once the middle entry is written", {"x", "stop once written", "x"}, false, false, true,
         {"a.txt", "b.txt"}, Success.arg(QLatin1String("a")) + Success.arg(QLatin1String("b")) + Cancelled.arg(QStringLiteral("c.eml")) + BySignal,
         {Ok, Ok, Cancel}},
        {"Cancel once the last entry is written", {"x", "cancel once written"}, false, false, false,
         {"a.txt", "b.txt"}, Success.arg(QLatin1String("a")) + Success.arg(QLatin1String("b")), {Ok, Ok}},
        {"SIGTERM once the last entry is written", {"x", "stop once written"}, false, false, false,
         {"a.txt", "b.txt"}, Success.arg(QLatin1String("a")) + Success.arg(QLatin1String("b")), {Ok, Ok}},
        {"SIGTERM once the last entry is written, in a run that packs", {"x", "stop once written"}, false, true, true,
         {"a.txt", "b.txt", "p.zip"}, Success.arg(QLatin1String("a")) + Success.arg(QLatin1String("b")) + Cancelled.arg(QStringLiteral("out/p.zip")) + BySignal,
         {Ok, Ok, Cancel}},
        {"SIGTERM once the last part is written", {"x", "stop once written"}, true, false, true,
         {"all.pdf"}, Cancelled.arg(QStringLiteral("out/all.pdf")) + BySignal, {Cancel, Cancel}},
        {"SIGTERM once the combined document is named", {"x", "x\nstop once joined"}, true, false, false,
         {"all.pdf"}, QStringLiteral("success\tT\t\"D/out/all.pdf\"\t\"combine complete\"\n"), {Ok, Ok}},
    };
    // Takes only the results from the XML log, in the order of its entries. The entry of a pack
    // counts as well, which gives the third result in the run that packs.
    static const QRegularExpression Result(QStringLiteral("result=\"(\\w+)\""));
    const QByteArray Earlier = "an earlier file, not to be changed";
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Heard by this run only.
        const TStopSignals Signals;
        struct sigaction Term{};
        // With a null action sigaction only asks for the current one. If the process was started
        // with SIGTERM ignored, the signal would never arrive and these cases could not work.
        if (::sigaction(SIGTERM, nullptr, &Term) == 0 && Term.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is ignored here";
        QDir(Path(QStringLiteral("out"))).removeRecursively();
        QFile::remove(Path(QStringLiteral("run.log")));
        // New options for each case, with an empty source list and no combine or pack setting left
        // from the case before.
        P = std::make_unique<TTestProperties>();
        P->SetCheckFileMode(cfmOverwrite);
        OpenLogs();
        // Names the sources a.eml, b.eml and so on by their index.
        for (qsizetype i = 0; i < C.Sources.size(); ++i) Source(QString(QChar(char16_t(u'a' + i))) + QStringLiteral(".eml"), C.Sources[i]);
        P->SetDestination(Path(QStringLiteral("out/")));
        // A document and an archive of the run's names from before.
        const QString Kept = Path(C.Combine ? QStringLiteral("out/all.pdf") : QStringLiteral("out/p.zip"));
        if (C.Combine) {
            P->SetConvertTypeCmd(QStringLiteral("pdf"));
            P->SetCombineFiles(true);
            P->SetPropertyOptions(TPropertyOptions{potFiles, potFileDestination});
            P->SetDestination(Kept);
            WriteAll(Kept, Earlier);
        }
        if (C.Pack) {
            WriteAll(Path(QStringLiteral("earlier.txt")), Earlier);
            // An archive that exists is added to, so the earlier one has to be a real zip and not
            // just some text.
            WriteZipArchive(Kept, {Path(QStringLiteral("earlier.txt"))}, Dir.path());
            P->SetPackFileName(Kept);
        }
        // Taken as bytes before the run. A case that neither combines nor packs has no such file,
        // and the value is then not used.
        const QByteArray Before = ReadAll(Kept);
        Converter = std::make_unique<TCountingConverter>(P.get());
        Converter->SetController(std::make_shared<TCustomTaskController>(Converter.get()));
        // As the command line reads a stop signal.
        Converter->SetOnProgress([](TObject*, int, int, bool& Cancel) { Cancel = Cancel || StopSignal() != 0; });
        Converter->Execute();
        // Adds the line about the signal after the run, so it has to come before the log is read.
        // A run that was complete when the signal came gets no such line.
        Converter->LogStopSignal();
        EXPECT_EQ(Converter->Cancelled(), C.Cancelled);
        EXPECT_EQ(LogText(), C.Log);
        QStringList Results;
        for (const QRegularExpressionMatch& M : Result.globalMatch(XmlText())) Results << M.captured(1);
        EXPECT_EQ(Results, C.Results);
        // Hidden files are listed too, so a partly written temporary file left in the folder would
        // be noticed.
        EXPECT_EQ(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), C.Files);
        if (C.Cancelled && (C.Combine || C.Pack)) EXPECT_EQ(ReadAll(Kept), Before) << "the earlier file was changed";
        // The two parts joined: "x" and then "x\nstop once joined".
        if (!C.Cancelled && C.Combine) EXPECT_EQ(ReadAll(Kept), QByteArray("xx\nstop once joined"));
    }
}

TEST_F(ConverterTest, AllSkippedIsNotSuccess)
{
    OpenLogs();
    Source(QStringLiteral("a.eml"), "skip");
    Source(QStringLiteral("b.eml"), "skip");
    // Entries were there but none was converted, so the run fails with one closing warning. An
    // empty list, in the next test, is a success without a word.
    EXPECT_FALSE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 0);
    EXPECT_EQ(LogText(), QStringLiteral("warning\tT\t\"D/a.eml\"\t\"skipped\"\n"
                                        "warning\tT\t\"D/b.eml\"\t\"skipped\"\n"
                                        "warning\tT\t\"\"\t\"no files were converted\"\n"));
}

TEST_F(ConverterTest, EmptyListIsAJobDoneWithNothingToSay)
{
    OpenLogs();
    EXPECT_TRUE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 0);
    EXPECT_EQ(LogText(), QString());
}

TEST_F(ConverterTest, InputOutputErrorOnLastEntryIsNoSuccess)
{
    OpenLogs();
    Source(QStringLiteral("a.eml"), "x");
    Source(QStringLiteral("b.eml"), "fail");
    // The first entry was converted and stays counted, but an error that ends the run decides the
    // result.
    EXPECT_FALSE(Run());
    EXPECT_EQ(Converter->ConvertedCount(), 1);
    // An error entry names both source and destination, on lines of their own inside the quoted
    // field.
    EXPECT_EQ(LogText(), QStringLiteral("success\tT\t\"D/a.eml\"\t\"operation completed successfully\"\n"
                                        "error\tT\t\"\r\n\tSource=D/b.eml\r\n\r\n\tDestination=D/b.txt\"\t\"disk full\"\n"));
}

// The one file a run finishes at its end (a store) that can't be finished
// is named as the destination, with no source, and logged once.
TEST_F(ConverterTest, AnOutputTheRunCanNotFinishIsNamedAsItsDestinationOnce)
{
    OpenLogs();
    Source(QStringLiteral("a.eml"), "x");
    P->SetDestination(Path(QStringLiteral("out/")));
    TScriptTask::FailAtEnd = true;
    // The flag is static and would reach the tests that follow; the guard resets it even if Run
    // throws.
    const auto Reset = qScopeGuard([] { TScriptTask::FailAtEnd = false; });
    EXPECT_FALSE(Run());
    EXPECT_EQ(LogText(), QStringLiteral("success\tT\t\"D/a.eml\"\t\"operation completed successfully\"\n"
                                        "error\tT\t\"\r\n\r\n\tDestination=D/out/\"\t\"store not finished\"\n"));
}

TEST_F(ConverterTest, AnErrorThatEndsTheRunListsWhatWasNotConverted)
{
    // Second is the content of the second source, and Reason the text its error has to leave in
    // the XML log.
    struct Case {
        QByteArray Second;
        QString Reason;
    };
    // An output that can't be written, and an unexpected error.
    const Case Cases[] = {{"fail", QStringLiteral("disk full")}, {"error", QStringLiteral("bad data")}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Second.constData());
        // New options bring an empty list and new logs, so the second case doesn't see the entries
        // of the first.
        P = std::make_unique<TTestProperties>();
        P->SetCheckFileMode(cfmOverwrite);
        OpenLogs();
        Source(QStringLiteral("a.eml"), "x");
        Source(QStringLiteral("b.eml"), C.Second);
        Source(QStringLiteral("c.eml"), "x");
        Source(QStringLiteral("d.eml"), "skip");
        // "fail" makes Run return false, while "error" leaves it with an exception. The XML log
        // has to be complete in both cases, so the exception is caught and the checks go on.
        try {
            Run();
        } catch (const ECanNotConvert&) {
        }
        // Only an error the run stops at quietly is the run's end.
        EXPECT_EQ(Converter->StoppedBy(), C.Second == "fail" ? C.Reason : QString());
        // The entry with the error is a skip with its reason, and those behind it are cancelled.
        // d.eml would skip itself, but it is never reached and so is listed as cancelled too.
        EXPECT_EQ(XmlText(),
                  QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                                 "<!-- created by Vantreck XML package -->\r\n"
                                 "  <files>\r\n"
                                 "    <file path=\"D/a.eml\" type=\"eml\" result=\"success\" destination=\"D/a.txt\" />\r\n"
                                 "    <file path=\"D/b.eml\" type=\"eml\" result=\"skip\" reason=\"%1\" />\r\n"
                                 "    <file path=\"D/c.eml\" type=\"eml\" result=\"cancel\" reason=\"not converted: an error ended the run\" />\r\n"
                                 "    <file path=\"D/d.eml\" type=\"eml\" result=\"cancel\" reason=\"not converted: an error ended the run\" />\r\n"
                                 "  </files>\r\n")
                      .arg(C.Reason));
    }
}

TEST_F(ConverterTest, UnexpectedErrorLeavesTheRun)
{
    OpenLogs();
    Source(QStringLiteral("a.eml"), "error");
    Source(QStringLiteral("b.eml"), "x");
    EXPECT_THROW(Run(), ECanNotConvert);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    // After an unexpected error the job's settings are left as a file in the temporary folder.
    EXPECT_TRUE(QFileInfo::exists(GetTempFolder() + QStringLiteral("Properties.xml")));
    EXPECT_EQ(LogText(), QStringLiteral("error\tT\t\"\r\n\tSource=D/a.eml\r\n\tDestination=D/a.txt\"\t\"bad data\"\n"));
}

TEST_F(ConverterTest, EntryEqualToFirstDestinationGoesFirst)
{
    // a.eml's output would be in/a.txt, which is itself a source: that
    // source is converted first, and neither output overwrites it.
    Source(QStringLiteral("in/a.eml"), "from eml");
    Source(QStringLiteral("in/a.txt"), "from txt");
    P->SetDestination(Path(QStringLiteral("in/")));
    // Without renaming, a.txt would be asked to overwrite itself and be refused.
    P->SetPropertyOptions(P->PropertyOptions() + TPropertyOptions{potAutoRenameIfExists});
    QStringList Done;
    Converter = std::make_unique<TCountingConverter>(P.get());
    Converter->SetOnComplete([&](TObject*, const QString& F) { Done << F.mid(Dir.path().size() + 1); });
    EXPECT_TRUE(Converter->Execute());
    // The name a.txt is taken by the source, so the entry moved to the front gets (000), and
    // a.eml, first in the list, gets (001).
    EXPECT_EQ(Done, (QStringList{"in/a (000).txt", "in/a (001).txt"}));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("in/a.txt"))), QByteArray("from txt"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("in/a (000).txt"))), QByteArray("from txt"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("in/a (001).txt"))), QByteArray("from eml"));
}

TEST_F(ConverterTest, PacksOutputs)
{
    Source(QStringLiteral("in/a.eml"), "a");
    Source(QStringLiteral("in/sub/b.eml"), "b");
    // The base in/ makes the outputs out/a.txt and out/sub/b.txt, which gives the archive names
    // with different folders.
    P->List().FindBasePath();
    P->SetDestination(Path(QStringLiteral("out/")));
    P->SetPackAfterConvert(true);
    // Names inside the archive are relative to out/, and making them so must not leave the process
    // in another folder.
    const QString Cwd = QDir::currentPath();
    EXPECT_TRUE(Run());
    EXPECT_EQ(QDir::currentPath(), Cwd);
    // The last output lies in out/sub/, so the names are taken from out/.
    EXPECT_EQ(ZipEntries(Path(QStringLiteral("out/sub/b.zip"))), (QStringList{"a.txt", "sub/b.txt"}));
    // Once they are in the archive, the loose outputs are removed.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/sub/b.txt"))));

    // A named archive that exists is added to.
    P->SetPackFileName(Path(QStringLiteral("out/sub/b.zip")));
    WriteAll(Path(QStringLiteral("in/a.eml")), "a2");
    EXPECT_TRUE(Run());
    // The second run's a.txt and sub/b.txt take the place of the entries of the same names, so
    // there are still two and not four.
    EXPECT_EQ(ZipEntries(Path(QStringLiteral("out/sub/b.zip"))), (QStringList{"a.txt", "sub/b.txt"}));
}

// A pack has an entry of its own in the XML log, after the run's entries:
// the archive it wrote, or why it wrote none. Once packed, the outputs are
// gone, and the records that named them name the archive; the folders the
// run made for them go too, but a folder that was there before the run or
// that holds anything else stays.
TEST_F(ConverterTest, APackIsAnEntryOfItsOwnAndLeavesNoFolderItEmptied)
{
    // Folders has "." for out/ itself, so an empty list means that out/ is gone as well. Entries
    // is the XML log without its two opening lines.
    struct Case {
        const char* Name;
        QStringList Before;  // folders there before the run, below out/
        QString Foreign;     // a file put into a folder the run made, while it runs
        bool Combine;
        bool Fails;          // a folder stands where the archive goes
        QStringList Folders; // below out/ after the run ("." out/ itself)
        QString Entries;     // of the XML log
    };
    // The entries of the three sources; the places %1 to %3 take the archive once the outputs are
    // packed, or the outputs themselves when packing failed.
    const QString Three = QStringLiteral(
        "    <file path=\"D/in/a.eml\" type=\"eml\" result=\"success\" destination=\"%1\" />\r\n"
        "    <file path=\"D/in/sub/b.eml\" type=\"eml\" result=\"success\" destination=\"%2\" />\r\n"
        "    <file path=\"D/in/sub/deep/c.eml\" type=\"eml\" result=\"success\" destination=\"%3\" />\r\n");
    const QString Zip = QStringLiteral("D/p.zip");
    const QString Packed = QStringLiteral("  <files>\r\n") + Three.arg(Zip, Zip, Zip) +
                           QStringLiteral("    <file path=\"D/p.zip\" type=\"zip\" result=\"success\" destination=\"D/p.zip\" />\r\n"
                                          "  </files>\r\n");
    const Case Cases[] = {
        {"every folder made by the run", {}, {}, false, false, {}, Packed},
        {"out/sub there before", {"sub"}, {}, false, false, {".", "sub"}, Packed},
        {"a file put into a folder the run made", {}, "sub/deep/foreign.txt", false, false, {".", "sub", "sub/deep"}, Packed},
        {"combined", {}, {}, true, false, {},
         QStringLiteral("  <combine>\r\n"
                        "    <source>\r\n"
                        "      <file path=\"D/in/a.eml\" type=\"eml\" result=\"success\" />\r\n"
                        "      <file path=\"D/in/sub/b.eml\" type=\"eml\" result=\"success\" />\r\n"
                        "      <file path=\"D/in/sub/deep/c.eml\" type=\"eml\" result=\"success\" />\r\n"
                        "    </source>\r\n"
                        "    <destination>\r\n"
                        "      <file path=\"D/p.zip\" />\r\n"
                        "    </destination>\r\n"
                        "  </combine>\r\n"
                        "  <files>\r\n"
                        "    <file path=\"D/p.zip\" type=\"zip\" result=\"success\" destination=\"D/p.zip\" />\r\n"
                        "  </files>\r\n")},
        {"the pack fails", {}, {}, false, true, {".", "sub", "sub/deep"},
         QStringLiteral("  <files>\r\n") +
             Three.arg(QStringLiteral("D/out/a.txt"), QStringLiteral("D/out/sub/b.txt"), QStringLiteral("D/out/sub/deep/c.txt")) +
             QStringLiteral("    <file path=\"D/p.zip\" type=\"zip\" result=\"skip\" reason=\"Can not write archive D/p.zip: Is a directory\" />\r\n"
                            "  </files>\r\n")},
    };
    // The iterator promises no order, so the names are sorted before they are compared. A root
    // that doesn't exist gives an empty list.
    const auto FoldersBelow = [](const QString& Root) {
        QStringList Found;
        if (QFileInfo(Root).isDir()) Found << QStringLiteral(".");
        QDirIterator It(Root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (It.hasNext()) Found << QDir(Root).relativeFilePath(It.next());
        Found.sort();
        return Found;
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QDir(Path(QStringLiteral("out"))).removeRecursively();
        // The archive's name may be a folder, left by the failing case, or a file, left by the
        // others, so both kinds are removed.
        QDir(Path(QStringLiteral("p.zip"))).removeRecursively();
        QFile::remove(Path(QStringLiteral("p.zip")));
        QFile::remove(Path(QStringLiteral("run.log")));
        QFile::remove(Path(QStringLiteral("run.xml")));
        P = std::make_unique<TTestProperties>();
        P->SetCheckFileMode(cfmOverwrite);
        OpenLogs();
        Source(QStringLiteral("in/a.eml"), "a");
        Source(QStringLiteral("in/sub/b.eml"), "b");
        Source(QStringLiteral("in/sub/deep/c.eml"), "c");
        P->List().FindBasePath();
        P->SetDestination(Path(QStringLiteral("out/")));
        if (C.Combine) {
            P->SetConvertTypeCmd(QStringLiteral("pdf"));
            P->SetCombineFiles(true);
            P->SetPropertyOptions(TPropertyOptions{potFiles, potFileDestination});
            // The combined document lies deep down, so the run has to make out/, sub/ and deep/
            // and remove all three again.
            P->SetDestination(Path(QStringLiteral("out/sub/deep/all.pdf")));
        }
        // Folders that exist before the run are not its own, and must stay even when packing
        // leaves them empty.
        for (const QString& F : C.Before) ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("out/") + F)));
        if (C.Fails) {
            ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("p.zip"))));
        }
        P->SetPackFileName(Path(QStringLiteral("p.zip")));
        Converter = std::make_unique<TCountingConverter>(P.get());
        Converter->SetController(std::make_shared<TCustomTaskController>(Converter.get()));
        // Another program puts a file into a folder once the run has made it.
        Converter->SetOnComplete([&](TObject*, const QString& F) {
            // c.txt is the last output, so by then the run has made out/sub/deep/ and nothing has
            // been packed yet.
            if (!C.Foreign.isEmpty() && F.endsWith(QStringLiteral("c.txt"))) WriteAll(Path(QStringLiteral("out/") + C.Foreign), "foreign");
        });
        EXPECT_EQ(Converter->Execute(), !C.Fails);
        EXPECT_EQ(XmlText(), QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                                            "<!-- created by Vantreck XML package -->\r\n") +
                                 C.Entries);
        EXPECT_EQ(FoldersBelow(Path(QStringLiteral("out"))), C.Folders);
        if (!C.Foreign.isEmpty()) {
            EXPECT_EQ(ReadAll(Path(QStringLiteral("out/") + C.Foreign)), QByteArray("foreign"));
        }
        // A failed pack must not cost the user anything: the outputs stay where they were written.
        if (C.Fails) {
            EXPECT_EQ(ReadAll(Path(QStringLiteral("out/sub/deep/c.txt"))), QByteArray("c"));
        } else {
            // A combined run packs the one document and not its three sources.
            EXPECT_EQ(ZipEntries(Path(QStringLiteral("p.zip"))).size(), C.Combine ? 1 : 3);
        }
    }
}

TEST_F(ConverterTest, OnlyARunThatPacksKeepsEveryOutputName)
{
    for (int i = 0; i < 4; ++i) Source(QStringLiteral("in/%1.eml").arg(i), "x");
    P->SetDestination(Path(QStringLiteral("out/")));
    for (const bool Pack : {false, true}) {
        SCOPED_TRACE(Pack);
        P->SetPackAfterConvert(Pack);
        // The highest count is kept in a static of the task, so it is set back before each run.
        TScriptTask::MostDestinations = 0;
        EXPECT_TRUE(Run());
        // Only packing needs the names of all outputs, so without it the task sees none. With it
        // the highest count seen is 3, one less than the number of entries.
        EXPECT_EQ(TScriptTask::MostDestinations, Pack ? 3 : 0);
    }
    // No archive name is set, so it comes from the last output, 3.txt.
    EXPECT_EQ(ZipEntries(Path(QStringLiteral("out/3.zip"))).size(), 4);
}

TEST_F(ConverterTest, FailedPackingKeepsOutputs)
{
    OpenLogs();
    Source(QStringLiteral("a.eml"), "a");
    P->SetDestination(Path(QStringLiteral("out/")));
    // A folder stands where the archive should go.
    QDir().mkpath(Path(QStringLiteral("out/pack.zip")));
    // A name without a folder is taken to lie in the output folder, as the log entry below shows.
    P->SetPackFileName(QStringLiteral("pack.zip"));
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/a.txt"))), QByteArray("a"));
    // Only the start of the entry is compared; the system's own wording of the failure is left
    // open.
    EXPECT_TRUE(LogText().contains(QStringLiteral("error\tT\t\"D/out/pack.zip\"")));
}

TEST_F(ConverterTest, DeletesOriginalsAndCopiesDates)
{
    const QString A = Source(QStringLiteral("in/a.eml"), "a");
    QFile F(A);
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    // A time in whole seconds, so that rounding by the file system can't change it.
    const QDateTime Old = QDateTime::fromSecsSinceEpoch(1000000000);
    F.setFileTime(Old, QFileDevice::FileModificationTime);
    // Closed before the run, so that nothing written late can touch the time again.
    F.close();
    P->SetDestination(Path(QStringLiteral("out/")));
    P->SetCopyDateStamps(true);
    P->SetDeleteOriginals(true);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(QFileInfo::exists(A));
    // The time was taken from the original, which is gone by now, so it has to be copied before
    // the original is deleted.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("out/a.txt"))).lastModified(), Old);
}

TEST(ConverterManagerTest, RegistersByConvertType)
{
    TConverterManager M;
    EXPECT_FALSE(M.GetTask(0));
    // The numbers in the set are offsets: 1 and 3 on top of 100 register 101 and 103, and 102
    // stays empty.
    M.RegisterTask(ByteSet({1, 3}), 100, TaskClassOf<TScriptTask>(QStringLiteral("TScriptTask")));
    EXPECT_TRUE(M.GetTask(101));
    EXPECT_TRUE(M.GetTask(103));
    EXPECT_FALSE(M.GetTask(102));
    // A type that already has a task refuses another, even one of the same class.
    EXPECT_THROW(M.SetTask(101, TaskClassOf<TScriptTask>(QStringLiteral("TScriptTask"))), EListError);
    M.RegisterCombine(QStringLiteral("PDF"), [](TCustomTask&, const QString&) { return crOK; });
    // The second registration of a name is refused before the function matters, so a null one
    // throws just the same.
    EXPECT_THROW(M.RegisterCombine(QStringLiteral("PDF"), nullptr), EListError);
    // Combine names are told apart by letter case.
    EXPECT_FALSE(M.GetCombine(QStringLiteral("pdf")));
    M.Clear();
    EXPECT_FALSE(M.GetTask(101));
    // Clear drops the tasks only; the combine functions stay registered.
    EXPECT_TRUE(M.GetCombine(QStringLiteral("PDF")));
}

TEST(ConverterTask, UniqueDestinationsAndProgress)
{
    TTestProperties P;
    TScriptTask T(&P);
    // Names already given out in this run. A wanted name among them gets the first free number:
    // a.pdf and a (1).pdf are taken, so it becomes a (2).pdf.
    T.Destinations() << QStringLiteral("/o/a.pdf") << QStringLiteral("/o/a (1).pdf");
    EXPECT_EQ(T.GetUniDestination(QStringLiteral("/o/b.pdf")), QStringLiteral("/o/b.pdf"));
    EXPECT_EQ(T.GetUniDestination(QStringLiteral("/o/a.pdf")), QStringLiteral("/o/a (2).pdf"));
    // The scheme is matched in any letter case, but ftp does not count as a URL here.
    EXPECT_TRUE(TCustomTask::IsURL(QStringLiteral("HTTPS://x")));
    EXPECT_FALSE(TCustomTask::IsURL(QStringLiteral("ftp://x")));

    QList<int> Seen;
    T.SetOnProgress([&](TObject*, int Percent, bool& Cancel) {
        Seen << Percent;
        Cancel = Percent >= 75;
    });
    // Two steps share the scale, and the second covers 50 to 100. So 0 is passed on as 50, and 50
    // as 50 + 50 / 2 = 75, where the handler cancels.
    T.SetProgressSteps(2);
    T.SetProgressStep(2);
    bool Cancel = false;
    T.DoProgress(0, Cancel);
    EXPECT_FALSE(T.IsCanceled());
    T.DoProgress(50, Cancel);
    EXPECT_TRUE(T.IsCanceled());
    EXPECT_EQ(Seen, (QList<int>{50, 75}));
    // With nobody to ask, a message is answered with cancel, so the task doesn't carry on by
    // itself.
    EXPECT_EQ(T.ShowMessage(QStringLiteral("x"), mtError), crCancel); // no controller
}

TEST_F(ConverterTest, WithoutATaskEveryEntryIsLoggedAndTheRunFails)
{
    // Options whose convert types lie where no task is registered.
    struct TNoTaskProperties : TTestProperties {
        // Moves the convert types of these options to 1000 and up, away from the registered test
        // tasks.
        int ConvertTypeOrigin() const override { return 1000; }
    };
    P = std::make_unique<TNoTaskProperties>();
    P->SetCheckFileMode(cfmOverwrite);
    OpenLogs();
    Source(QStringLiteral("in/a.txt"), "alpha");
    Source(QStringLiteral("in/b.txt"), "beta");
    P->SetDestination(Path(QStringLiteral("out/")));
    // Unlike an error in a task, a missing task does not end the run: the second entry gets its
    // own log line as well.
    EXPECT_FALSE(Run());
    EXPECT_EQ(LogText(), QStringLiteral("error\tT\t\"D/in/a.txt\"\t\"no conversion task for this output type\"\n"
                                        "error\tT\t\"D/in/b.txt\"\t\"no conversion task for this output type\"\n"));
}
