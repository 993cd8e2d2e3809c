// The preview pane: what a user sees of a message of the demo archive, its
// pictures, and that a body runs nothing and reaches the network only when
// the user asked for its pictures.
#include "MailHTMLFakes.h"
#include <gtest/gtest.h>

#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailCodePage.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "ui/Preview/frOLMInfo.h"
#include "tests/ui/FakeLauncher.h"
#include "tests/ui/UITestSupport.h"
#include "TestPaths.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>

using namespace MailHTMLFakes;

namespace {

QByteArray Png(int W, int H, QColor Color)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Color);
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    I.save(&B, "PNG");
    return B.data();
}

// The body's browser view (made by the web module).
QWebEnginePage* BodyPage(QWidget* Body)
{
    auto* View = qobject_cast<QWebEngineView*>(Body);
    EXPECT_NE(View, nullptr);
    return View ? View->page() : nullptr;
}

// Runs Script in the application's own world (the page's scripts stay off).
QVariant Eval(QWidget* Body, const QString& Script)
{
    QVariant Result;
    bool Done = false;
    QWebEnginePage* Page = BodyPage(Body);
    if (!Page) return Result;
    Page->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [&](const QVariant& V) {
        Result = V;
        Done = true;
    });
    (void)QTest::qWaitFor([&] { return Done; }, 20000);
    return Result;
}

bool WaitLoaded(TMailInfoFrame& F)
{
    QSignalSpy Spy(&F, &TMailInfoFrame::BodyLoaded);
    return Spy.wait(30000) && Spy.last().at(0).toBool();
}

// The picture of the first <img> a CSS selector finds: its natural width,
// 0 when it did not load, -1 when there is no such element.
int PictureWidth(TMailInfoFrame& F, const QString& Selector)
{
    return Eval(F.BodyHTML, QStringLiteral("(function(){var i=document.querySelector('%1');"
                                           "return i && i.complete ? i.naturalWidth : -1;})()")
                                .arg(Selector))
        .toInt();
}

// The picture of an <img> by id.
int ImageWidth(TMailInfoFrame& F, const char* Id)
{
    return PictureWidth(F, QLatin1Char('#') + QLatin1String(Id));
}

// A web server on this machine that counts the requests it is sent and
// answers each with a picture.
class TPictureServer : public QTcpServer {
public:
    int Requests = 0;
    QByteArray Picture = Png(7, 5, Qt::red);
    TPictureServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* S = nextPendingConnection()) {
                connect(S, &QTcpSocket::readyRead, S, [this, S] {
                    if (!S->readAll().contains("\r\n\r\n")) return;
                    ++Requests;
                    S->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                             + QByteArray::number(Picture.size()) + "\r\n\r\n" + Picture);
                    S->disconnectFromHost();
                });
            }
        });
    }
    QString Url(const char* Name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(QLatin1String(Name));
    }
};

// The frame with the desktop's dialogs and opener replaced.
class TTestFrame : public TOLMMailInfoFrame {
public:
    QStringList Proposed, Opened, Warned;
    QString SaveTo;
    QString AskSaveFileName(const QString& Name) override
    {
        Proposed << Name;
        return SaveTo;
    }
    void OpenFile(const QString& FileName) override { Opened << FileName; }
    void ShowWarning(const QString& Text) override { Warned << Text; }
    // The body as the view would be given it, without showing it.
    QString BodyOf(const IMailMessagePtr& Msg)
    {
        FMsg = Msg;
        return GetBodyHTML();
    }
};

QString DemoArchive()
{
    return QDir::cleanPath(QStringLiteral(WENDLORE_TEST_DATA "/../../samples/demo.olm"));
}

void SaveShot(QWidget& W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("WENDLORE_SCREENSHOTS");
    if (!Dir.isEmpty()) W.grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

} // namespace

TEST(MailInfoFrame, DemoMessageShowsItsHeaderCardBodyAndAttachments)
{
    TOLMFile File(DemoArchive());
    TOLMFolder* Inbox = File.Root()->GetFolder(0);
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    F.Navigate(CreateOLMMailMessage(Inbox, 0));
    ASSERT_TRUE(WaitLoaded(F));
    const QString Header = F.HeaderHTML->toPlainText();
    for (const char* Part : {"Ferry schedule for the summer", "Odile Ferrand", "odile@harbour.example", "Mira Kalden",
                             "schedule.txt"})
        EXPECT_TRUE(Header.contains(QLatin1String(Part))) << Part << " in " << Header.toStdString();
    EXPECT_TRUE(Eval(F.BodyHTML, QStringLiteral("document.body.innerText")).toString().contains(QLatin1String("Hello Mira")));
    // An HTML message: the HTML sheet is shown; the text sheet holds its
    // words, not the HTML the archive keeps in the text body too.
    EXPECT_EQ(F.pgMail->currentWidget(), F.tsHTML);
    EXPECT_TRUE(F.pgMail->isTabEnabled(F.pgMail->indexOf(F.tsText)));
    EXPECT_TRUE(F.BodyText->toPlainText().contains(QLatin1String("Hello Mira")));
    EXPECT_FALSE(F.BodyText->toPlainText().contains(QLatin1String("<p")));
    EXPECT_TRUE(F.pgMail->isTabEnabled(F.pgMail->indexOf(F.tsHeaders)));
    SaveShot(F, QStringLiteral("preview-demo"));

    // The attachment link saves the attachment where the user says.
    QTemporaryDir Dir;
    F.SaveTo = Dir.filePath(QStringLiteral("saved.txt"));
    const QTextCursor Link = F.HeaderHTML->document()->find(QStringLiteral("schedule.txt"));
    ASSERT_FALSE(Link.isNull());
    // A click inside the name (the cursor of the found text stands at its end).
    QTextCursor Inside(F.HeaderHTML->document());
    Inside.setPosition(Link.selectionStart() + 3);
    QTest::mouseClick(F.HeaderHTML->viewport(), Qt::LeftButton, {}, F.HeaderHTML->cursorRect(Inside).center());
    EXPECT_EQ(F.Proposed, QStringList{QStringLiteral("schedule.txt")});
    QFile Saved(F.SaveTo);
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Saved.readAll().isEmpty());
}

// An attachment the archive lists but does not hold (its item is missing):
// clicked to be saved, it is told as one that can't be read, as a damaged
// one is, and nothing is written where the user said (it was a file of no
// byte, without a word).
TEST(MailInfoFrame, AnAttachmentWhoseItemIsMissingIsToldAndNothingIsWritten)
{
    TOLMFile File(QStringLiteral(WENDLORE_OLM_FIXTURES "/missingpicture.olm"));
    TOLMFolder* Inbox = File.Root()->GetFolder(0);
    ASSERT_TRUE(Inbox);
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    F.Navigate(CreateOLMMailMessage(Inbox, 0));
    ASSERT_TRUE(WaitLoaded(F));
    QTemporaryDir Dir;
    for (const char* Name : {"chart.png", "buoy.png"}) {
        SCOPED_TRACE(Name);
        F.SaveTo = Dir.filePath(QLatin1String(Name));
        F.Warned.clear();
        const QTextCursor Link = F.HeaderHTML->document()->find(QLatin1String(Name));
        ASSERT_FALSE(Link.isNull());
        QTextCursor Inside(F.HeaderHTML->document());
        Inside.setPosition(Link.selectionStart() + 2);
        QTest::mouseClick(F.HeaderHTML->viewport(), Qt::LeftButton, {}, F.HeaderHTML->cursorRect(Inside).center());
        ASSERT_EQ(F.Proposed.size(), QLatin1String(Name) == QLatin1String("chart.png") ? 1 : 2);
        if (QLatin1String(Name) == QLatin1String("chart.png")) {
            EXPECT_FALSE(QFileInfo::exists(F.SaveTo));
            ASSERT_EQ(F.Warned.size(), 1);
            EXPECT_TRUE(F.Warned[0].contains(QLatin1String("\"chart.png\" can not be read"))) << F.Warned[0].toStdString();
        } else {
            // The picture the archive holds is saved as it is.
            EXPECT_TRUE(F.Warned.isEmpty());
            EXPECT_GT(QFileInfo(F.SaveTo).size(), 0);
        }
    }
}

TEST(MailInfoFrame, InlinePicturesShowScriptsDoNotRunWebPicturesWaitForTheUser)
{
    TPictureServer Server;
    ASSERT_TRUE(Server.isListening());
    auto Msg = std::make_shared<TFakeMessage>();
    Msg->FSubject = QStringLiteral("Pictures");
    Msg->Attach(QStringLiteral("lantern.png"), QStringLiteral("image/png"), Png(40, 30, Qt::blue), QStringLiteral("lantern@x"));
    Msg->FHTML = QStringLiteral("<p>Body</p><img id=inline src=\"cid:lantern@x\"><img id=web src=\"%1\">"
                                "<img id=late src=\"%2\">"
                                "<script>document.title='ran'</script><img src=nowhere onerror=\"document.title='ran'\">"
                                "<body onload=\"document.title='ran'\">")
                     .arg(Server.Url("a.png"), Server.Url("b.png"));
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    F.Navigate(Msg);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_EQ(ImageWidth(F, "inline"), 40);
    EXPECT_LE(ImageWidth(F, "web"), 0);
    EXPECT_NE(BodyPage(F.BodyHTML)->title(), QStringLiteral("ran"));
    EXPECT_EQ(Server.Requests, 0);
    EXPECT_TRUE(F.pnRemoteImages->isVisibleTo(&F));
    SaveShot(F, QStringLiteral("preview-remote-blocked"));

    QTest::mouseClick(F.btnShowImages, Qt::LeftButton);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ImageWidth(F, "web") == 7 && ImageWidth(F, "late") == 7; }, 30000));
    EXPECT_EQ(ImageWidth(F, "inline"), 40);
    EXPECT_EQ(Server.Requests, 2);
    EXPECT_FALSE(F.pnRemoteImages->isVisibleTo(&F));
    EXPECT_NE(BodyPage(F.BodyHTML)->title(), QStringLiteral("ran"));

    // The next message starts without web pictures again; fetched ones are kept.
    auto Next = std::make_shared<TFakeMessage>();
    Next->FHTML = QStringLiteral("<img id=web src=\"%1\"><img id=other src=\"%2\">").arg(Server.Url("a.png"), Server.Url("c.png"));
    F.Navigate(Next);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_EQ(ImageWidth(F, "web"), 7);
    EXPECT_LE(ImageWidth(F, "other"), 0);
    EXPECT_EQ(Server.Requests, 2);
}

TEST(MailInfoFrame, APictureNameIsTheShownMessagesOwn)
{
    TTestFrame F;
    F.resize(600, 400);
    auto Blue = std::make_shared<TFakeMessage>();
    Blue->Attach(QStringLiteral("p.png"), QStringLiteral("image/png"), Png(10, 10, Qt::blue), QStringLiteral("p"));
    Blue->FHTML = QStringLiteral("<img id=p src=\"cid:p\">");
    auto Red = std::make_shared<TFakeMessage>();
    Red->Attach(QStringLiteral("p.png"), QStringLiteral("image/png"), Png(20, 10, Qt::red), QStringLiteral("p"));
    Red->FHTML = Blue->FHTML;
    F.Navigate(Blue);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_EQ(ImageWidth(F, "p"), 10);
    F.Navigate(Red);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_EQ(ImageWidth(F, "p"), 20);
}

TEST(MailInfoFrame, ContactShowsItsCardAndNothingShowsThePlaceholder)
{
    TOLMFile File(DemoArchive());
    TOLMFolder* Book = File.Root()->GetFolder(8);
    Book->Load();
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    const IMailMessagePtr Contact = CreateOLMMailMessage(Book, 0);
    F.Navigate(Contact);
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_FALSE(F.pgMail->tabBar()->isVisibleTo(&F));
    EXPECT_FALSE(F.HeaderHTML->isVisibleTo(&F));
    const QString Name = std::dynamic_pointer_cast<IContact>(Contact)->GetField(cfFullName).toString();
    ASSERT_FALSE(Name.isEmpty());
    EXPECT_TRUE(Eval(F.BodyHTML, QStringLiteral("document.body.innerText")).toString().contains(Name));
    // The card's picture (the contact's photo, else the default avatar of
    // 128 pixels) is served to the view and shows.
    EXPECT_GT(PictureWidth(F, QStringLiteral("img")), 0);
    SaveShot(F, QStringLiteral("preview-contact"));

    F.Navigate(nullptr);
    EXPECT_TRUE(F.HeaderHTML->toPlainText().contains(QStringLiteral("<No mail to show>")));
    for (QWidget* W : {F.tsHTML, F.tsText, F.tsHeaders}) EXPECT_FALSE(F.pgMail->isTabEnabled(F.pgMail->indexOf(W)));
    EXPECT_TRUE(F.pgMail->tabBar()->isVisibleTo(&F));
}

TEST(MailInfoFrame, TextOnlyMessageOpensOnTheTextSheet)
{
    auto Msg = std::make_shared<TFakeMessage>();
    Msg->FHTML.clear();
    Msg->FText = QStringLiteral("Plain words");
    Msg->FHeaders = QStringLiteral("Subject: x\r\n");
    TTestFrame F;
    F.Navigate(Msg);
    EXPECT_EQ(F.pgMail->currentWidget(), F.tsText);
    EXPECT_EQ(F.BodyText->toPlainText(), QStringLiteral("Plain words"));
    EXPECT_EQ(F.HeadersText->toPlainText(), QStringLiteral("Subject: x\n"));
}

// An appointment's card shows when and where it is, not an empty date.
TEST(MailInfoFrame, AppointmentShowsItsTimeAndPlace)
{
    auto Msg = std::make_shared<TFakeMeeting>();
    TTestFrame F;
    F.Navigate(Msg);
    const QString Header = F.HeaderHTML->toPlainText();
    // In the user's own form, as the window shows dates.
    const QString When = FormatMeetingTime(Msg->FStart, Msg->FEnd, TFormatSettings::User());
    ASSERT_FALSE(When.isEmpty());
    EXPECT_TRUE(Header.contains(When)) << Header.toStdString();
    // Each cell of the card's table is a line of its text.
    EXPECT_TRUE(Header.contains(QStringLiteral("Location: \nPier 4 & \"the shed\""))) << Header.toStdString();
}

// An appointment of the archive without a description shows what it holds
// on the body's sheet: its start, end and place, its organizer and its
// attendees, as its documents do; the sheets with nothing to show are off.
// The card pictures no one and lists no one when there is no one.
TEST(MailInfoFrame, AnAppointmentWithoutADescriptionShowsWhatItHolds)
{
    TOLMFile File(DemoArchive());
    TOLMFolder* Calendar = File.Root()->GetFolder(7);
    ASSERT_EQ(Calendar->Caption(), QStringLiteral("Calendar"));
    Calendar->Load();
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    const struct {
        const char* Summary;
        QStringList Shown, NotShown;
    } Items[] = {
        {"Harbour committee",
         {"Harbour Office", "Organizer", "odile@harbour.example", "Attendees", "Mira Kalden <mira@harbour.example>",
          "Wren Halloway"},
         {}},
        {"Lantern inspection", {"Pier 4"}, {"Organizer", "Attendees"}},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(Items[i].Summary);
        const IMailMessagePtr Item = CreateOLMMailMessage(Calendar, i);
        ASSERT_EQ(Item->Subject(), QLatin1String(Items[i].Summary));
        auto* Meeting = dynamic_cast<IMeeting*>(Item.get());
        ASSERT_TRUE(Meeting);
        F.Navigate(Item);
        ASSERT_TRUE(WaitLoaded(F));
        EXPECT_EQ(F.pgMail->currentWidget(), F.tsHTML);
        EXPECT_FALSE(F.pgMail->isTabEnabled(F.pgMail->indexOf(F.tsText)));
        EXPECT_FALSE(F.pgMail->isTabEnabled(F.pgMail->indexOf(F.tsHeaders)));
        const QString Body = Eval(F.BodyHTML, QStringLiteral("document.body.innerText")).toString();
        QStringList Shown = Items[i].Shown;
        for (const TDateTime D : {Meeting->AppoitmentStart(), Meeting->AppoitmentEnd()}) {
            ASSERT_NE(D, 0);
            Shown << TMacro::FormatDateTime(QStringLiteral("c"), D, TFormatSettings::User());
        }
        for (const QString& Text : Shown) EXPECT_TRUE(Body.contains(Text)) << Text.toStdString() << " in " << Body.toStdString();
        for (const QString& Text : Items[i].NotShown) EXPECT_FALSE(Body.contains(Text)) << Text.toStdString();
        // The card: a picture and the attendees only where there are some.
        const bool Organizer = i == 0;
        EXPECT_EQ(F.HeaderHTML->toHtml().contains(TMailInfoFrame::AvatarName()), Organizer);
        EXPECT_EQ(F.HeaderHTML->toPlainText().contains(QStringLiteral("To:")), Organizer);
        EXPECT_FALSE(F.HeaderHTML->toPlainText().contains(QLatin1Char('~')));
        SaveShot(F, QStringLiteral("preview-appointment-") + QString::number(i));
    }
}

// Ctrl with the wheel over any part of the preview zooms the body and the
// text sheets together, a tenth a step, between 80% and 240% (the lists'
// 8 to 24 points against their 10); the next item keeps the zoom.
TEST(MailInfoFrame, CtrlAndTheWheelZoomTheBodyAndTheSheetsWithinBounds)
{
    TOLMFile File(DemoArchive());
    TOLMFolder* Inbox = File.Root()->GetFolder(0);
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    F.Navigate(CreateOLMMailMessage(Inbox, 0));
    ASSERT_TRUE(WaitLoaded(F));
    const auto Wheel = [](QWidget* Over, int Delta, Qt::KeyboardModifiers Keys = Qt::ControlModifier) {
        // The widget the pointer is over: the deepest one at the middle.
        const QPoint Middle = Over->rect().center();
        QWidget* Target = Over->childAt(Middle) ? Over->childAt(Middle) : Over;
        const QPointF At = Target->mapFrom(Over, Middle);
        QWheelEvent E(At, Target->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &E);
    };
    const auto Ratio = [&F] { return Eval(F.BodyHTML, QStringLiteral("window.devicePixelRatio")).toDouble(); };
    const double Screen = Ratio();
    ASSERT_GT(Screen, 0.0);
    const double TextSize = F.BodyText->font().pointSizeF();
    ASSERT_GT(TextSize, 0.0);

    Wheel(F.BodyHTML, 120);
    Wheel(F.BodyHTML, 120);
    EXPECT_EQ(F.Zoom(), 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(Ratio() - 1.2 * Screen) < 0.01; }, 10000)) << Ratio();
    EXPECT_DOUBLE_EQ(F.BodyText->font().pointSizeF(), TextSize * 1.2);
    EXPECT_DOUBLE_EQ(F.HeadersText->font().pointSizeF(), TextSize * 1.2);
    // Without Ctrl the wheel scrolls, and zooms nothing.
    Wheel(F.BodyHTML, 120, {});
    EXPECT_EQ(F.Zoom(), 120);

    // The next message opens at the same size.
    F.Navigate(CreateOLMMailMessage(Inbox, 1));
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_NEAR(Ratio(), 1.2 * Screen, 0.01);

    // Fifteen steps down over the text sheet stop at 80%, and up over the
    // card at 240%.
    F.pgMail->setCurrentWidget(F.tsText);
    for (int i = 0; i < 15; ++i) Wheel(F.BodyText->viewport(), -120);
    EXPECT_EQ(F.Zoom(), 80);
    EXPECT_DOUBLE_EQ(F.BodyText->font().pointSizeF(), TextSize * 0.8);
    F.pgMail->setCurrentWidget(F.tsHTML);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(Ratio() - 0.8 * Screen) < 0.01; }, 10000)) << Ratio();
    for (int i = 0; i < 20; ++i) Wheel(F.HeaderHTML->viewport(), 120);
    EXPECT_EQ(F.Zoom(), 240);
}

// The header card dates a message in the user's form.
TEST(MailInfoFrame, TheDateShowsInTheUsersForm)
{
    auto Msg = std::make_shared<TFakeMessage>();
    const TFormatSettings Saved = TFormatSettings::User();
    const auto Restore = qScopeGuard([&] { TFormatSettings::SetUser(Saved); });
    const std::pair<const char*, const char*> Cases[] = {{"C", "3/4/2021 9:15:30 AM"}, {"de_DE", "04.03.21 09:15:30"}};
    for (const auto& [Locale, Text] : Cases) {
        TFormatSettings::SetUser(TFormatSettings::ForLocale(QLocale(QLatin1String(Locale))));
        TTestFrame F;
        F.Navigate(Msg);
        const QString Header = F.HeaderHTML->toPlainText();
        EXPECT_TRUE(Header.contains(QLatin1String(Text))) << Locale << ": " << Header.toStdString();
    }
}

// A body whose bytes were read in the legacy code page although they are in
// another charset is decoded again, unless the body or its message names the
// charset; bodies read right stay as they are.
TEST(MailInfoFrame, BodyReadInTheWrongCharsetIsDecodedAgain)
{
    const QString Russian = QStringLiteral("Расписание парома на лето. Пожалуйста, проверьте время отправления и прибытия.");
    const QString Greek = QStringLiteral("Πρόγραμμα πλοίου για το καλοκαίρι. Παρακαλώ ελέγξτε τις ώρες αναχώρησης.");
    const QString Japanese = QStringLiteral("渡し船の時刻表のお知らせです。夏の運航時間をご確認ください。よろしくお願いします。");
    const QString German = QStringLiteral("Grüße aus dem Hafen: die Fähre fährt täglich um neun Uhr, außer sonntags. Schöne Grüße!");
    const QString Meta1251 = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
    const QString HeaderUtf8 = QStringLiteral("Content-Type: text/html; charset=\"utf-8\"\r\n");
    const QString Header1251 = QStringLiteral("Content-Type: text/html; charset=\"windows-1251\"\r\n");
    // The text as a reader gives it that took its bytes (in CodePage) for the legacy code page.
    auto Misread = [](const QString& Text, int CodePage) {
        bool Ok = false;
        const QByteArray Bytes = MailCodePage::EncodeStrict(Text, CodePage, &Ok);
        EXPECT_TRUE(Ok);
        return MailCodePage::DecodeStrict(Bytes, LegacyAnsiCodePage, &Ok);
    };
    auto Html = [](const QString& Head, const QString& Text) {
        return QStringLiteral("<html><head>") + Head + QStringLiteral("<title>Ferry</title></head><body><p>") + Text
               + QStringLiteral("</p></body></html>");
    };
    struct Case {
        const char* Name;
        QString Head, Headers, Body, Expected;
    };
    const Case Cases[] = {
        {"Cyrillic in windows-1251", {}, {}, Misread(Russian, 1251), Russian},
        {"Cyrillic in KOI8-R", {}, {}, Misread(Russian, 20866), Russian},
        {"Greek in ISO-8859-7", {}, {}, Misread(Greek, 28597), Greek},
        {"Japanese in Shift_JIS", {}, {}, Misread(Japanese, 932), Japanese},
        {"UTF-8", {}, {}, Misread(German, 65001), German},
        {"a header charset other than UTF-8", {}, Header1251, Misread(Russian, 1251), Russian},
        // The body names its charset: it was decoded by it.
        {"a meta charset and another in the header", Meta1251, HeaderUtf8, Misread(Russian, 1251), Misread(Russian, 1251)},
        // The message says UTF-8.
        {"a header saying UTF-8", {}, HeaderUtf8, Misread(Russian, 1251), Misread(Russian, 1251)},
        // Bodies read right.
        {"German", {}, {}, German, German},
        {"Cyrillic", {}, {}, Russian, Russian},
        {"ASCII", {}, {}, QStringLiteral("See you at the harbour at nine."), QStringLiteral("See you at the harbour at nine.")},
        {"a few accents", {}, {}, QStringLiteral("Café"), QStringLiteral("Café")},
    };
    TTestFrame F;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Msg = std::make_shared<TFakeMessage>();
        Msg->FHTML = Html(C.Head, C.Body);
        Msg->FHeaders = C.Headers;
        EXPECT_EQ(F.BodyOf(Msg), Html(C.Head, C.Expected));
    }

    // A real message whose body names us-ascii while its part says UTF-8.
    auto Real = TFileMailMsgRequest::Create(QStringLiteral(WENDLORE_CORPUS "/eml/emlWithHeaders.eml"), true)->Msg();
    ASSERT_TRUE(Real);
    ASSERT_FALSE(Real->Body(mbtHTML).isEmpty());
    EXPECT_EQ(F.BodyOf(Real), Real->Body(mbtHTML));
}

TEST(MailInfoFrame, Initials)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"John Smith", "JS"}, {"Smith, John", "SJ"}, {"john", "J"},   {"", "~"},
        {"   ", "~"},         {"123 !!", ""},        {"Anne-Marie Dubois", "AD"}, {"@bo 7 ann", "BA"},
    };
    for (const auto& [Name, Initials] : Cases)
        EXPECT_EQ(TMailInfoFrame::GetInitials(QString::fromUtf8(Name)), QString::fromUtf8(Initials)) << Name;
}

TEST(MailInfoFrame, AttachmentsOpenUnderFreeNamesAndMessagesSaveAsMail)
{
    auto Msg = std::make_shared<TFakeMessage>();
    Msg->FHTML.clear();
    Msg->Attach(QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "one");
    auto Attached = Msg->Attach(QStringLiteral("Forwarded"), QStringLiteral("message/rfc822"), "Subject: x\r\n\r\nx");
    Attached->FMessage = std::make_shared<TFakeMessage>();
    Msg->Attach(QStringLiteral("third.bin"), QStringLiteral("application/octet-stream"), "3");
    TTestFrame F;
    F.Navigate(Msg);
    // Three attachments: two rows of links, each named.
    for (const char* Name : {"notes.txt", "Forwarded", "third.bin"})
        EXPECT_TRUE(F.HeaderHTML->toPlainText().contains(QLatin1String(Name)));

    for (int i = 0; i < 2; ++i) {
        F.SelectAttach(0);
        F.miOpenClick();
    }
    ASSERT_EQ(F.Opened.size(), 2);
    EXPECT_TRUE(F.Opened[0].endsWith(QLatin1String("/notes.txt")));
    EXPECT_TRUE(F.Opened[1].endsWith(QLatin1String("/notes(0).txt")));
    QFile Opened(F.Opened[1]);
    ASSERT_TRUE(Opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(Opened.readAll(), QByteArray("one"));
    QFile::remove(F.Opened[0]);
    QFile::remove(F.Opened[1]);

    F.SelectAttach(1);
    F.miSaveAttachClick();
    EXPECT_EQ(F.Proposed, QStringList{QStringLiteral("Forwarded.eml")});
    // Cancelled: nothing is left picked.
    F.miSaveAttachClick();
    EXPECT_EQ(F.Proposed.size(), 1);
}

namespace {

// A point of the header card on the text Text (a link's, say).
QPoint PointOnText(QTextBrowser& Card, const QString& Text)
{
    const QTextCursor Found = Card.document()->find(Text);
    if (Found.isNull()) return {};
    QTextCursor Inside(Card.document());
    Inside.setPosition((Found.selectionStart() + Found.selectionEnd()) / 2);
    return Card.cursorRect(Inside).center();
}

} // namespace

// A right click on an attachment's link shows the attachment's menu (Save,
// Open), not the text's own; its "Open" hands a copy of the attachment to the
// desktop's launcher, and where nothing opens it the user is told where it is.
TEST(MailInfoFrame, ARightClickOnAnAttachmentLinkOffersSaveAndOpen)
{
    auto Msg = std::make_shared<TFakeMessage>();
    Msg->FHTML.clear();
    Msg->Attach(QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "one");
    static QStringList Told;
    Told.clear();
    const TShowMessageProc Saved = OpenURLMessageProc;
    OpenURLMessageProc = [](const QString& Text) { Told << Text; };
    const auto Restore = qScopeGuard([Saved] { OpenURLMessageProc = Saved; });
    TOLMMailInfoFrame F;
    F.resize(800, 600);
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    F.Navigate(Msg);
    QCoreApplication::processEvents();  // the card takes its new height
    const QPoint Link = PointOnText(*F.HeaderHTML, QStringLiteral("notes.txt"));
    ASSERT_FALSE(F.HeaderHTML->anchorAt(Link).isEmpty());
    for (const int Status : {0, 3}) {
        SCOPED_TRACE(Status);
        const TFakeLauncher Launcher(Status);
        const std::shared_ptr<QStringList> Seen = ChooseWhenMenu(QStringLiteral("Open"));
        RightClick(F.HeaderHTML->viewport(), Link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Seen->isEmpty(); }, 30000));
        EXPECT_EQ(*Seen, (QStringList{QStringLiteral("Save"), QStringLiteral("Open")}));
        ASSERT_TRUE(TFakeLauncher::WaitForLaunchers());
        const QStringList Opened = Launcher.Opened();
        ASSERT_EQ(Opened.size(), 1);
        QFile Copy(Opened.front());
        ASSERT_TRUE(Copy.open(QIODevice::ReadOnly)) << Opened.front().toStdString();
        EXPECT_EQ(Copy.readAll(), QByteArray("one"));
        Copy.remove();
        if (Status == 0) {
            EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(Told.size(), 1);
            EXPECT_TRUE(Told.front().contains(QUrl::fromLocalFile(Opened.front()).toString())) << Told.front().toStdString();
        }
    }
}

TEST(MailInfoFrame, AnAttachmentThatCanNotBeReadIsToldAndNothingIsWritten)
{
    auto Msg = std::make_shared<TFakeMessage>();
    Msg->Attach(QStringLiteral("lantern.png"), QStringLiteral("application/octet-stream"), Png(40, 30, Qt::blue),
                QStringLiteral("lantern@x"))
        ->FDamaged = true;
    Msg->Attach(QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "notes")->FDamaged = true;
    Msg->FHTML = QStringLiteral("<p>Body</p><img id=inline src=\"cid:lantern@x\"><p id=end>End</p>");
    TTestFrame F;
    F.resize(800, 600);
    F.show();
    F.Navigate(Msg);
    // The body shows without the picture.
    ASSERT_TRUE(WaitLoaded(F));
    EXPECT_LE(ImageWidth(F, "inline"), 0);
    EXPECT_EQ(Eval(F.BodyHTML, QStringLiteral("document.getElementById('end').textContent")).toString(), QStringLiteral("End"));

    QTemporaryDir Dir;
    F.SaveTo = Dir.filePath(QStringLiteral("notes.txt"));
    F.SelectAttach(1);
    F.miOpenClick();
    F.SelectAttach(1);
    F.miSaveAttachClick();
    EXPECT_TRUE(F.Opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(F.SaveTo));
    ASSERT_EQ(F.Warned.size(), 2);
    for (const QString& W : F.Warned) {
        EXPECT_TRUE(W.contains(QLatin1String("\"notes.txt\""))) << W.toStdString();
        EXPECT_TRUE(W.contains(QLatin1String("damaged item of the archive"))) << W.toStdString();
    }
}
