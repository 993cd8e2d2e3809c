/*
 * Tests the options base class through small test options with nested groups: saving and loading,
 * choosing the convert type, copying, lookup, logging and the property table underneath. Settings
 * tests write to a tree in memory and must select the right key before each save or load, because
 * both work from the current key. Log tests use real files in a temporary folder and read them
 * back, since what counts there is when a file is written and who keeps the log alive. Several
 * tests depend on defaults of the test classes, so changing a default there changes results here.
 */
#include "CoreFixtures.h"

#include "Common/TxmlNode.h"
#include "Common/XMLIni.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ConvOptions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every saved value of an object, read back through the table, for comparing.
QStringList Snapshot(const TPersistent& O)
{
    // Nested objects are walked by recursion and their names put in front, as in "PDF.Count=7"; a
    // null one adds no lines. Unlike a saved tree, the list also holds properties that aren't
    // saved, which callers must allow for.
    QStringList S;
    for (const TPropInfo* P : O.PropTable().Items()) {
        if (P->Kind == TPropKind::Object) {
            if (TPersistent* N = GetObjectProp(O, *P))
                for (const QString& Line : Snapshot(*N)) S << P->Name + QLatin1Char('.') + Line;
        } else {
            S << P->Name + QLatin1Char('=') + GetPropText(O, *P);
        }
    }
    return S;
}

void Change(TTestGroup& G, int Seed)
{
    // The values are chosen to strain the conversion to text and back: a negative count, a number
    // beyond 32 bits, a fraction with no exact binary form, an empty 8-bit string and a character
    // outside Latin-1. With seed 1, Count is -13, Big is -8999999999 and Ratio is 1.1. Secret is
    // left alone.
    G.Count = -12 - Seed;
    G.Big = -9000000000LL + Seed;
    G.Ratio = 0.1 + Seed;
    G.Enabled = false;
    G.Color = tcBlue;
    G.Colors = TTestColors{tcGreen};
    // Quotes, angle brackets and an ampersand have a meaning in XML, so they come back only if
    // they are escaped; the umlaut checks the encoding.
    G.Text = QStringLiteral("täxt \"quoted\" <&> %1").arg(Seed);
    G.Ansi = QString();
    G.Separator = QChar(0x2014);
}

} // namespace

TEST(OptionsSettings, EveryKindSavesAndLoadsBackEqual)
{
    TTestProperties A;
    A.SetDestination(QStringLiteral("/out/dir/"));
    A.SetKeepFolderLevel(3);
    A.SetCheckFileMode(cfmSkip);
    A.SetDeleteOriginals(true);
    A.SetLimitCount(4);
    A.SetConvertTypeCmd(QStringLiteral("html"));
    A.Quality = 33;
    A.Sub->Level = 9;
    Change(*A.PDF, 1);
    // Another seed than for PDF, so two groups of the same class can't be swapped unnoticed.
    Change(*A.Sub->Inner, 2);
    A.PDF->Secret = QStringLiteral("changed");

    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
    A.SaveToIni(Ini);

    TTestProperties B;
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), false));
    B.LoadFromIni(Ini);
    // A property marked not to be saved keeps its own value.
    EXPECT_EQ(B.PDF->Secret, QStringLiteral("not saved"));
    // Snapshot lists Secret too, so it is made equal by hand before the two objects are compared.
    B.PDF->Secret = A.PDF->Secret;
    EXPECT_EQ(Snapshot(A), Snapshot(B));
    EXPECT_EQ(B.ConvertType(), tctHTML);
    EXPECT_EQ(B.Sub->Inner->Text, QStringLiteral("täxt \"quoted\" <&> 2"));
}

TEST(OptionsSettings, WrittenForms)
{
    TTestProperties A;
    // Empty strings and an empty set need a written form of their own, which the checks below look
    // at.
    A.PDF->Ansi = QString();
    A.PDF->Text = QString();
    A.PDF->Colors = TTestColors{};
    A.Sub->Inner->Colors = TTestColors{tcRed, tcBlue};
    A.PDF->Ratio = 1.5;
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Options"), true);
    A.SaveToIni(Ini);

    // Nested groups are keys below their parent's key.
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Options\\PDF"), false));
    // "<#0>" stands for an empty 8-bit string. The fallback "?" would come back if the value were
    // missing, so empty and missing can be told apart.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Ansi"), QStringLiteral("?")), QStringLiteral("<#0>"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Colors"), QStringLiteral("?")), QStringLiteral("<empty>"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Ratio"), QString()), QStringLiteral("1.5"));
    // A character is saved as its code, and 59 is a semicolon.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Separator"), QString()), QStringLiteral("59"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Enabled"), QString()), QStringLiteral("True"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Color"), QString()), QStringLiteral("tcGreen"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Big"), QString()), QStringLiteral("5000000000"));
    // The fallback comes back, which shows that no such value was written.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Secret"), QStringLiteral("absent")), QStringLiteral("absent"));
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Options\\Sub\\Inner"), false));
    // Set members are joined by commas without blanks.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Colors"), QString()), QStringLiteral("tcRed,tcBlue"));

    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Options"), false));
    // Names beginning with "cmd" or "wizard", read-only values and the
    // convert type itself are not saved.
    for (const char* Absent : {"cmdOnly", "wizardShowThreads", "FileCount", "ConvertType"})
        EXPECT_EQ(Ini.ReadString(QString::fromLatin1(Absent), QStringLiteral("absent")), QStringLiteral("absent")) << Absent;
    // The convert type is stored through its text form, so the file holds a readable name.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("ConvertTypeCmd"), QString()), QStringLiteral("TXT"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("CheckFileMode"), QString()), QStringLiteral("cfmAsk"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("KeepFolderStructure"), QString()), QStringLiteral("True"));

    // Read back: "<#0>" empties an 8-bit string; an empty wide string keeps its value.
    TTestProperties B;
    // Text was saved empty and must not replace this value, while the saved "<empty>" must clear
    // the colour set below. Both start with something, so that the difference shows.
    B.PDF->Text = QStringLiteral("kept");
    B.PDF->Colors = TTestColors{tcGreen};
    Ini.OpenKey(QStringLiteral("\\Options"), false);
    B.LoadFromIni(Ini);
    EXPECT_TRUE(B.PDF->Ansi.isEmpty());
    EXPECT_EQ(B.PDF->Text, QStringLiteral("kept"));
    EXPECT_TRUE(B.PDF->Colors.IsEmpty());
}

TEST(OptionsSettings, BadValuesAreIgnoredOneByOne)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Options\\PDF"), true);
    // No colour has this name, so the default tcGreen stays. In the same way "12x" is not read as
    // 12, and Count keeps its default 7.
    Ini.WriteString(QStringLiteral("Color"), QStringLiteral("tcPurple"));
    Ini.WriteString(QStringLiteral("Count"), QStringLiteral("12x"));
    // Names in a set match in any case, and a blank after the comma does no harm.
    Ini.WriteString(QStringLiteral("Colors"), QStringLiteral("tcred, TCGREEN"));
    Ini.WriteString(QStringLiteral("Enabled"), QStringLiteral("false"));
    Ini.OpenKey(QStringLiteral("\\Options"), true);
    Ini.WriteString(QStringLiteral("Quality"), QStringLiteral("90"));
    TTestProperties B;
    Ini.OpenKey(QStringLiteral("\\Options"), false);
    B.LoadFromIni(Ini);
    // Bad values in the nested group don't keep the good ones, here or beside them, from loading.
    EXPECT_EQ(B.Quality, 90);
    EXPECT_EQ(B.PDF->Color, tcGreen);
    EXPECT_EQ(B.PDF->Count, 7);
    EXPECT_EQ(B.PDF->Colors, (TTestColors{tcRed, tcGreen}));
    EXPECT_FALSE(B.PDF->Enabled);
}

TEST(OptionsSettings, GroupsOfOneNameKeepTheirOwnKeys)
{
    // "Inner" of the nested options and "Inner" of another options object
    // saved beside it stay apart, each below its parent's key.
    TTestProperties A;
    A.Sub->Inner->Count = 1;
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Options"), true);
    A.SaveToIni(Ini);
    // The same class that serves as a nested group above is now saved on its own under a second
    // key, with another count in its Inner.
    TTestSubOptions Other;
    Other.Inner->Count = 2;
    Ini.OpenKey(QStringLiteral("\\Other"), true);
    Other.SaveToIni(Ini);
    TTestProperties B;
    Ini.OpenKey(QStringLiteral("\\Options"), false);
    B.LoadFromIni(Ini);
    EXPECT_EQ(B.Sub->Inner->Count, 1);
    TTestSubOptions C;
    Ini.OpenKey(QStringLiteral("\\Other"), false);
    C.LoadFromIni(Ini);
    EXPECT_EQ(C.Inner->Count, 2);
}

TEST(OptionsConvertType, TextSelectsValue)
{
    TTestProperties P;
    P.SetConvertTypeCmd(QStringLiteral("Pdf"));
    EXPECT_EQ(P.ConvertType(), tctPDF);
    EXPECT_EQ(P.GetConvertTypeCmd(), QStringLiteral("PDF"));
    // Underscores are ignored when the name is compared, as is case.
    P.SetConvertTypeCmd(QStringLiteral("p_d_f"));
    EXPECT_EQ(P.ConvertType(), tctPDF);
    P.SetConvertTypeCmd(QStringLiteral("html"));
    EXPECT_EQ(P.ConvertType(), tctHTML);
    P.SetConvertTypeCmd(QStringLiteral("vcard"));
    EXPECT_EQ(P.GetConvertTypeCmd(), QStringLiteral("VCard"));
    // "f" and "ml" are the ends of PDF and HTML, so this also shows that part of a name is not
    // enough.
    for (const char* Bad : {"xyz", "f", "ml"}) {
        try {
            P.SetConvertTypeCmd(QString::fromLatin1(Bad));
            ADD_FAILURE() << Bad;
        } catch (const EConvertMethod& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Invalid convert method: ") + QString::fromLatin1(Bad));
        }
    }
    // Three failed calls in a row leave the last valid type in place.
    EXPECT_EQ(P.ConvertType(), tctVCard);
    // The handler gets the text by reference before it is looked up, so it can replace a word of
    // its own with a known name: "web" becomes "HTML".
    P.SetOnGetConvertType([](TObject*, QString& V) {
        if (V == QLatin1String("web")) V = QStringLiteral("HTML");
    });
    P.SetConvertTypeCmd(QStringLiteral("web"));
    EXPECT_EQ(P.ConvertType(), tctHTML);
}

TEST(OptionsConvertType, DestinationFollowsForOneSource)
{
    QTemporaryDir Dir;
    TTestProperties P;
    // With one source the destination can name a file, so its extension follows the type: a.html
    // becomes a.pdf.
    P.List().Add(QStringLiteral("/in/a.eml"));
    P.SetDestination(Dir.filePath(QStringLiteral("a.html")));
    P.SetConvertTypeCmd(QStringLiteral("pdf"));
    EXPECT_EQ(P.Destination(), Dir.filePath(QStringLiteral("a.pdf")));
    // A final slash marks a folder, so there is no extension to change.
    P.SetDestination(Dir.path() + QLatin1Char('/'));
    P.SetConvertTypeCmd(QStringLiteral("html"));
    EXPECT_EQ(P.Destination(), Dir.path() + QLatin1Char('/'));
    // Without the slash, the path is still left alone. The folder really exists, as QTemporaryDir
    // has made it.
    P.SetDestination(Dir.path());
    P.SetConvertTypeCmd(QStringLiteral("txt"));
    EXPECT_EQ(P.Destination(), Dir.path());
}

TEST(OptionsCopy, AssignCopiesSettingsListAndType)
{
    TTestProperties A;
    A.List().Add(QStringLiteral("/in/a.eml"));
    A.List().Add(QStringLiteral("/in/b.eml"));
    A.SetConvertTypeCmd(QStringLiteral("xhtml"));
    A.Quality = 5;
    Change(*A.PDF, 3);
    TTestProperties B;
    B.Assign(A);
    EXPECT_EQ(B.ConvertType(), tctXHTML);
    // The extension follows the type, although only the type was set on A.
    EXPECT_EQ(B.DefaultExt, QStringLiteral("xhtml"));
    EXPECT_EQ(B.Quality, 5);
    EXPECT_EQ(B.List().Count(), 2);
    EXPECT_EQ(B.List().GetPath(1), QStringLiteral("/in/b.eml"));
    // Compares the values of the nested group; that the group is a separate object in B is not
    // checked here.
    EXPECT_EQ(Snapshot(*B.PDF), Snapshot(*A.PDF));

    // A group can be made without a parent and still take values from one that has a parent.
    TTestGroup G(nullptr);
    G.Assign(*A.PDF);
    EXPECT_EQ(G.Count, A.PDF->Count);
    EXPECT_EQ(G.Secret, QStringLiteral("not saved"));
}

TEST(OptionsLookup, FindPropertyAndFormat)
{
    TTestProperties P;
    EXPECT_EQ(P.FindProperty(QStringLiteral("pdf")), P.PDF.get());
    // The search goes down into nested objects: Inner belongs to Sub, not to P itself.
    EXPECT_EQ(P.FindProperty(QStringLiteral("Inner")), P.Sub->Inner.get());
    EXPECT_EQ(P.FindProperty(QStringLiteral("Nothing")), nullptr);
    // A new object converts to TXT, which has no group of its own, so callers must expect null
    // here.
    EXPECT_EQ(P.GetFormat(), nullptr);
    P.SetConvertTypeCmd(QStringLiteral("pdf"));
    EXPECT_EQ(P.GetFormat(), P.PDF.get());
    EXPECT_TRUE(P.IsPagedImageFormat());
    // The type is already PDF, so it is the empty list that rules out combining; two sources make
    // it possible.
    EXPECT_FALSE(P.CanCombine());
    P.List().Add(QStringLiteral("/a.eml"));
    P.List().Add(QStringLiteral("/b.eml"));
    EXPECT_TRUE(P.CanCombine());
}

TEST(OptionsLog, TemplateLinesOncePerDestination)
{
    QTemporaryDir Dir;
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    TTestProperties P;
    P.SetLogVerbosity(lvDetail);
    P.SetLogFileName(LogName);
    // ":3" pads a number to three digits, so 1 becomes 001. Macro names match in any case, and an
    // unknown one leaves nothing, hence the blank before the final dot.
    P.SetLogTemplate(QStringLiteral("[file index:3] [source] -> [Destination] [missing]."));
    P.LogMacro().Add(QStringLiteral("file index"), 1);
    P.LogMacro().Add(QStringLiteral("source"), QStringLiteral("a.eml"));
    P.LogMacro().Add(QStringLiteral("destination"), QStringLiteral("all.pdf"));
    // The three entries have the same destination, so they share one line in the file but are
    // still counted three times.
    for (int i = 0; i < 3; ++i) P.AddLog(liSuccess, QStringLiteral("a.eml"), QStringLiteral("ok"));
    P.AddLog(liError, QStringLiteral("b.eml"), QStringLiteral("bad"));
    // With a template set, a warning is left out of the file but counted.
    P.AddLog(liWarning, QStringLiteral("c.eml"), QStringLiteral("not written with a template"));
    const QList<QByteArray> Lines = ReadAll(LogName).split('\n');
    // The template line, the error line and the empty rest after the last line feed. An error has
    // its own form with tabs and quotes, whatever the template says.
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0], QByteArray("001 a.eml -> all.pdf ."));
    EXPECT_TRUE(Lines[1].startsWith("error\t"));
    EXPECT_TRUE(Lines[1].endsWith("\t\"b.eml\"\t\"bad\""));
    EXPECT_EQ(P.LogInfo[liSuccess], 3);
    EXPECT_EQ(P.LogInfo[liWarning], 1);
}

TEST(OptionsLog, ACopyWritesIntoTheSameLog)
{
    QTemporaryDir Dir;
    const QString LogName = Dir.filePath(QStringLiteral("run.log"));
    TTestProperties P;
    P.SetLogVerbosity(lvDetail);
    P.SetLogFileName(LogName);
    P.AddLog(liError, QStringLiteral("a.eml"), QStringLiteral("before the copy"));
    // A sub-task's copy of the options: its lines join the run's log, and
    // what the run wrote before stays.
    TTestProperties Copy;
    Copy.Assign(P);
    // Assign shares the log object itself. A second object on the same file could start it anew
    // and lose the lines already there.
    EXPECT_EQ(Copy.Log(), P.Log());
    Copy.AddLog(liError, QStringLiteral("b.eml"), QStringLiteral("from the copy"));
    const QByteArray Text = ReadAll(LogName);
    EXPECT_TRUE(Text.contains("\"a.eml\"\t\"before the copy\"")) << Text.constData();
    EXPECT_TRUE(Text.contains("\"b.eml\"\t\"from the copy\"")) << Text.constData();
}

TEST(OptionsLog, ACopyWritesIntoTheSameXMLLogAndNeverOverIt)
{
    QTemporaryDir Dir;
    const QString LogName = Dir.filePath(QStringLiteral("run.xml"));
    // Held by pointer so that it can be destroyed before the copy.
    auto Run = std::make_unique<TTestProperties>();
    Run->SetXMLLogFileName(LogName);
    // A copy made during the run (a contact's options) that outlives the
    // run's own options.
    TTestProperties Copy;
    Copy.Assign(*Run);
    EXPECT_EQ(Copy.XMLLog(), Run->XMLLog());
    Copy.XMLLog()->AddSource(QStringLiteral("root\\Inbox\\0"), QStringLiteral("eml"), lcrOK);
    // The end of the run's options writes the file, though the copy still holds the log.
    Run.reset();
    const QByteArray Written = ReadAll(LogName);
    EXPECT_TRUE(Written.contains("<file path=\"root\\Inbox\\0\" type=\"eml\" result=\"success\" />")) << Written.constData();
    // The log object lives on through the copy and can take another entry, but letting go of it
    // must not write the file a second time.
    Copy.XMLLog()->AddSource(QStringLiteral("root\\Inbox\\1"), QStringLiteral("eml"), lcrOK);
    Copy.SetXMLLog(nullptr);
    EXPECT_EQ(ReadAll(LogName), Written);
}

TEST(OptionsLog, ALogThatCantBeWrittenIsRefusedWithTheReason)
{
    QTemporaryDir Dir;
    // An ordinary file where the path needs a folder, so "file/run.log" can't be made. The folder
    // made next is used the other way round, as the name of a log.
    WriteAll(Dir.filePath(QStringLiteral("file")), "in the way");
    QDir().mkpath(Dir.filePath(QStringLiteral("folder")));
    struct Case {
        bool Xml;
        QString Name;
        QString Reason;
    };
    const Case Cases[] = {
        {false, Dir.filePath(QStringLiteral("file/run.log")), QStringLiteral("Not a directory")},
        {true, Dir.filePath(QStringLiteral("file/run.xml")), QStringLiteral("Not a directory")},
        {false, Dir.filePath(QStringLiteral("folder")), QStringLiteral("Is a directory")},
        {true, Dir.filePath(QStringLiteral("folder")), QStringLiteral("directory")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        TTestProperties P;
        try {
            if (C.Xml) P.SetXMLLogFileName(C.Name);
            else P.SetLogFileName(C.Name);
            ADD_FAILURE() << "taken";
        } catch (const Exception& E) {
            // The reason, a blank and the name given.
            EXPECT_TRUE(E.Message().contains(C.Reason)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().endsWith(QLatin1Char(' ') + C.Name)) << E.Message().toStdString();
        }
        // A refused name is not kept, so the options don't claim a log they don't have.
        EXPECT_EQ(P.LogFileName(), QString());
        EXPECT_EQ(P.XMLLogFileName(), QString());
    }
    // A folder that is missing is made, and an old XML log stays until the
    // run's log is written over it.
    TTestProperties P;
    WriteAll(Dir.filePath(QStringLiteral("old.xml")), "old");
    // Setting the name checks that the log can be written but doesn't empty the file; the last
    // check finds the old contents.
    P.SetXMLLogFileName(Dir.filePath(QStringLiteral("old.xml")));
    P.SetLogFileName(Dir.filePath(QStringLiteral("new/logs/run.log")));
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("new/logs"))).isDir());
    EXPECT_EQ(ReadAll(Dir.filePath(QStringLiteral("old.xml"))), QByteArray("old"));
}

TEST(OptionsLog, ErrorsCollectWithoutLogFile)
{
    TTestProperties P;
    QStringList Told;
    P.SetOnUnlogged([&Told](TLogInfo Info, const QString& FileName, const QString& Msg) {
        Told << TxLogFile::InfoWord(Info) + QLatin1Char(' ') + FileName + QLatin1Char(' ') + Msg;
    });
    P.AddLog(liError, QStringLiteral("a.eml"), QStringLiteral("one"));
    P.AddLog(liWarning, QStringLiteral("b.eml"), QStringLiteral("dropped"));
    P.AddLog(liError, QStringLiteral("c.eml"), QStringLiteral("two"));
    // Only errors are collected, each as name, colon and message, ended by a carriage return.
    EXPECT_EQ(P.Errors(), QStringLiteral("a.eml: one\rc.eml: two\r"));
    // Whoever shows a run without a log file hears of every entry, in order.
    EXPECT_EQ(Told, (QStringList{QStringLiteral("error a.eml one"), QStringLiteral("warning b.eml dropped"),
                                 QStringLiteral("error c.eml two")}));
    // With a log file, the log has them.
    QTemporaryDir Dir;
    P.SetLogFileName(Dir.filePath(QStringLiteral("run.log")));
    P.AddLog(liError, QStringLiteral("d.eml"), QStringLiteral("three"));
    // The handler is called only while there is no log file, so the fourth entry doesn't reach it.
    EXPECT_EQ(Told.size(), 3);
}

TEST(OptionsLog, LinesTakeTheDateAndTimeFormOfTheUsersLocale)
{
    TTestProperties P;
    const TFormatSettings& User = TFormatSettings::User();
    EXPECT_EQ(P.LogFormatSettings().ShortDateFormat, User.ShortDateFormat);
    EXPECT_EQ(P.LogFormatSettings().LongTimeFormat, User.LongTimeFormat);

    // A fixed form, set before and after the log is made.
    TFormatSettings German;
    German.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    German.LongTimeFormat = QStringLiteral("HH:mm:ss");
    QTemporaryDir Dir;
    // The form must count whether it is set before or after the log is made, since a log that took
    // its form only when created would miss the later change.
    for (const bool Before : {true, false}) {
        SCOPED_TRACE(Before);
        TTestProperties O;
        const QString LogName = Dir.filePath(Before ? QStringLiteral("before.log") : QStringLiteral("after.log"));
        if (Before) O.SetLogFormatSettings(German);
        O.SetLogFileName(LogName);
        if (!Before) O.SetLogFormatSettings(German);
        O.AddLog(liError, QStringLiteral("a.eml"), QStringLiteral("one"));
        // Columns are separated by tabs: the kind of entry first, then date and time as one
        // column.
        const QList<QByteArray> Columns = ReadAll(LogName).split('\t');
        ASSERT_GE(Columns.size(), 2);
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(Columns[1]), QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid())
            << Columns[1].constData();
    }
}

TEST(OptionsConverter, ProgramWideOptions)
{
    TConverterOptions O;
    EXPECT_EQ(O.LogPath(), GetTempFolder());
    O.SetLogPathCmd(QStringLiteral("/var/log/w"));
    // LogPath adds the final slash and falls back to the temporary folder when nothing was set;
    // LogPathCmd keeps the text as given, and that text is what is saved.
    EXPECT_EQ(O.LogPath(), QStringLiteral("/var/log/w/"));
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Options"), true);
    O.Save(Ini);
    TConverterOptions R;
    R.Load(Ini);
    EXPECT_EQ(R.LogPathCmd(), QStringLiteral("/var/log/w"));
}

TEST(OptionsTable, BuilderDescribesProperties)
{
    const TPropTable& T = TTestProperties::ClassPropTable();
    // Inherited properties first, in declaration order.
    EXPECT_EQ(T[0].Name, QStringLiteral("FileCount"));
    EXPECT_TRUE(T[0].IsReadOnly());
    // Find ignores case, so names typed by a user can be looked up directly.
    const TPropInfo* Mode = T.Find(QStringLiteral("checkfilemode"));
    ASSERT_NE(Mode, nullptr);
    EXPECT_EQ(Mode->Kind, TPropKind::Enum);
    EXPECT_EQ(Mode->Default, QStringLiteral("cfmAsk"));
    // ValueNames is indexed by the enum value, so its order must match the enum.
    EXPECT_EQ(Mode->ValueNames->at(cfmRename), QStringLiteral("cfmRename"));
    EXPECT_TRUE(T.Find(QStringLiteral("ConvertTypeCmd"))->Has(pfAnsi));
    EXPECT_TRUE(T.InheritsFrom(QStringLiteral("TCustomProperties")));
    TTestProperties P;
    SetPropText(P, *T.Find(QStringLiteral("LimitCount")), QStringLiteral("12"));
    EXPECT_EQ(P.LimitCount(), 12);
    // Setting through the table throws for a read-only property and for an unknown enum name,
    // while loading from settings passes over a bad value and goes on.
    EXPECT_THROW(SetPropText(P, *T.Find(QStringLiteral("FileCount")), QStringLiteral("1")), EPropertyError);
    EXPECT_THROW(SetPropText(P, *Mode, QStringLiteral("cfmNever")), EPropertyError);
}
