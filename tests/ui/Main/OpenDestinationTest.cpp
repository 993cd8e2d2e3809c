// Opening the destination after a run: a written file is shown selected by
// the desktop's file manager (its D-Bus "ShowItems" call); a folder, or a
// file when no file manager answers, is opened as a folder. The file
// manager is a stand-in on a private message bus of the test's own.
#include "../UITestEnv.h"

#include "Common/xUtils.h"
#include "ui/Main/OLMMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A message bus daemon of the test's own, with no services to start.
class TPrivateBus {
public:
    TPrivateBus()
    {
        QFile Config(FDir.filePath(QStringLiteral("bus.conf")));
        if (!Config.open(QIODevice::WriteOnly)) return;
        Config.write("<busconfig><type>session</type><listen>unix:dir=" + FDir.path().toUtf8()
                     + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                       "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        Config.close();
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + Config.fileName(),
                       QStringLiteral("--print-address=1")});
        if (FDaemon.waitForReadyRead(10000)) FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(5000)) FDaemon.kill();
        FDaemon.waitForFinished();
    }
    const QString& Address() const { return FAddress; }

private:
    QTemporaryDir FDir;
    QProcess FDaemon;
    QString FAddress;
};

// The file manager's object: records the items it is asked to show.
class TFileManagerStandIn : public QDBusVirtualObject {
public:
    QStringList Shown()
    {
        QMutexLocker Locked(&FLock);
        return FShown;
    }
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
    {
        if (Message.interface() != QLatin1String("org.freedesktop.FileManager1")
            || Message.member() != QLatin1String("ShowItems"))
            return false;
        {
            QMutexLocker Locked(&FLock);
            FShown << Message.arguments().value(0).toStringList();
        }
        return Connection.send(Message.createReply());
    }
    QString introspect(const QString&) const override { return {}; }

private:
    QMutex FLock;
    QStringList FShown;
};

// The window with the folder opener kept out of the test.
class TOpenForm : public TOLMMainForm {
public:
    QStringList Opened;
    void OpenFolder(const QString& Path) override { Opened << Path; }
};

} // namespace

TEST(OpenDestination, AFileIsShownSelectedByTheFileManagerElseItsFolderOpens)
{
    EnsureUIEnvironment();
    TPrivateBus Bus;
    ASSERT_FALSE(Bus.Address().isEmpty()) << "dbus-daemon did not start";
    // The stand-in answers on a thread of its own, as a file manager would
    // in a process of its own.
    QThread Thread;
    auto* StandIn = new TFileManagerStandIn;
    StandIn->moveToThread(&Thread);
    Thread.start();
    struct TCleanUp {
        QThread& Thread;
        TFileManagerStandIn* StandIn;
        ~TCleanUp()
        {
            FileManagerBusAddress().clear();
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
            Thread.quit();
            Thread.wait();
            delete StandIn;
        }
    } CleanUp{Thread, StandIn};
    QDBusConnection Service = QDBusConnection::connectToBus(Bus.Address(), QStringLiteral("stand-in"));
    ASSERT_TRUE(Service.isConnected());
    ASSERT_TRUE(Service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), StandIn));
    FileManagerBusAddress() = Bus.Address();

    QTemporaryDir Out;
    const QString File = Out.filePath(QStringLiteral("Harbour newsletter 100%.pdf"));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    const QString Uri = QUrl::fromLocalFile(File).toString(QUrl::FullyEncoded);

    const struct {
        bool FileManager;
        QString Destination;
        QStringList Shown;
        QStringList Opened;
    } Cases[] = {
        {true, File, {Uri}, {}},
        {true, Out.path(), {}, {Out.path()}},
        {false, File, {}, {Out.path()}},
    };
    for (const auto& C : Cases) {
        if (C.FileManager) ASSERT_TRUE(Service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        else ASSERT_TRUE(Service.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
        const QStringList Before = StandIn->Shown();
        TOpenForm Form;
        Form.OpenDestination(C.Destination);
        EXPECT_EQ(StandIn->Shown().mid(Before.size()), C.Shown) << C.Destination.toStdString();
        EXPECT_EQ(Form.Opened, C.Opened) << C.Destination.toStdString();
    }
}
