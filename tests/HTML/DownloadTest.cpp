// Pictures of a document fetched from the web when downloads are allowed:
// a host that failed is not asked again and the user may stop the task
// there, a site's page served in place of a picture is no picture, large
// pictures are not kept, and the site's password answers only the site of
// the page being converted.
#include "Converter/Core/GUIMan.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "HtmlFixtures.h"

#include <QEventLoop>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers GET requests from a table of paths; "/secret.png" wants the
// password "mira:tide". Keeps what was asked, with the authorization sent.
class TSite : public QObject {
public:
    TSite()
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* S = FServer.nextPendingConnection()) {
                connect(S, &QTcpSocket::readyRead, S, [this, S] {
                    FBuffers[S] += S->readAll();
                    const QByteArray Request = FBuffers[S];
                    if (!Request.contains("\r\n\r\n")) return;
                    FBuffers.remove(S);
                    const QByteArray Path = Request.split(' ').value(1);
                    QByteArray Auth;
                    for (const QByteArray& Line : Request.split('\n'))
                        if (Line.toLower().startsWith("authorization:")) Auth = Line.mid(14).trimmed();
                    Asked << QString::fromLatin1(Path + (Auth.isEmpty() ? "" : " " + Auth));
                    QByteArray Status = "200 OK", Body = Pages.value(QString::fromLatin1(Path)), Extra;
                    if (Path == "/secret.png" && Auth != "Basic " + QByteArray("mira:tide").toBase64()) {
                        Status = "401 Unauthorized";
                        Extra = "WWW-Authenticate: Basic realm=\"harbour\"\r\n";
                        Body = "no";
                    } else if (!Pages.contains(QString::fromLatin1(Path))) {
                        Status = "404 Not Found";
                    }
                    S->write("HTTP/1.1 " + Status + "\r\n" + Extra + "Connection: close\r\nContent-Length: "
                             + QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
                    S->disconnectFromHost();
                });
                connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
            }
        });
    }
    QString Url(const QString& Host, const QString& Path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(Host).arg(FServer.serverPort()).arg(Path);
    }
    QHash<QString, QByteArray> Pages;
    QStringList Asked;

private:
    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// Answers every task dialog with Button and keeps the questions.
struct TAnswers : ITaskController {
    void AskOverwrite(TObject*, QString&, TConvertResult&) override {}
    void FileNotFound(TObject*, QString&, TConvertResult&) override {}
    void CustomEvent(TObject*, int Type, void* Data, TConvertResult&) override
    {
        if (Type != guiTaskDialog) return;
        auto* D = static_cast<TGUITaskDialogData*>(Data);
        Questions << QString::fromLatin1(D->ID) + u'|' + D->Config->Content;
        D->Button = Button;
    }
    int Button = tdbOK;
    QStringList Questions;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options = PdfOptions();
        Task = std::make_unique<ThclHTMPDFTask>(Options.get());
        Task->SetController(Answers);
    }
    // The bytes of a picture reference, once the task has answered.
    QByteArray Load(const QString& Url)
    {
        bool Answered = false;
        QByteArray Result;
        QEventLoop Loop;
        Task->LoadDocumentImage(Url, [&](const QByteArray& Data) {
            Answered = true;
            Result = Data;
            Loop.quit();
        });
        if (!Answered) {
            QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
            Loop.exec();
        }
        EXPECT_TRUE(Answered) << Url.toStdString();
        return Result;
    }

    TSite Site;
    std::shared_ptr<TAnswers> Answers = std::make_shared<TAnswers>();
    std::unique_ptr<THTMLConvertProperties> Options;
    std::unique_ptr<ThclHTMPDFTask> Task;
};

} // namespace

TEST_F(Download, AHostThatFailedIsNotAskedAgainAndCancelStopsTheTask)
{
    // Port 1 of this machine takes no connections.
    EXPECT_TRUE(Load(QStringLiteral("http://localhost:1/a.png")).isEmpty());
    ASSERT_EQ(Answers->Questions.size(), 1);
    EXPECT_TRUE(Answers->Questions[0].startsWith(QStringLiteral("http_error|")));
    EXPECT_TRUE(Answers->Questions[0].endsWith(QStringLiteral("\r\nhttp://localhost:1/a.png")));
    EXPECT_FALSE(Task->IsCanceled());
    EXPECT_TRUE(Load(QStringLiteral("http://localhost:1/b.png")).isEmpty());
    EXPECT_EQ(Answers->Questions.size(), 1);

    // Cancel stops the task: no picture is asked for afterwards.
    Answers->Button = tdbCancel;
    EXPECT_TRUE(Load(Site.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/missing.png"))).isEmpty());
    EXPECT_TRUE(Task->IsCanceled());
    EXPECT_EQ(Answers->Questions.size(), 2);
    QStringList Owner;
    Task->SetOnGetImage([&Owner](TObject*, const QString& Src, QIODevice*&) { Owner << Src; });
    EXPECT_TRUE(Load(QStringLiteral("images/logo.png")).isEmpty());
    EXPECT_TRUE(Owner.isEmpty());
    EXPECT_EQ(Site.Asked, QStringList{QStringLiteral("/missing.png")});
}

TEST_F(Download, PagesInPlaceOfPicturesAreNoPicturesAndLargePicturesAreNotKept)
{
    Site.Pages[QStringLiteral("/page.png")] = "  <!DOCTYPE HTML><html><body>Not found</body></html>";
    Site.Pages[QStringLiteral("/page.txt")] = "<!doctype html>";
    Site.Pages[QStringLiteral("/small.png")] = SolidPng(4, 4, Qt::red);
    Site.Pages[QStringLiteral("/large.png")] = QByteArray(1048576, 'x');
    const QString Host = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(Load(Site.Url(Host, QStringLiteral("/page.png"))).isEmpty());
    EXPECT_EQ(Load(Site.Url(Host, QStringLiteral("/page.txt"))), QByteArray("<!doctype html>"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Load(Site.Url(Host, QStringLiteral("/small.png"))), Site.Pages[QStringLiteral("/small.png")]);
        EXPECT_EQ(Load(Site.Url(Host, QStringLiteral("/large.png"))).size(), 1048576);
    }
    EXPECT_EQ(Site.Asked.count(QStringLiteral("/small.png")), 1);
    EXPECT_EQ(Site.Asked.count(QStringLiteral("/large.png")), 2);
    EXPECT_TRUE(Answers->Questions.isEmpty());
}

TEST_F(Download, TheSitesPasswordAnswersOnlyTheSiteOfThePage)
{
    Options->SetSiteUser(QStringLiteral("mira"));
    Options->SetSitePass(QStringLiteral("tide"));
    Site.Pages[QStringLiteral("/dir/page.html")] = "<p>The page</p>";
    Site.Pages[QStringLiteral("/secret.png")] = SolidPng(4, 4, Qt::blue);
    // Before any page of the site is converted, no request gets the password.
    EXPECT_TRUE(Load(Site.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/secret.png"))).isEmpty());
    EXPECT_EQ(Site.Asked, QStringList{QStringLiteral("/secret.png")});

    QTemporaryDir Dir;
    auto Second = std::make_unique<ThclHTMPDFTask>(Options.get());
    Task = std::move(Second);
    Task->SetController(Answers);
    ASSERT_EQ(Task->Convert(Site.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/dir/page.html")),
                            Dir.filePath(QStringLiteral("page.pdf")), nullptr),
              crOK);
    Site.Asked.clear();
    // The page's site, by a reference from its root: the password goes there.
    EXPECT_EQ(Load(QStringLiteral("/secret.png")), Site.Pages[QStringLiteral("/secret.png")]);
    EXPECT_EQ(Site.Asked.last(), QStringLiteral("/secret.png Basic ") + QString::fromLatin1(QByteArray("mira:tide").toBase64()));
    // The same server under another name is another site: no password.
    Site.Asked.clear();
    EXPECT_TRUE(Load(Site.Url(QStringLiteral("localhost"), QStringLiteral("/secret.png"))).isEmpty());
    EXPECT_EQ(Site.Asked, QStringList{QStringLiteral("/secret.png")});
}
