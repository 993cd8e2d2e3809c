/*
 * Checks how task controllers answer a conversion's questions about existing files, missing files
 * and messages. The silent controller answers by its settings and writes messages to the log,
 * while the GUI controller asks a dialog and may keep the answer for later files. Other events go
 * to a registry of GUI objects. The fixture sends the log to a temporary folder and puts a queue
 * of prepared answers in place of the dialog, so no window opens. Answers has to run before a
 * controller asks.
 */
#include "CoreFixtures.h"

#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmTaskController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TaskControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log lies in the test's own temporary folder, so LogLines sees no entries from other
        // tests.
        LogName = Dir.filePath(QStringLiteral("run.log"));
        P.SetLogVerbosity(lvDetail);
        P.SetLogFileName(LogName);
    }
    // The dialog hook holds a pointer to this fixture, so it has to go before the fixture is
    // destroyed.
    void TearDown() override { SetMessageDialogProc(nullptr); }

    QStringList LogLines() const
    {
        QStringList Out;
        // Turns an entry into kind|file|message; one that names no file has an empty middle part,
        // as in "error||broken".
        for (const TLogLine& F : TxLogFile::SplitEntries(QString::fromUtf8(ReadAll(LogName))))
            Out << F.Kind + QLatin1Char('|') + F.FileName + QLatin1Char('|') + F.Msg;
        return Out;
    }

    // A dialog that answers from a queue and counts how often it was shown.
    void Answers(QList<int> Queue)
    {
        // Replaces the queue but does not reset Shown, so a test that calls this repeatedly clears
        // the counter itself.
        FAnswers = Queue;
        SetMessageDialogProc([this](const QString& Text, TMsgDlgType, const std::vector<TMsgDlgBtn>&, const QStringList& Custom) {
            ++Shown;
            LastText = Text;
            LastCustom = Custom;
            // An empty queue answers mrNone, like a dialog closed without a choice. An unexpected
            // question thus shows up in Shown instead of blocking the run.
            return FAnswers.isEmpty() ? int(mrNone) : FAnswers.takeFirst();
        });
    }

    QTemporaryDir Dir;
    QString LogName;
    TTestProperties P;
    int Shown = 0;
    QString LastText;
    QStringList LastCustom;
    QList<int> FAnswers;
};

} // namespace

TEST_F(TaskControllerTest, SilentAnswers)
{
    TCustomConverter Conv(&P);
    TCustomTaskController C(&Conv);
    QString Name = QStringLiteral("/x/out.pdf");
    // Set to something other than the expected answer, so that a controller that leaves R alone
    // fails.
    TConvertResult R = crCancel;
    C.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crOK);
    EXPECT_EQ(Name, QStringLiteral("/x/out.pdf"));
    C.SetForceSkip(true);
    C.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crSkip);
    // Forced skipping covers existing files only; a missing file still cancels.
    C.FileNotFound(nullptr, Name, R);
    EXPECT_EQ(R, crCancel);

    // Holds three kinds of line break. In the log each becomes one blank, with CR LF counting as a
    // single break, so the message stays on one line.
    TGUIMessageData Warn{QStringLiteral("first\r\nsecond\rthird\nfourth"), mtWarning};
    R = crOK;
    C.CustomEvent(nullptr, guiMessage, &Warn, R);
    EXPECT_EQ(R, crSkip);
    TGUIMessageData Err{QStringLiteral("broken"), mtError};
    R = crOK;
    C.CustomEvent(nullptr, guiMessage, &Err, R);
    EXPECT_EQ(R, crOK);
    R = crOK;
    // A task dialog event leaves the result alone and adds nothing to the log, which holds just
    // the two messages before it.
    C.CustomEvent(nullptr, guiTaskDialog, &Err, R);
    EXPECT_EQ(R, crOK);
    EXPECT_EQ(LogLines(), (QStringList{"message||first second third fourth", "error||broken"}));
}

TEST_F(TaskControllerTest, AMessageAboutASourceNamesIt)
{
    TCustomConverter Conv(&P);
    TCustomTaskController C(&Conv);
    // The third value names the source of the message and lands in the file part of the log entry.
    TGUIMessageData Err{QStringLiteral("CRC mismatch"), mtError, QStringLiteral("root\\Inbox\\3")};
    TConvertResult R = crOK;
    C.CustomEvent(nullptr, guiMessage, &Err, R);
    EXPECT_EQ(LogLines(), (QStringList{"error|root\\Inbox\\3|CRC mismatch"}));
}

TEST_F(TaskControllerTest, YesToAllAndNoToAll)
{
    TCustomConverter Conv(&P);
    // The remembered answer belongs to the controller, so each round needs a new one.
    for (auto [Answer, Expected] : {std::pair{int(mrYesToAll), crOK}, std::pair{int(mrNoToAll), crSkip}}) {
        TGUITaskController C(&Conv);
        Answers({Answer});
        Shown = 0;
        // Four questions against one prepared answer: a second dialog would raise Shown to 2 and
        // return mrNone.
        for (int i = 0; i < 4; ++i) {
            QString Name = QStringLiteral("/x/a.pdf");
            TConvertResult R = crCancel;
            C.AskOverwrite(nullptr, Name, R);
            EXPECT_EQ(R, Expected);
        }
        EXPECT_EQ(Shown, 1);
        EXPECT_EQ(LastText, QStringLiteral("File /x/a.pdf already exists\nOverwrite?"));
        EXPECT_EQ(LastCustom, QStringList{QStringLiteral("Auto rename")});
    }
}

TEST_F(TaskControllerTest, SingleAnswersAskAgain)
{
    TCustomConverter Conv(&P);
    TGUITaskController C(&Conv);
    // None of these answers is remembered, so four files bring up four dialogs.
    Answers({mrYes, mrNo, mrCancel, mrNone});
    const TConvertResult Expected[] = {crOK, crSkip, crCancel, crOK};
    for (TConvertResult E : Expected) {
        QString Name = QStringLiteral("/x/a.pdf");
        TConvertResult R = crOK; // an unanswered dialog leaves the caller's value
        C.AskOverwrite(nullptr, Name, R);
        EXPECT_EQ(R, E);
    }
    EXPECT_EQ(Shown, 4);
}

TEST_F(TaskControllerTest, AutoRename)
{
    WriteAll(Dir.filePath(QStringLiteral("a.pdf")), "x");
    // With a(1).pdf taken as well, the search has to go on to a(2).pdf.
    WriteAll(Dir.filePath(QStringLiteral("a(1).pdf")), "x");
    TCustomConverter Conv(&P);
    TGUITaskController C(&Conv);
    Answers({mrAutoRename});
    QString Name = Dir.filePath(QStringLiteral("a.pdf"));
    TConvertResult R = crCancel;
    C.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crOK);
    EXPECT_EQ(Name, Dir.filePath(QStringLiteral("a(2).pdf")));
    // The choice to rename is remembered, so no second dialog appears. A name that already has a
    // number is counted up, not given another one.
    Name = Dir.filePath(QStringLiteral("a(1).pdf"));
    C.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(Name, Dir.filePath(QStringLiteral("a(2).pdf")));
    EXPECT_EQ(Shown, 1);

    // Nothing exists under /none, yet the name still changes: counting starts one past the current
    // number. Brackets without digits, as in "(x)" or "()", are part of the name and get a new
    // "(1)" after them.
    EXPECT_EQ(MakeAutoRenameName(QStringLiteral("/none/report.pdf")), QStringLiteral("/none/report(1).pdf"));
    EXPECT_EQ(MakeAutoRenameName(QStringLiteral("/none/report(3).pdf")), QStringLiteral("/none/report(4).pdf"));
    EXPECT_EQ(MakeAutoRenameName(QStringLiteral("/none/report(x).pdf")), QStringLiteral("/none/report(x)(1).pdf"));
    EXPECT_EQ(MakeAutoRenameName(QStringLiteral("/none/r()")), QStringLiteral("/none/r()(1)"));
}

TEST_F(TaskControllerTest, ForceOverwriteAndFileNotFound)
{
    TCustomConverter Conv(&P);
    TGUITaskController C(&Conv);
    EXPECT_FALSE(C.ForceOverwrite());
    C.SetForceOverwrite(false);
    EXPECT_TRUE(C.ForceOverwrite());
    Answers({mrCancel, mrIgnore});
    QString Name = QStringLiteral("/x/a.pdf");
    TConvertResult R = crSkip;
    C.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crOK);
    // The overwrite question did not use up an answer, so mrCancel is still first in the queue for
    // the missing file.
    EXPECT_EQ(Shown, 0);
    C.FileNotFound(nullptr, Name, R);
    EXPECT_EQ(R, crCancel);
    EXPECT_EQ(LastText, QStringLiteral("File /x/a.pdf not found"));
    C.FileNotFound(nullptr, Name, R);
    EXPECT_EQ(R, crSkip);
}

TEST_F(TaskControllerTest, EventsGoToTheRegistry)
{
    struct TAnswer : IGUIObject {
        int Execute(TObject*, void* Data) override
        {
            // The event's data arrives as an untyped pointer, so this cast is right only for an
            // object registered for guiTaskDialog. The chosen button, not the return value 2,
            // becomes the cancel result below.
            static_cast<TGUITaskDialogData*>(Data)->Button = tdbCancel;
            return 2;
        }
    };
    TGUIObjectManager& M = GUIObjectManager();
    M.RegisterGUI(guiTaskDialog, [] { return std::make_shared<TAnswer>(); });
    M.RegisterGUI(guiTaskDialog, nullptr); // a later registration does not win
    TCustomConverter Conv(&P);
    TScriptTask T(&P);
    T.SetController(std::make_shared<TGUITaskController>(&Conv));
    EXPECT_EQ(T.ShowMessage(QStringLiteral("io"), QStringLiteral("Stop?"), mtError), crCancel);
    // No dialog for event 1: the registry answers 1 (cancel).
    EXPECT_EQ(T.ShowMessage(QStringLiteral("hello"), mtInformation), crCancel);
    EXPECT_EQ(M.ExecuteEvent(nullptr, guiAttachSelect, nullptr), 1);
    // The silent controller leaves the dialog's button unset: skip.
    T.SetController(std::make_shared<TCustomTaskController>(&Conv));
    EXPECT_EQ(T.ShowMessage(QStringLiteral("io"), QStringLiteral("Stop?"), mtError), crSkip);
}
