#include "Converter/Core/CmdLineRun.h"

#include "Common/Exceptions.h"
#include "Common/StopSignals.h"

#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Core/cmTranslate.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>
#include <optional>

namespace {

std::optional<QStringList>& ArgumentsOverride()
{
    static std::optional<QStringList> A;
    return A;
}

QHash<int, QString>& Messages()
{
    static QHash<int, QString> M{
        {2, QStringLiteral("Error in command line")},
        {3, QStringLiteral("No source or destination")},
        {4, QStringLiteral("Exception")},
        {5, QStringLiteral("Internal error. Please report to developers - "
                           "<a href=\"mailto:support@dunmarrow.example\">support@dunmarrow.example</a>")},
        {7, QStringLiteral("Invalid source files")},
    };
    return M;
}

void Print(FILE* Stream, const QString& Text)
{
    const QByteArray B = Text.toUtf8();
    std::fwrite(B.constData(), 1, size_t(B.size()), Stream);
    if (!Text.endsWith(QLatin1Char('\n'))) std::fputc('\n', Stream);
    std::fflush(Stream);
}

// While a run without a log file goes on, its errors and warnings go to
// standard error; the options forget the receiver when the run is over. The
// messages of the libraries the run loads go with them, or into the log
// file (with the details of a run) where the run keeps one.
class TConsoleLog {
public:
    explicit TConsoleLog(TCustomProperties* P) : FP(P)
    {
        FP->SetOnUnlogged([](TLogInfo Info, const QString& FileName, const QString& Msg) {
            if (Info == liError || Info == liWarning) Print(stderr, ConsoleLogLine(Info, FileName, Msg));
        });
        SetLibraryMessageSink([P](const QString& Msg) {
            if (P->LogFileName().isEmpty()) Print(stderr, Msg);
            else P->AddLog(liMessage, QString(), Msg);
        });
    }
    ~TConsoleLog()
    {
        SetLibraryMessageSink(nullptr);
        FP->SetOnUnlogged(nullptr);
    }
    TConsoleLog(const TConsoleLog&) = delete;
    TConsoleLog& operator=(const TConsoleLog&) = delete;

private:
    TCustomProperties* FP;
};

QString UsageText(const TCommandKeys& Keys)
{
    return Translate(QStringLiteral("Usage:")) + QLatin1Char(' ') + TCommandKeys::ExeName() + QLatin1Char(' ') +
           Translate(Keys.Usage) + QLatin1Char('\n') +
           Translate(QStringLiteral("If you have a path with spaces use quotation marks.")) + QLatin1Char('\n');
}

TConverterCommandKeys* ProjectKeys()
{
    return CmdProjectKeys();
}

// The XML log is written when the run is over: one that can't be written
// then ends the run as a log that can't be used does (state 4), its error
// told where the run's errors go, rather than a run that reports success.
// Weighed: the keys have weighed the log's name against the files the run
// reads and writes; a run refused before that writes its log only where
// no file or an earlier log is.
void SaveXMLLog(TCustomProperties& P, int& State, QString& ErrorText, bool Weighed)
{
    TXMLLog* X = P.XMLLog();
    if (!X || X->FileName().isEmpty()) return;
    // Written once: the options, let go, would write it again, and a pipe
    // whose reader has had the log would wait for another for ever.
    const auto Written = qScopeGuard([X] { X->LetGo(); });
    try {
        // A run that did nothing (refused, failed at its start) has its log
        // too: the last run's must not be read for this one's.
        X->Save(true, !Weighed);
    } catch (const Exception& E) {
        State = 4;
        ErrorText = E.Message();
        if (P.LogFileName().isEmpty()) Print(stderr, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + ErrorText);
        else P.AddLog(liError, QString(), ErrorText);
    }
}

// The settings file the run rewrote (the number it counts on with) and the
// disk did not take stays as it was before the run; that is told on
// standard error and in the run's log, and the run's state is its own.
void TellSettingsNotWritten(TCustomProperties& P)
{
    const IXMLIni* Ini = CmdProjectDesktopIni();
    const QString Text = SettingsNotWrittenText(Ini);
    if (Text.isEmpty()) return;
    const QString Log = P.LogFileName();
    if (Log.compare(QLatin1String("stderr"), Qt::CaseInsensitive) != 0) Print(stderr, ConsoleLogLine(liWarning, QString(), Text));
    if (!Log.isEmpty()) P.AddLog(liWarning, Ini->GetFileName(), Text);
}

} // namespace

QString SettingsNotWrittenText(const IXMLIni* Ini)
{
    const auto* File = dynamic_cast<const TXMLIni*>(Ini);
    if (!File || File->WriteError().isEmpty()) return QString();
    QString Text = File->WriteError();
    if (!Text.endsWith(QLatin1Char('.'))) Text += QLatin1Char('.');
    return Text + QLatin1Char(' ') + Translate(QStringLiteral("The settings file is kept as it was."));
}

int& CmdLineRunState()
{
    static int State = 0;
    return State;
}

void SetProcessArguments(const QStringList& Arguments)
{
    ArgumentsOverride() = Arguments;
}

QStringList ProcessArguments()
{
    if (ArgumentsOverride()) return *ArgumentsOverride();
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

QString JoinCommandLine(const QStringList& Arguments)
{
    QStringList Parts;
    for (const QString& A : Arguments) {
        const bool Quote = A.isEmpty() || A.contains(QLatin1Char(' ')) || A.contains(QLatin1Char('"'))
                           || A.indexOf(QLatin1Char('-'), 1) > 0;
        // A double quote inside stays one: the parser reads two in a row
        // inside a quoted text as one.
        Parts << (Quote ? QLatin1Char('"') + QString(A).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"') : A);
    }
    return Parts.join(QLatin1Char(' '));
}

bool IsInitCommandLine(const QStringList& Arguments)
{
    return Arguments.size() == 2 && QString::compare(Arguments[1].mid(1), QStringLiteral("init"), Qt::CaseInsensitive) == 0;
}

QString StripProgramName(const QString& CommandLine)
{
    if (CommandLine.startsWith(QLatin1Char('"'))) {
        const qsizetype Q = CommandLine.indexOf(QLatin1Char('"'), 1);
        if (Q < 0) return QString();
        return CommandLine.mid(Q + 2);
    }
    const qsizetype B = CommandLine.indexOf(QLatin1Char(' '));
    return B < 0 ? CommandLine : CommandLine.mid(B + 1);
}

QString CmdLineStateMessage(int State)
{
    return Messages().value(State);
}

QString ConsoleLogLine(TLogInfo Info, const QString& FileName, const QString& Msg)
{
    // The converter's failure entries put "Source=" and "Destination=" on
    // lines of their own; here each entry is one line.
    static const QRegularExpression Breaks(QStringLiteral("\\s*[\\r\\n]\\s*"));
    QString Text = FileName.isEmpty() ? Msg : FileName + QStringLiteral(": ") + Msg;
    Text.replace(Breaks, QStringLiteral(" "));
    const QString Kind = Info == liError ? Translate(QStringLiteral("Error")) : Translate(QStringLiteral("Warning"));
    return Kind + QStringLiteral(": ") + Text.trimmed();
}

bool RunCommandLine(const QString& CommandLine, QString& ErrorText)
{
    int& State = CmdLineRunState();
    ErrorText.clear();
    const QStringList Args = ProcessArguments();
    if (CommandLine.isEmpty() && IsInitCommandLine(Args)) {
        CmdProjectUpdateRegistry();
        return false;
    }
    if (CommandLine.isEmpty() && Args.size() <= 1) {
        State = 1;
        return false;
    }
    State = 5;
    TConverterCommandKeys* Keys = ProjectKeys();
    if (!Keys) {
        Print(stderr, QStringLiteral("CommandKeys not Found!"));
        return false;
    }
    TCustomProperties* P = Keys->GetProperties();
    const QString Line = CommandLine.isEmpty() ? JoinCommandLine(Args) : CommandLine;
    State = 2;
    bool ConverterMade = false;
    // The receiver hears only what no log file took, so it listens from the
    // start: opening the archive while the keys are applied already tells
    // what of it is damaged or lost.
    TConsoleLog Console(P);
    // Whatever ends the run, its XML log is written; help asked for and a
    // wizard cancelled are no run, and an earlier log stays.
    bool NoRun = false, Weighed = false;
    const auto LogTheRun = qScopeGuard([&] {
        TellSettingsNotWritten(*P);
        if (!NoRun) SaveXMLLog(*P, State, ErrorText, Weighed);
    });
    try {
        // Errors while the keys are applied end the run (state 4); only a
        // line in which the keys find nothing is refused (state 2).
        const bool Found = Keys->ProcessCommandLine(Line);
        Weighed = true;
        if (!Found) return false;
        if (Keys->KeyExists(QStringLiteral("-h"), QStringLiteral("-Help")) || Keys->KeyExists(QStringLiteral("-?")) ||
            Keys->KeyExists(QStringLiteral("-v"), QStringLiteral("-version"))) {
            if (Keys->KeyExists(QStringLiteral("-v"), QStringLiteral("-version")))
                Print(stdout, TCommandKeys::ExeName() + QLatin1Char(' ') +
                                  (QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString()));
            else
                Print(stdout, UsageText(*Keys) + QLatin1Char('\n') + Keys->GetTextHelp());
            State = 0;
            NoRun = true;
            return false;
        }
        P->AddLog(liMessage, QStringLiteral("cmd"), Line);
        State = 3;
        if (P->List().Count() == 0 && !Keys->AllowEmptyFileList) {
            P->AddLog(liWarning, QString(), QStringLiteral("No file found"));
            return false;
        }
        const bool CanShowDialogs = CmdLineProject().CanShowDialogs && CmdLineProject().CanShowDialogs();
        if (Keys->ShowWizard()) {
            // A wizard nobody can see would wait for ever.
            if (!CanShowDialogs) throw Exception(QStringLiteral("The wizard needs a display: run it on the desktop"));
            if (!P->InitDestination()) {
                State = 7;
                P->AddLog(liError, QString(), QStringLiteral("Invalid source files"));
                return false;
            }
            const QString Name = CmdProjectFindWizard(P->GetConvertTypeCmd());
            const bool CombineAsked = P->CombineFiles();
            const bool Accepted = CmdProjectExecuteWizard(Name, P);
            // A stop signal closes the wizard: the run goes on only to be
            // cancelled before its first entry, as both logs then tell.
            if (!Accepted && StopSignal() == 0) {
                NoRun = true;
                return true;
            }
            // The wizard's destination pages write a file per item: a
            // joining asked for with "-combine" is off, and the log says so.
            if (Accepted && CombineAsked && !P->CombineFiles())
                P->AddLog(liWarning, QString(),
                          Translate(QStringLiteral("Joining is off: a run with -wizard writes a file per item, -combine is not used")));
            if (IXMLIni* Ini = CmdProjectDesktopIni(); Accepted && Ini && Ini->OpenKey(QStringLiteral("\\Desktop\\Properties"), true)) {
                P->SaveRunSettings(*Ini);
                Ini->Flush();
            }
        }
        std::unique_ptr<TCustomConverter> Converter = CmdProjectCreateConverter(P);
        ConverterMade = true;
        Converter->Progress().Load(P->GetConvertTypeCmd(), CmdProjectConverters());
        // Dialogs only where a person can answer them: on a display, in a
        // run that has a window of its own (the wizard's). Everywhere else
        // the silent controller answers from the options (ForceOverwrite,
        // CheckFileMode) and nothing waits.
        ITaskControllerPtr Controller;
        if (P->LogFileName().isEmpty() && Keys->ShowWizard() && CanShowDialogs) {
            auto G = std::make_shared<TGUITaskController>(Converter.get());
            if (Keys->KeyExists(QStringLiteral("-fo"))) G->SetForceOverwrite(true);
            Controller = G;
        } else {
            Controller = std::make_shared<TCustomTaskController>(Converter.get());
        }
        Converter->SetController(Controller);
        // Ctrl+C or SIGTERM cancels the run as the window's Cancel does:
        // the entry under way ends, the rest are not converted.
        Converter->SetOnProgress([](TObject*, int, int, bool& Cancel) { Cancel = Cancel || StopSignal() != 0; });
        Converter->Execute();
        if (const QString Stopped = Converter->LogStopSignal(); !Stopped.isEmpty()) {
            // Not complete: a script must not take it for a finished run.
            State = 4;
            ErrorText = Stopped;
        } else if (!Converter->StoppedBy().isEmpty()) {
            // An output that could not be written ended the run (it is
            // logged and was told already).
            State = 4;
            ErrorText = Converter->StoppedBy();
        } else if (P->LogInfo[liSuccess] == 0) State = 10;
        else if (P->LogInfo[liError] > 0) State = 8;
        else if (P->LogInfo[liWarning] > 0) State = 9;
        else State = 0;
        SaveXMLLog(*P, State, ErrorText, Weighed);
        return true;
    } catch (const std::exception& E) {
        // A source that holds nothing is no source; it is told, without the help.
        State = dynamic_cast<const ENothingToConvert*>(&E) ? 3 : 4;
        const auto* Ex = dynamic_cast<const Exception*>(&E);
        ErrorText = Ex ? Ex->Message() : QString::fromUtf8(E.what());
        if (P->LogFileName().isEmpty()) Print(stderr, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + ErrorText.left(4096));
        else if (!ConverterMade) P->AddLog(liError, QString(), ErrorText);
        return true;
    }
}

bool ExecuteCommandLine(const QString& CommandLine)
{
    QString ErrorText;
    bool R = RunCommandLine(CommandLine, ErrorText);
    const int State = CmdLineRunState();
    TConverterCommandKeys* Keys = ProjectKeys();
    QString Message = CmdLineStateMessage(State);
    if (Keys && Keys->GetProperties() && Keys->GetProperties()->LogFileName().isEmpty() && !ErrorText.isEmpty())
        Messages()[4] = ErrorText;
    if (State == 4 && !ErrorText.isEmpty()) Message = ErrorText;
    if (State == 2 && !ErrorText.isEmpty()) Message += QStringLiteral(": ") + ErrorText;
    if (!R && State > 1) {
        R = true;
        const QString Cmd = CommandLine.isEmpty() ? JoinCommandLine(ProcessArguments()) : CommandLine;
        if (Keys) {
            Print(stderr, Translate(QStringLiteral("Error:")) + QStringLiteral("\n  ") + TranslateMsg(Message) +
                              QStringLiteral("\n\n") + Translate(QStringLiteral("Command line: ")) +
                              QStringLiteral("\n  ") + StripProgramName(Cmd) + QStringLiteral("\n\n") +
                              UsageText(*Keys) + QLatin1Char('\n') + Keys->GetTextHelp());
        } else {
            Print(stderr, TranslateMsg(Message));
        }
    }
    return R;
}
