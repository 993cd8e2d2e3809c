#pragma once
// The mail task of the outputs drawn from the message HTML (PDF first):
// builds each message's HTML as the HTML task does, hands it with its
// pictures to a route task that lays it out in pages and writes the
// document, then finishes the file: joins a message with the documents of
// its converted attached messages and, at the end of a combined run, all
// messages into one; then applies what the PDF options ask of the finished
// file (headers and footers, viewer settings, version, attached files,
// information, encryption, signature, XPS, splitting by size).

#include "Converter/HTML/gtHtmlViewIntfEx.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/DefPDFCombine.h"
#include "Platform/Imaging/TiffFile.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class QIODevice;
class TCommentProperties;
class TTemplate;
class TMailLayoutAhead;
class ThclHTMLImageTask;
class THtmlLayoutAhead;
class THTMTask;
struct TOfficePicture;

// ProcessPageCounter() (gtHtmlViewIntfEx.h) counts the pages stamped with
// headers and footers; set to 0 by every new rendered-output task.

class TMailTaskOther : public TMailHTMLTask {
public:
    explicit TMailTaskOther(TCustomProperties* Properties);
    ~TMailTaskOther() override;

    TConvertResult WriteCombined(const QString& Dest) override;
    void ProcessCombineInstructions(TCombineInstructions* Instructions) override;
    void AfterMessage() override;
    bool ImagesInline() const override { return true; }
    TConvertResult ConvertMail(TObject* Context) override;
    // The one document of a combined DOC, RTF, JPEG or EMF run holds each
    // contact's card.
    TConvertResult ConvertContactItem(const IContactPtr& Contact, const QString& FileName) override;
    TConvertResult AppendConvertedContact(const QString& FileName, TObject* Context) override;
    // A combined DOC or RTF run: one document of every item, made from their
    // HTML after the last.
    bool WritesOneWordDocument() const;
    // A combined DOC, RTF, JPEG or EMF run: likewise, the pages of one
    // document laid out from the HTML of every item.
    bool WritesOneDocument() const;
    // A run whose one document is laid out from the HTML of every item:
    // contacts join it as their cards, not as files of their own.
    bool JoinsContactCards() const;
    // In a run that lays one document out of every entry, notes which of
    // its lines are the entry's (TMailHTMLContext::Parts).
    TConvertResult ConvertMessage(TObject* Context, const IMailMessagePtr& Msg, const QString& FileName) override;
    // A combined DOC, RTF, XLS, JPEG or EMF run: its Commit lays one
    // document out of the HTML of every entry.
    bool LaysOutOneDocument() const;
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    // An EMF document is its pages, files named after it ("X.Page1.emf").
    bool WritesOutputName() const override;
    // PDF, XPS, TIFF and JPEG names fill "[last page]" from their document.
    bool PagesKnownAfterCommit() const override;
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailTaskOther>(P); }

    // The route task that renders the documents.
    virtual std::unique_ptr<TCustomTask> CreateHTMTask();

    // Builds the document of Msg (entry Index of Run's run) as Run will and
    // starts laying it out ahead (see TMailLayoutAhead); Context gets what
    // the layout reads. Null when the message is not laid out by the engine.
    std::unique_ptr<THtmlLayoutAhead> LayOutAhead(const IMailMessagePtr& Msg, int Index, const TMailTaskOther& Run,
                                                  std::unique_ptr<TObject>& Context);

    // A message is loaded, the output is not HTML and its only body is RTF.
    bool IsRTFOnlyMessage() const;
    // PDF attachments to embed: of the current message (Current), else of the run.
    bool HasPDFAttachments(bool Current) const;
    // A file name whose macros of pages are filled: with Final, "[last page]"
    // with Pages (the document's page count) and the run's unique naming;
    // otherwise the first page number of the coming document, other macros
    // written back for the final pass.
    QString ResolvePageMacros(const QString& Name, bool Final, int Pages = 0);
    // Whether the file name still holds macros of pages ("[page]", "[last
    // page]") that the file-name template left waiting.
    bool NameWaitsForPages(const QString& FileName) const;
    // The finished document FileName of Pages pages moved to the name its
    // page macros give (a JPEG's picture of each page too); the message's
    // own document takes its saved attachments along (see
    // MoveAttachmentsNamedAfter). An existing file of that name is replaced
    // only as the options or the user say (CheckDestination): otherwise the
    // document and what was saved under its waiting name go, and the answer
    // is the result. FileName gets the name the document has now.
    TConvertResult SettlePageNames(QString& FileName, int Pages);

    // The image a reference of the message HTML names; null when none.
    QIODevice* GetImageStream(const QString& SRC);
    // The attachment of that image; MemoryOnly tells that only one held in
    // memory is handed out (a picture named by the attachment's address).
    IMailAttachPtr ImageAttach(const QString& SRC, bool* MemoryOnly = nullptr);
    // The name the log shows a picture reference by: its attachment's.
    QString ShownPictureName(const QString& SRC);

    // Applies the PDF options the renderer does not apply to a finished
    // PDF (or makes the XPS file): crOK, or crSkip when FileName is missing
    // or no PDF.
    TConvertResult PostProcessPDF(const QString& FileName);
    // Embeds the run's attachment files into the document (linked from the
    // header's links to them with aotInfo) and empties their list.
    void EmbedAttachmentsInPDF(TxPDF& Document);

protected:
    // Joins the message's document with those of its converted attached messages.
    TConvertResult CombineMessagePDF(const QString& FileName);
    // A message's finished PDF (or XPS) named by its pages and post-processed.
    TConvertResult FinishMessagePDF(const QString& FileName);
    // The names the bookmarks of the joined Files show (Names, by index),
    // their page macros filled with the pages of the part each marks.
    QStringList ShownPartNames(const QStringList& Files, const QStringList& Names);
    static int PdfPageCount(const QString& FileName);
    // The attachments saved under the message's name Pending (the folder
    // of "[mail]\[attach]", say) moved to its name Final, and the links of
    // the document Final to them made to lead there; with an empty Final,
    // deleted.
    void MoveAttachmentsNamedAfter(const QString& Pending, const QString& Final);
    // A JPEG document is a picture per page: FileName, then FileName with
    // the page number before its extension. The picture of Page, and the
    // number of pictures of FileName the route wrote.
    static QString JpegPageName(const QString& FileName, int Page);
    int JpegPageCount(const QString& FileName);
    // Moves From onto To, replacing it; raises EInOutError when it can't.
    static void MoveOutputFile(const QString& From, const QString& To);
    // Joins the documents of a combined run into Dest.
    TConvertResult FinishCombine(const QString& Dest);
    void RegisterPDFAttachments();
    // The RTF body of an RTF-only message as the output: RTF, or DOCX for a
    // DOC output.
    void WriteRTFBody(const QString& FileName);
    // Handlers of the joins of a message's documents.
    void KeepUnmergedDocument(const QString& FileName, const QString& Status, const QString& Dest);
    void ShowMergeReport(TGUIPDFMergeData& Data);
    void RetargetDocumentLinks(const TPDFCombineOptions& Options, TPDFCombineInstuctions& Instructions, TxPDF& Document);

    // TIFF (MailTaskOtherTIFF.cpp). Joins the message's TIFF with those of
    // its converted attached messages (the context's combine list).
    TConvertResult CombineMessageTIFF(const QString& FileName);
    // Joins the pages of Files (empty or missing files left out) into
    // FileName; with aotOneAttachPerMail, one output per attached message.
    TConvertResult CombineTIFF(const QStringList& Files, const QString& FileName);
    // Paints the header and footer on every page of FileName, first named
    // by its pages (SettlePageNames, whose result it gives); FileName gets
    // the name the file has afterwards.
    TConvertResult StampTIFFPages(QString& FileName);
    // Page p of n of Output, Page as read from its file (stored in Format),
    // with the header and footer painted on it.
    QImage StampTIFFPage(const QImage& Page, int p, int n, const QString& Output, const TTiffPageFormat& Format);
    // Whether the pages of the TIFF FileName, about to be drawn, can have
    // their header and footer painted as they are drawn rather than read
    // back and written again once the file is complete (FinishTIFF): black
    // and white, so the same bits either way, with nothing joined to them
    // and no page macros in the name.
    bool StampsTIFFAsDrawn(const QString& FileName);
    // The layout engine's picture task of the route; null for other types.
    ThclHTMLImageTask* PictureTask();
    // The HTML-viewer task of the route, which makes DOC and RTF; null when
    // the route has none.
    THTMTask* OfficeTask();
    // Writes each page of a file of several pages as a file of its own
    // ("name_Page1.tif", ...) and deletes the file.
    void SplitTIFFPages(const QString& FileName);
    // The finished output FileName stamped, then split when multi-page
    // output is off.
    // Named gets the name it has then (before splitting).
    TConvertResult FinishTIFF(const QString& FileName, QString* Named = nullptr);
    // One output per attached message with content: the message's pages
    // and that message's, named by FileName's " [attach]" macros, stamped.
    TConvertResult CombineTIFFPerAttachment(const QStringList& Files, const QString& FileName);
    // The name of the output for entry d of Files (0: the message alone).
    QString ExpandAttachNameTemplate(TTemplate& Names, const QStringList& Files, int d);

    std::unique_ptr<TCustomTask> FHTMTask;
    // Messages laid out ahead in runs of several threads.
    std::unique_ptr<TMailLayoutAhead> FLayoutAhead;
    bool FLayoutAheadAsked = false;
    bool FStampedAsDrawn = false; // the TIFF being finished has its header and footer
    struct TCombineState {
        bool ShowContent = false;
    } FCombineState;
    TMailHTMLContext* FRenderContext = nullptr; // the context of the last Commit (not owned)
    std::unique_ptr<QHash<QString, IMailAttachPtr>> FAttachURLs;
    std::vector<std::shared_ptr<QIODevice>> FHandedOut; // image streams given to the renderer
    QString FPDFAttachFolder; // copies of the attachments to embed
    QHash<QString, QString> FCombineNames; // a combined run's file -> the name its bookmark shows
    // The pictures of a combined Word run's entries, by their names in its
    // one document -> the names the log shows them by.
    QHash<QString, QString> FPictureNames;
    // The entry converted alone in ConvertEntriesApart.
    const TMailHTMLContext::TPart* FPartAlone = nullptr;

private:
    // The route's conversion of the document to FileName; Error gets why
    // the layout engine did not finish it (the result is then crSkip).
    TConvertResult LayOut(TCustomTask& Route, const QString& FileName, QString& Error);
    // The same for the one document of every entry, where a lost renderer
    // costs at most the entry that loses it (see the definition).
    TConvertResult LayOutOneDocument(TCustomTask& Route, const QString& FileName, QString& Error);
    // The one Word document of a combined run, when the office program
    // fails on it: see the definition.
    TConvertResult ConvertEntriesApart(TCustomTask& Route, const QString& FileName);
    // What the office road left out of a Word document (a picture, or the
    // text when the pages are pictures), told as the message's, or in the
    // one document of a combined run as the entry's that shows it (with its
    // result in the XML log).
    void TellPictureLeftOut(const TOfficePicture& Picture);
    void TellPagesAsPictures(const QString& Why);
    void TellEntry(const TMailHTMLContext::TPart& Entry, const QString& Text);
    // An entry of the one document that the layout engine can't finish is
    // left out of it: named with Error in the text log, "skip" in the XML
    // log.
    void LeaveOutEntry(const TMailHTMLContext::TPart& Entry, const QString& Error);
    // Lays each entry of the one document out alone: one that fails (its
    // renderer or layout process lost both times it is tried, or another
    // error of the engine, a time limit) is left out of the document, named
    // with the reason in both logs. Whether any was. Raises
    // EHtmlLayoutUnavailable, the document kept whole, when the engine
    // can't serve at all.
    bool LeaveOutEntriesThatFail();
    // What the route wrote goes.
    static void DiscardRouteOutputs(TCustomTask& Route);
    // The message's end when the layout engine could not finish it: what
    // the route wrote of it goes, and Error is its error.
    TConvertResult LayoutFailed(TCustomTask& Route, const QString& Error);
    void ApplyInitialView(const QString& FileName);
    void EncryptPDFFile(const QString& FileName, bool WithView);
    int GetPermissions(TxPDF& Document) const;
    void StampPages(TxPDF& Document, const QString& FileName);
    QString PrepareCommentCaption(TxPDF& Document, TCommentProperties& Comment, int Page, const QString& FileName,
                                  int PageWidth, QHash<QString, int>& Fonts, double& X);
    // The password that opens the finished document with every right.
    QString OpenPassword() const;
    // Files written in place of FileName (the converter's list of outputs).
    void ReplaceDestination(const QString& FileName, const QStringList& Outputs);
};
