// Command lines as a shell hands them over, one argument each: the exit
// code, the first line on standard error, and where the files went.
#include "RunScripted.h"

#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Mail/dmOLM.h"
#include "TestPaths.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/real.olm");

struct TLineCase {
    const char* Name;
    // After the program; "ARCHIVE" stands for the archive's path.
    QStringList Args;
    int Exit;
    // What the first line on standard error begins with; empty: nothing is
    // printed there.
    QString FirstLine;
    // A pattern that a file written below the run's folder (its path
    // relative to that folder) matches; empty: nothing asked.
    QString Written;
};

QStringList WithArchive(QStringList Args)
{
    for (QString& A : Args)
        if (A == QLatin1String("ARCHIVE")) A = kArchive;
    return Args;
}

// Each run in a folder of its own, which is its current folder.
QStringList Relative(const QString& Folder)
{
    QStringList Names;
    for (const QString& F : FilesBelow(Folder)) Names << QDir(Folder).relativeFilePath(F);
    return Names;
}

} // namespace

TEST(CommandLines, ExitCodesFirstErrorLinesAndOutputs)
{
    const QString Eml = QStringLiteral("EML");
    const QStringList Run{QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"),
                          QStringLiteral("-c"), Eml};
    const TLineCase Cases[] = {
        {"a plain run", Run, 0, QString(), QStringLiteral("^out/Inbox/[^/]+\\.eml$")},
        // A thread count is a count; more than the computer can carry is
        // lowered to that.
        {"negative thread count", Run + QStringList{QStringLiteral("-threads"), QStringLiteral("-1")}, 4,
         QStringLiteral("Error: invalid value \"-1\" for key threads"), QString()},
        {"negative limit", Run + QStringList{QStringLiteral("-limit"), QStringLiteral("-1")}, 4,
         QStringLiteral("Error: invalid value \"-1\" for key limit"), QString()},
        {"thread count beyond the bound", Run + QStringList{QStringLiteral("-threads"), QStringLiteral("100000")}, 9,
         QStringLiteral("Warning: 100000 threads are more than this computer can carry: the run uses "),
         QStringLiteral("^out/Inbox/[^/]+\\.eml$")},
        // No destination: where "./" writes.
        {"no destination", {QStringLiteral("root"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"), QStringLiteral("-c"), Eml},
         0, QString(), QStringLiteral("^Inbox/[^/]+\\.eml$")},
        // Each argument is the one value it was.
        {"double quote in the destination",
         {QStringLiteral("root"), QStringLiteral("o\"ut/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"), QStringLiteral("-c"), Eml},
         0, QString(), QStringLiteral("^o\"ut/Inbox/[^/]+\\.eml$")},
        {"keys inside a quoted destination",
         {QStringLiteral("root"), QStringLiteral("a\" -limit 1 \"/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"),
          QStringLiteral("-c"), Eml},
         0, QString(), QStringLiteral("^a\" -limit 1 \"/Inbox/[^/]+\\.eml$")},
        // The level of -kfl is its value.
        {"keep folder level", Run + QStringList{QStringLiteral("-kfl"), QStringLiteral("2")}, 0, QString(),
         QStringLiteral("^out/root/Inbox/[^/]+\\.eml$")},
        {"keep folder level without a level", Run + QStringList{QStringLiteral("-kfl")}, 4,
         QStringLiteral("Error: invalid value \"\" for key kfl"), QString()},
        // An unknown key is refused as it was typed; a switch takes no key as its value.
        {"unknown key after a switch", Run + QStringList{QStringLiteral("-fo"), QStringLiteral("-bogus")}, 4,
         QStringLiteral("Error: Unknown param -bogus"), QString()},
        {"misspelt key after a switch", Run + QStringList{QStringLiteral("-fo"), QStringLiteral("-thread"), QStringLiteral("2")}, 4,
         QStringLiteral("Error: Unknown param -thread"), QString()},
        {"unknown key after a value", Run + QStringList{QStringLiteral("-bogus")}, 4, QStringLiteral("Error: Unknown param -bogus"),
         QString()},
        {"key with letters after it", Run + QStringList{QStringLiteral("-limits"), QStringLiteral("1")}, 4,
         QStringLiteral("Error: Unknown param -limits"), QString()},
        {"switch with letters after it", Run + QStringList{QStringLiteral("-fox")}, 4, QStringLiteral("Error: Unknown param -fox"),
         QString()},
        // A value the key does not know, or none, is refused rather than
        // taken for the default.
        {"unknown sort order", Run + QStringList{QStringLiteral("-sort"), QStringLiteral("bogus")}, 4,
         QStringLiteral("Error: invalid value \"bogus\" for key sort"), QString()},
        {"convert type without a value", {QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"),
                                          QStringLiteral("-c")},
         4, QStringLiteral("Error: invalid value \"\" for key c"), QString()},
        // An extension ends a name: it makes no folders.
        {"extension with a folder", Run + QStringList{QStringLiteral("-ext"), QStringLiteral("../x")}, 4,
         QStringLiteral("Error: invalid value \"../x\" for key ext"), QString()},
        // Nor characters a file name does not hold as it is, nor the XML log.
        {"extension with a line break", Run + QStringList{QStringLiteral("-ext"), QStringLiteral("x\ny")}, 4,
         QStringLiteral("Error: invalid value \"x"), QString()},
        {"extension with a control character", Run + QStringList{QStringLiteral("-ext"), QStringLiteral("x\u0001")}, 4,
         QStringLiteral("Error: invalid value \"x\u0001\" for key ext"), QString()},
        {"extension XML can't hold", Run + QStringList{QStringLiteral("-ext"), QStringLiteral("x\uFFFF")}, 4,
         QStringLiteral("Error: invalid value \"x\uFFFF\" for key ext"), QString()},
        // One archive a run.
        {"second archive", Run + QStringList{QStringLiteral("-olm"), QStringLiteral("ARCHIVE")}, 4,
         QStringLiteral("Error: The key \"-olm\" is given 2 times"), QString()},
        // A bare log name lies in the current folder, as a bare destination.
        {"bare log name",
         Run + QStringList{QStringLiteral("-log"), QStringLiteral("run.log"), QStringLiteral("-verbosity"), QStringLiteral("detail")},
         0, QString(),
         QStringLiteral("^run\\.log$")},
        {"log below a file", Run + QStringList{QStringLiteral("-log"), QStringLiteral("/dev/null/run.log")}, 4,
         QStringLiteral("Error: Cannot create folder \"/dev/null\""), QString()},
        // A PST run is one store, combined or not (-combine ended the run
        // with a crash); its contacts have no place in it.
        {"combined PST run",
         {QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"), QStringLiteral("-c"),
          QStringLiteral("PST"), QStringLiteral("-combine")},
         9, QStringLiteral("Warning: root\\Address Book\\0: skipped"), QStringLiteral("^out/real\\.pst$")},
        // A convert type is read with its "_" left out, as the options read it.
        {"convert type with underscores",
         {QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"), QStringLiteral("-c"),
          QStringLiteral("e_m_l")},
         0, QString(), QStringLiteral("^out/Inbox/[^/]+\\.eml$")},
        {"convert type with underscores and capitals",
         {QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE"), QStringLiteral("-c"),
          QStringLiteral("T_X_T")},
         0, QString(), QStringLiteral("^out/Inbox/[^/]+\\.txt$")},
        // Without -c: the default type, HTML, with its extension.
        {"no convert type", {QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), QStringLiteral("ARCHIVE")}, 0,
         QString(), QStringLiteral("^out/Inbox/[^/]+\\.html$")},
    };
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    int n = 0;
    for (const TLineCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Here = Home.filePath(QStringLiteral("run%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(Here));
        QString Printed, Told;
        EXPECT_EQ(RunScripted(WithArchive(C.Args), Home.path(), Printed, &Told, {Here, {}, {}}), C.Exit) << Told.toStdString();
        const QStringList Lines = Told.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(Lines.isEmpty() ? QString() : Lines.first().left(C.FirstLine.size()), C.FirstLine) << Told.toStdString();
        if (C.FirstLine.isEmpty()) {
            EXPECT_EQ(Lines, QStringList());
        }
        const QStringList Files = Relative(Here);
        if (!C.Written.isEmpty()) {
            EXPECT_FALSE(Files.filter(QRegularExpression(C.Written)).isEmpty()) << Files.join(QLatin1Char('\n')).toStdString();
        }
        // A refused line writes nothing.
        if (C.Exit == 4) {
            EXPECT_EQ(Files, QStringList());
        }
    }
}

TEST(CommandLines, WithoutADestinationTheOutputsGoWhereDotSlashPutsThem)
{
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    QStringList Trees;
    for (const QStringList& Destination : {QStringList(), QStringList{QStringLiteral("./")}}) {
        SCOPED_TRACE(Destination.join(QLatin1Char(' ')).toStdString());
        const QString Here = Home.filePath(QStringLiteral("run%1").arg(Trees.size()));
        ASSERT_TRUE(QDir().mkpath(Here));
        QString Printed;
        ASSERT_EQ(RunScripted(QStringList{QStringLiteral("root")} + Destination
                                  + QStringList{QStringLiteral("-olm"), kArchive, QStringLiteral("-c"), QStringLiteral("EML")},
                              Home.path(), Printed, nullptr, {Here, {}, {}}),
                  0)
            << Printed.toStdString();
        Trees << Relative(Here).join(QLatin1Char('\n'));
    }
    EXPECT_EQ(Trees[0], Trees[1]);
    // The archive's folders side by side, as the archive has them.
    for (const char* Top : {"Address Book/", "Calendar/", "Inbox/", "Sent Items/"})
        EXPECT_TRUE(Trees[1].contains(QLatin1Char('\n') + QLatin1String(Top)) || Trees[1].startsWith(QLatin1String(Top)))
            << Top << "\n" << Trees[1].toStdString();
}

TEST(CommandLines, TheHelpListsTheKeysAndConvertTypesTheCommandLineTakes)
{
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    QString Help;
    ASSERT_EQ(RunScripted({QStringLiteral("-h")}, Home.path(), Help), 0);
    // "  -key<tabs>description { value, value }", one line a key.
    QSet<QString> Listed;
    QMap<QString, QStringList> Values;
    static const QRegularExpression Line(QStringLiteral("^  -(\\S+)\\t+(.*)$"));
    static const QRegularExpression Braces(QStringLiteral("\\{ (.*) \\}$"));
    for (const QString& L : Help.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch M = Line.match(L);
        if (!M.hasMatch()) continue;
        Listed << M.captured(1);
        if (const QRegularExpressionMatch V = Braces.match(M.captured(2)); V.hasMatch())
            Values[M.captured(1)] = V.captured(1).split(QStringLiteral(", "));
    }

    // Every key the command line takes is listed, but for those the usage
    // tells (help, version) and those that change nothing or serve the
    // program's own tools.
    RegisterStartup();
    auto Project = TProjectData::Create<TWendloreProjectData>();
    TConverterCommandKeys* Keys = CmdLineProject().CommandKeys();
    ASSERT_NE(Keys, nullptr);
    QStringList Taken;
    for (int i = 0; i < Keys->CommandCount(); ++i) Taken << Keys->GetCommands(i)->ShortName;
    Keys->AddParserKeys(Taken);
    const QSet<QString> Unlisted{"h", "help", "?", "v", "version", "nogui", "r", "ForceInternal", "Debug", "pack"};
    QSet<QString> TakenNames;
    for (QString K : Taken) {
        while (K.startsWith(QLatin1Char('-'))) K.remove(0, 1);
        TakenNames << K;
        EXPECT_NE(Listed.contains(K), Unlisted.contains(K)) << K.toStdString();
    }
    for (const QString& K : Listed) EXPECT_TRUE(TakenNames.contains(K)) << K.toStdString();

    // "-c" lists every type, "TEXT" among them; "-wizard" those that have a
    // wizard: the definition's types, not the options' others (XLS, EMF),
    // for which the wizard had no definition to load.
    const QStringList Types = Values.value(QStringLiteral("c"));
    const QStringList WizardTypes = Values.value(QStringLiteral("wizard"));
    EXPECT_TRUE(Types.contains(QStringLiteral("TEXT")));
    for (const char* T : {"EML", "TEXT", "PDF", "PST"}) EXPECT_TRUE(WizardTypes.contains(QLatin1String(T))) << T;
    for (const QString& T : WizardTypes) EXPECT_TRUE(Types.contains(T)) << T.toStdString();
    for (const char* T : {"XLS", "EMF"}) {
        EXPECT_TRUE(Types.contains(QLatin1String(T))) << T;
        EXPECT_FALSE(WizardTypes.contains(QLatin1String(T))) << T;
    }
    // A listed type is taken (the run goes on to the missing archive); a
    // type of the options that is not listed is refused, as a word that is
    // no type at all: none of them has a task to convert with.
    const TPropInfo* Kinds = PropertiesClass().Create()->PropTable().Find(QStringLiteral("ConvertType"));
    ASSERT_TRUE(Kinds && Kinds->ValueNames);
    QStringList Candidates = Types + QStringList{QStringLiteral("CSV"), QStringLiteral("bogus")};
    for (int i = 0; i < Kinds->ValueNames->size(); ++i) {
        const QString Word = Kinds->ValueNames->at(i).mid(3); // "mctEMF"
        EXPECT_EQ(Types.contains(Word), bool(ConverterManager().GetTask(i))) << Word.toStdString();
        if (!Candidates.contains(Word)) Candidates << Word;
    }
    const QString Missing = Home.filePath(QStringLiteral("missing.olm"));
    // A type "-wizard" does not list is refused naming those it takes.
    for (const QString& Type : Candidates) {
        for (const bool Wizard : {false, true}) {
            const QStringList Args = Wizard ? QStringList{QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-wizard"), Type,
                                                          QStringLiteral("-olm"), Missing}
                                            : QStringList{QStringLiteral("root"), QStringLiteral("out/"), QStringLiteral("-olm"), Missing,
                                                          QStringLiteral("-c"), Type};
            QString Printed, Told;
            EXPECT_EQ(RunScripted(Args, Home.path(), Printed, &Told), 4);
            QString Expected = QStringLiteral("Error: Invalid convert method: ") + Type;
            if ((Wizard ? WizardTypes : Types).contains(Type))
                Expected = QStringLiteral("Error: File \"%1\" not found").arg(Missing);
            else if (Types.contains(Type))
                Expected = QStringLiteral("Error: The wizard does not convert to %1: it converts to %2")
                               .arg(Type, WizardTypes.join(QStringLiteral(", ")));
            EXPECT_EQ(Told.section(QLatin1Char('\n'), 0, 0), Expected) << Args.join(QLatin1Char(' ')).toStdString();
        }
    }
}
