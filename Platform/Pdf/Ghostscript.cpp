/*
 * Builds a Ghostscript command line for one conversion and runs it inside this process.
 * RunGhostscript gets the list from GhostscriptArgs and passes it to the function that
 * GhostscriptProc holds, which is RunLibrary until another is assigned. RunLibrary creates an
 * interpreter for each call, collects what it prints and deletes it again. Without the library, a
 * second RunLibrary just fails with a message.
 */
#include "Platform/Pdf/Ghostscript.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <vector>

#ifdef WENDLORE_HAVE_GHOSTSCRIPT
#include <ghostscript/iapi.h>
#include <ghostscript/gserrors.h>
#endif

namespace {

// A path as Ghostscript reads it in an argument: "%" starts a pattern there.
QString Literal(const QString& Path)
{
    QString P = QFileInfo(Path).absoluteFilePath();
    return P.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

#ifdef WENDLORE_HAVE_GHOSTSCRIPT
// What Ghostscript says is kept for the error text, up to a size.
int Keep(void* Handle, const char* Text, int Length)
{
    auto* Said = static_cast<QByteArray*>(Handle);
    // The size is tested before appending and each piece is cut to 4096 bytes, so Said can pass
    // 4096 but stays below 8192.
    if (Said->size() < 4096) Said->append(Text, qMin(Length, 4096));
    // The full length is reported even when text was dropped; a smaller count would look like a
    // failed write.
    return Length;
}

int NoInput(void*, char*, int) { return 0; }

bool RunLibrary(const QStringList& Args, QString& Error)
{
    // One interpreter at a time: the library keeps some state per process.
    static QMutex Lock;
    QMutexLocker Locked(&Lock);
    void* Instance = nullptr;
    if (gsapi_new_instance(&Instance, nullptr) < 0 || !Instance) {
        Error = QStringLiteral("Ghostscript could not be started");
        return false;
    }
    QByteArray Said;
    gsapi_set_stdio_with_handle(Instance, NoInput, Keep, Keep, &Said);
    gsapi_set_arg_encoding(Instance, GS_ARG_ENCODING_UTF8);
    // argv[0] is the program's name, as for the program.
    std::vector<QByteArray> Bytes{QByteArrayLiteral("gs")};
    for (const QString& A : Args) Bytes.push_back(A.toUtf8());
    std::vector<char*> Argv;
    // Argv only points into Bytes, so Bytes must stay unchanged while the interpreter uses the
    // arguments.
    for (QByteArray& B : Bytes) Argv.push_back(B.data());
    int Code = gsapi_init_with_args(Instance, int(Argv.size()), Argv.data());
    // Exit is due once init was called, even if that failed, and must come before the instance is
    // deleted.
    const int Exit = gsapi_exit(Instance);
    // Quit is a normal end, so it counts as 0, and then the code from exit decides.
    if (Code == gs_error_Quit) Code = 0;
    if (Code == 0) Code = Exit;
    gsapi_delete_instance(Instance);
    if (Code == 0) return true;
    Error = QString::fromUtf8(Said).simplified();
    if (Error.isEmpty()) Error = QStringLiteral("Ghostscript failed (%1)").arg(Code);
    return false;
}
#else
bool RunLibrary(const QStringList&, QString& Error)
{
    Error = QStringLiteral("Ghostscript is not built into this program");
    return false;
}
#endif

} // namespace

TGhostscriptProc& GhostscriptProc()
{
    static TGhostscriptProc Proc = RunLibrary;
    return Proc;
}

QStringList GhostscriptArgs(const QString& Device, const QString& Input, const QString& Output,
                            const QStringList& Options, bool PageFiles)
{
    QString Out = Literal(Output);
    if (PageFiles) {
        const QFileInfo Info(Output);
        const QString Suffix = Info.suffix().isEmpty() ? QString() : QLatin1Char('.') + Info.suffix();
        // The suffix comes off after the doubling, so the added "%d" stays single: "page.eps"
        // becomes "page%d.eps".
        Out.chop(Suffix.size());
        Out += QStringLiteral("%d") + Suffix;
    }
    QStringList Args{QStringLiteral("-dSAFER"),  QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                     QStringLiteral("-dQUIET"),  QStringLiteral("-dNOPROMPT"),
                     QStringLiteral("-sDEVICE=") + Device, QStringLiteral("-sOutputFile=") + Out};
    Args << Options;
    // After "-f" the input is a file even when its name starts with "-" or "@".
    Args << QStringLiteral("-f") << QFileInfo(Input).absoluteFilePath();
    return Args;
}

bool RunGhostscript(const QString& Device, const QString& Input, const QString& Output, QString& Error,
                    const QStringList& Options, bool PageFiles)
{
    Error.clear();
    const TGhostscriptProc& Proc = GhostscriptProc();
    if (!Proc) {
        Error = QStringLiteral("Ghostscript is not built into this program");
        return false;
    }
    return Proc(GhostscriptArgs(Device, Input, Output, Options, PageFiles), Error);
}
