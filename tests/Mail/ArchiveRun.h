#pragma once
// A run over the messages of a generated archive, driven as the command line
// drives it: the archive module answers for the entries and, in a run of
// several threads, has them read on workers. What the run left behind is
// kept for comparing one run with another.

#include "Common/FileList.h"
#include "Common/xLogFile.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/dmOLM.h"
#include "OlmFixtures.h"
#include "tests/TestDefinitionCheck.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>

struct TArchiveRun {
    bool Result = false;
    QString Ended; // the error that ended the run, if one did
    std::array<int, liDebug + 1> Counts{}; // log entries by kind
    // The files written, by path below the destination.
    QMap<QString, QByteArray> Files;
    // The files of the run's temporary folder outside the destination
    // (apart from its settings and its log), by path below that folder:
    // the destination lies five folders down, so that a name climbing out
    // of it lands here. Setup may put files there beforehand.
    QMap<QString, QByteArray> Outside;
    // Each event of the log as "kind<TAB>file<TAB>message", without its time
    // and with the destination folder as "OUT/".
    QStringList Log;

    // Converts every item of the archive to Type on Threads threads (1: the
    // run's own), with the options Setup makes.
    static TArchiveRun Make(const QString& ArchiveName, TMailConvertType Type, int Threads,
                            const std::function<void(TMailProperties&)>& Setup = {})
    {
        TArchiveRun R;
        QTemporaryDir Dir;
        if (!Dir.isValid()) return R;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        InitProjectResources();
        // Attached messages are read as the program reads them.
        RegisterFileMailMsg();
        ProductId() = QStringLiteral("RavelinWendlore");
        ProjectName() = QStringLiteral("Wendlore");
        const QString Out = Dir.filePath(QStringLiteral("1/2/3/4/5/out")) + QLatin1Char('/');
        const QString LogName = Dir.filePath(QStringLiteral("run.log"));
        {
            auto Project = TProjectData::Create<TWendloreProjectData>();
            Project->SetArchiveName(OlmFixture(ArchiveName));
            TOLMProperties P;
            P.SetConvertType(Type);
            P.SetDestination(Out);
            P.SetThreadCount(Threads);
            P.SetLogFileName(LogName);
            P.SetLogVerbosity(lvDetail);
            if (Setup) Setup(P);
            Project->ExpandMailPath(QStringLiteral("root"), P.List(), false);
            TWendloreConverter C(&P);
            C.SetController(std::make_shared<TCustomTaskController>(&C));
            try {
                R.Result = C.Execute();
            } catch (const Exception& E) {
                // An error that ends the run is part of what it did.
                R.Ended = E.Message();
            }
            R.Counts = P.LogInfo;
            P.List().Clear();
        }
        const QString Config = Dir.filePath(QStringLiteral("config")) + QLatin1Char('/');
        for (QDirIterator It(Dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); It.hasNext();) {
            const QString Name = It.next();
            if (Name == LogName || Name.startsWith(Config)) continue;
            QFile F(Name);
            const QByteArray Bytes = F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
            if (Name.startsWith(Out)) R.Files.insert(Name.mid(Out.size()), Bytes);
            else R.Outside.insert(Name.mid(Dir.path().size() + 1), Bytes);
        }
        QFile L(LogName);
        const QString Text = L.open(QIODevice::ReadOnly) ? QString::fromUtf8(L.readAll()) : QString();
        for (const TLogLine& E : TxLogFile::SplitEntries(Text)) {
            QString Line = E.Kind + QLatin1Char('\t') + E.FileName + QLatin1Char('\t') + E.Msg;
            R.Log << Line.replace(Out, QStringLiteral("OUT/"));
        }
        return R;
    }

    // The events whose message holds Text.
    QStringList Events(const QString& Text) const { return Log.filter(Text); }
};

// Expects Many to have written, told and answered what One did. Comparable
// gives the part of a file (by name) that must be the same; all of it when
// not given.
inline void ExpectSameRun(const TArchiveRun& One, const TArchiveRun& Many,
                          const std::function<QByteArray(const QString&, const QByteArray&)>& Comparable = {})
{
    EXPECT_EQ(Many.Log, One.Log);
    EXPECT_EQ(Many.Counts, One.Counts);
    EXPECT_EQ(Many.Result, One.Result);
    EXPECT_EQ(Many.Ended, One.Ended);
    EXPECT_EQ(Many.Files.keys(), One.Files.keys());
    for (auto It = One.Files.cbegin(); It != One.Files.cend(); ++It) {
        const QByteArray Other = Many.Files.value(It.key());
        if (Comparable) EXPECT_EQ(Comparable(It.key(), Other), Comparable(It.key(), It.value())) << It.key().toStdString();
        else EXPECT_EQ(Other, It.value()) << It.key().toStdString();
    }
}
