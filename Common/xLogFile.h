#pragma once
// The text log of a conversion run: one tab-separated line per event, written
// to a file or to the console, from any number of threads.
//
// Line form: kind word, TAB, date and time, TAB, "file name", TAB, "message".
// The file name and the message are written unchanged, whatever they hold:
// an archive path keeps its backslashes, and a message with line breaks (the
// converter's CR LF TAB "Source=" / "Destination=" details) spans several
// lines, its detail lines indented as written. SplitEntries reads the
// events of a log back.

#include "Common/FormatSettings.h"
#include "Common/TObject.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;

enum TLogInfo { liError, liMessage, liSuccess, liWarning, liDebug };
enum TLogVerbosity { lvError, lvDetail };
enum TLogMode { lmOverwrite, lmAppend };

// The fields of one event, as SplitEntries gives them back.
struct TLogLine {
    QString Kind;
    QString Time;
    QString FileName;
    QString Msg;
};

class TxLogFile : public TObject {
public:
    // Shows the reason why a log target could not be prepared. The desktop
    // installs its message box here; by default the text goes to qWarning.
    using TTargetErrorHandler = std::function<void(const QString&)>;

    TxLogFile();
    explicit TxLogFile(const QString& AFileName);
    ~TxLogFile() override;

    TxLogFile(const TxLogFile&) = delete;
    TxLogFile& operator=(const TxLogFile&) = delete;

    // Sets the target ("stdout", "stderr" or a file path) and resets the
    // counters; a target that can't be prepared is shown through the
    // target error handler.
    void SetFileName(const QString& FileName);
    // The same, leaving the showing to the caller: why the target could not
    // be prepared (its folder made, an old log removed, the file created),
    // empty when it could. The target stays set either way.
    QString SetTarget(const QString& FileName);
    QString FileName() const { return FFileName; }
    // Keeps the lines back, and an old log file as it is, until Release: a
    // run holds its log while it works out which files it writes, so that a
    // log named as one of them is refused before anything is touched. Call
    // before SetTarget.
    void Hold();
    bool IsHeld() const { return FHeld; }
    // Prepares the target as SetTarget does (an old log removed) and writes
    // the lines held back; why the target could not be prepared (the lines
    // are then dropped), empty when it could.
    QString Release();

    TLogVerbosity Verbosity() const { return FVerbosity; }
    void SetVerbosity(TLogVerbosity Value) { FVerbosity = Value; }
    TLogMode Mode() const { return FMode; }
    void SetMode(TLogMode Value) { FMode = Value; }
    // Separators and patterns of the date and time written in each line.
    void SetFormatSettings(const TFormatSettings& Value) { FFormat = Value; }

    // Reports an event: counts it and writes its line when the verbosity asks.
    void Add(TLogInfo Info, const QString& FileName, const QString& Msg);
    // Writes Str unchanged as one line.
    void AddRaw(const QString& Str);
    // Counts an event without writing anything.
    void IncSummary(TLogInfo Info);
    int GetSummary(TLogInfo Info) const;

    // The word written for an event kind ("error", "message", ...).
    static QString InfoWord(TLogInfo Info);
    // The events of a log's text, in order. An event begins at a line that
    // starts with a kind word, a TAB, the time, a TAB and a double quote;
    // the lines up to the next such line are the rest of it. The file name
    // ends at the first double quote, TAB, double quote of the event, so a
    // file name holding that sequence is read short. Lines before the first
    // event and events that are not whole are skipped.
    static std::vector<TLogLine> SplitEntries(const QString& Text);

    static void SetTargetErrorHandler(TTargetErrorHandler Handler);

private:
    void ReportTargetError(const QString& Msg);
    // Removes an old log and makes sure the file can be made.
    QString PrepareOverwrite();
    // Opens the device or pipe of the log without waiting (OpenSpecialFile)
    // as FFile; the error when it can't. Called with the lock held.
    QString OpenSpecial();
    void WriteLine(const QString& Str);
    // Called with the lock held.
    void WriteBytes(const QByteArray& Bytes);
    QString Stamp();

    QString FLastSuccessFile;
    bool FHasLastSuccess = false;
    std::unique_ptr<QFile> FStdErr;
    std::unique_ptr<QFile> FFile; // the log file, kept open between lines
    std::mutex FLock;
    QString FFileName;
    TLogVerbosity FVerbosity = lvError;
    std::array<std::atomic<int>, liDebug + 1> FSummary{};
    TLogMode FMode = lmOverwrite;
    bool FHeld = false;
    QByteArray FHeldLines;
    TFormatSettings FFormat = TFormatSettings::Default();
    // The date and time of the lines of the last second, and what they were made with.
    QString FStamp;
    qint64 FStampSecond = -1;
    QString FStampDateFormat;
    QString FStampTimeFormat;
};
