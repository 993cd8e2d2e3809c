// The command-line runner's run states.

#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "tests/Core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Fixture for runs of the whole command line. The runner keeps its state in process-wide places:
// the provider of the command keys, the process arguments and the last run state. SetUp fills all
// three, and TearDown takes back the first two.
class CmdLineRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestTasks();
        ASSERT_TRUE(Dir.isValid());
        Keys.Add(QStringLiteral("ConvertTypeCmd"), QStringLiteral("c"), QStringLiteral("Convert to"));
        CmdLineProject().CommandKeys = [this] { return &Keys; };
        SetProcessArguments({QStringLiteral("wendlore")});
        // -1 is none of the states expected below, so a run that never set its state can't pass
        // for state 0.
        CmdLineRunState() = -1;
    }
    void TearDown() override
    {
        // The provider set in SetUp captured this fixture, so it has to go before the fixture is
        // destroyed.
        CmdLineProject().CommandKeys = nullptr;
        SetProcessArguments({});
    }
    // The quotes keep a path with blanks together as one parameter.
    QString Q(const QString& Name) const { return QLatin1Char('"') + Dir.filePath(Name) + QLatin1Char('"'); }
    // Sources named after their contents ("ok", "skip", "error").
    QString Sources(std::initializer_list<const char*> Contents)
    {
        QStringList Names;
        int i = 0;
        for (const char* C : Contents) {
            // The index keeps equal contents apart: {"ok", "ok"} gives in/0_ok.txt and
            // in/1_ok.txt.
            const QString N = QStringLiteral("in/%1_%2.txt").arg(i++).arg(QString::fromUtf8(C));
            QDir().mkpath(Dir.filePath(QStringLiteral("in")));
            WriteAll(Dir.filePath(N), QByteArray(C) + "\n");
            Names << Dir.filePath(N);
        }
        return Names.join(QLatin1Char(';'));
    }
    // ExecuteCommandLine hands back no result here, so the outcome is read from the run state.
    int Run(const QString& Tail)
    {
        ExecuteCommandLine(QStringLiteral("wendlore ") + Tail);
        return CmdLineRunState();
    }
    // The sources form one quoted value joined by semicolons, followed by the output folder, the
    // type and the log: "in/0_ok.txt;in/1_skip.txt" "out/" -c TXT -log "run.log", each path in
    // full.
    QString Job(std::initializer_list<const char*> Contents, const QString& Type = QStringLiteral("TXT"))
    {
        return QLatin1Char('"') + Sources(Contents) + QStringLiteral("\" ") + Q(QStringLiteral("out/")) +
               QStringLiteral(" -c ") + Type + QStringLiteral(" -log ") + Q(QStringLiteral("run.log"));
    }

    QTemporaryDir Dir;
    TTestProperties Options;
    // Keys is built with the address of Options, so Options has to be declared first and outlive
    // it.
    TConverterCommandKeys Keys{&Options};
};

} // namespace

TEST_F(CmdLineRunTest, NoArgumentsIsState1)
{
    QString Error;
    EXPECT_FALSE(RunCommandLine(QString(), Error));
    EXPECT_EQ(CmdLineRunState(), 1);
}

TEST_F(CmdLineRunTest, HelpAndVersionAreState0)
{
    for (const char* K : {"-h", "-help", "-?", "-v", "-version"}) {
        QString Error;
        EXPECT_FALSE(RunCommandLine(QStringLiteral("wendlore ") + QString::fromUtf8(K), Error)) << K;
        EXPECT_EQ(CmdLineRunState(), 0) << K;
    }
}

TEST_F(CmdLineRunTest, ALineWithoutParametersIsRefusedWithState2)
{
    QString Error;
    // A program name with nothing behind it is state 2, while the wholly empty line of
    // NoArgumentsIsState1 is state 1.
    EXPECT_FALSE(RunCommandLine(QStringLiteral("wendlore "), Error));
    EXPECT_EQ(CmdLineRunState(), 2);
}

TEST_F(CmdLineRunTest, ErrorsWhileTheKeysApplyAreState4)
{
    // An unknown key, a convert type nobody has, a value the key refuses:
    // the run ends with the error's text.
    const QString Lines[] = {QStringLiteral("-nosuch a"), Job({"ok"}, QStringLiteral("XYZ")),
                             Job({"ok"}) + QStringLiteral(" -verbosity loud")};
    for (const QString& Line : Lines) {
        QString Error;
        // The return value and the state say different things. A line that is refused or only asks
        // for help returns false; these lines were taken up and then failed, so the result is true
        // with state 4 and a text in Error.
        EXPECT_TRUE(RunCommandLine(QStringLiteral("wendlore ") + Line, Error)) << Line.toStdString();
        EXPECT_EQ(CmdLineRunState(), 4) << Line.toStdString();
        EXPECT_FALSE(Error.isEmpty()) << Line.toStdString();
    }
}

TEST_F(CmdLineRunTest, EmptyListIsState3)
{
    // The list file exists but names nothing. That is state 3, unlike a mask that matches no file,
    // which is an error with state 4.
    WriteAll(Dir.filePath(QStringLiteral("empty.lst")), "");
    EXPECT_EQ(Run(QStringLiteral("-list ") + Q(QStringLiteral("empty.lst")) + QLatin1Char(' ') +
                  Q(QStringLiteral("out/x.txt")) + QStringLiteral(" -log ") + Q(QStringLiteral("run.log"))),
              3);
}

TEST_F(CmdLineRunTest, ErrorBeforeTheRunIsState4)
{
    QString Error;
    EXPECT_TRUE(RunCommandLine(QStringLiteral("wendlore ") + Q(QStringLiteral("none*.txt")) + QStringLiteral(" /tmp/o/"),
                               Error));
    EXPECT_EQ(CmdLineRunState(), 4);
    EXPECT_TRUE(Error.startsWith(QStringLiteral("No files found")));
}

TEST_F(CmdLineRunTest, StatesOfFinishedRuns)
{
    struct Case {
        std::initializer_list<const char*> Contents;
        int State;
    };
    const Case Cases[] = {
        {{"ok", "ok"}, 0},
        // An input-output error (an output that can't be written) is logged
        // and ends the run: an error ended it, whatever came before.
        {{"ok", "fail"}, 4},
        {{"ok", "skip"}, 9},
        {{"fail", "ok"}, 4},
        // An unexpected error is logged and ends the run with an error.
        {{"ok", "error"}, 4},
    };
    for (const Case& C : Cases) {
        // New options for each case, so that nothing set by an earlier command line carries over.
        TTestProperties Fresh;
        Keys.SetProperties(&Fresh);
        // Case after case writes 0_ok.txt, so outputs left behind would bring the handling of
        // existing files into the result.
        QDir(Dir.filePath(QStringLiteral("out"))).removeRecursively();
        QDir(Dir.filePath(QStringLiteral("in"))).removeRecursively();
        // The failure text reads the first two contents, so a case needs at least two of them.
        EXPECT_EQ(Run(Job(C.Contents)), C.State) << *C.Contents.begin() << " " << *(C.Contents.begin() + 1);
        Fresh.SetLogFileName(QString());
    }
    // Without this Keys would still point at the last Fresh, which ended with its iteration.
    Keys.SetProperties(&Options);
}

TEST(CmdLine, StripProgramNameAndJoin)
{
    // The closing quote, not the first blank, ends a quoted program name.
    EXPECT_EQ(StripProgramName(QStringLiteral("\"/opt/my app/wendlore\" a b")), QStringLiteral("a b"));
    EXPECT_EQ(StripProgramName(QStringLiteral("wendlore a b")), QStringLiteral("a b"));
    // A line that is nothing but the name comes back unchanged, not empty.
    EXPECT_EQ(StripProgramName(QStringLiteral("wendlore")), QStringLiteral("wendlore"));
    // An argument is quoted when it holds a blank, has a dash inside or is empty. The leading dash
    // of -c needs no quotes.
    EXPECT_EQ(JoinCommandLine({QStringLiteral("w"), QStringLiteral("-c"), QStringLiteral("a b"),
                               QStringLiteral("x-y"), QString()}),
              QStringLiteral("w -c \"a b\" \"x-y\" \"\""));
    // A quote inside an argument is doubled and the whole is quoted, so o"ut/ becomes "o""ut/".
    EXPECT_EQ(JoinCommandLine({QStringLiteral("w"), QStringLiteral("o\"ut/")}), QStringLiteral("w \"o\"\"ut/\""));
}

TEST(CmdLine, EachArgumentReachesTheParserAsTheOneValueItWas)
{
    struct Case {
        QStringList Args;
        QStringList Params;
    };
    const Case Cases[] = {
        {{QStringLiteral("o\"ut/"), QStringLiteral("-log"), QStringLiteral("a\"b c")}, {QStringLiteral("%1=o\"ut/"), QStringLiteral("log=a\"b c")}},
        // Keys written inside an argument stay text of it.
        {{QStringLiteral("x\" -do -log y \""), QStringLiteral("z")}, {QStringLiteral("%1=x\" -do -log y \""), QStringLiteral("%2=z")}},
        {{QStringLiteral("\""), QStringLiteral("-do"), QStringLiteral("\"\"")}, {QStringLiteral("%1=\""), QStringLiteral("-do="), QStringLiteral("%2=\"\"")}},
        {{QStringLiteral("2019-01--02"), QStringLiteral("-log"), QStringLiteral("-a-b")}, {QStringLiteral("%1=2019-01--02"), QStringLiteral("log=-a-b")}},
    };
    for (const Case& C : Cases) {
        const QString Line = JoinCommandLine(QStringList{QStringLiteral("/opt/my-app/wendlore")} + C.Args);
        // The parser is told two keys, one per line. "log" takes the next argument as its value,
        // even one that starts with a dash such as -a-b. "-do" takes none: it is reported as
        // "-do=", and the argument after it becomes the next numbered parameter.
        TCmdParser P(QStringLiteral("log\n-do"), Line);
        P.Execute();
        EXPECT_EQ(P.Params(), C.Params) << Line.toStdString();
    }
}

TEST(CmdLine, AnEntryWithoutALogFileIsOneLineOnStandardError)
{
    struct Case {
        TLogInfo Info;
        QString FileName;
        QString Msg;
        QString Line;
    };
    const Case Cases[] = {
        {liWarning, QStringLiteral("root\\Inbox\\3"), QStringLiteral("skipped"), QStringLiteral("Warning: root\\Inbox\\3: skipped")},
        {liError, QString(), QStringLiteral("No file found"), QStringLiteral("Error: No file found")},
        // The converter's failure entry: its details stand on lines of their own in a log.
        {liError, QStringLiteral("\r\n\tSource=root\\Inbox\\2\r\n\r\n\tDestination=/out/a.eml"), QStringLiteral("disk full"),
         QStringLiteral("Error: Source=root\\Inbox\\2 Destination=/out/a.eml: disk full")},
        {liError, QStringLiteral("a.eml"), QStringLiteral("first line\nsecond line\r\n"),
         QStringLiteral("Error: a.eml: first line second line")},
    };
    // Each run of line breaks and tabs becomes one blank, and those at the ends are dropped. An
    // empty file name goes together with its colon, which gives "Error: No file found".
    for (const Case& C : Cases) EXPECT_EQ(ConsoleLogLine(C.Info, C.FileName, C.Msg), C.Line);
}
