#pragma once
// Writes messages as plain text: a block of header lines (the fields the
// options choose), a line of dashes and the body, where an HTML body is
// turned into text. Blocks are appended to the output file in the chosen
// encoding (ANSI, that is Windows-1252; UTF-16 little-endian; UTF-8), with
// the byte-order mark once at its start. A combined run writes every
// message into one file; attached messages converted with their parent are
// appended after it.

#include "Converter/Core/TXTFileProp.h"
#include "Converter/Mail/MailBodyText.h"
#include "Converter/Mail/MailTask.h"

#include "Common/xFileUtil.h"

#include <QStringList>


// The output file of a message (or of a combined run) while it is written:
// a file beside the target, put in its place by Commit.
class TMailTXTContext : public TObject {
public:
    TMailTXTContext(const QString& Target, TTextCodepage CodePage) : FFile(Target), FCodePage(CodePage) {}
    // Each line followed by CR LF. Raises EInOutError when the file can't be written.
    void Append(const QStringList& Lines);
    // Puts the file in place under FileName (an empty file when nothing was appended).
    void Commit(const QString& FileName);

private:
    void Open();

    TOutputFile FFile;
    TTextCodepage FCodePage;
    bool FOpen = false;
    qint64 FWritten = 0;
};

class TMailTXTTask : public TMailTask {
public:
    using TMailTask::TMailTask;

    void StartCombine(const QString& Dest) override;
    TConvertResult ConvertMail(TObject* Context) override;
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    std::unique_ptr<TObject> CreateContext() override;
    TConvertResult AppendConvertedContact(const QString& FileName, TObject* Context) override;
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailTXTTask>(P); }

    // The text block of the current message.
    QStringList MessageLines();

private:
    QString FCombiDest;
};
