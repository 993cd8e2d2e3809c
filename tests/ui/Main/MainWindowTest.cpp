// The program's window over the demo archive: its folders and message rows,
// the "Convert to:" toolbar, a click that runs a (fake) converter on the
// checked messages or the checked folders, an empty selection, a cancelled
// wizard, and the window's settings kept over a restart.
#include "../UITestEnv.h"

#include "Common/FileList.h"
#include "Common/StopSignals.h"
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmMail.h"
#include "Report/pmReportTask.h"
#include "ui/Browse/frMailBrowse.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Forms/cmForm.h"
#include "ui/Main/ConvertProgressDlg.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/OLMBrowse.h"
#include "ui/Main/OLMMain.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/frWizardFile.h"
#include "ui/Wizard/frWizardReport.h"
#include "ui/Wizard/xWizard.h"
#include "tests/ui/FakeLauncher.h"
#include "tests/ui/UITestSupport.h"
#include "Converter/Core/Wizard/WizardExec.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QDirIterator>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "TestPaths.h"
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <optional>

namespace {

const QString kDemo = QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));

// Fills the details of every row now, as the store's worker would.
void FillDetails(TDataStore& Store)
{
    for (int r = 1; r <= Store.RecordCount(); ++r) {
        Store.Locate(r);
        Store.EnsureData();
    }
}

// What the fake converter saw of its last run.
struct TRun {
    int Count = 0;
    QString ConvertType;
    QStringList Entries;
    QStringList Subjects;
    // The kind of each entry's folder in the run's folder cache (-1: none).
    QList<int> FolderKinds;
};
TRun LastRun;

// The subjects of the messages a file list names.
QStringList ListSubjects(TFileList& List)
{
    QStringList Subjects;
    for (int i = 0; i < List.Count(); ++i) {
        IMailMessagePtr Msg = MailProjectData()->GetMailMsg(List, i);
        Subjects << (Msg ? Msg->Subject() : QString());
    }
    return Subjects;
}

class TFakeConverter : public TCustomConverter {
public:
    using TCustomConverter::TCustomConverter;
    bool Execute() override
    {
        ++LastRun.Count;
        LastRun.ConvertType = Properties()->GetConvertTypeCmd();
        LastRun.Entries.clear();
        LastRun.Subjects.clear();
        LastRun.FolderKinds.clear();
        TFileList& List = Properties()->List();
        for (int i = 0; i < List.Count(); ++i) {
            LastRun.Entries << List.GetFile(i);
            const IMailFolderPtr Folder =
                MailProjectData()->MailFolderInfo()->Get(List.BasePath() + ExtractPathEx(List.GetFile(i)));
            LastRun.FolderKinds << (Folder ? int(Folder->Kind()) : -1);
        }
        LastRun.Subjects = ListSubjects(List);
        return true;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUIEnvironment();
        LastRun = TRun();
        Messages.clear();
        DesktopHooks().ShowMessage = [this](const QString& Text, TMsgDlgType) { Messages << Text; };
        CmdLineProject().CreateConverter = [](TCustomProperties* P) -> std::unique_ptr<TCustomConverter> {
            return std::make_unique<TFakeConverter>(P);
        };
        CmdLineProject().ExecuteWizard = nullptr;
        Form = std::make_unique<TOLMMainForm>();
        Form->resize(1200, 700);
    }
    void TearDown() override
    {
        Form.reset();
        CmdLineProject().CreateConverter = nullptr;
        CmdLineProject().ExecuteWizard = nullptr;
        DesktopHooks().ShowMessage = nullptr;
    }
    QTreeWidgetItem* FindFolder(const QString& Caption)
    {
        for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It)
            if ((*It)->text(0) == Caption) return *It;
        return nullptr;
    }
    // Opens the demo archive and shows the folder, its details filled.
    void Show(const QString& Folder)
    {
        if (!FindFolder(QStringLiteral("demo.olm"))) Form->OpenArchive(kDemo);
        QTreeWidgetItem* Item = FindFolder(Folder);
        ASSERT_TRUE(Item) << Folder.toStdString();
        Form->Tree()->setCurrentItem(Item);
        auto* Frame = dynamic_cast<TOLMBrowseFrame*>(Form->BrowseFrame());
        ASSERT_TRUE(Frame);
        FillDetails(*Frame->Store());
    }
    QStringList Column(const QString& Field)
    {
        auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
        QStringList Out;
        for (PFileViewData N : Frame->View()->Nodes())
            if (N->RecNo > 0 && !N->Hidden) Out << Frame->Store()->DisplayText(N->RecNo, Field);
        return Out;
    }
    TConverterItem* Command(const QString& Caption)
    {
        for (QAction* A : Form->ConvertToolbar()->actions())
            if (auto* C = dynamic_cast<TConverterItem*>(A); C && C->text() == Caption) return C;
        return nullptr;
    }
    QStringList Messages;
    std::unique_ptr<TOLMMainForm> Form;
};

TEST_F(MainWindowTest, DemoArchiveShowsFoldersAndMessageRows)
{
    Show(QStringLiteral("Inbox"));
    QStringList Folders;
    for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It) Folders << (*It)->text(0);
    EXPECT_TRUE(Folders.contains(QStringLiteral("Inbox")));
    EXPECT_TRUE(Folders.contains(QStringLiteral("Sent Items")));
    EXPECT_TRUE(Folders.contains(QStringLiteral("Calendar")));
    EXPECT_EQ(Form->Pages()->currentIndex(), 0);
    QStringList Subjects = Column(QStringLiteral("Subject"));
    Subjects.sort();
    EXPECT_EQ(Subjects, (QStringList{"Ferry schedule for the summer", "Fwd: Pier 4 lease",
                                     QString::fromUtf8("Harbour newsletter \u2014 spring"), "Minutes and invoice",
                                     "Re: Lantern photo", "Regatta volunteers", QString::fromUtf8("Tide tables \u2014 corrections"),
                                     QString::fromUtf8("\u03a0\u03c1\u03cc\u03b3\u03c1\u03b1\u03bc\u03bc\u03b1 \u03c0\u03bb\u03bf\u03af\u03bf\u03c5"),
                                     QString::fromUtf8("\u0420\u0430\u0441\u043f\u0438\u0441\u0430\u043d\u0438\u0435 \u043f\u0430\u0440\u043e\u043c\u0430"),
                                     QString::fromUtf8("\u062c\u062f\u0648\u0644 \u0627\u0644\u0639\u0628\u0627\u0631\u0629"),
                                     QString::fromUtf8("\u6e21\u8f6e\u65f6\u523b\u8868 \u2713")}));
    for (const QString& Sender : Column(QStringLiteral("Sender"))) EXPECT_FALSE(Sender.isEmpty());

    // A contact folder turns to the "Contacts" page and lists names.
    QTreeWidgetItem* Contacts = nullptr;
    for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It)
        if (dynamic_cast<TOLMContactFolder*>(TOLMMainForm::NodeFolder(*It))) Contacts = *It;
    ASSERT_TRUE(Contacts);
    Show(Contacts->text(0));
    EXPECT_EQ(Form->Pages()->currentIndex(), 1);
    EXPECT_FALSE(Column(QStringLiteral("FullName")).isEmpty());
    // Search is case-blind over subject, sender and recipients.
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    Frame->SearchBox()->setText(QStringLiteral("PHOTO"));
    Frame->Refilter();
    EXPECT_EQ(Column(QStringLiteral("Subject")), QStringList{"Re: Lantern photo"});
    Frame->SearchBox()->setText(QStringLiteral("LANTERNWORKS"));  // a sender's and a recipient's address
    Frame->Refilter();
    EXPECT_EQ(Column(QStringLiteral("Subject")).size(), 2);
}

TEST_F(MainWindowTest, ArchiveOpensBesideTheWindowWithOnePicturePerKind)
{
    Form->BeginOpenArchive(kDemo);
    QElapsedTimer Wait;
    Wait.start();
    while (Form->OpeningCount() > 0 && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(Form->OpeningCount(), 0);
    QTreeWidgetItem* Root = FindFolder(QStringLiteral("demo.olm"));
    ASSERT_TRUE(Root);
    EXPECT_EQ(Form->Tree()->currentItem(), Root);
    // Every folder node shares one picture; the archive's node has its own.
    QSet<qint64> Pictures;
    for (QTreeWidgetItemIterator It(Root); *It; ++It) {
        EXPECT_TRUE((*It)->isExpanded() || (*It)->childCount() == 0);
        if (*It != Root) Pictures.insert((*It)->icon(0).cacheKey());
    }
    EXPECT_EQ(Pictures.size(), 1);
    EXPECT_FALSE(Pictures.contains(Root->icon(0).cacheKey()));

    // An archive that cannot be read is reported; the tree stays as it was.
    const int Nodes = Form->Tree()->topLevelItemCount();
    Form->BeginOpenArchive(QStringLiteral("/nonexistent/none.olm"));
    Wait.restart();
    while (Form->OpeningCount() > 0 && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form->Tree()->topLevelItemCount(), Nodes);
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(MainWindowTest, ConvertToolbarHoldsTheOutputTypes)
{
    QStringList Captions;
    for (QAction* A : Form->ConvertToolbar()->actions())
        if (dynamic_cast<TConverterItem*>(A)) Captions << A->text();
    for (const char* Type : {"EML", "vCard", "DOC", "RTF", "PDF", "XPS", "HTML", "TEXT", "TIFF", "JPEG", "Outlook PST", "Filter"})
        EXPECT_TRUE(Captions.contains(QString::fromLatin1(Type))) << Type;
    // The Process menu holds the same commands.
    EXPECT_TRUE(Form->ProcessMenu()->actions().contains(Command(QStringLiteral("PDF"))));
    // The definition's filter lists no types: one entry, all files.
    ASSERT_EQ(Form->FilterBox()->count(), 1);
    EXPECT_EQ(Form->FilterBox()->currentText(), QStringLiteral("All files (*.*)"));
}

TEST_F(MainWindowTest, FilterEntriesWithTheirPicturesAllSupportedFirstSelected)
{
    TxmlNode* Filter = EnsureUIEnvironment()->SchemeXML()->FindNode(QStringLiteral("filter"));
    ASSERT_TRUE(Filter);
    struct Cleanup {
        TxmlNode* F;
        ~Cleanup() { F->Clear(); }
    } Guard{Filter};
    TxmlNode* Word = Filter->Add(QStringLiteral("item"));
    Word->SetValues(QStringLiteral("name"), QStringLiteral("Word documents"));
    Word->SetValues(QStringLiteral("ext"), QStringLiteral("doc;docx"));
    Filter->Add(QStringLiteral("item"))->SetValues(QStringLiteral("ext"), QStringLiteral("zzq"));
    Form = std::make_unique<TOLMMainForm>();
    QComboBox* Box = Form->FilterBox();
    QStringList Texts;
    for (int i = 0; i < Box->count(); ++i) {
        Texts << Box->itemText(i);
        // Named, by extension, unknown: each entry has a picture.
        EXPECT_FALSE(Box->itemIcon(i).isNull()) << Box->itemText(i).toStdString();
    }
    const QStringList Expected{"Word documents (*.doc;*.docx)", "*.zzq", "All supported files", "All files (*.*)"};
    EXPECT_EQ(Texts, Expected);
    EXPECT_EQ(Box->currentIndex(), 2);
    EXPECT_EQ(Form->Filter()->FExtensions, QStringLiteral("doc;docx;zzq"));
}

TEST_F(MainWindowTest, ZoomSetsTheTreeRowsHeight)
{
    Show(QStringLiteral("Inbox"));
    QTreeWidgetItem* Inbox = FindFolder(QStringLiteral("Inbox"));
    MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(20));
    const int Height = QFontMetrics(Form->Tree()->font()).height() + 6;
    ASSERT_GT(Height, 22);
    EXPECT_EQ(Form->DefaultNodeHeight(), Height);
    for (QTreeWidgetItemIterator It(Form->Tree()); *It; ++It) EXPECT_EQ(Form->Tree()->visualItemRect(*It).height(), Height);
    // Small sizes keep the least height.
    MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(8));
    EXPECT_EQ(Form->Tree()->visualItemRect(Inbox).height(), 22);
}

TEST_F(MainWindowTest, CommandLineOfTheFocusedFolder)
{
    Show(QStringLiteral("Inbox"));
    TConverterCommandKeys* Keys = CmdProjectKeys();
    ASSERT_TRUE(Keys);
    TCustomProperties* Before = Keys->GetProperties();
    std::unique_ptr<TCustomProperties> Props = PropertiesClass().Create();
    Props->SetConvertTypeStr(QStringLiteral("PDF"));
    Props->SetDestination(QStringLiteral("/tmp/out dir/"));
    const QString Line = Form->BuildCommandLine(Props.get());
    EXPECT_TRUE(Line.startsWith(QStringLiteral("\"demo\\Inbox\\\" "))) << Line.toStdString();
    EXPECT_TRUE(Line.contains(QStringLiteral("\"/tmp/out dir/\""))) << Line.toStdString();
    EXPECT_TRUE(Line.contains(QStringLiteral("PDF"))) << Line.toStdString();
    // The keys have their own options back.
    EXPECT_EQ(Keys->GetProperties(), Before);
}

TEST_F(MainWindowTest, ZoomBarSetsTheListFontSize)
{
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    Form->ZoomBar()->setValue(150);
    EXPECT_EQ(Frame->FontSize(), 15);
    EXPECT_EQ(Form->Tree()->font().pointSize(), 15);
    Form->ZoomBar()->setValue(80);
    EXPECT_EQ(Frame->FontSize(), 8);
    Form->ZoomBar()->setValue(70);  // 7 is below the smallest size: the lists stay
    EXPECT_EQ(Frame->FontSize(), 8);
}

// Ctrl with the wheel over the folder tree zooms the tree and the lists one
// point a step from the size shown, as it does over the list; the size is
// kept for the next start.
TEST_F(MainWindowTest, CtrlWheelOverTheTreeZoomsOnePointFromTheSizeShown)
{
    // A first start: no size kept by another test's window.
    IXMLIni* Ini = EnsureUIEnvironment()->DesktopIni().get();
    ASSERT_TRUE(Ini->OpenKey(QStringLiteral("\\Desktop"), true));
    Ini->WriteInteger(QStringLiteral("FontSize"), 0);
    Form = std::make_unique<TOLMMainForm>();
    Show(QStringLiteral("Inbox"));
    Form->show();
    const auto Wheel = [](QWidget* Over, int Delta) {
        const QPointF At(10, 10);
        QWheelEvent E(At, Over->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Over, &E);
    };
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    ASSERT_EQ(Form->ZoomBar()->value(), 100);
    const struct {
        const char* Over;
        int Delta;
        int Size;
    } Steps[] = {{"tree", 120, 11}, {"tree", 120, 12}, {"list", -120, 11}, {"tree", -120, 10}, {"tree", 120, 11}};
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.Over);
        SCOPED_TRACE(S.Size);
        Wheel(QLatin1String(S.Over) == QLatin1String("tree") ? Form->Tree()->viewport() : Frame->View()->viewport(), S.Delta);
        EXPECT_EQ(Form->Tree()->font().pointSize(), S.Size);
        EXPECT_EQ(Frame->FontSize(), S.Size);
        EXPECT_EQ(Form->ZoomBar()->value(), S.Size * 10);
    }
    // The next start shows the size left.
    Form->close();
    Form = std::make_unique<TOLMMainForm>();
    Form->show();
    ProcessPendingEvents();
    EXPECT_EQ(Form->Tree()->font().pointSize(), 11);
    EXPECT_EQ(Form->ZoomBar()->value(), 110);
}

TEST_F(MainWindowTest, ClickConvertsTheCheckedMessages)
{
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    for (PFileViewData N : Frame->View()->Nodes()) {
        const QString S = Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject"));
        if (S == QLatin1String("Re: Lantern photo") || S == QLatin1String("Minutes and invoice")) {
            Frame->View()->SetCheckState(N, Qt::Checked);
        }
    }
    Command(QStringLiteral("PDF"))->trigger();
    ASSERT_EQ(LastRun.Count, 1) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LastRun.ConvertType, QStringLiteral("PDF"));
    QStringList Subjects = LastRun.Subjects;
    Subjects.sort();
    EXPECT_EQ(Subjects, (QStringList{"Minutes and invoice", "Re: Lantern photo"}));
    EXPECT_TRUE(Form->isEnabled());
}

TEST_F(MainWindowTest, CheckedFolderConvertsWhole)
{
    Show(QStringLiteral("Inbox"));
    QTreeWidgetItem* Inbox = FindFolder(QStringLiteral("Inbox"));
    QTreeWidgetItem* Sent = FindFolder(QStringLiteral("Sent Items"));
    Inbox->setCheckState(0, Qt::Checked);
    Sent->setCheckState(0, Qt::Checked);
    // The list of a checked folder gives no entries of its own.
    EXPECT_FALSE(dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame())->tiCheckAll->isEnabled());
    Command(QStringLiteral("EML"))->trigger();
    ASSERT_EQ(LastRun.Count, 1) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LastRun.Subjects.size(), 13);
    EXPECT_TRUE(LastRun.Subjects.contains(QStringLiteral("Re: Ferry schedule for the summer")));
    // The archive's root (no items of its own) follows its folders.
    QTreeWidgetItem* Root = Inbox->parent();
    ASSERT_TRUE(Root);
    EXPECT_EQ(Root->checkState(0), Qt::PartiallyChecked);
    Root->setCheckState(0, Qt::Checked);
    for (int i = 0; i < Root->childCount(); ++i) EXPECT_EQ(Root->child(i)->checkState(0), Qt::Checked);
    Sent->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Root->checkState(0), Qt::PartiallyChecked);
}

TEST_F(MainWindowTest, CheckedFoldersAreFoundByTheirEntriesDuringTheRun)
{
    Show(QStringLiteral("Inbox"));
    FindFolder(QStringLiteral("Inbox"))->setCheckState(0, Qt::Checked);
    FindFolder(QStringLiteral("Sent Items"))->setCheckState(0, Qt::Checked);
    Command(QStringLiteral("Outlook PST"))->trigger();
    ASSERT_EQ(LastRun.Count, 1) << Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(LastRun.Entries.isEmpty());
    // Each entry's folder with its kind: sent mail is filed as sent, the
    // folders below them by their own names.
    for (int i = 0; i < LastRun.Entries.size(); ++i) {
        const QString Folder = ExtractPathEx(LastRun.Entries[i]);
        const int Kind = Folder.endsWith(QStringLiteral("Sent Items\\")) ? int(mfkSent)
                         : Folder.endsWith(QStringLiteral("Inbox\\")) ? int(mfkInbox) : int(mfkOther);
        EXPECT_EQ(LastRun.FolderKinds[i], Kind) << LastRun.Entries[i].toStdString();
    }
    EXPECT_TRUE(LastRun.FolderKinds.contains(int(mfkInbox)));
    EXPECT_TRUE(LastRun.FolderKinds.contains(int(mfkSent)));
    // Emptied when the run ends.
    EXPECT_EQ(MailProjectData()->MailFolderInfo()->Count(), 0);
}

TEST_F(MainWindowTest, AReportDefinitionWithoutItsSourceStopsTheWindow)
{
    Form.reset();
    ASSERT_TRUE(XMLFileOrResourceExists(GetExeFolder() + QStringLiteral("Report.xml")));
    const TReportDefinitionProvider Provider = ReportDefinitionProvider();
    ReportDefinitionProvider() = nullptr;
    try {
        TOLMMainForm Window;
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("ReportSource class not defined"));
    }
    ReportDefinitionProvider() = Provider;
    EXPECT_NO_THROW(TOLMMainForm());
}

TEST_F(MainWindowTest, EmptySelectionAndCancelledWizardRunNothing)
{
    Show(QStringLiteral("Sent Items"));
    dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame())->View()->SetFocusedNode(nullptr);
    int Wizards = 0;
    CmdLineProject().ExecuteWizard = [&](const QString&, TCustomProperties*) { ++Wizards; return false; };
    Command(QStringLiteral("HTML"))->trigger();
    EXPECT_EQ(Messages, QStringList{"No files selected"});
    EXPECT_EQ(Wizards, 0);
    EXPECT_EQ(LastRun.Count, 0);

    // A cancelled wizard: no run, but both conversion notices.
    QList<int> Notices;
    MessageBus()->Subscribe(QStringLiteral("frame.notify"), TMessageBusClientEvent(&Notices, [&](TObject*, const QString&, const QVariant& V) {
                                Notices << V.toInt();
                            }));
    dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame())->CheckAll(true);
    Command(QStringLiteral("HTML"))->trigger();
    MessageBus()->Unsubscribe(static_cast<const void*>(&Notices));
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(LastRun.Count, 0);
    EXPECT_EQ(Notices, (QList<int>{0, 1}));
}

TEST_F(MainWindowTest, SettingsSurviveARestart)
{
    Show(QStringLiteral("Inbox"));
    Form->show();
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(40, 50, 1000, 640);
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    const int Subject = Frame->View()->ColByName(QStringLiteral("Subject"));
    MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(13));
    Frame->View()->setColumnWidth(Subject, 321);
    Form->close();
    Form.reset();

    Form = std::make_unique<TOLMMainForm>();
    Form->show();
    ProcessPendingEvents();
    EXPECT_EQ(Form->Tree()->font().pointSize(), 13);
    auto* Again = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    // The widths come back as they were left, not zoomed once more.
    EXPECT_EQ(Again->View()->columnWidth(Subject), 321);
    EXPECT_EQ(Again->FontSize(), 13);
    EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form->geometry().size(), QSize(1000, 640));
}

// Settings the disk refuses on closing: the user is told they are not kept
// (in the system's words), and the earlier file stays as it was. A window
// that SIGTERM closes tells it on standard error instead, in no message box
// (nobody would close it: the process stayed), and a question asked after
// the signal is answered as cancelled at once.
TEST_F(MainWindowTest, SettingsTheDiskRefusesOnClosingAreTold)
{
    IXMLIni& Ini = *EnsureUIEnvironment()->DesktopIni();
    const QString Was = Ini.GetFileName();
    for (const bool Stopped : {false, true}) {
        SCOPED_TRACE(Stopped ? "closed by SIGTERM" : "closed by the user");
        Messages.clear();
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        // The settings' folder is a plain file: nothing can be written below it.
        const QString NoFolder = Dir.filePath(QStringLiteral("settings"));
        QFile Plain(NoFolder);
        ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
        Plain.close();
        Ini.SetFileName(NoFolder + QStringLiteral("/desktop.xml"));
        Form->show();
        std::optional<TStopSignals> Stops;
        QStringList Told = Messages;
        if (Stopped) {
            Stops.emplace();
            testing::internal::CaptureStderr();
            ::kill(::getpid(), SIGTERM);
            const bool Closed = QTest::qWaitFor([&] { return !Form->isVisible(); }, 60000);
            // The toolkit's own notes may come too.
            Told = QString::fromStdString(testing::internal::GetCapturedStderr()).split(u'\n').filter(QStringLiteral("settings"));
            EXPECT_TRUE(Closed);
            EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        } else {
            Form->close();
            Told = Messages;
        }
        Ini.SetFileName(Was);
        ASSERT_EQ(Told.size(), 1) << Told.join(u'\n').toStdString();
        const QString Reason = QStringLiteral("Cannot create folder \"%1\". Not a directory.").arg(NoFolder);
        EXPECT_TRUE(Told[0].startsWith(Stopped ? QStringLiteral("Warning: ") + Reason : Reason)) << Told[0].toStdString();
        EXPECT_TRUE(Told[0].endsWith(QStringLiteral("The settings file is kept as it was."))) << Told[0].toStdString();
        EXPECT_EQ(QFileInfo(NoFolder).size(), 0);
        if (!Stopped) continue;
        QMessageBox Question(QMessageBox::Question, QStringLiteral("Wendlore"), QStringLiteral("Cancel it?"),
                             QMessageBox::Yes | QMessageBox::No);
        // Should nothing answer it, the test ends all the same.
        QTimer::singleShot(60000, &Question, [&Question] { Question.done(QMessageBox::Yes); });
        QElapsedTimer Took;
        Took.start();
        EXPECT_NE(Question.exec(), QMessageBox::Yes);
        EXPECT_LT(Took.elapsed(), 30000) << "the question waited for an answer";
    }
}

// Settings files that are not XML (the desktop settings, the family's
// registry file) are told as the window opens, each once, and not again as
// it closes; the files stay as they were, byte for byte. They were told
// only as the window closed.
TEST_F(MainWindowTest, SettingsFilesThatAreNotXMLAreToldWhenTheWindowOpens)
{
    IXMLIni& Ini = *EnsureUIEnvironment()->DesktopIni();
    const QString Was = Ini.GetFileName();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Desktop = Dir.filePath(QStringLiteral("desktop.xml"));
    const QString Registry = TProjectData::RegistryFileName();
    QFile Earlier(Registry);
    const std::optional<QByteArray> RegistryWas =
        Earlier.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(Earlier.readAll()) : std::nullopt;
    Earlier.close();
    const auto Restore = qScopeGuard([&] {
        Ini.SetFileName(Was);
        QFile F(Registry);
        if (!RegistryWas) F.remove();
        else if (F.open(QIODevice::WriteOnly)) F.write(*RegistryWas);
    });
    const QByteArray Broken[] = {"<Desktop><Prop\x01erties/></Desktop>\n", "<?xml version=\"1.0\"?>\n<Software"};
    const QString Files[] = {Desktop, Registry};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Files[i]).absolutePath()));
        QFile F(Files[i]);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(Broken[i]), Broken[i].size());
    }
    Ini.SetFileName(Desktop);
    Messages.clear();
    Form = std::make_unique<TOLMMainForm>();
    Form->show();
    ProcessPendingEvents();
    const QStringList Told = Messages;
    Form->close();
    ProcessPendingEvents();
    EXPECT_EQ(Messages, Told) << "told again at closing";
    ASSERT_EQ(Told.size(), 2) << Told.join(u'\n').toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(Files[i].toStdString());
        const QString Start = QStringLiteral("Cannot read file \"%1\". It is not well-formed XML (line ").arg(Files[i]);
        EXPECT_EQ(Told.filter(Start).size(), 1) << Told.join(u'\n').toStdString();
        for (const QString& T : Told.filter(Start))
            EXPECT_TRUE(T.endsWith(QStringLiteral("The default settings are used. The settings file is kept as it was.")))
                << T.toStdString();
        QFile F(Files[i]);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_EQ(F.readAll(), Broken[i]);
    }
}

// While it lives, a window run's saved options stay as they were: a run
// saves its own (its type, its joining), and the later tests' runs would
// start from them.
struct TKeptRunOptions {
    IXMLIni& Ini = *EnsureUIEnvironment()->DesktopIni();
    const QString Key = QStringLiteral("\\Desktop\\Properties");
    QList<QPair<QString, QString>> Values{{QStringLiteral("ConvertTypeCmd"), QStringLiteral("HTML")},
                                          {QStringLiteral("CombineFiles"), QStringLiteral("False")}};
    TKeptRunOptions()
    {
        if (Ini.OpenKey(Key, true))
            for (auto& [Name, Value] : Values) Value = Ini.ReadString(Name, Value);
    }
    ~TKeptRunOptions()
    {
        if (Ini.OpenKey(Key, true))
            for (const auto& [Name, Value] : Values) Ini.WriteString(Name, Value);
    }
};

// The real wizard and converter, in a home and an empty working folder of
// the test's own and with no destination folder remembered; the home and
// the working folder come back at the end.
struct TOwnHome {
    QTemporaryDir Dir;
    QTemporaryDir WorkingDir;
    QByteArray Old = qgetenv("HOME");
    QString OldWorkingDir = QDir::currentPath();
    TOwnHome()
    {
        CmdLineProject().CreateConverter = nullptr;
        InstallCmdLineWizard();
        qputenv("HOME", QFile::encodeName(Dir.path()));
        QDir::setCurrent(WorkingDir.path());
        DefaultFolder().clear();
        LastDestinationFolder().clear();
    }
    ~TOwnHome()
    {
        QDir::setCurrent(OldWorkingDir);
        qputenv("HOME", Old);
    }
    // Nothing was written where the program was started.
    bool WorkingDirEmpty() const { return QDir(WorkingDir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_F(MainWindowTest, CheckedFolderLandsWhereTheWizardProposes)
{
    const TOwnHome Home;
    Show(QStringLiteral("Inbox"));
    FindFolder(QStringLiteral("Inbox"))->setCheckState(0, Qt::Checked);
    QString Proposed;
    WhenModal([&](QWidget* Dialog) {
        auto* Wizard = qobject_cast<TCustomWizard*>(Dialog);
        auto* Edit = Dialog->findChild<TButtonEdit*>(QStringLiteral("edFolder"));
        if (Edit) Proposed = Edit->Edit()->text();
        if (Wizard) Wizard->Button(wbStart)->click();
    });
    Command(QStringLiteral("EML"))->trigger();
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Under the documents folder, named after the archive, written as shown.
    EXPECT_TRUE(QDir::isAbsolutePath(Proposed)) << Proposed.toStdString();
    EXPECT_FALSE(Proposed.contains(QLatin1Char('\\'))) << Proposed.toStdString();
    EXPECT_EQ(QDir::cleanPath(Proposed), Documents + QStringLiteral("/demo"));
    int Written = 0;
    for (QDirIterator It(Proposed, {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext(); It.next()) ++Written;
    EXPECT_GT(Written, 5) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Home.WorkingDirEmpty());
}

// A store named in the folder box, as proposed or typed, is written under
// that name, as the command line writes it; it went into a folder of that
// name ("Archive.pst/Archive.pst").
TEST_F(MainWindowTest, AStoreNamedInTheFolderBoxIsWrittenUnderThatName)
{
    const TOwnHome Home;
    const TKeptRunOptions Kept;
    Show(QStringLiteral("Inbox"));
    FindFolder(QStringLiteral("Inbox"))->setCheckState(0, Qt::Checked);
    // Empty: the proposed name is taken as it is.
    for (const QString& Typed : {QString(), Home.Dir.filePath(QStringLiteral("Archive/Archive.pst"))}) {
        SCOPED_TRACE(Typed.isEmpty() ? std::string("proposed") : Typed.toStdString());
        Messages.clear();
        QString Store;
        WhenModal([&](QWidget* Dialog) {
            auto* Edit = Dialog->findChild<TButtonEdit*>(QStringLiteral("edFolder"));
            if (Edit && !Typed.isEmpty()) Edit->Edit()->setText(Typed);
            if (Edit) Store = Edit->Edit()->text();
            if (auto* Wizard = qobject_cast<TCustomWizard*>(Dialog)) Wizard->Button(wbStart)->click();
        });
        Command(QStringLiteral("Outlook PST"))->trigger();
        ASSERT_TRUE(Store.endsWith(QStringLiteral(".pst"))) << Store.toStdString();
        EXPECT_TRUE(QFileInfo(Store).isFile()) << Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(QFileInfo(Store).size(), 0);
    }
    EXPECT_TRUE(Home.WorkingDirEmpty());
}

TEST_F(MainWindowTest, OneCheckedMessageLandsInTheFileTheWizardProposes)
{
    const TOwnHome Home;
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    for (PFileViewData N : Frame->View()->Nodes())
        if (Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject")) == QLatin1String("Minutes and invoice"))
            Frame->View()->SetCheckState(N, Qt::Checked);
    QString Proposed;
    WhenModal([&](QWidget* Dialog) {
        if (auto* Edit = Dialog->findChild<TButtonEdit*>(QStringLiteral("edFileName"))) Proposed = Edit->Edit()->text();
        if (auto* Wizard = qobject_cast<TCustomWizard*>(Dialog)) Wizard->Button(wbStart)->click();
    });
    Command(QStringLiteral("EML"))->trigger();
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Numbered as the first entry of a run is.
    EXPECT_TRUE(Proposed.startsWith(Documents + QStringLiteral("/demo/01. "))) << Proposed.toStdString();
    EXPECT_TRUE(Proposed.endsWith(QStringLiteral("Minutes and invoice.eml"))) << Proposed.toStdString();
    EXPECT_TRUE(QFileInfo(Proposed).isFile()) << Messages.join(QLatin1Char('\n')).toStdString();
}

// After a run of one archive, a message of another is proposed under the
// name of its own archive, not under the folder the last run wrote to.
TEST_F(MainWindowTest, AMessageOfAnotherArchiveIsProposedUnderThatArchivesName)
{
    const TOwnHome Home;
    const QString Other = Home.Dir.filePath(QStringLiteral("Harbour 2019.olm"));
    ASSERT_TRUE(QFile::copy(kDemo, Other));
    Show(QStringLiteral("Inbox"));
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A run of the demo's inbox, where the wizard proposes.
    QTreeWidgetItem* DemoInbox = FindFolder(QStringLiteral("Inbox"));
    DemoInbox->setCheckState(0, Qt::Checked);
    QString Proposed;
    const auto RunEML = [&](const char* Edit) {
        Proposed.clear();
        WhenModal([&Proposed, Edit](QWidget* Dialog) {
            if (auto* E = Dialog->findChild<TButtonEdit*>(QLatin1String(Edit))) Proposed = E->Edit()->text();
            if (auto* Wizard = qobject_cast<TCustomWizard*>(Dialog)) Wizard->Button(wbStart)->click();
        });
        Command(QStringLiteral("EML"))->trigger();
    };
    RunEML("edFolder");
    ASSERT_EQ(QDir::cleanPath(Proposed), Documents + QStringLiteral("/demo"));
    DemoInbox->setCheckState(0, Qt::Unchecked);

    // One message of the other archive's inbox.
    QTreeWidgetItem* Root = Form->OpenArchive(Other);
    QTreeWidgetItem* Inbox = nullptr;
    for (int i = 0; i < Root->childCount(); ++i)
        if (Root->child(i)->text(0) == QLatin1String("Inbox")) Inbox = Root->child(i);
    ASSERT_TRUE(Inbox);
    Form->Tree()->setCurrentItem(Inbox);
    auto* Frame = dynamic_cast<TOLMBrowseFrame*>(Form->BrowseFrame());
    ASSERT_TRUE(Frame);
    FillDetails(*Frame->Store());
    for (PFileViewData N : Frame->View()->Nodes())
        if (Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject")) == QLatin1String("Minutes and invoice"))
            Frame->View()->SetCheckState(N, Qt::Checked);
    RunEML("edFileName");
    EXPECT_TRUE(Proposed.startsWith(Documents + QStringLiteral("/Harbour 2019/01. "))) << Proposed.toStdString();
    EXPECT_TRUE(Proposed.endsWith(QStringLiteral("Minutes and invoice.eml"))) << Proposed.toStdString();
    EXPECT_TRUE(QFileInfo(Proposed).isFile()) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Home.WorkingDirEmpty());
}

// What a reader sees of a written report.
QString ReportText(const QString& File)
{
    QProcess P;
    if (File.endsWith(QLatin1String(".pdf"))) P.start(QStringLiteral("pdftotext"), {File, QStringLiteral("-")});
    else if (File.endsWith(QLatin1String(".xlsx"))) P.start(QStringLiteral("unzip"), {QStringLiteral("-p"), File});
    else P.start(QStringLiteral("cat"), {File});
    P.waitForFinished(60000);
    return QString::fromUtf8(P.readAllStandardOutput());
}

TEST_F(MainWindowTest, ReportOfTheFocusedFolderInEveryFormat)
{
    CmdLineProject().CreateConverter = nullptr;
    InstallCmdLineWizard();
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    // Every message of the folder, whatever is checked or focused in its list.
    const QStringList Subjects = Column(QStringLiteral("Subject"));
    ASSERT_GT(Subjects.size(), 5);
    const QString Checked = QStringLiteral("Minutes and invoice");
    ASSERT_TRUE(Subjects.contains(Checked));
    auto* Report = Form->findChild<QAction*>(QStringLiteral("miReport"));
    ASSERT_TRUE(Report) << "the report command is shipped";
    const char* const Exts[] = {"txt", "xlsx", "csv", "pdf", "html"};
    for (int Format = 0; Format < 5; ++Format) {
        SCOPED_TRACE(Exts[Format]);
        // Nothing checked for the first format, one message for the others.
        if (Format == 1)
            for (PFileViewData N : Frame->View()->Nodes())
                if (Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject")) == Checked) Frame->View()->SetCheckState(N, Qt::Checked);
        QString Proposed;
        WhenModal([&](QWidget* Dialog) {
            auto* Wizard = qobject_cast<TCustomWizard*>(Dialog);
            if (!Wizard) return;
            if (auto* Type = qobject_cast<TWizardReportTypeFrame*>(Wizard->CurrentFrame())) Type->SetItemIndex(Format);
            for (int i = 0; i < 4 && !qobject_cast<TWizardFileFrame*>(Wizard->CurrentFrame()); ++i) Wizard->Button(wbNext)->click();
            if (auto* Edit = Dialog->findChild<TButtonEdit*>(QStringLiteral("edFileName"))) Proposed = Edit->Edit()->text();
            Wizard->Button(wbStart)->click();
        });
        Report->trigger();
        const QString File = Out.filePath(QStringLiteral("Report.") + QLatin1String(Exts[Format]));
        EXPECT_EQ(Proposed, File) << Messages.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFileInfo::exists(File)) << Messages.join(QLatin1Char('\n')).toStdString();
        const QString Text = ReportText(File);
        for (const QString& S : Subjects) {
            // The PDF reader gives right-to-left text in its visual order.
            if (Format == 3 && S.isRightToLeft()) continue;
            EXPECT_TRUE(Text.contains(S)) << S.toStdString();
        }
    }
    DefaultFolder().clear();
}

} // namespace

namespace {

// The window with the file manager kept out of the test.
class TTestForm : public TOLMMainForm {
public:
    QStringList Opened;
    void OpenFolder(const QString& Path) override { Opened << Path; }
    // The answer to closing during a run, and how often it was asked.
    bool CancelOnClose = false;
    int CloseAsked = 0;
    bool AskCancelRun() override
    {
        ++CloseAsked;
        return CancelOnClose;
    }
};

TEST_F(MainWindowTest, RealRunWritesTheCheckedMessageAndDropsItsLog)
{
    CmdLineProject().CreateConverter = nullptr;
    Form.reset();
    auto Test = std::make_unique<TTestForm>();
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    Test->OpenArchive(kDemo);
    QTreeWidgetItem* Inbox = nullptr;
    // The first Inbox: the archive's own, not the account's.
    for (QTreeWidgetItemIterator It(Test->Tree()); *It && !Inbox; ++It)
        if ((*It)->text(0) == QLatin1String("Inbox")) Inbox = *It;
    ASSERT_TRUE(Inbox);
    Test->Tree()->setCurrentItem(Inbox);
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Test->BrowseFrame());
    FillDetails(*Frame->Store());
    for (PFileViewData N : Frame->View()->Nodes())
        if (Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject")) == QLatin1String("Minutes and invoice"))
            Frame->View()->SetCheckState(N, Qt::Checked);
    const QStringList LogsBefore = QDir(GetTempFolder()).entryList({QStringLiteral("*.log")});
    for (QAction* A : Test->ConvertToolbar()->actions())
        if (A->text() == QLatin1String("EML")) A->trigger();
    const QStringList Written = QDir(Out.path()).entryList({QStringLiteral("*.eml")}, QDir::Files);
    ASSERT_EQ(Written.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Written.front().contains(QStringLiteral("Minutes and invoice"))) << Written.front().toStdString();
    // No log folder is set: the run's log is gone afterwards.
    EXPECT_EQ(QDir(GetTempFolder()).entryList({QStringLiteral("*.log")}), LogsBefore);
    DefaultFolder().clear();
}

} // namespace

namespace {

// The names of contact and calendar rows in a conversion's file list.
TEST(OLMStoreNames, FallBackInOrder)
{
    EnsureUIEnvironment();
    auto Contacts = TDataStore::Create<TOLMContactDataStore>(QStringLiteral("contact"));
    struct Case {
        const char *FileAs, *FullName, *JobTitle, *Expected;
    };
    const Case Cases[] = {
        {"Ferrand, Odile", "Odile Ferrand", "Keeper", "Ferrand, Odile"},
        {"", "Odile Ferrand", "Keeper", "Odile Ferrand"},
        {"", "", "Keeper", "Keeper"},
        {"", "", "", "Contact 4"},
    };
    for (const Case& C : Cases) {
        const int R = Contacts->AppendRow();
        Contacts->SetValue(R, QStringLiteral("FileAs"), QString::fromUtf8(C.FileAs));
        Contacts->SetValue(R, QStringLiteral("FullName"), QString::fromUtf8(C.FullName));
        Contacts->SetValue(R, QStringLiteral("JobTitle"), QString::fromUtf8(C.JobTitle));
        EXPECT_EQ(Contacts->MessageFileName(R), QString::fromUtf8(C.Expected));
    }
    auto Calendar = TDataStore::Create<TOLMCalendarDataStore>(QStringLiteral("calendar"));
    const int A = Calendar->AppendRow();
    EXPECT_EQ(Calendar->MessageFileName(A), QStringLiteral("Appoitment 1"));
    const int B = Calendar->AppendRow();
    Calendar->SetValue(B, QStringLiteral("Subject"), QStringLiteral("Harbour/board: review"));
    EXPECT_FALSE(Calendar->MessageFileName(B).contains(QLatin1Char('/')));
    // Columns that mean nothing for contacts are not offered.
    EXPECT_FALSE(IsStoreFieldVisible(*Contacts->FindField(QStringLiteral("Subject"))));
    EXPECT_TRUE(IsStoreFieldVisible(*Contacts->FindField(QStringLiteral("EMail"))));
}

} // namespace

namespace {

// The subject of a row of the mail list.
QString RowSubject(TMailBrowseFrame* Frame, PFileViewData N)
{
    return N ? Frame->Store()->DisplayText(N->RecNo, QStringLiteral("Subject")) : QString();
}

// Waits until the store's worker has filled every row of the list.
bool WaitForDetails(TMailBrowseFrame* Frame)
{
    QElapsedTimer Wait;
    Wait.start();
    auto Loaded = [&] {
        for (int r = 1; r <= Frame->Store()->RecordCount(); ++r)
            if (!Frame->Store()->Value(r, QStringLiteral("IsLoaded")).toBool()) return false;
        return true;
    };
    while (!Loaded() && Wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ProcessPendingEvents();
    return Loaded();
}

TEST_F(MainWindowTest, ThePreviewAndTheRunKeepToTheRowsTheListShows)
{
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    QStringList Previewed;
    Frame->OnMessageChanged = [&](TMailBrowseFrame*, const IMailMessagePtr& Msg) {
        Previewed << (Msg ? Msg->Subject() : QStringLiteral("<none>"));
    };
    const QString Shown = QStringLiteral("Re: Lantern photo");
    // The list opens on a row that the filter below hides.
    ASSERT_NE(RowSubject(Frame, Frame->View()->FocusedNode()), Shown);
    Frame->Filter().Add(QStringLiteral("Subject"), mcContains, QStringLiteral("photo"));
    Frame->Refilter();

    struct Case {
        const char* Way;
        std::function<void()> Step;
    };
    const Case Cases[] = {
        // Another folder and back: the rows come without details and are
        // filtered as their details arrive.
        {"folder again", [&] {
             Form->Tree()->setCurrentItem(FindFolder(QStringLiteral("Sent Items")));
             Form->Tree()->setCurrentItem(FindFolder(QStringLiteral("Inbox")));
             ASSERT_TRUE(WaitForDetails(Frame));
         }},
        // The search hides the focused row.
        {"search", [&] {
             Frame->Filter().List().clear();
             Frame->Refilter();
             for (PFileViewData N : Frame->View()->Nodes())
                 if (RowSubject(Frame, N) != Shown) {
                     Frame->View()->SetFocusedNode(N);
                     break;
                 }
             ASSERT_NE(RowSubject(Frame, Frame->View()->FocusedNode()), Shown);
             Frame->SearchBox()->setText(QStringLiteral("PHOTO"));
             Frame->Refilter();
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Way);
        C.Step();
        Previewed.clear();
        QTest::qWait(700);
        PFileViewData Focused = Frame->View()->FocusedNode();
        ASSERT_TRUE(Focused);
        EXPECT_FALSE(Focused->Hidden);
        EXPECT_EQ(RowSubject(Frame, Focused), Shown);
        EXPECT_EQ(Previewed.value(Previewed.size() - 1), Shown);
        // Nothing checked: the run takes the focused row the list shows.
        LastRun = TRun();
        Command(QStringLiteral("EML"))->trigger();
        EXPECT_EQ(LastRun.Subjects, QStringList{Shown}) << Messages.join(QLatin1Char('\n')).toStdString();
    }
    // Every row hidden: nothing is focused, previewed or converted.
    Frame->SearchBox()->setText(QStringLiteral("no such words anywhere"));
    Frame->Refilter();
    QTest::qWait(700);
    EXPECT_EQ(Frame->View()->FocusedNode(), nullptr);
    EXPECT_EQ(Previewed.value(Previewed.size() - 1), QStringLiteral("<none>"));
    LastRun = TRun();
    Messages.clear();
    Command(QStringLiteral("EML"))->trigger();
    EXPECT_EQ(LastRun.Count, 0);
    EXPECT_EQ(Messages, QStringList{"No files selected"});
}

// Checks the rows of the shown list whose subjects are given.
void CheckSubjects(TMailBrowseFrame* Frame, const QStringList& Subjects)
{
    for (PFileViewData N : Frame->View()->Nodes())
        if (Subjects.contains(RowSubject(Frame, N))) Frame->View()->SetCheckState(N, Qt::Checked);
}

QStringList CheckedSubjects(TMailBrowseFrame* Frame)
{
    QStringList Out;
    for (PFileViewData N : Frame->View()->Nodes())
        if (N->Check == Qt::Checked) Out << RowSubject(Frame, N);
    Out.sort();
    return Out;
}

TEST_F(MainWindowTest, ChecksOfEveryFolderGoIntoTheRun)
{
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    const QStringList InInbox{QStringLiteral("Minutes and invoice"), QStringLiteral("Re: Lantern photo")};
    CheckSubjects(Frame, InInbox);
    Show(QStringLiteral("Sent Items"));
    EXPECT_TRUE(CheckedSubjects(Frame).isEmpty());
    const int SentCount = Frame->Store()->RecordCount();
    const QString InSent = RowSubject(Frame, Frame->View()->Nodes().front());
    ASSERT_FALSE(InSent.isEmpty());
    CheckSubjects(Frame, {InSent});

    Command(QStringLiteral("EML"))->trigger();
    ASSERT_EQ(LastRun.Count, 1) << Messages.join(QLatin1Char('\n')).toStdString();
    QStringList Subjects = LastRun.Subjects;
    Subjects.sort();
    QStringList Expected = InInbox;
    Expected << InSent;
    Expected.sort();
    EXPECT_EQ(Subjects, Expected);
    // Named with their folders below the one they share, so that a run
    // can keep the folders.
    for (const QString& Entry : LastRun.Entries)
        EXPECT_TRUE(Entry.startsWith(QStringLiteral("Inbox\\")) || Entry.startsWith(QStringLiteral("Sent Items\\")))
            << Entry.toStdString();

    // The marks are there again when the folder shows again.
    Show(QStringLiteral("Inbox"));
    EXPECT_EQ(CheckedSubjects(Frame), InInbox);
    Show(QStringLiteral("Sent Items"));
    EXPECT_EQ(CheckedSubjects(Frame), QStringList{InSent});

    // A folder checked whole in the tree takes its own messages once; the
    // marks of the other folder go along.
    FindFolder(QStringLiteral("Sent Items"))->setCheckState(0, Qt::Checked);
    Command(QStringLiteral("EML"))->trigger();
    ASSERT_EQ(LastRun.Count, 2) << Messages.join(QLatin1Char('\n')).toStdString();
    int FromSent = 0;
    for (const QString& Entry : LastRun.Entries) FromSent += Entry.startsWith(QStringLiteral("Sent Items\\")) ? 1 : 0;
    EXPECT_EQ(FromSent, SentCount);
    EXPECT_EQ(LastRun.Entries.size(), SentCount + 2);
    for (const QString& S : InInbox) EXPECT_TRUE(LastRun.Subjects.contains(S)) << S.toStdString();
}

// Checks gathered over several searches (or filters) go into a run and a
// print together, hidden or not, and stay when another folder shows; "Check
// All" and "Uncheck all" reach the rows shown only.
TEST_F(MainWindowTest, ARunAndAPrintTakeEveryCheckedMessageHiddenOrNot)
{
    QStringList Printed;
    DesktopHooks().ShowPrintForm = [&Printed](TCustomProperties* P, QWidget*) { Printed = ListSubjects(P->List()); };
    const auto Restore = qScopeGuard([] { DesktopHooks().ShowPrintForm = nullptr; });
    Form = std::make_unique<TOLMMainForm>();
    TConverterItem* Print = Command(QStringLiteral("Print"));
    ASSERT_TRUE(Print);
    const QString Tide = QString::fromUtf8("Tide tables \u2014 corrections");
    const QString Ferry = QStringLiteral("Ferry schedule for the summer");
    struct Case {
        const char* Way;
        std::function<void(TMailBrowseFrame*, const QString&)> Narrow;  // to the rows holding a word
    };
    const Case Cases[] = {
        {"search", [](TMailBrowseFrame* F, const QString& Word) { F->SearchBox()->setText(Word); }},
        {"filter", [](TMailBrowseFrame* F, const QString& Word) {
             F->Filter().Clear();
             F->Filter().Add(QStringLiteral("Subject"), mcContains, Word);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Way);
        Show(QStringLiteral("Inbox"));
        auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
        ASSERT_TRUE(CheckedSubjects(Frame).isEmpty());
        QStringList InListOrder;
        for (PFileViewData N : Frame->View()->Nodes())
            if (const QString S = RowSubject(Frame, N); S == Tide || S == Ferry) InListOrder << S;
        ASSERT_EQ(InListOrder.size(), 2);
        C.Narrow(Frame, QStringLiteral("tables"));
        Frame->Refilter();
        Frame->tiCheckAll->trigger();
        C.Narrow(Frame, QStringLiteral("schedule"));
        Frame->Refilter();
        Frame->tiCheckAll->trigger();
        ASSERT_EQ(Column(QStringLiteral("Subject")), QStringList{Ferry});
        LastRun = TRun();
        Command(QStringLiteral("EML"))->trigger();
        EXPECT_EQ(LastRun.Subjects, InListOrder) << Messages.join(QLatin1Char('\n')).toStdString();
        Printed.clear();
        Print->trigger();
        EXPECT_EQ(Printed, InListOrder) << Messages.join(QLatin1Char('\n')).toStdString();
        // From another folder, the checks of the folder left go in as well.
        Show(QStringLiteral("Sent Items"));
        LastRun = TRun();
        Command(QStringLiteral("EML"))->trigger();
        EXPECT_EQ(LastRun.Subjects, InListOrder) << Messages.join(QLatin1Char('\n')).toStdString();
        // "Uncheck all" leaves the checks the search or the filter hides.
        Show(QStringLiteral("Inbox"));
        EXPECT_EQ(CheckedSubjects(Frame), (QStringList{Ferry, Tide}));
        C.Narrow(Frame, QStringLiteral("schedule"));
        Frame->Refilter();
        Frame->tiUncheckAll->trigger();
        Frame->SearchBox()->clear();
        Frame->Filter().Clear();
        Frame->Refilter();
        EXPECT_EQ(CheckedSubjects(Frame), QStringList{Tide});
        Frame->tiUncheckAll->trigger();
    }
}

} // namespace

namespace {

// The time the window's thread has worked (CPU time, ms): what other
// processes on a busy machine take does not count.
qint64 ThreadWorkMs()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// The longest stretch the event loop went without a turn while it is
// measured: as the window's thread's work between two turns (Longest), and
// as time on the clock (LongestOnClock, for the message).
class TTurnGaps : public QObject {
public:
    std::function<void()> OnTurn;
    void Start()
    {
        FLongest = FLongestOnClock = 0;
        FTurns = 0;
        FSince.start();
        FWorkAt = ThreadWorkMs();
        FTimer.setInterval(5);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            Turn();
            ++FTurns;
            if (OnTurn) OnTurn();
        });
        FTimer.start();
    }
    void Stop()
    {
        Turn();
        FTimer.stop();
        FTimer.disconnect(this);
    }
    qint64 Longest() const { return FLongest; }
    qint64 LongestOnClock() const { return FLongestOnClock; }
    int Turns() const { return FTurns; }

private:
    void Turn()
    {
        const qint64 Work = ThreadWorkMs();
        FLongest = std::max(FLongest, Work - FWorkAt);
        FWorkAt = Work;
        FLongestOnClock = std::max(FLongestOnClock, FSince.restart());
    }
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FWorkAt = 0;
    qint64 FLongest = 0;
    qint64 FLongestOnClock = 0;
    int FTurns = 0;
};

QWidget* ShownProgressDialog()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->objectName() == QLatin1String("ConvertProgressDialog") && W->isVisible()) return W;
    return nullptr;
}

int CountFiles(const QString& Folder, const QString& Mask)
{
    int N = 0;
    for (QDirIterator It(Folder, {Mask}, QDir::Files, QDirIterator::Subdirectories); It.hasNext(); It.next()) ++N;
    return N;
}

// The window over a generated archive (of thousands of messages unless
// told), its root checked for a run whose progress shows from the start,
// however fast the machine runs; EML runs it as EML files.
struct TBigRunWindow {
    std::unique_ptr<TTestForm> Test;
    QAction* EML = nullptr;
    int Delay = TConvertProgressDialog::ShowDelay();
    explicit TBigRunWindow(const QString& Archive = QStringLiteral(WENDLORE_WINDOW_RUN_OLM))
    {
        CmdLineProject().CreateConverter = nullptr;
        TConvertProgressDialog::ShowDelay() = 0;
        Test = std::make_unique<TTestForm>();
        Test->resize(1200, 700);
        Test->show();
        Test->OpenArchive(Archive)->setCheckState(0, Qt::Checked);
        EML = Action(QStringLiteral("EML"));
    }
    // The toolbar's command of a type.
    QAction* Action(const QString& Type) const
    {
        for (QAction* A : Test->ConvertToolbar()->actions())
            if (A->text() == Type) return A;
        return nullptr;
    }
    ~TBigRunWindow() { TConvertProgressDialog::ShowDelay() = Delay; }
};

// While it lives, every run the window starts writes its XML log to Xml, as
// the options would name it; Inits counts the runs' starts.
struct TRunXmlLog {
    QTemporaryDir Dir;
    const QString Xml = Dir.filePath(QStringLiteral("run.xml"));
    int Inits = 0;
    TRunXmlLog()
    {
        MessageBus()->Subscribe(QStringLiteral("properties.init"), TMessageBusClientEvent(&Inits, [this](TObject*, const QString&, const QVariant& V) {
                                    ++Inits;
                                    if (auto* P = dynamic_cast<TCustomProperties*>(reinterpret_cast<TObject*>(V.value<quintptr>())))
                                        P->SetXMLLogFileName(Xml);
                                }));
    }
    ~TRunXmlLog() { MessageBus()->Unsubscribe(static_cast<const void*>(&Inits)); }
    TRunXmlLog(const TRunXmlLog&) = delete;
    TRunXmlLog& operator=(const TRunXmlLog&) = delete;
};

TEST_F(MainWindowTest, ARunOfThousandsOfMessagesKeepsTheWindowGoingAndCanBeCancelled)
{
    Form.reset();
    TBigRunWindow Window;
    TTestForm* Test = Window.Test.get();
    QAction* EML = Window.EML;
    ASSERT_TRUE(EML);
    int Starts = 0;
    MessageBus()->Subscribe(QStringLiteral("frame.notify"), TMessageBusClientEvent(&Starts, [&](TObject*, const QString&, const QVariant& V) {
                                Starts += V.toInt() == 0 ? 1 : 0;
                            }));

    // The whole archive: the window's events run all along.
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    TTurnGaps Gaps;
    bool Disabled = true;
    QString Caption;
    Gaps.OnTurn = [&] {
        Disabled = Disabled && !Test->isEnabled();
        if (QWidget* Progress = ShownProgressDialog()) {
            Caption = Progress->windowTitle();
            // A second start while the run goes on is ignored.
            EML->trigger();
        }
    };
    QElapsedTimer Clock;
    Clock.start();
    Gaps.Start();
    EML->trigger();
    Gaps.Stop();
    const qint64 RunMs = Clock.elapsed();
    EXPECT_EQ(CountFiles(Out.path(), QStringLiteral("*.eml")), 2000) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(Gaps.Longest(), 200) << Gaps.Turns() << " turns, longest on the clock " << Gaps.LongestOnClock() << " ms";
    // The loop turned all along, not only at the start and the end.
    EXPECT_GE(Gaps.Turns(), std::max<qint64>(3, RunMs / 100)) << RunMs << " ms";
    EXPECT_TRUE(Disabled);
    EXPECT_EQ(Caption, QStringLiteral("Converting"));
    EXPECT_EQ(Starts, 1);
    EXPECT_TRUE(Test->isEnabled());

    // Cancel stops the run; what was written stays.
    QTemporaryDir Again;
    DefaultFolder() = Again.path();
    Gaps.OnTurn = [&] {
        if (QWidget* Progress = ShownProgressDialog())
            if (CountFiles(Again.path(), QStringLiteral("*.eml")) > 0)
                if (auto* Cancel = Progress->findChild<QPushButton*>(QStringLiteral("btnCancel"))) Cancel->click();
    };
    Gaps.Start();
    EML->trigger();
    Gaps.Stop();
    const int Written = CountFiles(Again.path(), QStringLiteral("*.eml"));
    EXPECT_GT(Written, 0);
    EXPECT_LT(Written, 2000);
    EXPECT_EQ(ShownProgressDialog(), nullptr);
    EXPECT_TRUE(Test->isEnabled());
    MessageBus()->Unsubscribe(static_cast<const void*>(&Starts));
    DefaultFolder().clear();
}

// The run's XML log, as the options name it: a run the user cancels has it
// on disk, whole, when the window tells that the run was cancelled (it was
// written only once that message was closed); a wizard the user cancels
// leaves the last run's log as it was (it was replaced by an empty one).
TEST_F(MainWindowTest, ACancelledRunHasItsXmlLogAndACancelledWizardKeepsTheLastOne)
{
    Form.reset();
    TBigRunWindow Window;
    TTestForm* Test = Window.Test.get();
    ASSERT_TRUE(Window.EML);
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    TRunXmlLog RunLog;
    const QString& Xml = RunLog.Xml;
    const int& Inits = RunLog.Inits;
    QByteArray LogWhenTold;
    DesktopHooks().ShowMessage = [&](const QString& Text, TMsgDlgType) {
        Messages << Text;
        QFile F(Xml);
        if (F.open(QIODevice::ReadOnly)) LogWhenTold = F.readAll();
    };
    TTurnGaps Gaps;
    Gaps.OnTurn = [&] {
        QWidget* Progress = ShownProgressDialog();
        auto* Cancel = Progress ? Progress->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr;
        if (Cancel && Cancel->isEnabled() && CountFiles(Out.path(), QStringLiteral("*.eml")) > 0)
            QTest::mouseClick(Cancel, Qt::LeftButton);
    };
    Gaps.Start();
    Window.EML->trigger();
    Gaps.Stop();
    ASSERT_EQ(Inits, 1);
    ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Messages.front().startsWith(QLatin1String("The run was cancelled")));
    ASSERT_FALSE(LogWhenTold.isEmpty());
    EXPECT_TRUE(LogWhenTold.contains("reason=\"operation cancelled\"")) << LogWhenTold.left(400).toStdString();
    QXmlStreamReader Strict(LogWhenTold);
    while (!Strict.atEnd()) Strict.readNext();
    EXPECT_FALSE(Strict.hasError()) << Strict.errorString().toStdString();
    Messages.clear();

    // The wizard, cancelled with its Cancel button: the log stays.
    QFile Before(Xml);
    ASSERT_TRUE(Before.open(QIODevice::ReadOnly));
    const QByteArray Last = Before.readAll();
    Before.close();
    CmdLineProject().ExecuteWizard = nullptr;
    InstallCmdLineWizard();
    WhenModal([](QWidget* Wizard) {
        auto* Cancel = Wizard->findChild<QPushButton*>(QStringLiteral("bnCancel"));
        ASSERT_TRUE(Cancel);
        QTest::mouseClick(Cancel, Qt::LeftButton);
    });
    Window.EML->trigger();
    CmdLineProject().ExecuteWizard = nullptr;
    EXPECT_EQ(Inits, 2);
    QFile After(Xml);
    ASSERT_TRUE(After.open(QIODevice::ReadOnly));
    EXPECT_EQ(After.readAll(), Last);
    DefaultFolder().clear();
}

// Ctrl+C or SIGTERM during a run of the window: the run stops as a
// cancelled one, its XML log says so, and the window closes once the run has
// stopped, without asking and without a message (the program then ends with
// state 4).
TEST_F(MainWindowTest, AStopSignalCancelsTheRunAndClosesTheWindow)
{
    Form.reset();
    TStopSignals Stops;
    TBigRunWindow Window;
    TTestForm* Test = Window.Test.get();
    ASSERT_TRUE(Window.EML);
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    TRunXmlLog RunLog;
    bool Sent = false;
    TTurnGaps Gaps;
    Gaps.OnTurn = [&] {
        if (!Sent && ShownProgressDialog() && CountFiles(Out.path(), QStringLiteral("*.eml")) > 0)
            Sent = ::kill(::getpid(), SIGTERM) == 0;
    };
    Gaps.Start();
    Window.EML->trigger();
    Gaps.Stop();
    ASSERT_TRUE(Sent);
    ProcessPendingEvents();
    EXPECT_FALSE(Test->isVisible());
    EXPECT_EQ(Test->CloseAsked, 0);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(CountFiles(Out.path(), QStringLiteral("*.eml")), 2000);
    QFile Log(RunLog.Xml);
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Log.readAll().contains("reason=\"operation cancelled\""));
    DefaultFolder().clear();
}

TEST_F(MainWindowTest, TheProgressBelongsToTheWindowAndACancelledRunSaysSo)
{
    Form.reset();
    TBigRunWindow Window;
    TTestForm* Test = Window.Test.get();
    QAction* EML = Window.EML;
    ASSERT_TRUE(EML);

    // Closing the window during the run asks; "No" keeps both, Cancel then
    // stops the run. The progress stays above the window it belongs to,
    // and usable while that window waits.
    QTemporaryDir Out;
    DefaultFolder() = Out.path();
    QWidget* Owner = nullptr;
    bool Usable = false;
    TTurnGaps Gaps;
    Gaps.OnTurn = [&] {
        QWidget* Progress = ShownProgressDialog();
        if (!Progress || Test->CloseAsked > 0 || CountFiles(Out.path(), QStringLiteral("*.eml")) == 0) return;
        Owner = Progress->parentWidget();
        auto* Cancel = Progress->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        Usable = Progress->isWindow() && Progress->isEnabled() && Cancel && Cancel->isEnabled() && !Test->isEnabled();
        Test->close();
        if (Test->isVisible() && ShownProgressDialog() && Cancel) Cancel->click();
    };
    Gaps.Start();
    EML->trigger();
    Gaps.Stop();
    EXPECT_EQ(Owner, Test);
    EXPECT_TRUE(Usable);
    EXPECT_EQ(Test->CloseAsked, 1);
    EXPECT_TRUE(Test->isVisible());
    const int Written = CountFiles(Out.path(), QStringLiteral("*.eml"));
    EXPECT_GT(Written, 0);
    EXPECT_LT(Written, 2000);
    // Told as cancelled, with what was written and where; nothing is opened
    // as if the run were complete.
    ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
    const QString Said = QStringLiteral("The run was cancelled: %1 of %2 items were converted.")
                             .arg(QLocale().toString(Written), QLocale().toString(2000));
    EXPECT_TRUE(Messages.front().startsWith(Said + QStringLiteral("\nThe converted files are in:\n") + Out.path()))
        << Messages.front().toStdString();
    EXPECT_TRUE(Test->Opened.isEmpty());

    // "Yes": the run is cancelled and the window closes once it has stopped.
    Messages.clear();
    QTemporaryDir Again;
    DefaultFolder() = Again.path();
    Test->CancelOnClose = true;
    Gaps.OnTurn = [&] {
        if (ShownProgressDialog() && Test->CloseAsked == 1 && CountFiles(Again.path(), QStringLiteral("*.eml")) > 0) Test->close();
    };
    Gaps.Start();
    EML->trigger();
    Gaps.Stop();
    EXPECT_EQ(Test->CloseAsked, 2);
    EXPECT_TRUE(Test->isVisible());
    ProcessPendingEvents();
    EXPECT_FALSE(Test->isVisible());
    EXPECT_LT(CountFiles(Again.path(), QStringLiteral("*.eml")), 2000);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    DefaultFolder().clear();
}

// Whether a file of an output set is being written below Folder: one
// in a hidden set folder, beside the set's lock.
bool WritingHiddenSet(const QString& Folder)
{
    for (QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); It.hasNext();) {
        const QString F = It.next();
        if (F.contains(QLatin1String("/.wendlore.")) && !F.endsWith(QLatin1String("/.lock"))) return true;
    }
    return false;
}

// Cancel, clicked while the combined document of a run is written (its
// pages joined, its file written beside its name): the run is cancelled as
// at any other moment. No document takes the name, a file there from
// before stays as it was, nothing is left behind, the XML log lists no
// entry as written, and the window says that nothing was converted. The
// click used to wait until the document was written and named.
TEST_F(MainWindowTest, CancelWhileTheCombinedDocumentIsWrittenKeepsTheEarlierFile)
{
    Form.reset();
    const TKeptRunOptions Kept;
    TBigRunWindow Window(QStringLiteral(WENDLORE_WINDOW_COMBINE_OLM));
    for (const char* Type : {"TIFF", "PDF", "XPS", "JPEG"}) {
        SCOPED_TRACE(Type);
        QAction* Run = Window.Action(QLatin1String(Type));
        ASSERT_TRUE(Run);
        QTemporaryDir Out;
        DefaultFolder() = Out.path();
        const QString Document = Out.filePath(QStringLiteral("all.") + (qstrcmp(Type, "JPEG") == 0 ? QStringLiteral("jpg") : QString::fromLatin1(Type).toLower()));
        const QByteArray Earlier = "an earlier document, not to be changed";
        {
            QFile F(Document);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Earlier);
        }
        TRunXmlLog RunLog;
        MessageBus()->Subscribe(QStringLiteral("properties.init"), TMessageBusClientEvent(&Earlier, [&](TObject*, const QString&, const QVariant& V) {
                                    if (auto* P = dynamic_cast<TCustomProperties*>(reinterpret_cast<TObject*>(V.value<quintptr>()))) {
                                        P->SetCombineFiles(true);
                                        P->SetDestination(Document);
                                    }
                                }));
        bool Clicked = false;
        TTurnGaps Gaps;
        Gaps.OnTurn = [&] {
            QWidget* Progress = ShownProgressDialog();
            auto* Cancel = Progress ? Progress->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr;
            if (!Clicked && Cancel && Cancel->isEnabled() && WritingHiddenSet(Out.path())) {
                QTest::mouseClick(Cancel, Qt::LeftButton);
                Clicked = true;
            }
        };
        Gaps.Start();
        Run->trigger();
        Gaps.Stop();
        MessageBus()->Unsubscribe(static_cast<const void*>(&Earlier));
        EXPECT_TRUE(Clicked) << "no turn of the window came while the document was written";
        QFile Kept(Document);
        ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(Kept.readAll() == Earlier) << "the earlier document was changed";
        EXPECT_EQ(QDir(Out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(Document).fileName()});
        ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Messages.front(), QStringLiteral("The run was cancelled: 0 of 40 items were converted."));
        QFile Log(RunLog.Xml);
        ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
        const QByteArray Logged = Log.readAll();
        EXPECT_TRUE(Logged.contains("reason=\"operation cancelled\"")) << Logged.left(600).toStdString();
        EXPECT_FALSE(Logged.contains("\"success\"")) << Logged.left(600).toStdString();
        Messages.clear();
    }
    DefaultFolder().clear();
}

// Every file and folder below Folder, by its path relative to it.
QStringList TreeBelow(const QString& Folder)
{
    QStringList Paths;
    for (QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); It.hasNext();)
        Paths << QDir(Folder).relativeFilePath(It.next());
    Paths.sort();
    return Paths;
}

// Each run of the window names its files as its own type does, whatever
// ran before it: after a PST run (whose type names its one store, not the
// messages) the next run named its files by the items' ids ("0.eml", a
// "Harbour committee\0.eml" with a backslash in its name); a run cancelled
// at its first message leaves no folder it made and did not fill.
TEST_F(MainWindowTest, ARunAfterAPstRunNamesItsFilesAsAnyRunDoes)
{
    Form.reset();
    const TKeptRunOptions Kept;
    TBigRunWindow Window(kDemo);
    // The archive's Inbox and the folder below it (contacts are no
    // documents of every type).
    QTreeWidget* Tree = Window.Test->Tree();
    QTreeWidgetItem *Root = nullptr, *Inbox = nullptr;
    for (QTreeWidgetItemIterator It(Tree); *It && !Inbox; ++It) {
        if ((*It)->text(0) == QLatin1String("demo.olm")) Root = *It;
        if ((*It)->text(0) == QLatin1String("Inbox")) Inbox = *It;
    }
    ASSERT_TRUE(Root && Inbox);
    Root->setCheckState(0, Qt::Unchecked);
    Inbox->setCheckState(0, Qt::Checked);
    // The fields the user chose: an EML run (its files hold every field)
    // saved its own, and every later document showed the raw headers.
    IXMLIni& Ini = *EnsureUIEnvironment()->DesktopIni();
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
    const QString Fields = Ini.ReadString(QStringLiteral("Fields"), QString());
    const auto KeptFields = qScopeGuard([&] {
        if (Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true)) Ini.WriteString(QStringLiteral("Fields"), Fields);
    });
    const QString Chosen = QStringLiteral("mitSender,mitRecipient,mitDate,mitSubject,mitBody");
    Ini.WriteString(QStringLiteral("Fields"), Chosen);
    QTemporaryDir Dir;
    auto Run = [&](const QString& Type, const QString& Folder) {
        QAction* Action = Window.Action(Type);
        EXPECT_TRUE(Action) << Type.toStdString();
        DefaultFolder() = Folder;
        if (Action) Action->trigger();
        return TreeBelow(Folder);
    };
    for (const char* Type : {"EML", "TEXT", "HTML", "DOC", "RTF"}) {
        SCOPED_TRACE(Type);
        const QString T = QString::fromLatin1(Type);
        const QStringList Alone = Run(T, Dir.filePath(T + QStringLiteral("-alone")));
        ASSERT_GT(Alone.size(), 10) << Messages.join(QLatin1Char('\n')).toStdString();
        const QStringList Store = Run(QStringLiteral("Outlook PST"), Dir.filePath(T + QStringLiteral("-pst")));
        ASSERT_EQ(Store.size(), 1) << Store.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Store.front().endsWith(QLatin1String(".pst"))) << Store.front().toStdString();
        const QStringList After = Run(T, Dir.filePath(T + QStringLiteral("-after")));
        EXPECT_EQ(After, Alone);
        for (const QString& Path : After) {
            EXPECT_FALSE(Path.contains(QLatin1Char('\\'))) << Path.toStdString();
            EXPECT_FALSE(QFileInfo(Path).fileName().contains(QRegularExpression(QStringLiteral("^\\d+(\\.\\w+)?$")))) << Path.toStdString();
        }
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), false));
        EXPECT_EQ(Ini.ReadString(QStringLiteral("Fields"), QString()), Chosen);
    }
    // The text files, written after EML runs, hold the fields chosen.
    for (QDirIterator It(Dir.filePath(QStringLiteral("TEXT-alone")), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) {
        QFile Text(It.next());
        ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
        const QByteArray Written = Text.readAll();
        EXPECT_FALSE(Written.contains("RFC Headers:")) << Text.fileName().toStdString();
        EXPECT_FALSE(Written.contains("BCC:")) << Text.fileName().toStdString();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    Messages.clear();

    // Cancelled at its first message, after a PST run too.
    for (const char* Type : {"DOC", "RTF"}) {
        SCOPED_TRACE(Type);
        Run(QStringLiteral("Outlook PST"), Dir.filePath(QStringLiteral("cancel-pst-") + QLatin1String(Type)));
        const QString Out = Dir.filePath(QStringLiteral("cancel-") + QLatin1String(Type));
        TTurnGaps Gaps;
        Gaps.OnTurn = [&] {
            QWidget* Progress = ShownProgressDialog();
            auto* Cancel = Progress ? Progress->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr;
            if (Cancel && Cancel->isEnabled()) QTest::mouseClick(Cancel, Qt::LeftButton);
        };
        Gaps.Start();
        const QStringList Left = Run(QString::fromLatin1(Type), Out);
        Gaps.Stop();
        ASSERT_EQ(Messages.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Messages.front().startsWith(QLatin1String("The run was cancelled"))) << Messages.front().toStdString();
        Messages.clear();
        // What the run wrote before the cancel came, and no folder without it.
        for (const QString& Path : Left) {
            const QFileInfo Info(Out + QLatin1Char('/') + Path);
            if (Info.isDir()) EXPECT_FALSE(QDir(Info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << Path.toStdString();
            EXPECT_FALSE(Path.contains(QLatin1Char('\\'))) << Path.toStdString();
            EXPECT_FALSE(Info.fileName().contains(QRegularExpression(QStringLiteral("^(Inbox)?\\d+(\\.\\w+)?$")))) << Path.toStdString();
        }
    }
    DefaultFolder().clear();
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheDateColumnShowsWholeDates)
{
    Form->show();
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    TFileViewTree* View = Frame->View();
    const int Column = View->ColByName(QStringLiteral("DateClientSubmit"));
    ASSERT_GE(Column, 0);
    ASSERT_FALSE(View->isColumnHidden(Column));
    // At every list font size the zoom steps through, from both sides.
    for (int Size : {10, 11, 12, 13, 14, 16, 18, 20, 24, 22, 17, 15, 9, 8, 10}) {
        MessageBus()->Publish(QStringLiteral("gui.font.size"), QVariant(Size));
        for (PFileViewData N : View->Nodes()) {
            const QModelIndex I = View->IndexOf(N, Column);
            const QString Text = I.data(Qt::DisplayRole).toString();
            if (Text.isEmpty()) continue;
            // What the cell needs to show its text without cutting it.
            QStyleOptionViewItem Option;
            Option.initFrom(View);
            const int Needed = View->itemDelegateForIndex(I)->sizeHint(Option, I).width();
            EXPECT_GE(View->columnWidth(Column), Needed) << Size << " " << Text.toStdString();
        }
    }
}

// The list's date columns hold the message's times as local times: the
// received time of an archive message fills "Delivered".
TEST_F(MainWindowTest, TheDateColumnsHoldTheMessagesLocalTimes)
{
    Show(QStringLiteral("Inbox"));
    auto* Frame = dynamic_cast<TMailBrowseFrame*>(Form->BrowseFrame());
    const std::pair<const char*, TMailDateType> Columns[] = {{"DateClientSubmit", mdClientSubmit}, {"DateDelivery", mdDelivery}};
    for (const auto& [Field, Kind] : Columns) {
        SCOPED_TRACE(Field);
        int Filled = 0;
        for (PFileViewData N : Frame->View()->Nodes()) {
            const IMailMessagePtr Msg = Frame->GetMessage(N->RecNo);
            ASSERT_TRUE(Msg);
            const TDateTime Local = DateTimeUtil::LocalOf(Msg->DateMoment(Kind));
            const QVariant Shown = Frame->Store()->Value(N->RecNo, QLatin1String(Field));
            EXPECT_NEAR(Shown.toDouble(), Local, 1e-8) << Msg->Subject().toStdString();
            Filled += Local > 0 && !Frame->Store()->DisplayText(N->RecNo, QLatin1String(Field)).isEmpty();
        }
        EXPECT_EQ(Filled, int(Frame->View()->Nodes().size()));
    }
}

} // namespace

namespace {

TEST_F(MainWindowTest, DeepFoldersScrollSidewaysInsteadOfBeingCut)
{
    Form->show();
    Form->OpenArchive(kDemo);
    QTreeWidget* Tree = Form->Tree();
    ProcessPendingEvents();
    EXPECT_NE(Tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    int Widest = 0;
    for (QTreeWidgetItemIterator It(Tree); *It; ++It) {
        int Depth = 0;
        for (QTreeWidgetItem* P = (*It)->parent(); P; P = P->parent()) ++Depth;
        // Indented by its depth (and the root's decoration), then its picture and caption.
        const int Needed = (Depth + 1) * Tree->indentation() + Tree->iconSize().width()
                           + Tree->fontMetrics().horizontalAdvance((*It)->text(0));
        Widest = std::max(Widest, Needed);
    }
    // A narrow pane: the column keeps its width and the tree scrolls.
    EXPECT_GT(Widest, Tree->viewport()->width());
    EXPECT_GE(Tree->columnWidth(0), Widest);
    EXPECT_GT(Tree->horizontalScrollBar()->maximum(), 0);
}

// At the end of a run the destination opens with the desktop's launcher;
// where nothing opens it (the launcher fails, "no method available"), the
// user is told where the files are. So for a report the window wrote: the
// report and its folder are named.
TEST_F(MainWindowTest, WhereNothingOpensTheDestinationTheUserIsToldWhereItIs)
{
    QTemporaryDir Out;
    const QString File = Out.filePath(QStringLiteral("message.eml"));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    static QStringList Told;
    const TShowMessageProc Saved = OpenURLMessageProc;
    OpenURLMessageProc = [](const QString& Text) { Told << Text; };
    // No file manager answers: a file's folder is opened.
    FileManagerBusAddress() = QStringLiteral("unix:path=") + Out.filePath(QStringLiteral("no-bus"));
    const auto Restore = qScopeGuard([Saved] {
        OpenURLMessageProc = Saved;
        FileManagerBusAddress().clear();
    });
    const QString Report = Out.filePath(QStringLiteral("Report.pdf"));
    const struct {
        const char* What;
        std::function<void()> Open;
        QString Opened;  // what the launcher is given
        QString Named;   // what the user is told when it fails
    } Cases[] = {
        {"a run's file", [&] { Form->OpenDestination(File); }, Out.path(), QDir::toNativeSeparators(Out.path())},
        {"a run's folder", [&] { Form->OpenDestination(Out.path()); }, Out.path(), QDir::toNativeSeparators(Out.path())},
        {"a report", [&] { ReportOpener()(Report); }, Report,
         QStringLiteral("The report \"Report.pdf\" is in the folder:\n") + QDir::toNativeSeparators(Out.path())},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        ExpectToldOnlyWhenNothingOpens(C.Open, [&] { return Messages + Told; }, C.Opened, C.Named);
    }
}

} // namespace

namespace {

TEST_F(MainWindowTest, MessagesCheckedInTwoFoldersKeepTheirFoldersWhenAsked)
{
    CmdLineProject().CreateConverter = nullptr;
    Form.reset();
    struct Case {
        bool Keep;
        QStringList Folders;
    };
    // The folders the two files land in, below the destination.
    const Case Cases[] = {{true, {QStringLiteral("Inbox"), QStringLiteral("Sent Items")}}, {false, {QString(), QString()}}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Keep);
        // The run's options come from the saved ones.
        IXMLIni& Ini = *EnsureUIEnvironment()->DesktopIni();
        ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
        Ini.WriteBool(QStringLiteral("KeepFolderStructure"), C.Keep);
        TTestForm Test;
        QTemporaryDir Out;
        DefaultFolder() = Out.path();
        Test.OpenArchive(kDemo);
        auto* Frame = dynamic_cast<TMailBrowseFrame*>(Test.BrowseFrame());
        for (const char* Folder : {"Inbox", "Sent Items"}) {
            for (QTreeWidgetItemIterator It(Test.Tree()); *It; ++It)
                if ((*It)->text(0) == QLatin1String(Folder)) {
                    Test.Tree()->setCurrentItem(*It);
                    break;
                }
            Frame->View()->SetCheckState(Frame->View()->Nodes().front(), Qt::Checked);
        }
        for (QAction* A : Test.ConvertToolbar()->actions())
            if (A->text() == QLatin1String("EML")) A->trigger();
        QStringList Folders;
        for (QDirIterator It(Out.path(), {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) {
            const QString Folder = QDir(Out.path()).relativeFilePath(QFileInfo(It.next()).path());
            Folders << (Folder == QLatin1String(".") ? QString() : Folder);
        }
        Folders.sort();
        EXPECT_EQ(Folders, C.Folders) << Messages.join(QLatin1Char('\n')).toStdString();
    }
    ASSERT_TRUE(EnsureUIEnvironment()->DesktopIni()->OpenKey(QStringLiteral("\\Desktop\\Properties"), true));
    EnsureUIEnvironment()->DesktopIni()->WriteBool(QStringLiteral("KeepFolderStructure"), true);
    DefaultFolder().clear();
}

} // namespace

// A short message still shows the whole title: the box is as wide as its
// title bar needs.
TEST(DesktopMessages, AShortMessageKeepsItsWholeTitle)
{
    ASSERT_TRUE(EnsureUIEnvironment());
    const auto Saved = DesktopHooks().ShowMessage;
    DesktopHooks().ShowMessage = nullptr;
    QString Title;
    int Width = 0, Needed = 0;
    WhenModal([&](QWidget* D) {
        Title = D->windowTitle();
        Width = D->width();
        Needed = TitleFitWidth(D);
        if (auto* Box = qobject_cast<QDialog*>(D)) Box->accept();
    });
    ShowDesktopMessage(QStringLiteral("No files selected"), mtInformation);
    DesktopHooks().ShowMessage = Saved;
    EXPECT_EQ(Title, QApplication::applicationName());
    EXPECT_GE(Width, Needed) << Title.toStdString();
}
