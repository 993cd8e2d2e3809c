#pragma once
// Mail reports run as the program runs them: a project module over an
// archive (or over messages made in the test), report options with chosen
// columns, and the converter calling the report task.

#include "tests/Mail/MailTaskFakes.h"

#include "Common/FileList.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Core/pmReportProp.h"
#include "Converter/Mail/dmOLM.h"
#include "Report/MailInfo.h"
#include "Report/MailReportSource.h"
#include "Report/pmReportTask.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The report task, the mail columns and the mail source, as the start-up
// registers them; a written report is not opened.
inline void RegisterMailReports()
{
    if (!ConverterManager().GetTask(100)) RegisterReportTask();
    RegisterMailReportColumns();
    RegisterMailReportSource();
    ReportOpener() = nullptr;
}

// A folder "root" of messages made in the test; a null message stands for
// one that cannot be read.
class TFakeReportProject : public TMailProjectData {
public:
    std::vector<IMailMessagePtr> Messages;

    IMailFolderPtr GetRootFolder() override { return std::make_shared<TFolder>(Messages.size()); }
    void DataModuleCreate() override
    {
        TMailProjectData::DataModuleCreate();
        MessageBus()->Subscribe(QStringLiteral("request.mail"), TMessageBusClientDataEvent(this, [this](TObject*, const QString&, void* D) {
                                    auto* Rec = static_cast<TMailMessage*>(D);
                                    Rec->Msg = Messages.at(size_t(Rec->FIndex));
                                }));
    }
    ~TFakeReportProject() override
    {
        if (MessageBus()) MessageBus()->Unsubscribe(static_cast<const void*>(this));
    }

private:
    class TFolder : public IMailFolder {
    public:
        explicit TFolder(size_t Count) : FCount(int(Count)) {}
        IMailFolderPtr GetFolder(int) override { return nullptr; }
        int Count() override { return 0; }
        QString Caption() override { return QStringLiteral("root"); }
        IMailMessageListPtr Messages() override
        {
            struct TList : TCustomMailMessageList {
                int N;
                explicit TList(int AN) : N(AN) {}
                IMailMessagePtr GetMail(int) override { return nullptr; }
                int Count() override { return N; }
            };
            return std::make_shared<TList>(FCount);
        }
        TMailFolderKind Kind() override { return mfkInbox; }
        void* MessageData(int) override { return nullptr; }

    private:
        int FCount;
    };
};

// The environment of a project module: settings in a folder of the test.
class TMailReportEnv {
public:
    TMailReportEnv()
    {
        InitProjectResources();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        ProductId() = QStringLiteral("RavelinWendlore");
        ProjectName() = QStringLiteral("Wendlore");
        RegisterMailReports();
        DefaultFolder() = Dir.path() + QLatin1Char('/');
    }
    ~TMailReportEnv()
    {
        DefaultFolder().clear();
        LastDestinationFolder().clear();
    }
    QTemporaryDir Dir;
};

// One report: options of the format with the chosen columns (captions
// given as "Name=Caption"), the source as the file list's one entry.
struct TReportRun {
    std::unique_ptr<TPMReportProperties> P = std::make_unique<TPMReportProperties>();
    bool Result = false;
    int Converted = 0;
    bool Cancelled = false;
    // The converter's progress, where a test cancels the run.
    TConverterProgressEvent OnProgress;

    TReportRun(int ConvertType, const QString& Folder, const QStringList& Columns = {})
    {
        P->SetDestination(QDir(Folder).filePath(QStringLiteral("x")));
        P->SetConvertType(ConvertType);
        if (!Columns.isEmpty()) {
            P->Layout()->Clear();
            for (const QString& C : Columns) {
                TReportColumn* Col = P->Layout()->Add(C.section(QLatin1Char('='), 0, 0));
                if (Col && C.contains(QLatin1Char('='))) Col->Caption = C.section(QLatin1Char('='), 1);
            }
        }
    }
    bool Execute(const QString& Source)
    {
        P->List().Clear();
        P->List().Add(Source);
        TWendloreConverter C(P.get());
        C.SetController(std::make_shared<TCustomTaskController>(&C));
        C.SetOnProgress(OnProgress);
        Result = C.Execute();
        Converted = C.ConvertedCount();
        Cancelled = C.Cancelled();
        return Result;
    }
    QString File() const { return P->Destination(); }
};

// Runs the Python reader of written reports; its output on failure.
inline QString CheckReport(const QStringList& Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("python3"), QStringList{QStringLiteral(WENDLORE_CHECK_REPORT)} + Args);
    if (!P.waitForFinished(300000)) return QStringLiteral("checker did not finish");
    const QString Out = QString::fromUtf8(P.readAll());
    return P.exitCode() == 0 ? QString() : Out + QStringLiteral("\nexit code %1").arg(P.exitCode());
}
