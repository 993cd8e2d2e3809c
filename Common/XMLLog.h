#pragma once
// The XML log of a conversion run: every source with its type, outcome, the
// reason of a failure and its output, and the groups of sources combined into
// one output. Built in memory and written to its file by Save or Close, or
// at the latest when the log is destroyed.
//
// File form: top-level "files" elements holding one "file" element per source
// (attributes path, type, result, reason, destination, plus info children
// and a "destination" element with attribute path for every further output),
// and top-level "combine" elements, each with a "source" element holding the
// combined "file" elements and a "destination" element with one "file" per
// output.

#include "Common/TObject.h"
#include "Common/xLogFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TxmlNode;

// lcrWarning: converted, while the text log warned of the entry (an
// attachment that could not be read).
enum TLogConvertResult { lcrOK, lcrCancel, lcrSkip, lcrRetry, lcrWarning };

class TXMLLog : public TObject {
public:
    // AOwner is only kept, so an options object can tell whether it owns the log.
    explicit TXMLLog(const void* AOwner = nullptr);
    // Close: writes the log when it still has a file name.
    ~TXMLLog() override;

    TXMLLog(const TXMLLog&) = delete;
    TXMLLog& operator=(const TXMLLog&) = delete;

    const void* Owner() const { return FOwner; }
    // Sets the file the log is written to; Mode has no effect. A device or
    // a pipe is opened now, without waiting, and kept until the log is
    // written: a pipe no process reads raises EFCreateError ("Cannot open
    // file "x". No process reads the pipe"), and its reader, once there,
    // sees one log and then its end.
    void Open(const QString& FileName, TLogMode Mode = lmOverwrite);
    bool IsOpen() const { return FIsOpen; }
    QString FileName() const { return FFileName; }

    // Starts the record of a source and returns its element.
    TxmlNode* AddSource(const QString& FileName, const QString& FileType, TLogConvertResult Res);
    // The same without an outcome; an empty FileType becomes the lower-case
    // extension of FileName.
    TxmlNode* AddSource(const QString& FileName, const QString& FileType = QString());
    // A new empty child of the current source; the root when there is none.
    TxmlNode* AddInfo(const QString& Name);
    void SetConvertResult(TLogConvertResult Res, const QString& Reason);
    // The same for the record Source (an element AddSource gave).
    static void SetConvertResult(TxmlNode* Source, TLogConvertResult Res, const QString& Reason);
    // Records an output: in the open combine group, else on the current
    // source (its first output as the attribute "destination", each further
    // one as a "destination" element). An output recorded before is not
    // recorded again.
    TxmlNode* AddDestination(const QString& FileName);
    void StartCombine();
    void EndCombine();
    // The document of the open combine group is not written: the group
    // names no destination, and each of its sources recorded as converted
    // gets Res and Reason instead.
    void CombineNotWritten(TLogConvertResult Res, const QString& Reason);
    // The output FileName was not written after all (a combined document
    // or a store that could not be finished): no record names it, and the
    // sources recorded as written to it are recorded with Res and Reason.
    void RevokeOutput(const QString& FileName, TLogConvertResult Res, const QString& Reason);
    // The outputs Files were moved into the file Into (packed into an
    // archive and removed): every record that named one of them names Into
    // instead, once; the sources keep their results.
    void MoveOutputs(const QStringList& Files, const QString& Into);
    // Takes over the first source record of another log file into the current source.
    void MergeLog(const QString& FileName);
    // The last record of the element that receives sources, or null.
    TxmlNode* GetCurrentSource() const;
    // A warning or an error the text log told: the converter compares the
    // count around an entry, and gives a converted entry that was warned of
    // the result lcrWarning with the last text as its reason.
    void NoteProblem(const QString& Text);
    int ProblemCount() const { return FProblemCount; }
    const QString& LastProblem() const { return FLastProblem; }
    // An item of a source that could not be read (a damaged archive's lost
    // message), named as the text log names it: recorded as "skip" with
    // Reason before the next source, or when the log is written.
    void AddLostSource(const QString& Name, const QString& Reason);

    // Writes the log to its file now; raises EFCreateError when the file
    // cannot be written. Does nothing without a file name. A log that
    // recorded nothing is written, with EvenEmpty, as an empty "files"
    // element (the log of a run that did nothing), else not at all; it
    // replaces an existing file only when that is an XML log. With
    // OnlyOverALog (a run that ended before its log's name was weighed
    // against the files it reads and writes) that holds whatever the log
    // recorded.
    void Save(bool EvenEmpty = false, bool OnlyOverALog = false);
    // Writes the log and lets go of its file: whoever still holds the log
    // (options that shared it and outlive its owner) writes nothing more.
    // A failure is reported with qWarning, never raised; call Save first to
    // see the error.
    void Close();
    // Lets go of the file without writing it: a Save that failed was told.
    void LetGo();
    // Why the log could not be written to FileName, its folder made first
    // (the file itself is left as it is); empty when it can.
    static QString WriteError(const QString& FileName);

    static QString ResultWord(TLogConvertResult Res);
    // The value the log keeps of a text: a NUL would end it where the writer
    // meets it, and is left out as the writer leaves out the other
    // characters XML can't hold.
    static QString HeldValue(const QString& Text);

private:
    const void* FOwner;
    std::unique_ptr<TxmlNode> FLog;
    std::unique_ptr<std::vector<TxmlNode*>> FCombine;
    TxmlNode* FCurrentSources = nullptr;
    QString FFileName;
    bool FIsOpen = false;
    // The device or pipe of the log, open from Open to the log's writing.
    int FDevice = -1;
    void CloseDevice();
    int FProblemCount = 0;
    QString FLastProblem;
    struct TLost {
        QString Name;
        QString Reason;
    };
    std::vector<TLost> FLost;
    // Records the lost items noted so far, once the log has a file.
    void RecordLostSources();
};
