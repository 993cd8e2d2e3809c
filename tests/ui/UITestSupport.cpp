#include "tests/ui/UITestSupport.h"

#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTimer>
#include <QWidget>

int RunUITests(int argc, char** argv)
{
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
        W->setProperty("answered", true);
        Action(W);
    });
    FPoll->start();
}

TModalAnswerer::~TModalAnswerer()
{
    delete FPoll;
}

std::unique_ptr<TxmlNode> ParseXML(const QByteArray& Text)
{
    QBuffer B;
    B.setData(Text);
    B.open(QIODevice::ReadOnly);
    return LoadXMLStream(&B);
}
