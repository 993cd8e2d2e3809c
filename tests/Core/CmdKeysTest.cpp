// Command-line parser and command keys.

#include "Converter/Core/CmdKeys.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/XMLCmdKeys.h"
#include "Converter/Core/CmdLineProject.h"
#include "Common/TxmlNode.h"
#include "Common/XMLIni.h"
#include "tests/Core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

namespace {

struct ParseCase {
    const char* Keys;
    const char* Cmd;
    QStringList Params;
    int Unknown;
};

QStringList Parse(const char* Keys, const char* Cmd, int* Unknown = nullptr)
{
    TCmdParser P(QString::fromUtf8(Keys), QString::fromUtf8(Cmd));
    P.Execute();
    if (Unknown) *Unknown = P.UnknowParams;
    return P.Params();
}

} // namespace

TEST(CmdParser, TableOfLines)
{
    const QString K = QStringLiteral("log\nlimit\nlist\n-do\n-do:off\n-do:on");
    const ParseCase Cases[] = {
        {"", "prog a b -log x", {"%1=a", "%2=b", "log=x"}, 2},
        {"", "prog -log x a", {"log=x", "%1=a"}, 0},
        {"", "prog -log \"/tmp/a b.txt\" in", {"log=/tmp/a b.txt", "%1=in"}, 0},
        {"", "prog \"\" b", {"%2=b"}, 2},
        {"", "prog -do -do:off -do:on", {"-do=", "-do:off=", "-do:on="}, 0},
        {"", "prog -limit -5", {"limit=-5"}, 0},
        {"", "prog -log=x.txt", {"log==x.txt"}, 0},
        {"", "prog -log 2019-01--02", {"log=2019-01-02"}, 0},
        {"", "prog -log -do", {"log=-do"}, 0},
        // "/" starts an absolute path, not a key.
        {"", "prog /home/u/a.olm /tmp/out/", {"%1=/home/u/a.olm", "%2=/tmp/out/"}, 2},
        // A quoted path after a switch stays one positional parameter.
        {"", "prog -do \"/tmp/a b\"", {"-do=", "%1=/tmp/a b"}, 0},
        // A word without a dash is a positional parameter, even one that
        // spells a key.
        {"", "prog root log -log x", {"%1=root", "%2=log", "log=x"}, 2},
        {"", "prog root do -do", {"%1=root", "%2=do", "-do="}, 2},
        // A list value counts as a positional parameter.
        {"", "prog -list l.txt out", {"list=l.txt", "%2=out"}, 2},
        // Two double quotes in a row inside a quoted text are one.
        {"", "prog \"o\"\"ut/\" -log \"a \"\"b\"\"\"", {"%1=o\"ut/", "log=a \"b\""}, 1},
        // A dash straight after a word goes on with the word, even where a
        // key name follows it; also in the program path.
        {"", "prog my-list.txt -log x", {"%1=my-list.txt", "log=x"}, 1},
        {"", "/opt/my-prog/wendlore a", {"%1=a"}, 1},
    };
    for (const ParseCase& C : Cases) {
        int U = 0;
        EXPECT_EQ(Parse(K.toUtf8().constData(), C.Cmd, &U), C.Params) << C.Cmd;
        EXPECT_EQ(U, C.Unknown) << C.Cmd;
    }
}

TEST(CmdParser, UnknownPrefixedFirstParameterIsRefused)
{
    EXPECT_THROW(Parse("log", "prog -zz"), EInvalidParam);
}

TEST(CmdParser, AnUnknownKeyIsRefusedAsItWasTyped)
{
    const char* K = "log\nlimit\n-do\n-do:off\n-do:on";
    const std::pair<const char*, const char*> Cases[] = {
        {"prog -zz", "-zz"},
        // Neither a switch nor a value takes a key that follows it.
        {"prog a -do -zz", "-zz"},
        {"prog a -log x -zz", "-zz"},
        {"prog a -log x --zz", "--zz"},
        // A key with more letters is another word, not a key and its value.
        {"prog a -limits 1", "-limits"},
        {"prog a -dox", "-dox"},
        {"prog a -do-x", "-do-x"},
        {"prog a -do=1", "-do=1"},
    };
    for (const auto& [Cmd, Typed] : Cases) {
        try {
            Parse(K, Cmd);
            ADD_FAILURE() << Cmd << " was taken";
        } catch (const EInvalidParam& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Unknown param ") + QString::fromUtf8(Typed)) << Cmd;
        }
    }
}

class ConvKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestTasks();
        ASSERT_TRUE(Dir.isValid());
        WriteAll(Dir.filePath(QStringLiteral("a.txt")), "x");
        WriteAll(Dir.filePath(QStringLiteral("b.txt")), "x");
    }
    QString Cmd(const QString& Tail) const { return QStringLiteral("prog ") + Tail; }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
    // The path quoted for a command line (the temporary folder's name holds a dash).
    QString Q(const char* Name) const { return QLatin1Char('"') + Path(Name) + QLatin1Char('"'); }

    QTemporaryDir Dir;
    TTestProperties Options;
    TConverterCommandKeys Keys{&Options};
};

TEST_F(ConvKeysTest, SwitchesOnAndOff)
{
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -do -ds")));
    EXPECT_TRUE(Options.DeleteOriginals());
    EXPECT_TRUE(Options.CopyDateStamps());
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -do:off -ds:on")));
    EXPECT_FALSE(Options.DeleteOriginals());
    EXPECT_TRUE(Options.CopyDateStamps());
}

TEST_F(ConvKeysTest, KeysBindByNameThroughThePropertyTable)
{
    Keys.Add(QStringLiteral("PDF.Colors"), QStringLiteral("colors"), QStringLiteral("colours"));
    Keys.Add(QStringLiteral("PDF.Ratio"), QStringLiteral("ratio"), QStringLiteral("ratio"));
    Keys.Add(QStringLiteral("Quality"), QStringLiteral("q"), QStringLiteral("quality"));
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -colors \"[tcRed, tcGreen]\" -ratio 1,5 -q 90")));
    EXPECT_EQ(Options.PDF->Colors, (TTestColors{tcRed, tcGreen}));
    EXPECT_DOUBLE_EQ(Options.PDF->Ratio, 15.0); // "," is the thousands separator here
    EXPECT_EQ(Options.Quality, 90);
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -colors tcBlue,tcGreen")));
    EXPECT_EQ(Options.PDF->Colors, (TTestColors{tcBlue, tcGreen}));
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -q high"))),
                 EInvalidCommandKeyValue);
}

TEST_F(ConvKeysTest, TheWizardKeyReadsTheSavedOptionsWhereverTheSettingsStand)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
    Ini.WriteBool(QStringLiteral("DeleteOriginals"), true);
    Ini.WriteBool(QStringLiteral("CopyDateStamps"), true);
    // The project has read its own options last: the store stands there.
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Options"), true));
    const auto Before = CmdLineProject().DesktopIni;
    CmdLineProject().DesktopIni = [&Ini] { return static_cast<IXMLIni*>(&Ini); };
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -wizard TXT -ds:off")));
    CmdLineProject().DesktopIni = Before;
    EXPECT_TRUE(Options.DeleteOriginals());
    // Keys given after it still win.
    EXPECT_FALSE(Options.CopyDateStamps());
}

TEST_F(ConvKeysTest, UnknownKeyAndUnknownTypeAreRefused)
{
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(QStringLiteral("-nosuch a b"))), EInvalidParam);
    // A key with more letters is refused as a whole, not split into a key
    // and a value.
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(QStringLiteral("-dox a b"))), EInvalidParam);
    Keys.Add(QStringLiteral("ConvertTypeCmd"), QStringLiteral("c"), QStringLiteral("Convert to"));
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -c XYZ"))), EConvertMethod);
}

TEST_F(ConvKeysTest, PositionalRules)
{
    Keys.ProcessCommandLine(Cmd(Q("a.txt")));
    EXPECT_EQ(Options.List().Count(), 1);
    EXPECT_TRUE(Keys.Destination().isEmpty());

    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/out/ -limit 3 ") + Q("b.txt")));
    EXPECT_EQ(Keys.Destination(), QStringLiteral("/tmp/out/"));
    EXPECT_EQ(Options.List().Count(), 2);
    EXPECT_EQ(Options.LimitCount(), 3);

    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/out/ -limit 3 /no/such"))),
                 EInvalidParam);
}

TEST_F(ConvKeysTest, CountsAndLevelsAreNumbersFromZeroUp)
{
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -kfl 2 -threads 3 -limit 5")));
    EXPECT_EQ(Options.KeepFolderLevel(), 2);
    EXPECT_EQ(Options.ThreadCount(), 3);
    EXPECT_EQ(Options.LimitCount(), 5);
    WriteAll(Path("opt.txt"), "LimitCount=-1\n");
    for (const QString& Tail : {QStringLiteral("-kfl"), QStringLiteral("-kfl -1"), QStringLiteral("-threads -1"),
                                QStringLiteral("-limit -1"), QStringLiteral("-optionfile ") + Q("opt.txt")}) {
        EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ ") + Tail)), EInvalidCommandKeyValue)
            << Tail.toStdString();
    }
}

// A key given without a value: one whose property is a Boolean or an
// enumeration follows the rule for one parameter (one of two values takes
// its second, one of more stays as it was); any other is refused. A
// format's key is weighed once the convert type, and so its format, is
// known; an option file's line keeps its empty value.
TEST_F(ConvKeysTest, AKeyWithoutAValueIsRefusedUnlessItsPropertyHasValues)
{
    Keys.Add(QStringLiteral("Format.Enabled"), QStringLiteral("en"), QStringLiteral("enabled"));
    Keys.Add(QStringLiteral("Format.Color"), QStringLiteral("color"), QStringLiteral("colour"));
    Keys.Add(QStringLiteral("Format.Text"), QStringLiteral("tx"), QStringLiteral("text"));
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -verbosity \"\" -logmode")));
    EXPECT_EQ(Options.LogVerbosity(), lvDetail);
    EXPECT_EQ(Options.LogMode(), lmAppend);

    // The type, and so the format, comes from the destination.
    const QString ToPdf = Q("a.txt") + QLatin1Char(' ') + Q("all.pdf") + QLatin1Char(' ');
    Options.PDF->Enabled = false;
    Options.PDF->Color = tcBlue;
    Keys.ProcessCommandLine(Cmd(ToPdf + QStringLiteral("-en \"\" -color")));
    EXPECT_EQ(Options.ConvertType(), tctPDF);
    EXPECT_TRUE(Options.PDF->Enabled);
    EXPECT_EQ(Options.PDF->Color, tcBlue);

    WriteAll(Path("opt.txt"), "Format.Text=\n");
    Keys.ProcessCommandLine(Cmd(ToPdf + QStringLiteral("-optionfile ") + Q("opt.txt")));
    EXPECT_EQ(Options.PDF->Text, QString());

    for (const QString& Tail : {QStringLiteral("-tx"), QStringLiteral("-pack"), QStringLiteral("-log \"\""),
                                QStringLiteral("-optionfile"), QStringLiteral("-sort")}) {
        try {
            Keys.ProcessCommandLine(Cmd(ToPdf + Tail));
            ADD_FAILURE() << Tail.toStdString() << " was taken";
        } catch (const EInvalidCommandKeyValue& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("invalid value \"\" for key ") + Tail.section(QLatin1Char(' '), 0, 0).mid(1));
        }
    }
}

// An option file's line is weighed by the command line's rule for the keys
// of the run's files, type and order: given empty, it is refused (by the
// key's name or its property's), rather than undo what the command line
// gave ("pack=" packed the outputs beside the last one, "xmllog=" left the
// earlier run's log, "log=" wrote none). A blank line and the other keys'
// empty values stay as they were.
TEST_F(ConvKeysTest, AnOptionFileLineRefusesAnEmptyValueWhereTheCommandLineDoes)
{
    Keys.Add(QStringLiteral("ConvertTypeCmd"), QStringLiteral("c"), QStringLiteral("Convert to"));
    Keys.Add(QStringLiteral("Format.Text"), QStringLiteral("tx"), QStringLiteral("text"));
    const QString Given = Q("a.txt") + QStringLiteral(" /tmp/o/ -c PDF -pack ") + Q("p.zip") + QStringLiteral(" -ext out -optionfile ") +
                          Q("opt.txt");
    for (const char* Line : {"pack=", "PackFileName=", "log=", "LogFileName=", "xmllog=", "XMLLogFileName=", "olm=", "optionfile=",
                             "wizard=", "ext=", "Ext=", "c=", "ConvertType=", "sort=", "lang=", "list=", "limit=", "LimitCount=",
                             "threads=", "kfl="}) {
        SCOPED_TRACE(Line);
        WriteAll(Path("opt.txt"), QByteArray("\n") + Line + "\n");
        try {
            Keys.ProcessCommandLine(Cmd(Given));
            ADD_FAILURE() << "taken";
        } catch (const EInvalidCommandKeyValue& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("invalid value \"\" for key ") + QString::fromLatin1(Line).chopped(1));
        }
    }

    WriteAll(Path("opt.txt"), "\n; a blank line and a comment\n\nFormat.Text=\nKeepFolderLevel=2\n");
    Options.PDF->Text = QStringLiteral("title");
    Keys.ProcessCommandLine(Cmd(Given));
    EXPECT_EQ(Options.PDF->Text, QString());
    EXPECT_EQ(Options.KeepFolderLevel(), 2);
    EXPECT_EQ(Options.PackFileName(), Path("p.zip"));
    EXPECT_TRUE(Options.PackAfterConvert());
}

TEST_F(ConvKeysTest, FolderSourceWithMaskAndSort)
{
    WriteAll(Path("file10.txt"), "x");
    WriteAll(Path("file2.txt"), "x");
    WriteAll(Path("~$lock.txt"), "x");
    Keys.ProcessCommandLine(Cmd(Q("file*.txt") + QStringLiteral(" /tmp/out/ -sort numbers")));
    ASSERT_EQ(Options.List().Count(), 2);
    EXPECT_TRUE(Options.List().GetFile(0).endsWith(QStringLiteral("file2.txt")));
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("none*.txt") + QStringLiteral(" /tmp/out/"))), EFileNotFound);
}

TEST_F(ConvKeysTest, Macros)
{
    const QString Today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(TConverterCommandKeys::ExpandMacros(QStringLiteral("/tmp/out/<DATE>")), QStringLiteral("/tmp/out/") + Today);
    EXPECT_EQ(TConverterCommandKeys::ExpandMacros(QStringLiteral("a<x>b")), QStringLiteral("ab"));
    const QString T = TConverterCommandKeys::ExpandMacros(QStringLiteral("<TIME:hh:nn>"));
    EXPECT_EQ(T.size(), 5);
    EXPECT_EQ(T[2], QLatin1Char('_'));
}

TEST_F(ConvKeysTest, OptionFiles)
{
    Keys.Add(QStringLiteral("ConvertTypeCmd"), QStringLiteral("c"), QStringLiteral("Convert to"));
    WriteAll(Path("opt.txt"), "; comment\n-do\nc=PDF\nKeepFolderLevel=2\n");
    Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -optionfile ") + Q("opt.txt")));
    EXPECT_TRUE(Options.DeleteOriginals());
    EXPECT_EQ(Options.ConvertType(), tctPDF);
    EXPECT_EQ(Options.KeepFolderLevel(), 2);

    WriteAll(Path("self.txt"), QStringLiteral("optionfile=%1\n").arg(Path("loop.txt")).toUtf8());
    WriteAll(Path("loop.txt"), QStringLiteral("optionfile=%1\n").arg(Path("self.txt")).toUtf8());
    EXPECT_THROW(Keys.ProcessCommandLine(Cmd(Q("a.txt") + QStringLiteral(" /tmp/o/ -optionfile ") + Q("self.txt"))),
                 EInvalidParam);
}

TEST_F(ConvKeysTest, HelpListsVisibleKeys)
{
    const QString Text = Keys.GetTextHelp();
    EXPECT_TRUE(Text.contains(QStringLiteral("-log")));
    EXPECT_TRUE(Text.contains(QStringLiteral("{ overwrite, append }")));
    EXPECT_FALSE(Text.contains(QStringLiteral("-ForceInternal")));
    const QString Html = Keys.GetHelp(false);
    EXPECT_TRUE(Html.contains(QStringLiteral("<font color=Navy><b> -do</b></font>")));
}

TEST(XMLCmdKeys, DefinitionKeys)
{
    CmdLineProject().CreateOptions = [] { return std::unique_ptr<TCustomProperties>(new TTestProperties); };
    // Every convert type of the test options has a task.
    RegisterTestTasks();
    TxmlNode Root;
    TxmlNode* Conv = Root.Add(QStringLiteral("converters"));
    for (const char* V : {"TXT", "PDF"}) Conv->Add(QStringLiteral("convert"))->SetValues(QStringLiteral("value"), QString::fromUtf8(V));
    Conv->GetNodes(0)->Add(QStringLiteral("alt"))->SetValues(QStringLiteral("value"), QStringLiteral("TEXT"));
    Conv->Add(QStringLiteral("convert"))->SetValues(QStringLiteral("options"), QStringLiteral("nocmd"));
    TxmlNode* Cmd = Root.Add(QStringLiteral("cmd"));
    Cmd->SetValues(QStringLiteral("relative_paths"), QStringLiteral("true"));
    for (const char* N : {"-do", "list", "-recurse"}) {
        TxmlNode* K = Cmd->Add(QStringLiteral("key"));
        K->SetValues(QStringLiteral("name"), QString::fromUtf8(N));
        K->SetValues(QStringLiteral("options"), QStringLiteral("ignore"));
    }
    TxmlNode* Olm = Cmd->Add(QStringLiteral("key"));
    Olm->SetValues(QStringLiteral("name"), QStringLiteral("olm"));
    Olm->SetValues(QStringLiteral("desc"), QStringLiteral("olm file to view"));
    TxmlNode* Color = Cmd->Add(QStringLiteral("key"));
    Color->SetValues(QStringLiteral("name"), QStringLiteral("color"));
    Color->SetValues(QStringLiteral("property"), QStringLiteral("PDF.Color"));
    TxmlNode* Sub = Color->Add(QStringLiteral("subkey"));
    Sub->SetValues(QStringLiteral("name"), QStringLiteral("(b)lue"));
    Sub->SetValues(QStringLiteral("value"), QStringLiteral("tcBlue"));
    Color->Add(QStringLiteral("subkey"))->SetValues(QStringLiteral("name"), QStringLiteral("pink"));

    TXMLCommandKeys Keys(Cmd, Conv, nullptr);
    EXPECT_TRUE(Keys.AcceptRelativePaths);
    EXPECT_EQ(Keys.FindCommand(QStringLiteral("-do")), nullptr);
    EXPECT_EQ(Keys.FindCommand(QStringLiteral("list")), nullptr);
    ASSERT_NE(Keys.FindCommand(QStringLiteral("-r")), nullptr);
    EXPECT_FALSE(Keys.FindCommand(QStringLiteral("-r"))->Visible);
    const PCommandRecord C = Keys.FindCommand(QStringLiteral("c"));
    ASSERT_NE(C, nullptr);
    // The definition's types, each with its other spellings, then the
    // options' other types that a task converts to.
    QStringList Types;
    for (int i = 0; i < C->Format->Count(); ++i) Types << C->Format->Item(i).ShortName;
    EXPECT_EQ(Types, QStringList({"TXT", "TEXT", "PDF", "HTML", "XHTML", "VCard"}));
    EXPECT_EQ(C->Format->Convert(QStringLiteral("text")).toString(), QStringLiteral("TXT"));
    EXPECT_EQ(C->Format->GetItemDescription(C->Format->Item(2)), QStringLiteral("convert to PDF"));
    const PCommandRecord K = Keys.FindCommand(QStringLiteral("color"));
    ASSERT_EQ(K->Format->Count(), 1); // "pink" is no colour of the enumeration
    EXPECT_EQ(K->Format->Item(0).ShortName, QStringLiteral("blue"));

    auto* P = static_cast<TTestProperties*>(Keys.GetProperties());
    // The mail project expands folder paths of the archive itself.
    Keys.SetOnCreateFileList([&](TObject*, const QString& Path) { P->List().Add(Path); });
    Keys.ProcessCommandLine(QStringLiteral("prog root /tmp/o/ -olm x.olm -c PDF -color b"));
    EXPECT_EQ(Keys.ParamValue(QStringLiteral("olm")), QStringLiteral("x.olm"));
    EXPECT_EQ(P->ConvertType(), tctPDF);
    EXPECT_EQ(P->PDF->Color, tcBlue);
    Keys.ProcessCommandLine(QStringLiteral("prog root /tmp/o/ -olm x.olm -c text"));
    EXPECT_EQ(P->ConvertType(), tctTXT);
    // A type the table does not list is refused before anything runs.
    EXPECT_THROW(Keys.ProcessCommandLine(QStringLiteral("prog root /tmp/o/ -olm x.olm -c DOC")), EConvertMethod);
    CmdLineProject().CreateOptions = nullptr;
}

TEST_F(ConvKeysTest, CommandLineFromOptions)
{
    Options.SetDestination(QStringLiteral("/tmp/out dir/"));
    Options.SetDeleteOriginals(true);
    Options.SetKeepFolderStructure(false);
    Options.SetLimitCount(3);
    Options.SetKeepFolderLevel(2);
    Options.SetLogMode(lmAppend);
    EXPECT_EQ(Keys.GenerateCommandLine(),
              QStringLiteral("\"/tmp/out dir/\" -logmode a -do -kfs:off -kfl 2 -limit 3"));
}
