/*
 * Drives the file, folder and finish pages of the wizard through modal runs, and checks the
 * helpers behind them directly. The page tests share a fixture that registers the pages and hooks
 * command keys and an options factory into the command-line project, then takes the hooks out
 * again. Such a test fills an options object with sources, builds a wizard from XML, hands a
 * callback to WhenModal and only then calls Execute, because the callback acts on the pages while
 * Execute is running. What the pages saved is then read from the options object, or from strings
 * the callback copied out.
 */
#include "tests/ui/UITestSupport.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/Formats/PDF/PDFFileProp.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/XMLCmdKeys.h"
#include "Converter/Core/dmProject.h"
#include "Common/TxmlNode.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/CmdFile.h"
#include "ui/Wizard/WizardFileHelper.h"
#include "ui/Wizard/WizardRegister.h"
#include "ui/Wizard/frWizardFile.h"
#include "ui/Wizard/frWizardFinish.h"
#include "ui/Wizard/frWizardFolder.h"
#include "ui/Wizard/xWizard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Creates an empty file, or empties one that exists. The parent folder must be there already,
// since QFile does not make it. A failed ASSERT_TRUE leaves only this helper, so the calling test
// goes on.
void Touch(const QString& Name)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
}

// The product's wizard over a mail job of the given sources.
const QByteArray ProductWizard = R"(<wizard caption="[converter]">
  <page class="MailSelectFile" caption="Destination" if="FileCount=1"/>
  <page class="SelectFolder" caption="Destination" if="FileCount&lt;&gt;1"/>
  <page class="finish" caption="Finish"/></wizard>)";

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and fresh options. The hooks set in the command-line project are shared beyond the
// fixture, which is why TearDown has to undo them.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterWizardUnits();
        ASSERT_TRUE(Dir.isValid());
        // The product's own command keys, from its definition.
        InitProjectResources();
        // The ":/" prefix reads from resources compiled into the program, not from disk, so the
        // resources are initialised before this open.
        QFile Def(QStringLiteral(":/rcdata/WENDLOREXML"));
        ASSERT_TRUE(Def.open(QIODevice::ReadOnly));
        Definition = ParseXML(Def.readAll());
        CmdLineProject().CreateOptions = [] { return std::make_unique<TOLMProperties>(); };
        Keys = std::make_unique<TXMLCommandKeys>(Definition->FindNode(QStringLiteral("cmd")),
                                                 Definition->FindNode(QStringLiteral("converters")), nullptr);
        // The hook captures this fixture and hands out a pointer it still owns. Left in place
        // after the test, it would refer to a destroyed object.
        CmdLineProject().CommandKeys = [this] { return Keys.get(); };
        P.SetConvertTypeStr(QStringLiteral("PDF"));
    }
    // Clears both hooks as well as the keys, so that no later test can call into a fixture that is
    // gone.
    void TearDown() override
    {
        Keys.reset();
        CmdLineProject().CommandKeys = nullptr;
        CmdLineProject().CreateOptions = nullptr;
    }
    // Keeps a trailing slash in Rel, and the tests rely on that: "out/" stands for a folder where
    // "out" could be read as a file name.
    QString Path(const QString& Rel) const { return Dir.filePath(Rel); }

    QTemporaryDir Dir;
    TOLMProperties P;
    std::unique_ptr<TxmlNode> Definition;
    // Built from nodes of Definition and declared after it, so it is destroyed first even if
    // TearDown has not reset it.
    std::unique_ptr<TConverterCommandKeys> Keys;
};

} // namespace

TEST(DestinationChecks, FileNames)
{
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("folder"));
    // The folder has to exist for the "already exists" case. The source in.eml is only listed,
    // never created, so its refusal cannot depend on a file being on disk.
    QDir().mkpath(Folder);
    TOLMProperties P;
    const QString Source = Dir.filePath(QStringLiteral("in.eml"));
    P.List().Add(Source);
    struct Case {
        QString Name;
        QString Error;
    };
    // One name per reason for refusal, and a last one that passes although its folder "new" does
    // not exist yet. In "a\x01.pdf" the dot ends the hex escape, which leaves a control character
    // in the name. /proc is a kernel file system that takes no new files.
    const Case Cases[] = {
        {QStringLiteral("  "), QStringLiteral("File name can not be empty")},
        {Dir.filePath(QStringLiteral("a\x01.pdf")), QStringLiteral("Invalid characters in the path")},
        {QStringLiteral("1.pdf"), QStringLiteral("Invalid path")},
        {Dir.filePath(QStringLiteral("out/")), QStringLiteral("Please, point out the file name")},
        {QStringLiteral("/proc/a.pdf"), QStringLiteral("Can not create files in this folder")},
        {Folder, QStringLiteral("The folder with such name already exists")},
        {Source, QStringLiteral("Can not convert file to itself")},
        {Dir.filePath(QStringLiteral("new/a.pdf")), QString()},
    };
    for (const Case& C : Cases) {
        QString Error;
        // An empty expected message means the name is accepted, so the return value and the text
        // are checked against the same column. On success the text must stay empty too.
        EXPECT_EQ(TWizardFileHelper::CheckFileName(C.Name, &P, Error), C.Error.isEmpty()) << C.Name.toStdString();
        EXPECT_EQ(Error, C.Error) << C.Name.toStdString();
    }
    struct FolderCase {
        QString Folder;
        QString Error;
    };
    // The accepted folder "not/yet" is missing at both levels: a destination need not exist to
    // pass.
    for (const FolderCase& C : {FolderCase{QString(), QStringLiteral("Folder name can not be empty")},
                                FolderCase{QStringLiteral("/proc/"), QStringLiteral("Can not create files in this folder")},
                                FolderCase{Dir.filePath(QStringLiteral("not/yet")), QString()}}) {
        QString Error;
        EXPECT_EQ(CheckDestinationFolder(C.Folder, Error), C.Error.isEmpty());
        EXPECT_EQ(Error, C.Error);
    }
}

TEST(DestinationChecks, ProposedNames)
{
    // A destination ending in a slash takes the source's base name: /out/ with msg.eml and pdf
    // gives /out/msg.pdf.
    EXPECT_EQ(ProposedFileName(QStringLiteral("/out/"), QStringLiteral("pdf"), QStringLiteral("/in/msg.eml")),
              QStringLiteral("/out/msg.pdf"));
    // Without a source there is still a usable name, and an extension given with its dot does not
    // get a second one.
    EXPECT_EQ(ProposedFileName(QStringLiteral("/out/"), QStringLiteral(".pdf"), QString()), QStringLiteral("/out/out.pdf"));
    // A destination that already names a file keeps its base name and only swaps the extension,
    // a.txt to a.pdf.
    EXPECT_EQ(ProposedFileName(QStringLiteral("/out/a.txt"), QStringLiteral("pdf"), QString()), QStringLiteral("/out/a.pdf"));
    // The suffix goes in before the extension and is added again even when the name already
    // carries one.
    EXPECT_EQ(TWizardFileHelper::PrepareName(QStringLiteral("/out/a (converted).pdf")),
              QStringLiteral("/out/a (converted) (converted).pdf"));
}

// One message: the file page proposes a free name, refuses a bad one,
// and its name replaces the naming template.
TEST_F(PagesTest, OneItemAsksForAFile)
{
    P.List().Add(Path(QStringLiteral("in/msg.eml")));
    P.SetDestination(Path(QStringLiteral("out/")));
    P.DefaultExt = QStringLiteral("pdf");
    QDir().mkpath(Path(QStringLiteral("out")));
    // Takes the obvious name out/msg.pdf, so the page has to propose "msg (converted).pdf"
    // instead. The out folder must be made first or this file could not be created.
    Touch(Path(QStringLiteral("out/msg.pdf")));
    const auto Tree = ParseXML(ProductWizard);
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    // The callback runs inside Execute below. An ASSERT in it returns from the callback alone, not
    // from the test.
    WhenModal([&](QWidget*) {
        auto* Page = qobject_cast<TWizardFileFrame*>(W.CurrentFrame());
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->FileName(), Path(QStringLiteral("out/msg (converted).pdf")));
        EXPECT_TRUE(Page->findChild<QPushButton*>(QStringLiteral("btnUseSource"))->isHidden());
        EXPECT_NE(Page->FormatFrame(), nullptr);  // the PDF size limit
        SaveShot(&W, QStringLiteral("wizard-file"));
        auto* Edit = Page->findChild<TButtonEdit*>(QStringLiteral("edFileName"))->Edit();
        Edit->setText(QStringLiteral("relative.pdf"));
        EXPECT_FALSE(W.Button(wbNext)->isEnabled());
        EXPECT_EQ(Page->ErrorText(), QStringLiteral("Invalid path"));
        SaveShot(&W, QStringLiteral("wizard-file-error"));
        // Qt ignores click() on a disabled button, so the page must still be the current one
        // afterwards.
        W.Button(wbNext)->click();
        EXPECT_EQ(W.CurrentFrame(), Page);
        // A valid name has to enable Next again by itself; otherwise the click below would do
        // nothing and the finish page would not come up.
        Edit->setText(Path(QStringLiteral("out/chosen.pdf")));
        W.Button(wbNext)->click();
        ASSERT_TRUE(qobject_cast<TFinishWizardFrame*>(W.CurrentFrame()));
        SaveShot(&W, QStringLiteral("wizard-finish"));
        W.Button(wbStart)->click();
    });
    EXPECT_TRUE(W.Execute(&P));
    EXPECT_EQ(P.Destination(), Path(QStringLiteral("out/chosen.pdf")));
    EXPECT_FALSE(P.UseFileNameTemplate());
}

TEST_F(PagesTest, SeveralItemsAskForAFolder)
{
    // Two sources fail FileCount=1 and meet FileCount<>1, so the folder page comes first in place
    // of the file page.
    P.List().Add(Path(QStringLiteral("in/a.eml")));
    P.List().Add(Path(QStringLiteral("in/b.eml")));
    P.SetDestination(QString());
    // Starts as true so that clearing the check box on the page makes a visible difference in the
    // options.
    P.SetKeepFolderStructure(true);
    const auto Tree = ParseXML(ProductWizard);
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    WhenModal([&](QWidget*) {
        auto* Page = qobject_cast<TWizardFolderFrame*>(W.CurrentFrame());
        ASSERT_NE(Page, nullptr);
        // An empty destination falls back to the default folder.
        EXPECT_FALSE(Page->findChild<TButtonEdit*>(QStringLiteral("edFolder"))->text().isEmpty());
        SaveShot(&W, QStringLiteral("wizard-folder"));
        auto* Edit = Page->findChild<TButtonEdit*>(QStringLiteral("edFolder"))->Edit();
        Edit->setText(QString());
        // Runs the page's check directly after the text is replaced. An empty folder must switch
        // Start off, and the valid one set next must switch it on again for the clicks that
        // follow.
        Page->CheckFolder();
        EXPECT_FALSE(W.Button(wbStart)->isEnabled());
        Edit->setText(Path(QStringLiteral("new folder")));
        Page->findChild<QCheckBox*>(QStringLiteral("cbKeepStructure"))->setChecked(false);
        Page->CheckFolder();
        W.Button(wbNext)->click();
        W.Button(wbStart)->click();
    });
    EXPECT_TRUE(W.Execute(&P));
    // The folder was typed without a trailing slash and is stored with one.
    EXPECT_EQ(P.Destination(), Path(QStringLiteral("new folder/")));
    EXPECT_FALSE(P.KeepFolderStructure());
    EXPECT_FALSE(P.CombineFiles());
}

// A store's run: a name typed in the folder box that ends with the store's
// extension names the store; any other name is the folder that receives it,
// there or not yet ("out/pst1" was written as a store file "pst1").
TEST_F(PagesTest, TheFolderBoxOfAStoreNamesTheStoreOnlyWithItsExtension)
{
    // A folder that already bears the store's extension. It shows that what is on disk wins over
    // the name: "there.pst" then means the folder and gets a slash.
    QDir().mkpath(Path(QStringLiteral("there.pst")));
    // "v1.2" has a dot but not the store's extension, so it becomes the folder "v1.2/".
    // "Archive.PST" counts as a store because case is ignored in the comparison, and its spelling
    // is kept.
    const struct {
        QString Typed;
        QString Destination;
    } Cases[] = {
        {Path(QStringLiteral("out/pst1")), Path(QStringLiteral("out/pst1/"))},
        {Path(QStringLiteral("out/pst1/")), Path(QStringLiteral("out/pst1/"))},
        {Path(QStringLiteral("out/v1.2")), Path(QStringLiteral("out/v1.2/"))},
        {Path(QStringLiteral("out/Archive.pst")), Path(QStringLiteral("out/Archive.pst"))},
        {Path(QStringLiteral("out/Archive.PST")), Path(QStringLiteral("out/Archive.PST"))},
        {Path(QStringLiteral("there.pst")), Path(QStringLiteral("there.pst/"))},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed.toStdString());
        TOLMProperties Job;
        Job.SetConvertTypeStr(QStringLiteral("PST"));
        // Two entries, so that the folder page is the one that opens.
        for (const char* E : {"Inbox\\Hello", "Inbox\\Re Hello"}) Job.List().Add(QString::fromLatin1(E));
        Job.List().FindBasePath();
        // Differs from every expected destination, so a match at the end can only come from the
        // typed text.
        Job.SetDestination(Path(QStringLiteral("elsewhere/")));
        const auto Tree = ParseXML(ProductWizard);
        TCustomWizard W;
        W.Build(Tree.get(), nullptr);
        WhenModal([&](QWidget*) {
            auto* Page = qobject_cast<TWizardFolderFrame*>(W.CurrentFrame());
            ASSERT_NE(Page, nullptr);
            auto* Edit = Page->findChild<TButtonEdit*>(QStringLiteral("edFolder"))->Edit();
            // Selecting everything first makes the typed keys replace the folder on show instead
            // of adding to it.
            Edit->selectAll();
            // Sends key events as a user would, so the edit sees real typing; setText would skip
            // that path.
            QTest::keyClicks(Edit, C.Typed);
            QTest::keyClick(Edit, Qt::Key_Return);
            W.Button(wbNext)->click();
            W.Button(wbStart)->click();
        });
        EXPECT_TRUE(W.Execute(&Job));
        EXPECT_EQ(Job.Destination(), C.Destination);
    }
}

// The items of an archive lie in no folder on disk: "Use source folder"
// takes the proposed folder for them; sources on disk give their folder.
TEST_F(PagesTest, UseSourceFolderOfAnArchiveTakesTheProposedFolder)
{
    // DefaultFolder() returns a reference to a shared setting, so the old value is kept here and
    // put back at the end. The checks in the loop do not return from the test, so a failed one
    // still reaches that line.
    const QString Saved = DefaultFolder();
    DefaultFolder() = Path(QStringLiteral("proposed/"));
    struct TCase {
        QStringList Entries;
        QString Expected;
    };
    QDir().mkpath(Path(QStringLiteral("in")));
    // An empty Expected stands for the job's own default folder, which is worked out per job
    // below.
    const TCase Cases[] = {
        {{QStringLiteral("Inbox\\Hello"), QStringLiteral("Inbox\\Re Hello")}, QString()},
        {{Path(QStringLiteral("in/a.eml")), Path(QStringLiteral("in/b.eml"))}, Path(QStringLiteral("in"))},
    };
    for (const TCase& C : Cases) {
        TOLMProperties Job;
        Job.SetConvertTypeStr(QStringLiteral("PDF"));
        for (const QString& E : C.Entries) Job.List().Add(E);
        Job.List().FindBasePath();
        Job.SetDestination(Path(QStringLiteral("elsewhere/")));
        const QString Expected = C.Expected.isEmpty() ? Job.GetDefaultFolder() : C.Expected;
        const auto Tree = ParseXML(ProductWizard);
        TCustomWizard W;
        W.Build(Tree.get(), nullptr);
        // Carries the text out of the callback, because the page is only looked at while the
        // wizard is open.
        QString Shown;
        WhenModal([&](QWidget*) {
            auto* Page = qobject_cast<TWizardFolderFrame*>(W.CurrentFrame());
            ASSERT_NE(Page, nullptr);
            auto* Edit = Page->findChild<TButtonEdit*>(QStringLiteral("edFolder"));
            // Before the click the page shows the job's destination, which is neither of the
            // expected folders, so the button must have changed the text.
            EXPECT_EQ(Edit->text(), Path(QStringLiteral("elsewhere/")));
            Page->findChild<QPushButton*>(QStringLiteral("btnUseSource"))->click();
            Shown = Edit->text();
            W.Button(wbCancel)->click();
        });
        W.Execute(&Job);
        // The two sides may differ in a trailing slash only, as in "in" against "in/", so both get
        // one before they are compared.
        EXPECT_EQ(IncludeTrailingDelimiter(Shown), IncludeTrailingDelimiter(Expected)) << C.Entries.join(u' ').toStdString();
    }
    DefaultFolder() = Saved;
}

TEST(CommandFile, EveryArgumentSingleQuoted)
{
    const QString S = BuildCommandScript(QStringLiteral("/opt/w lore/wendlore"), QStringLiteral("/in/it's $HOME"),
                                         {QStringLiteral("/out/`x`/"), QStringLiteral("-c"), QStringLiteral("PDF")},
                                         {QStringLiteral("-r")});
    // The order is program, source, arguments, then the extra switches. Inside single quotes the
    // shell leaves $HOME and backticks alone; only a quote needs care, so it's becomes 'it'\''s':
    // close, an escaped quote, open again.
    EXPECT_EQ(S, QStringLiteral("#!/bin/sh\n'/opt/w lore/wendlore' '/in/it'\\''s $HOME' '/out/`x`/' '-c' 'PDF' '-r'\n"));
}

// The command file, run by the shell, hands the program the arguments of
// the job; read back by the command keys they make the same options.
TEST_F(PagesTest, CommandFileRunsTheSameJob)
{
    QDir().mkpath(Path(QStringLiteral("in/sub")));
    for (const char* N : {"in/a b.eml", "in/sub/c.eml"}) {
        Touch(Path(QString::fromLatin1(N)));
        P.List().Add(Path(QString::fromLatin1(N)));
    }
    // Comes after the files are added, since the base is found from the list: in/a b.eml and
    // in/sub/c.eml share the folder "in".
    P.List().FindBasePath();
    // Every character here means something to the shell: a quote, blanks, a variable, a separator
    // and backticks. One gap in the quoting would change or split the argument.
    P.SetDestination(Path(QStringLiteral("it's out $HOME;`rm`/")));
    P.SetKeepFolderStructure(false);
    P.SetCopyDateStamps(true);
    const QString Stub = Path(QStringLiteral("stub.sh"));
    const QString ArgsFile = Path(QStringLiteral("args.bin"));
    {
        // The block closes the file, which flushes it, before the shell gets to run the stub.
        QFile F(Stub);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Writes each argument followed by a NUL byte, the one byte an argument cannot contain, so
        // blanks and quotes come through unchanged. Only %1 is replaced by arg(); the %s is left
        // for the shell's printf.
        F.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\n").arg(ArgsFile).toUtf8());
        // The command file starts the stub by its path, so the owner needs the execute right.
        F.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Puts the stub in the program's place for the script built below. The setting is shared, so
    // it is cleared once the script text has been taken.
    CommandFileProgram() = Stub;
    const auto Tree = ParseXML(R"(<wizard><page class="finish" caption="Finish"/></wizard>)");
    TCustomWizard W;
    W.Build(Tree.get(), nullptr);
    QString Script;
    WhenModal([&](QWidget*) {
        auto* Page = qobject_cast<TFinishWizardFrame*>(W.CurrentFrame());
        ASSERT_NE(Page, nullptr);
        EXPECT_TRUE(Page->View()->text().contains(QStringLiteral("Destination")));
        Script = Page->CommandScript(false);
        W.Button(wbCancel)->click();
    });
    W.Execute(&P);
    CommandFileProgram().clear();
    const QString File = Path(QStringLiteral("Convert.sh"));
    WriteCommandScript(File, Script, false);
    EXPECT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {File}), 0);
    QFile Out(ArgsFile);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    // The output ends with a NUL, so splitting leaves an empty last item: "a\0b\0" gives a, b and
    // "". The next line drops it.
    QStringList Args = QString::fromUtf8(Out.readAll()).split(QChar(0));
    Args.removeLast();
    // Guards the indexing below: base folder, destination and the closing -r must all be there.
    ASSERT_GE(Args.size(), 3);
    EXPECT_EQ(Args[0], P.List().BasePath());
    EXPECT_EQ(Args[1], P.Destination());
    EXPECT_EQ(Args.last(), QStringLiteral("-r"));
    // The same options once the keys read the line again.
    TXMLCommandKeys Again(Definition->FindNode(QStringLiteral("cmd")), Definition->FindNode(QStringLiteral("converters")),
                          nullptr);
    // The leading word fills the place of the program name in a command line.
    Again.ProcessCommandLine(QStringLiteral("prog ") + JoinCommandLine(Args));
    TCustomProperties& Q = *Again.GetProperties();
    // The first argument was the base folder, yet both files must be listed again, including the
    // one in the subfolder.
    EXPECT_EQ(Q.List().Count(), 2);
    EXPECT_EQ(Q.Destination(), P.Destination());
    EXPECT_EQ(Q.GetConvertTypeCmd(), QStringLiteral("PDF"));
    EXPECT_FALSE(Q.KeepFolderStructure());
    EXPECT_TRUE(Q.CopyDateStamps());
}

TEST(CommandFile, WrittenForTheOwnerOnlyWhenItHoldsPasswords)
{
    QTemporaryDir Dir;
    for (bool Secret : {false, true}) {
        // Each pass writes its own file, so the second cannot inherit the rights of the first.
        const QString F = Dir.filePath(Secret ? QStringLiteral("s.sh") : QStringLiteral("p.sh"));
        WriteCommandScript(F, QStringLiteral("#!/bin/sh\n"), Secret);
        const QFileDevice::Permissions Perm = QFile(F).permissions();
        EXPECT_TRUE(Perm & QFileDevice::ExeOwner);
        // Others may read p.sh but not s.sh, while the owner can run either.
        EXPECT_EQ(bool(Perm & QFileDevice::ReadOther), !Secret);
    }
}
