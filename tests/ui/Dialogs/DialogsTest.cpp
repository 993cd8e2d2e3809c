/*
 * Runs the task, message, rename, mail error and overwrite dialogs as a user would and checks what
 * the caller gets back. Execute blocks while a dialog is open, so a test first queues an action
 * with WhenModal or ClickWhenModal and only then opens the dialog; the action presses, types or
 * closes, and the result is read after Execute returns. Tests that wait for a dialog to answer
 * itself use a fixture that shortens the shared countdown timing and restores it.
 */
#include "CoreFixtures.h"
#include "tests/ui/UITestSupport.h"

#include "Converter/Core/GUITaskController.h"
#include "ui/Dialogs/GUIObjects.h"
#include "ui/Dialogs/cmDialog.h"
#include "ui/Dialogs/xTaskDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Countdowns of a few tens of milliseconds.
class ShortCountdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CountdownTiming gives a reference to shared values, so they are saved before the next
        // line overwrites them for the dialogs opened in this test.
        Saved = CountdownTiming();
        CountdownTiming() = {40, 3, 15};
    }
    void TearDown() override { CountdownTiming() = Saved; }
    TCountdownTiming Saved;
};

// Asks event 10 for each entry and answers as the dialog said.
class TAskTask : public TCustomTask {
public:
    using TCustomTask::TCustomTask;
    // The user's answer is also the result of the conversion, so a skip or cancel reaches the run.
    // Dest is written only after crOK, and Source is not read.
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo) override
    {
        const TConvertResult R = ShowMessage(QStringLiteral("download"), QStringLiteral("Can not load image"), mtError);
        if (R == crOK) WriteAll(Dest, "x");
        return R;
    }
};

} // namespace

TEST(CommonDialog, FontFollowsScreen)
{
    EXPECT_EQ(DialogFontPixels(96), 13);
    // 13 pixels at 96 dpi scaled by 120/96 is 16.25, and 16 is expected.
    EXPECT_EQ(DialogFontPixels(120), 16);
}

TEST(TaskDialogTest, WithoutButtonsOKIsDefaultAndEscape)
{
    WhenModal([](QWidget* W) {
        auto* OK = W->findChild<QAbstractButton*>(QStringLiteral("Button1"));
        ASSERT_NE(OK, nullptr);
        EXPECT_EQ(OK->text(), QStringLiteral("OK"));
        // There is no Cancel button here, yet Escape ends the dialog with the number of the OK
        // button, 1.
        QTest::keyClick(W, Qt::Key_Escape);
    }, QStringLiteral("taskdialog-ok"));
    TTaskDialog D;
    D.Content = QStringLiteral("Nothing to choose");
    EXPECT_EQ(D.Execute(), 1);
    // Inst was left empty; Execute fills the heading in on the object itself, where the caller can
    // read it.
    EXPECT_EQ(D.Inst, QStringLiteral("Information"));
}

TEST(TaskDialogTest, ClosedWithoutButtonAnswersZero)
{
    WhenModal([](QWidget* W) { W->close(); });
    TTaskDialog D;
    D.Content = QStringLiteral("Close me");
    // Closing the window gives 0, which is no button's number, even though a Cancel button is
    // there to stand for it.
    EXPECT_EQ(D.Execute(CB(cbOK) | CB(cbCancel), 0, tdfAllowDialogCancellation), 0);
}

TEST(TaskDialogTest, WidthFromTexts)
{
    struct Case {
        QString Content;
        QString Buttons;
        int Width;
    };
    // Short texts give 420. Either 80 characters of content or a button caption of 41 is enough
    // for 480.
    const Case Cases[] = {
        {QStringLiteral("Short"), QString(), 420},
        {QString(80, QLatin1Char('w')), QString(), 480},
        {QStringLiteral("Short"), QString(41, QLatin1Char('b')), 480},
    };
    for (const Case& C : Cases) {
        int Width = 0;
        WhenModal([&Width](QWidget* W) {
            Width = W->width();
            // The width is taken before this key ends the dialog; without it Execute would have
            // nothing to make it return.
            QTest::keyClick(W, Qt::Key_Escape);
        });
        TTaskDialog D;
        D.Content = C.Content;
        D.Buttons = C.Buttons;
        D.Execute(CB(cbCancel));
        EXPECT_EQ(Width, C.Width) << C.Content.toStdString();
    }
}

TEST(TaskDialogTest, RadiosQueryAndVerifyAreReadBack)
{
    // Radios and custom buttons are found under numbers of their own, here 201 and 101, apart from
    // common ones such as Button1. The button is clicked last because that ends the dialog.
    WhenModal([](QWidget* W) {
        W->findChild<QAbstractButton*>(QStringLiteral("Radio201"))->click();
        W->findChild<QLineEdit*>(QStringLiteral("Query"))->setText(QStringLiteral("typed"));
        W->findChild<QAbstractButton*>(QStringLiteral("Verify"))->click();
        W->findChild<QAbstractButton*>(QStringLiteral("Button101"))->click();
    }, QStringLiteral("taskdialog-full"));
    TTaskDialog D;
    D.Title = QStringLiteral("Question");
    D.Inst = QStringLiteral("Choose one");
    D.Content = QStringLiteral("Several controls at once");
    D.Radios = QStringLiteral("First\nSecond");
    D.Buttons = QStringLiteral("Keep\nReplace");
    D.Verify = QStringLiteral("Do not ask again");
    D.Footer = QStringLiteral("A footer");
    // Query goes both ways: it is the text the field starts with and, after Execute, the text the
    // user left in it.
    D.Query = QStringLiteral("start");
    EXPECT_EQ(D.Execute(CB(cbOK) | CB(cbCancel), 0, tdfQuery, tiQuestion), 101);
    EXPECT_EQ(D.RadioRes, 201);
    EXPECT_EQ(D.Query, QStringLiteral("typed"));
    EXPECT_TRUE(D.VerifyChecked);
    EXPECT_FALSE(D.TimerClick);
}

TEST_F(ShortCountdown, UnansweredDialogPressesItsTimerButton)
{
    QStringList Captions;
    WhenModal([&Captions](QWidget* W) {
        auto* OK = W->findChild<QAbstractButton*>(QStringLiteral("Button1"));
        // The timer belongs to the dialog and dies with it. It polls the caption and notes only
        // changes, so each countdown step is listed once in a row.
        auto* Watch = new QTimer(W);
        QObject::connect(Watch, &QTimer::timeout, [OK, &Captions] {
            if (Captions.isEmpty() || Captions.last() != OK->text()) Captions << OK->text();
        });
        Watch->start(2);
    });
    TTaskDialog D;
    D.Content = QStringLiteral("Waits for nobody");
    // Nobody presses a button, so the 1 comes from the countdown. The result equals that of a real
    // click on OK; TimerClick tells the two apart.
    EXPECT_EQ(D.Execute(CB(cbOK) | CB(cbCancel), 0, 0, tiWarning, tfiBlank, 0, 1), 1);
    EXPECT_TRUE(D.TimerClick);
    EXPECT_TRUE(Captions.contains(QStringLiteral("OK (2)")));
    EXPECT_EQ(Captions.last(), QStringLiteral("OK (0)"));
}

TEST_F(ShortCountdown, MessageEventLeftAloneSkipsTheItem)
{
    // The message reaches its dialog through the controller, so the dialogs are registered first.
    // Tests that call Execute on a dialog object themselves do without this.
    RegisterGUIObjects();
    TTestProperties P;
    TCustomConverter Conv(&P);
    TGUITaskController C(&Conv);
    TGUIMessageData Msg{QStringLiteral("Attachment is damaged"), mtWarning};
    TConvertResult R = crOK;
    // The empty action leaves the message unanswered, and the countdown ends it. R starts as crOK,
    // so crSkip can only have come from the event.
    WhenModal([](QWidget*) {}, QStringLiteral("message"));
    C.CustomEvent(nullptr, guiMessage, &Msg, R);
    EXPECT_EQ(R, crSkip);
    ClickWhenModal(QStringLiteral("Button2"));
    C.CustomEvent(nullptr, guiMessage, &Msg, R);
    EXPECT_EQ(R, crCancel);
}

TEST(RenameDialog, AnswerReachesTheCaller)
{
    struct Case {
        QString Button;
        int Result;
        bool SkipAll;
        QString FileName;
    };
    // Result is 0 for retry, 1 for cancel and 2 for both skip buttons. Of those two it is bnSkip
    // that sets SkipAll, while btnSkipAll leaves it false. An empty Button closes the window,
    // which counts as cancel.
    const Case Cases[] = {
        {QStringLiteral("bnRetry"), 0, false, QStringLiteral("/out/b.pdf")},
        {QStringLiteral("btnSkipAll"), 2, false, QStringLiteral("/out/a.pdf")},
        {QStringLiteral("bnSkip"), 2, true, QStringLiteral("/out/a.pdf")},
        {QStringLiteral("bnCancel"), 1, false, QStringLiteral("/out/a.pdf")},
        {QString(), 1, false, QStringLiteral("/out/a.pdf")},
    };
    for (const Case& C : Cases) {
        WhenModal([&C](QWidget* W) {
            // The new name is typed in every case, but only bnRetry carries it to the caller; the
            // other answers leave D.FileName as it was.
            W->findChild<QLineEdit*>(QStringLiteral("edFileName"))->setText(QStringLiteral("/out/b.pdf"));
            if (C.Button.isEmpty()) W->close();
            else W->findChild<QAbstractButton*>(C.Button)->click();
        }, QStringLiteral("rename"));
        TGUIRenameData D{QStringLiteral("Access denied"), QStringLiteral("/out/a.pdf")};
        TGUIRenameDialog Dlg;
        EXPECT_EQ(Dlg.Execute(nullptr, &D), C.Result) << C.Button.toStdString();
        EXPECT_EQ(D.SkipAll, C.SkipAll);
        EXPECT_EQ(D.FileName, C.FileName);
    }
}

// "Do not stop on this error" ticked once answers that question for the rest
// of the run; the next run asks again.
TEST(TaskDialogEvent, VerifiedAnswerHoldsForOneRun)
{
    RegisterGUIObjects();
    ConverterManager().RegisterTask(ByteSet({tctXHTML}), TaskClassOf<TAskTask>(QStringLiteral("TAskTask")));
    QTemporaryDir Dir;
    // Each call is a run of its own with new properties, converter and controller, over the same
    // three files.
    auto Run = [&Dir](int& Shown) {
        TTestProperties P;
        P.SetConvertTypeStr(QStringLiteral("XHTML"));
        for (const char* N : {"a.txt", "b.txt", "c.txt"}) {
            WriteAll(Dir.filePath(QString::fromLatin1(N)), "x");
            P.List().Add(Dir.filePath(QString::fromLatin1(N)));
        }
        P.SetDestination(Dir.filePath(QStringLiteral("out")) + QLatin1Char('/'));
        // Both runs write to the same folder, so files left by the first must not raise a question
        // of their own in the second.
        P.SetCheckFileMode(cfmOverwrite);
        auto Conv = std::make_unique<TCustomConverter>(&P);
        Conv->SetController(std::make_shared<TGUITaskController>(Conv.get()));
        Shown = 0;
        // Answers whatever dialogs open while it lives and counts them, so an unwanted second
        // question shows up as a higher number. Only the first has its box ticked.
        TModalAnswerer Answer([&Shown](QWidget* W) {
            if (++Shown == 1) W->findChild<QAbstractButton*>(QStringLiteral("Verify"))->click();
            SaveShot(W, QStringLiteral("taskdialog-event"));
            W->findChild<QAbstractButton*>(QStringLiteral("Button1"))->click();
        });
        Conv->Execute();
    };
    int First = 0, Second = 0;
    Run(First);
    Run(Second);
    // Three files would ask three times; 1 means b.txt and c.txt took the ticked answer. The
    // second run gives 1 rather than 0 because the answer was not carried over.
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Second, 1);
}

TEST(MailErrors, ErrorsTakeTheIndentedLinesBeforeThem)
{
    // Indented lines, by tab or space, are held for the next entry. The first two go to the first
    // error, "dropped" goes with the success entry after it, and "at the end" has no entry to
    // follow. ERROR counts in capitals too, and has no description because nothing indented stands
    // right before it.
    const QStringList Log = {
        QStringLiteral("message\t1.1\t\"a\"\t\"started\""),
        QStringLiteral("\tdetail one"),
        QStringLiteral(" detail two"),
        QStringLiteral("error\t1.1\t\"b<i>.eml\"\t\"broken\""),
        QStringLiteral("\tdropped"),
        QStringLiteral("success\t1.1\t\"c\"\t\"ok\""),
        QStringLiteral("ERROR\t1.1\t\"d\"\t\"bad\""),
        QStringLiteral("\tat the end"),
    };
    const auto E = ReadMailErrors(Log);
    ASSERT_EQ(E.size(), 2u);
    EXPECT_EQ(E[0].Description, QStringLiteral("\tdetail one\n detail two"));
    EXPECT_TRUE(E[1].Description.isEmpty());
    const QString Html = MailErrorsHTML(E);
    // Text from the log is escaped, so a file name with angle brackets can not become markup.
    EXPECT_TRUE(Html.contains(QStringLiteral("b&lt;i&gt;.eml")));
    EXPECT_FALSE(Html.contains(QStringLiteral("at the end")));
    EXPECT_TRUE(ReadMailErrors({QStringLiteral("success\t1\t\"x\"\t\"y\"")}).empty());
}

TEST_F(ShortCountdown, MailErrorsDialogShowsTheLogAndClosesItself)
{
    QTemporaryDir Dir;
    const QString Log = Dir.filePath(QStringLiteral("run.log"));
    WriteAll(Log, "\tSubject: Hello\nerror\t14.12.2026 10:00:00\t\"Inbox\\\\1.xml\"\t\"Can not convert\"\n");
    QString Shown;
    // The action only reads the text and presses nothing; the shortened countdown closes the
    // dialog, and Execute gives 0.
    WhenModal([&Shown](QWidget* W) { Shown = W->findChild<QTextBrowser*>(QStringLiteral("View"))->toPlainText(); },
              QStringLiteral("mailerrors"));
    TMailErrorGUIDialog Dlg;
    TGUIMailError D{Log};
    EXPECT_EQ(Dlg.Execute(nullptr, &D), 0);
    EXPECT_TRUE(Shown.contains(QStringLiteral("Can not convert")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("Subject: Hello")));
    TMailErrorGUIDialog Missing;
    TGUIMailError None{Dir.filePath(QStringLiteral("none.log"))};
    // A log that does not exist gives 1 instead of 0.
    EXPECT_EQ(Missing.Execute(nullptr, &None), 1);
}

// The overwrite question of the dialog-based controller.
TEST(OverwriteQuestion, AnswersReachTheRun)
{
    RegisterGUIObjects();
    TTestProperties P;
    TCustomConverter Conv(&P);
    struct Case {
        QString Button;
        TConvertResult Result;
    };
    const Case Cases[] = {
        {QStringLiteral("Button6"), crOK},      // Yes
        {QStringLiteral("Button7"), crSkip},    // No
        {QStringLiteral("Button2"), crCancel},  // Cancel
    };
    for (const Case& C : Cases) {
        // A new controller for each case, so that no answer is carried over from the case before.
        TGUITaskController Ctl(&Conv);
        QString Name = QStringLiteral("/out/a.pdf");
        TConvertResult R = crOK;
        ClickWhenModal(C.Button, QStringLiteral("overwrite"));
        Ctl.AskOverwrite(nullptr, Name, R);
        EXPECT_EQ(R, C.Result) << C.Button.toStdString();
    }
    // "Yes to All" answers every later question without a dialog.
    TGUITaskController Ctl(&Conv);
    QString Name = QStringLiteral("/out/a.pdf");
    TConvertResult R = crCancel;
    WhenModal([](QWidget* W) {
        for (QAbstractButton* B : W->findChildren<QAbstractButton*>())
            if (B->text() == QStringLiteral("Yes to All")) B->click();
    });
    Ctl.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crOK);
    // Set back to crCancel so that crOK has to come from the remembered answer and not from the
    // first call. No action is queued, as no dialog is expected.
    R = crCancel;
    Ctl.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crOK);
    // Closing the question cancels.
    TGUITaskController Ctl2(&Conv);
    // Ctl would still answer yes by itself, so the closing is tried on a controller that has not
    // been asked yet.
    WhenModal([](QWidget* W) { W->close(); });
    R = crOK;
    Ctl2.AskOverwrite(nullptr, Name, R);
    EXPECT_EQ(R, crCancel);
}

TEST(GUIObjects, TheOffscreenPlatformIsNoDisplayAPersonSees)
{
    // The tests run on the offscreen platform, whatever DISPLAY says.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const bool HadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray Display = qgetenv("DISPLAY");
    // A value that looks like a real screen: DisplayIsReal has to go by the platform in use and
    // not by this variable.
    qputenv("DISPLAY", ":0");
    EXPECT_FALSE(DisplayIsReal());
    // qgetenv gives an empty value for an unset variable as well, so HadDisplay decides between
    // restoring and removing it.
    if (HadDisplay) qputenv("DISPLAY", Display);
    else qunsetenv("DISPLAY");
}

int main(int argc, char** argv)
{
    return RunUITests(argc, argv);
}
