/*
 * Runs the desktop tests inside one QApplication and drives dialogs and menus whose event loops
 * block the test that opens them. The waiting helpers are armed before the blocking call: a timer
 * then ticks within the nested loop, finds the active modal widget or pop-up and acts on it there.
 * WhenModal takes its picture before the action can change or close the dialog.
 */
#include "tests/ui/UITestSupport.h"

#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

int RunUITests(int argc, char** argv)
{
    // The platform is chosen while QApplication is constructed, so the variable has to be set
    // first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void SaveShot(QWidget* W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("WENDLORE_SCREENSHOTS");
    if (Dir.isEmpty() || !W || Name.isEmpty()) return;
    QDir().mkpath(Dir);
    W->grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

void WhenModal(const std::function<void(QWidget* Dialog)>& Action, const QString& Shot)
{
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Action, Shot] {
        QWidget* W = QApplication::activeModalWidget();
        if (!W || !W->isVisible()) return;
        // Stopped before Action, which may run an event loop of its own where a further tick would
        // answer twice. The timer is inside its own signal here, hence deleteLater.
        Poll->stop();
        Poll->deleteLater();
        SaveShot(W, Shot);
        Action(W);
    });
    Poll->start();
}

void ClickWhenModal(const QString& Name, const QString& Shot)
{
    WhenModal(
        [Name](QWidget* W) {
            auto* B = W->findChild<QAbstractButton*>(Name);
            if (B) B->click();
            else ADD_FAILURE() << "no button " << Name.toStdString();
        },
        Shot);
}

TModalAnswerer::TModalAnswerer(const std::function<void(QWidget* Dialog)>& Action) : FPoll(new QTimer)
{
    FPoll->setInterval(5);
    QObject::connect(FPoll, &QTimer::timeout, [Action] {
        QWidget* W = QApplication::activeModalWidget();
        if (!W || !W->isVisible() || W->property("answered").toBool()) return;
        // The mark sits on the dialog and is set before Action, so a tick during Action skips it,
        // while another dialog without the mark is still answered.
        W->setProperty("answered", true);
        Action(W);
    });
    FPoll->start();
}

TModalAnswerer::~TModalAnswerer()
{
    delete FPoll;
}

void RightClick(QWidget* W, const QPoint& Pos)
{
    QWindow* Window = W->window()->windowHandle();
    ASSERT_TRUE(Window) << "the widget's window is shown";
    // The events go to the window, so Pos is carried from widget to screen to window coordinates.
    const QPoint At = Window->mapFromGlobal(W->mapToGlobal(Pos));
    QTest::mousePress(Window, Qt::RightButton, {}, At);
    QTest::mouseRelease(Window, Qt::RightButton, {}, At);
}

std::shared_ptr<QStringList> ChooseWhenMenu(const QString& Item)
{
    // Shared because the timer's lambda fills it after this function has returned.
    auto Seen = std::make_shared<QStringList>();
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    auto* Clock = new QElapsedTimer;
    Clock->start();
    QObject::connect(Poll, &QTimer::timeout, [Poll, Clock, Item, Seen] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Given up on after a long while, so that it can't answer a later test's menu.
        if ((!Menu || !Menu->isVisible()) && Clock->elapsed() < 60000) return;
        Poll->stop();
        Poll->deleteLater();
        delete Clock;
        if (!Menu) return;
        QAction* Chosen = nullptr;
        for (QAction* A : Menu->actions()) {
            if (A->isSeparator()) continue;
            // Mnemonic marks are dropped, so "&Open" is noted and matched as "Open".
            const QString Text = QString(A->text()).remove(QLatin1Char('&'));
            *Seen << Text;
            if (Text == Item && !Chosen) Chosen = A;
        }
        if (!Chosen) {
            Menu->close();
            return;
        }
        QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Chosen).center());
    });
    Poll->start();
    return Seen;
}

std::unique_ptr<TxmlNode> ParseXML(const QByteArray& Text)
{
    QBuffer B;
    B.setData(Text);
    B.open(QIODevice::ReadOnly);
    return LoadXMLStream(&B);
}
