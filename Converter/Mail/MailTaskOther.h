#pragma once
// The mail task of the outputs drawn from the message HTML (PDF first):
// builds each message's HTML as the HTML task does, hands it with its
// pictures to a route task that lays it out in pages and writes the
// document, then finishes the file: joins a message with the documents of
// its converted attached messages and, at the end of a combined run, all
// messages into one.

#include "Converter/Mail/MailHTMLTask.h"

#include <QHash>

#include <memory>
#include <vector>

class QIODevice;
class TTemplate;

// Pages stamped with headers and footers in this process; set to 0 by every
// new rendered-output task.
int& ProcessPageCounter();

class TMailTaskOther : public TMailHTMLTask {
public:
    explicit TMailTaskOther(TCustomProperties* Properties);
    ~TMailTaskOther() override;

    TConvertResult EndCombine(const QString& Dest) override;
    void AfterMessage() override;
    bool ImagesInline() const override { return true; }
    TConvertResult ConvertMail(TObject* Context) override;
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailTaskOther>(P); }

    // The route task that renders the documents.
    virtual std::unique_ptr<TCustomTask> CreateHTMTask();

    // A message is loaded, the output is not HTML and its only body is RTF.
    bool IsRTFOnlyMessage() const;
    // PDF attachments to embed: of the current message (Current), else of the run.
    bool HasPDFAttachments(bool Current) const;
    // A file name whose macros of pages are filled: with Final, "[last page]"
    // and the run's unique naming; otherwise the first page number of the
    // coming document, other macros written back for the final pass.
    QString ResolvePageMacros(const QString& Name, bool Final);

    // The image a reference of the message HTML names; null when none.
    QIODevice* GetImageStream(const QString& SRC);

protected:
    // Joins the message's document with those of its converted attached messages.
    TConvertResult CombineMessagePDF(const QString& FileName);
    // Joins the documents of a combined run.
    TConvertResult FinishCombine();
    void RegisterPDFAttachments();

    // TIFF (MailTaskOtherTIFF.cpp). Joins the message's TIFF with those of
    // its converted attached messages (the context's combine list).
    TConvertResult CombineMessageTIFF(const QString& FileName);
    // Joins the pages of Files (empty or missing files left out) into
    // FileName; with aotOneAttachPerMail, one output per attached message.
    TConvertResult CombineTIFF(const QStringList& Files, const QString& FileName);
    // Paints the header and footer on every page of FileName; gives the
    // name the file has afterwards (its page macros filled).
    QString StampTIFFPages(const QString& FileName);
    // Writes each page of a file of several pages as a file of its own
    // ("name_Page1.tif", ...) and deletes the file.
    void SplitTIFFPages(const QString& FileName);
    // The finished output FileName stamped, then split when multi-page
    // output is off.
    void FinishTIFF(const QString& FileName);
    // One output per attached message with content: the message's pages
    // and that message's, named by FileName's " [attach]" macros, stamped.
    TConvertResult CombineTIFFPerAttachment(const QStringList& Files, const QString& FileName);
    // The name of the output for entry d of Files (0: the message alone).
    QString ExpandAttachNameTemplate(TTemplate& Names, const QStringList& Files, int d);

    std::unique_ptr<TCustomTask> FHTMTask;
    struct TCombineState {
        bool ShowContent = false;
    } FCombineState;
    TMailHTMLContext* FRenderContext = nullptr; // the context of the last Commit (not owned)
    std::unique_ptr<QHash<QString, IMailAttachPtr>> FAttachURLs;
    std::vector<std::shared_ptr<QIODevice>> FHandedOut; // image streams given to the renderer
};
