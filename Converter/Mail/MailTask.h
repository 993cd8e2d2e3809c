#pragma once
// The base of every mail conversion task: the road of one message that all
// output formats share. For each file-list entry the task gets the message,
// filters it, names the output, asks about an existing file, logs the
// message, sorts and saves its attachments, converts attached messages,
// hands contacts to the contact converter and commits the output. Each
// format supplies its working object (the "context") and how a message is
// added to it and written out.

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Mail/AttachUnique.h"
#include "Converter/Mail/DynamicAttach.h"
#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MailReadAhead.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TMailTask;
class TMailContextLink;
class TOutputSet;
class TMailHTMLImage;
class TMsgFilter;
class TxmlNode;
class TxPDF;

// Converts contact items met in a mail run; the contact tasks install it.
class IContactConvertHelper {
public:
    virtual ~IContactConvertHelper() = default;
    virtual TConvertResult ConvertContact(TMailTask* Task, const IContactPtr& Contact, const QString& Dest) = 0;
    // The contact's card as the contact task of the run's type makes it, as
    // one document that carries its pictures ("data:" addresses), for a
    // document of several items made from their HTML.
    virtual QString ContactDocumentHTML(TMailTask* Task, const IContactPtr& Contact) = 0;
};
using TContactConvertHelperClass = std::function<std::shared_ptr<IContactConvertHelper>()>;
// The process's contact converter class; empty until the contact tasks register.
TContactConvertHelperClass& ContactConvertHelperClass();

// What the log and the preview say of an attachment whose bytes can't be
// read (a damaged archive item), in the interface language; Reason is the
// reader's message.
QString UnreadableAttachmentText(const QString& Name, const QString& Reason);
// What the log says of an attachment the source lists but holds no bytes of
// (an archive item that is missing).
QString MissingAttachmentText(const QString& Name);

// Makes the EML task that saves attached messages as files; set at start-up.
using TMailEMLTaskClass = std::function<std::unique_ptr<TMailTask>(TMailProperties* Properties)>;
TMailEMLTaskClass& MailEMLTaskClass();

class TMailTask : public TCustomTask {
public:
    explicit TMailTask(TCustomProperties* Properties);
    ~TMailTask() override;

    TMailProperties* Properties() const { return static_cast<TMailProperties*>(FProperties); }

    TConvertResult DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    // A file written in the run's set of outputs is asked about by the name
    // it gets (its place is given back, renamed when the answer renames it).
    TConvertResult CheckDestination(QString& FileName, bool Delete) override;
    // Never called for mail tasks: DoConvert carries the whole road.
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override { return crSkip; }
    // A combined run writes at the place of Dest (OutputPlace) and names
    // what it wrote once the document is written (WriteCombined).
    void StartCombine(const QString& Dest) override;
    TConvertResult EndCombine(const QString& Dest) override;
    QString GetExceptionSource(const QString& SourceFile) override;
    // Every file written for an entry (documents, saved attachments, pages,
    // cards) is listed in Destinations.
    bool RecordsOutputs() const override { return true; }

    // Converts one message into Context (also used for attached messages).
    virtual TConvertResult ConvertMessage(TObject* Context, const IMailMessagePtr& Msg, const QString& FileName);
    virtual void AfterMessage() {}
    virtual bool NeedConvertAttachedMessages() const;
    // False: images shown by the body are saved as files too.
    virtual bool ImagesInline() const { return true; }
    virtual bool NeedUnpackArchives() const;
    virtual TConvertResult ConvertMail(TObject* Context) = 0;
    virtual TConvertResult Commit(TObject* Context, const QString& FileName) = 0;
    virtual std::unique_ptr<TObject> CreateContext() = 0;
    virtual TConvertResult AppendConvertedContact(const QString& FileName, TObject* Context) { return crOK; }
    // False when Commit writes files of names of its own (and records them)
    // instead of the output name it is given.
    virtual bool WritesOutputName() const { return true; }
    // True when an entry writes one file in one go (an EML message): it is
    // whole under its name by TOutputFile alone, and needs no set of outputs
    // (which costs the fastest road a rename and a folder walk a message).
    virtual bool WritesOneFilePerEntry() const { return false; }
    // A new task of this task's own class over Properties (attached messages).
    virtual std::unique_ptr<TMailTask> NewTask(TMailProperties* Properties) const = 0;
    // What a worker thread may build from a message ahead of the run's
    // thread (its result reaches ConvertMail as Prepared()); empty when the
    // format builds nothing ahead. It must not touch the task.
    virtual TMailReadAhead::TPrepare Preparer() const { return {}; }
    // Entries read ahead per worker at most (see TMailReadAhead).
    virtual int ReadAheadPerWorker() const { return 4; }

    bool IsHTMLNeedImage(const IMailAttachPtr& Attach);
    // Where an attachment is saved, relative to the attachment folder.
    QString GetAttachURL(const IMailAttachPtr& Attach, int AttachIndex);
    // Where an attachment is saved; one path per attachment for the whole message.
    QString AttachFilePath(const IMailAttachPtr& Attach, int AttachIndex);
    // PDF, TIFF and XPS runs join per-message files; the others add every
    // message of a combined run to one context.
    bool JoinsOutputFiles() const;
    // Writes Document as XPS to FileName, logging as a warning what the
    // writer had to fall back on (pages as pictures); false when nothing
    // was written.
    bool SaveAsXPS(TxPDF& Document, const QString& FileName);
    // Commits the output FileName, its "[last page]" macros filled first
    // unless the page count comes with the document (PagesKnownAfterCommit).
    TConvertResult CommitOutput(TObject* Context, const QString& FileName);
    // Whether the output's pages are known only once Commit has made it:
    // Commit is then given the name with "[last page]" and fills it itself.
    virtual bool PagesKnownAfterCommit() const { return false; }
    // A name not yet handed out in this run: " (n)" before the extension.
    QString UniqueOutputName(const QString& FileName, bool KeepPath);
    // The file a message is written to: Destination named by the file-name template.
    virtual QString MakeOutputName(const QString& Destination);
    // Where the output Target is written until its entry (or, in a combined
    // run, the combined document) is complete: its place in the run's set
    // of outputs, which names the files together (TOutputSet). The task of
    // an attached message asks its owner's.
    QString OutputPlace(const QString& Target);
    // The "[last page]" macros of an output's name filled with Pages.
    QString ResolveLastPage(const QString& FileName, int Pages) const;
    // A macro of an output's name that a later pass fills, written back as
    // the name holds it: "[name]", or "[name=format]".
    static QString PendingMacro(const TMacro& M);
    QString FormatMailDate(TDateTime Date) const;
    // Whether the current message's only body is RTF (no text, no HTML).
    bool OnlyBodyIsRTF() const;
    // A message whose only body is RTF that this output can't carry: told
    // as a warning of the entry, naming the message, and skipped.
    TConvertResult ConvertRTFOnly();
    // Whether the current message is written into a document with others
    // (an attached message joined to its parent's, an entry of a combined
    // document) rather than into one of its own, which Commit writes.
    bool JoinsAnotherDocument() const;

    bool Embedded() const { return FEmbedded; }
    TMailTask* OwnerTask() const { return FOwnerTask; }
    const IMailMessagePtr& Msg() const { return FMsg; }
    const QString& AttachFolder() const { return FAttachFolder; }
    int Counter() const { return FCounter; }
    const IDynamicAttachListPtr& Attaches() const { return FAttaches; }
    const IDynamicAttachListPtr& AttachImages() const { return FAttachImages; }
    const IDynamicAttachListPtr& HTMLImages() const { return FHTMLImages; }
    const IDynamicAttachListPtr& AttachMsg() const { return FAttachMsg; }
    // The workers reading entries ahead; null when the run reads on its own thread.
    TMailReadAhead* ReadAhead() const { return FReadAhead.get(); }

    // The task's private combine list, when it keeps one.
    std::unique_ptr<TMailContextLink> Link;

protected:
    // Writes the combined document at Dest (the place of the run's
    // destination) from the entries' context or parts.
    virtual TConvertResult WriteCombined(const QString& Dest);
    // Sorts the message's attachments into the lists the format code uses.
    void SortAttachments();
    // Whether a document output needs the attachments sorted: to save,
    // list, embed or convert them.
    bool NeedsSortedAttachments() const;
    void SortAttachment(const IMailAttachPtr& Attach);
    // Saves the attachments of List into Folder.
    void SaveAttachments(const IDynamicAttachListPtr& List, const QString& Folder);
    void SaveAttachedMessageAsEML(const IMailAttachPtr& Attach, int Index);
    void ConvertAttachedMessages(TObject* Context, const QString& FileName);
public:
    // The message attached as Attach, null when it holds none; one that
    // can't be read is logged as an error of that attachment and taken as
    // no message, so the message holding it is still converted.
    IMailMessagePtr ReadAttachedMessage(const IMailAttachPtr& Attach);
    // The bytes of Attach, null when it has none (a warning) or they can't
    // be read (a damaged archive item, an error): the log names it (as Name,
    // when given), once a message, and the message goes on. Readable, when
    // given, tells the two apart.
    std::shared_ptr<QIODevice> AttachContent(const IMailAttachPtr& Attach, bool* Readable = nullptr,
                                             const QString& Name = QString());
protected:
    // Logs Text of Attach at Level, once a message.
    void TellAttachOnce(const IMailAttachPtr& Attach, TLogInfo Level, const QString& Text);
    virtual TConvertResult ConvertContactItem(const IContactPtr& Contact, const QString& FileName);
    // The contact's card as one HTML document with its pictures inside;
    // empty when no contact tasks are installed.
    QString ContactDocumentHTML(const IContactPtr& Contact);
    void LogMessage();
    void ReleaseAttachLists();
    // What the preparer built from the entry's message, taken by the caller.
    std::unique_ptr<TObject> TakePrepared() { return std::move(FPrepared); }
    // Frees Item (the last reference to it is handed over) now or on a worker.
    void FreeLater(std::shared_ptr<void> Item);
    // The entry's message: read ahead on a worker, or asked for on the bus.
    IMailMessagePtr ReadMessage();
    // Makes the folder and its parents unless it is the one made last.
    void EnsureFolder(const QString& Folder);
    // Accepts an image attachment for the image lists, converting formats a
    // page can't show to PNG; null when it is no image, or when its bytes
    // can't be read (Readable, when given, is then false).
    IMailAttachPtr PrepareImageAttachment(const IMailAttachPtr& Attach, bool* Readable = nullptr);

    int FCounter = 0;
    TCommentMacroEvent FOnGetMacro;
    IMailMessagePtr FMsg;
    QString FAttachFolder;
    QString FRelativeAttachFolder;
    // Output names of the run, kept as 64-bit hashes of their case-folded
    // form: a run of a million messages must not hold a million paths. Two
    // names sharing a hash only cost one an unneeded number.
    QHash<quint64, int> FNameHash;  // key -> last number
    QSet<quint64> FNamesGiven;       // names handed out
    std::unique_ptr<TObject> FContext;
    std::shared_ptr<TAttachNameGenerator> FAttachNameGenerator;
    bool FEmbedded = false;
    TMailTask* FOwnerTask = nullptr;
    TxmlNode* FXMLLogNode = nullptr;
    // The XML log's node of the message being converted (an attached
    // message's own, below its parent's entry).
    TxmlNode* FMessageLogNode = nullptr;
    IAttachFileNamesPtr FAttachFileNames;
    QString FAttachedDocumentFolder;
    QHash<const void*, QString> FAttachUniqueNames;
    IDynamicAttachListPtr FAttaches;
    IDynamicAttachListPtr FAttachImages;
    IDynamicAttachListPtr FHTMLImages;
    IDynamicAttachListPtr FAttachMsg;
    IDynamicAttachListPtr FAttachDocuments;
    QSet<QString> FUnreadAttaches; // attachments of the message logged as unreadable or missing
    std::unique_ptr<TMailHTMLImage> FHTMLImage;
    std::unique_ptr<TMsgFilter> FFilter;
    QString FLastConvertedAttach;
    QString FLastFolder;
    std::unique_ptr<TMailReadAhead> FReadAhead;
    bool FReadAheadAsked = false;
    bool FSourceDamageTold = false;
    std::unique_ptr<TObject> FPrepared;
    QString FRootOf; // the destination FRoot was worked out for
    QString FRoot;

private:
    // The run's set of outputs, made on first use in the destination folder.
    TOutputSet& Outputs();
    // The set an entry of this task writes in (an attached message's: its
    // owner's); null before the first.
    TOutputSet* RunOutputs() const;
    // The files listed from Listed on, and the task's destination, by the
    // names they have once the set is named.
    void ShowOutputsByName(qsizetype Listed);

    std::unique_ptr<TOutputSet> FOutputs;
};
