#include "Platform/Office/OfficeSession.h"

#include "Common/OwnFolders.h"
#include "Common/StopSignals.h"
#include "Common/xFileUtil.h"
#include "Platform/Office/OfficeFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <signal.h>
#include <unistd.h>

namespace {

// The interpreter that the office program's Python bridge belongs to.
const char* const kPython = "/usr/bin/python3";
const char* const kDefaultOffice = "/usr/lib/libreoffice/program/soffice";
// Unreachable proxy for every web address the office program might try.
const char* const kNoProxy = "http://127.0.0.1:9";

QString& ProgramSetting()
{
    static QString Program;
    static bool Init = false;
    if (!Init) {
        Init = true;
        Program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (Program.isEmpty() && QFileInfo(QString::fromLatin1(kDefaultOffice)).isExecutable())
            Program = QString::fromLatin1(kDefaultOffice);
    }
    return Program;
}

bool ProgramFound(const QString& Program)
{
    if (Program.isEmpty()) return false;
    const QFileInfo Info(Program);
    return Info.isAbsolute() ? Info.isExecutable() : !QStandardPaths::findExecutable(Program).isEmpty();
}

QString Extension(TOfficeFormat Format)
{
    switch (Format) {
    case TOfficeFormat::RTF: return QStringLiteral("rtf");
    case TOfficeFormat::DOC: return QStringLiteral("doc");
    case TOfficeFormat::DOCX: return QStringLiteral("docx");
    }
    return {};
}

QString FilterName(TOfficeFormat Format)
{
    switch (Format) {
    case TOfficeFormat::RTF: return QStringLiteral("Rich Text Format");
    case TOfficeFormat::DOC: return QStringLiteral("MS Word 97");
    case TOfficeFormat::DOCX: return QStringLiteral("MS Word 2007 XML");
    }
    return {};
}

// Settings of the private profile: macros never run, documents fetch
// nothing from untrusted places, web addresses go to a closed port.
const char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetNoProxy" oor:op="fuse"><value></value></prop></item>
</oor:items>
)";

// Whether a new user and network namespace can be had: then the helper and
// the office program run without any network at all.
bool CanUnshareNetwork()
{
    static const bool Result = [] {
        const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (Unshare.isEmpty()) return false;
        QProcess P;
        P.start(Unshare, {QStringLiteral("-rn"), QStringLiteral("--"), QStringLiteral("true")});
        return P.waitForFinished(10000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    }();
    return Result;
}

} // namespace

TOfficeFormat OfficeFormatOfFile(const QString& FileName)
{
    const QString Ext = ExtractFileExtNoDot(FileName);
    if (Ext == QLatin1String("docx")) return TOfficeFormat::DOCX;
    if (Ext == QLatin1String("rtf")) return TOfficeFormat::RTF;
    return TOfficeFormat::DOC;
}

class TOfficeSession::TImpl {
public:
    explicit TImpl(TOfficeSession& Owner) : FOwner(Owner) {}
    ~TImpl() { Stop(); }

    // The answer to Req. When the office program or its helper dies on
    // the way, a new one is started and given Req once more: the office
    // program may have died of an earlier document. A document that kills
    // it again fails.
    QJsonObject Request(const QJsonObject& Req)
    {
        for (int Attempt = 1;; ++Attempt) {
            // A helper that ended (its office program failed) is started anew.
            if (FProcess && FProcess->state() != QProcess::Running) Kill();
            if (!FProcess) Start();
            FProcess->write(QJsonDocument(Req).toJson(QJsonDocument::Compact) + '\n');
            QJsonObject Answer;
            if (ReadAnswer(FOwner.RequestTimeout, Answer)) {
                const bool Ended = Answer.value(QStringLiteral("ended")).toBool();
                // The helper ends with its office program.
                if (Ended) Kill();
                if (!Ended || Attempt == 2) return Answer;
                continue;
            }
            const bool Ended = FProcess->state() != QProcess::Running;
            Kill();
            if (!Ended)
                throw EOfficeError(QStringLiteral("The office program did not finish the conversion in %1 seconds")
                                       .arg(FOwner.RequestTimeout));
            if (Attempt == 2) throw EOfficeError(QStringLiteral("The office program ended during the conversion"));
        }
    }

    // Runs one request that writes Dest in Format: the office program
    // writes the document in a folder of its own in the private temporary
    // folder (its lock and temporary files beside it go with the folder);
    // the document is checked whole and then put in place. The pictures the
    // office program took out of it are answered.
    TOfficeLeftOut Write(QJsonObject Req, const QString& Dest, TOfficeFormat Format)
    {
        MakeFolder(ExtractPathEx(Dest));
        const QString Work = GetNewTempFolderName();
        MakeFolder(Work);
        const auto Remove = qScopeGuard([&] { DeleteFolder(Work, true, true); });
        const QString Made = Work + QStringLiteral("/document.") + Extension(Format);
        Req.insert(QStringLiteral("dest"), Made);
        const QJsonObject Answer = Request(Req);
        if (!Answer.value(QStringLiteral("ok")).toBool()) {
            // The disk would not take the document: the run's outputs fail
            // as any write does.
            if (const int Error = Answer.value(QStringLiteral("errno")).toInt())
                throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2")
                                            .arg(Dest, QString::fromLocal8Bit(std::strerror(Error))));
            const QString Why = Answer.value(QStringLiteral("error")).toString();
            throw EOfficeError(QStringLiteral("The office program could not convert \"%1\"%2")
                                   .arg(ExtractNameEx(Dest), Why.isEmpty() ? QString() : QStringLiteral(": ") + Why));
        }
        if (GetFileSizeByName(Made) <= 0)
            throw EOfficeError(QStringLiteral("The office program wrote nothing for \"%1\"").arg(ExtractNameEx(Dest)));
        if (const QString Fault = OfficeDocumentFault(Made, Format); !Fault.isEmpty())
            throw EOfficeError(QStringLiteral("The office program wrote an incomplete document for \"%1\": %2")
                                   .arg(ExtractNameEx(Dest), Fault));
        PlaceOfficeOutput(Made, Dest);
        const auto Names = [&Answer](const char* Key) {
            QStringList List;
            for (const QJsonValue& V : Answer.value(QLatin1String(Key)).toArray()) List << V.toString();
            return List;
        };
        return {Names("unreadable")};
    }

    void Stop()
    {
        if (!FProcess) return;
        // Without input the helper closes the office program and ends.
        FProcess->closeWriteChannel();
        // After a stop signal nothing of it is waited for.
        if (StopSignal() != 0 || !FProcess->waitForFinished(30000)) Kill();
        FProcess.reset();
        ReleaseOwnProcessGroup(FGroup);
        FGroup = 0;
        DropFolder();
    }

    bool Running() const { return FProcess != nullptr; }

private:
    void Start()
    {
        const QString Office = ProgramSetting();
        if (!ProgramFound(Office))
            throw EOfficeNotStarted(QStringLiteral("DOC, DOCX and RTF output needs LibreOffice Writer (package "
                                                   "libreoffice-writer-nogui), which is not installed"));
        if (!QFileInfo(QString::fromLatin1(kPython)).isExecutable())
            throw EOfficeNotStarted(QStringLiteral("DOC, DOCX and RTF output needs Python 3 with the LibreOffice "
                                                   "bridge (package python3-uno), which is not installed"));
        // Everything of the helper and the office program lives in one
        // folder of the private temporary folder, removed when they end:
        // the profile, and a home, temporary and runtime folder of their
        // own, so that their lock files, temporary files and settings
        // cache never land in the user's folders or a shared one.
        const QString Folder = GetNewTempFolderName();
        MakeFolder(Folder);
        FFolder = Folder;
        // Gone again when the helper does not start.
        const auto Drop = qScopeGuard([this] {
            if (!FProcess) DropFolder();
        });
        const QString Script = Folder + QStringLiteral("/office_helper.py");
        const QString Profile = Folder + QStringLiteral("/profile");
        const QString Home = Folder + QStringLiteral("/home");
        const QString Temp = Folder + QStringLiteral("/tmp");
        const QString Runtime = Folder + QStringLiteral("/runtime");
        Q_INIT_RESOURCE(Office);
        QFile Resource(QStringLiteral(":/office/office_helper.py"));
        if (!Resource.open(QIODevice::ReadOnly))
            throw EOfficeNotStarted(QStringLiteral("The office program's helper is missing from the program"));
        WriteOfficeFile(Script, Resource.readAll());
        // The office program runs without these settings only if it can't
        // run at all: a profile that can't be written fails the start.
        MakeFolder(Profile + QStringLiteral("/user"));
        WriteOfficeFile(Profile + QStringLiteral("/user/registrymodifications.xcu"), kProfileSettings);
        for (const QString& F : {Home, Temp, Runtime}) MakeFolder(F);

        static std::atomic<int> Counter{0};
        const QString Pipe = QStringLiteral("wendlore%1_%2").arg(::getpid()).arg(++Counter);
        QStringList Args{Script, Office, Profile, Pipe, QString::number(FOwner.StartTimeout)};
        QString Program = QString::fromLatin1(kPython);
        if (CanUnshareNetwork()) {
            Args.prepend(Program);
            Args.prepend(QStringLiteral("--"));
            Args.prepend(QStringLiteral("-rn"));
            Program = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        }
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"http_proxy", "https_proxy", "ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY"})
            Env.insert(QString::fromLatin1(Name), QString::fromLatin1(kNoProxy));
        for (const char* Name : {"no_proxy", "NO_PROXY", "PYTHONPATH", "PYTHONHOME", "DISPLAY", "WAYLAND_DISPLAY"})
            Env.remove(QString::fromLatin1(Name));
        Env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
        // The user's own fonts stay in sight; everything written goes below
        // the folder.
        if (!Env.contains(QStringLiteral("XDG_DATA_HOME")))
            Env.insert(QStringLiteral("XDG_DATA_HOME"), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        Env.insert(QStringLiteral("HOME"), Home);
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/.config"));
        Env.insert(QStringLiteral("XDG_CACHE_HOME"), Home + QStringLiteral("/.cache"));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
        for (const char* Name : {"TMPDIR", "TMP", "TEMP"}) Env.insert(QString::fromLatin1(Name), Temp);
        Env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));

        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessEnvironment(Env);
        FProcess->setWorkingDirectory(Folder);
        // Its own process group, so that nothing of it outlives a kill.
        FProcess->setChildProcessModifier([] { ::setsid(); });
        FProcess->start(Program, Args);
        if (!FProcess->waitForStarted(30000)) {
            FProcess.reset();
            DropFolder();
            throw EOfficeNotStarted(QStringLiteral("The office program's helper could not be started"));
        }
        FGroup = pid_t(FProcess->processId());
        // The office program writes into the private temporary folder: a
        // process ended at once ends it before it removes that folder.
        HoldOwnProcessGroup(FGroup);
        QJsonObject Answer;
        if (!ReadAnswer(FOwner.StartTimeout + 30, Answer) || !Answer.value(QStringLiteral("ok")).toBool()) {
            QString Why = Answer.value(QStringLiteral("error")).toString();
            if (Why.isEmpty() && FProcess) Why = QString::fromUtf8(FProcess->readAllStandardError()).trimmed().section(u'\n', -1);
            Kill();
            throw EOfficeNotStarted(QStringLiteral("The office program could not be started") +
                                    (Why.isEmpty() ? QString() : QStringLiteral(": ") + Why));
        }
    }

    bool ReadAnswer(int Seconds, QJsonObject& Answer)
    {
        QDeadlineTimer Deadline(qint64(Seconds) * 1000);
        while (!FProcess->canReadLine()) {
            if (FProcess->state() != QProcess::Running) return false;
            if (Deadline.hasExpired()) return false;
            if (StopSignal() != 0) {
                // The run stops: the request is dropped with the office
                // program, which may be busy with it for minutes.
                Kill();
                CheckStopSignal();
            }
            FProcess->waitForReadyRead(int(std::min<qint64>(Deadline.remainingTime(), 1000)));
        }
        Answer = QJsonDocument::fromJson(FProcess->readLine()).object();
        // Anything it said on its error channel is not needed any more.
        FProcess->readAllStandardError();
        return true;
    }

    void Kill()
    {
        if (!FProcess) return;
        // Its group also when the helper itself is gone (killed): the office
        // program it started would live on.
        if (FGroup > 0) ::kill(-FGroup, SIGKILL);
        if (FProcess->state() != QProcess::NotRunning) FProcess->waitForFinished(10000);
        FProcess.reset();
        ReleaseOwnProcessGroup(FGroup);
        FGroup = 0;
        DropFolder();
    }

    // The helper's folder goes with it: what the office program left there
    // when it was killed too.
    void DropFolder()
    {
        if (!FFolder.isEmpty()) DeleteFolder(FFolder, true, true);
        FFolder.clear();
    }

    TOfficeSession& FOwner;
    std::unique_ptr<QProcess> FProcess;
    pid_t FGroup = 0; // the helper's process group
    QString FFolder;  // the helper's own folder
};

namespace {
// Never destroyed: the session is stopped at exit, after static objects may
// have gone.
std::mutex& SessionLock()
{
    static std::mutex* M = new std::mutex;
    return *M;
}
} // namespace

TOfficeSession::TOfficeSession() : FImpl(std::make_unique<TImpl>(*this)) {}

TOfficeSession::~TOfficeSession() = default;

TOfficeSession& TOfficeSession::Instance()
{
    static TOfficeSession* Session = [] {
        auto* S = new TOfficeSession();
        // Ended before the application object goes, or at exit without one.
        if (QCoreApplication::instance()) qAddPostRoutine([] { TOfficeSession::Instance().Stop(); });
        std::atexit([] { TOfficeSession::Instance().Stop(); });
        return S;
    }();
    return *Session;
}

void TOfficeSession::SetProgram(const QString& Program)
{
    Instance().Stop();
    std::lock_guard<std::mutex> L(SessionLock());
    ProgramSetting() = Program;
}

QString TOfficeSession::Program()
{
    std::lock_guard<std::mutex> L(SessionLock());
    return ProgramSetting();
}

bool TOfficeSession::Available()
{
    std::lock_guard<std::mutex> L(SessionLock());
    return ProgramFound(ProgramSetting()) && QFileInfo(QString::fromLatin1(kPython)).isExecutable();
}

void TOfficeSession::Stop()
{
    std::lock_guard<std::mutex> L(SessionLock());
    FImpl->Stop();
}

bool TOfficeSession::Running() const
{
    std::lock_guard<std::mutex> L(SessionLock());
    return FImpl->Running();
}

namespace {

QString Absolute(const QString& FileName) { return QFileInfo(FileName).absoluteFilePath(); }

} // namespace

TOfficeLeftOut TOfficeSession::Convert(const QString& Source, TOfficeInput Input, const QString& Dest,
                                       TOfficeFormat Format, const TOfficePaper* Paper)
{
    if (!QFileInfo(Source).isFile()) throw EFileNotFound(QStringLiteral("File not found: \"%1\"").arg(Source));
    QJsonObject Req{{QStringLiteral("op"), QStringLiteral("convert")},
                    {QStringLiteral("source"), Absolute(Source)},
                    {QStringLiteral("filter"), FilterName(Format)}};
    if (Input == TOfficeInput::HTML) {
        Req.insert(QStringLiteral("infilter"), QStringLiteral("HTML (StarWriter)"));
        Req.insert(QStringLiteral("heldlinks"), true);
    }
    if (Input == TOfficeInput::RTF) Req.insert(QStringLiteral("infilter"), QStringLiteral("Rich Text Format"));
    if (Paper)
        Req.insert(QStringLiteral("paper"), QJsonObject{{QStringLiteral("width"), Paper->Width},
                                                        {QStringLiteral("height"), Paper->Height},
                                                        {QStringLiteral("left"), Paper->Left},
                                                        {QStringLiteral("top"), Paper->Top},
                                                        {QStringLiteral("right"), Paper->Right},
                                                        {QStringLiteral("bottom"), Paper->Bottom},
                                                        {QStringLiteral("landscape"), Paper->Landscape}});
    std::lock_guard<std::mutex> L(SessionLock());
    return FImpl->Write(Req, Dest, Format);
}

TOfficeLeftOut TOfficeSession::Merge(const QStringList& Parts, const QStringList& Headings, const QString& Base,
                                     const QString& Dest, TOfficeFormat Format, bool TOC, bool NewPage)
{
    QJsonArray JParts, JHeadings;
    for (const QString& P : Parts) JParts.append(Absolute(P));
    for (const QString& H : Headings) JHeadings.append(H);
    QJsonObject Req{{QStringLiteral("op"), QStringLiteral("merge")},
                    {QStringLiteral("parts"), JParts},
                    {QStringLiteral("headings"), JHeadings},
                    {QStringLiteral("filter"), FilterName(Format)},
                    {QStringLiteral("toc"), TOC},
                    {QStringLiteral("newpage"), NewPage}};
    if (!Base.isEmpty()) Req.insert(QStringLiteral("base"), Absolute(Base));
    std::lock_guard<std::mutex> L(SessionLock());
    return FImpl->Write(Req, Dest, Format);
}
