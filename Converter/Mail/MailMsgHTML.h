#pragma once
// One message as an HTML document: a head with the message style sheet, a
// header table with the chosen fields, the body, and a table of image
// attachments. The HTML task writes it to files; the tasks of the paged
// formats hand it to a renderer.
//
// Header texts are plain ASCII (every other character becomes a character
// reference); bodies are carried as they are. The text is Unicode and is
// written as UTF-8, as its meta element declares.

#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

class TMailTask;
class TMailProperties;

// The lines of a document being built, each followed by CR LF. A large
// document (from 1 MiB of text) is built in an anonymous temporary file, as
// UTF-16, and read back once when it is finished; a small one in memory.
class TTempStringStream {
public:
    TTempStringStream();
    ~TTempStringStream();
    TTempStringStream(const TTempStringStream&) = delete;
    TTempStringStream& operator=(const TTempStringStream&) = delete;

    // Raises EInOutError when the temporary file can't be written.
    void Add(const QString& Text);
    QString Text() const;
    // Whether the text is on disk.
    bool OnDisk() const { return FStream != nullptr; }
    // The text held in memory before it moves to disk, in characters.
    static constexpr qsizetype kMemoryLimit = 512 * 1024;

private:
    void Write(QStringView Text);
    QString FText;
    std::unique_ptr<class TTemporaryFileStream> FStream;
};

// Arial, Verdana and Helvetica in the style declarations of a message body
// become "Arial Unicode MS".
class TArialReplace {
public:
    static QString Replace(const QString& Body);
};

// The message style sheet of a job: the user's file, a "default.css" in the
// settings folder, or a built-in style; "[pagewidth]" becomes the paper
// width in pixels ("816px"), any other bracketed part is dropped. Kept until
// other options ask.
class TCSSLoader {
public:
    TCSSLoader();
    QString Load(TMailProperties& Properties);

private:
    QString LoadFile(TMailProperties& Properties, const QString& Name);

    const TMailProperties* FProperties = nullptr;
    QUuid FLastGUID;
    QString FKey; // the style settings FCSS was made from
    QString FCSS;
};

// The process's loader; made at start-up.
TCSSLoader& CSSLoader();
// Makes the built-in style sheets (":/mailcss/MAILCSS1" ...) readable.
void InitMailCSSResources();

// A relative path as a link: its UTF-8 bytes with blanks, control
// characters, bytes from 128 up and the characters  " # % < > ? ^ ` { | }
// percent-encoded.
QString URLEncodePath(const QString& Path);

class TMailMsgHTML : public TObject {
public:
    // Task gives the attachment lists and the saved names; it may be null.
    TMailMsgHTML(IMailMessagePtr Msg, TMailTask* Task, TMailProperties* Properties);

    // Called in this order.
    void Start();
    void CreateHeader();
    void CreateBody();
    void EmbedImages();
    // The document; empty when nothing visible was written.
    void Finish(QString& Result);

    // The body's own content-type meta element taken out, its fonts replaced.
    static QString PrepareMeta(const QString& Body);
    // Web addresses in the text of an HTML document made links.
    static QString MakeLinks(const QString& Body);
    // Quoted replies of mail programs (blockquote type=cite) without a
    // style of their own get the bar at their left that mail programs show.
    static QString MarkQuotedReplies(const QString& Body);

private:
    QString RowClass();
    QString RowStart();
    static QString CaptionCell(const QString& Name);
    bool IsWebType() const;
    // A header text of the message, encoded for the document.
    QString Encode(const QString& S) const;
    void AddMailRows();
    void AddMeetingRows(class IMeeting& Meeting);
    void AddRecipientRows(const QString& Name, const QString& Caption, bool ShowEmpty,
                          const IMailRecipientListPtr& List);
    void AddAttachRows();
    void AddHeadersRow();
    QString TextBodyToHTML(const QString& Text);
    QString InsertPageBreaks(const QString& Body) const;
    QString ReplaceImageReferences(const QString& Body);
    // The image as a "data:" address when the options embed images; empty
    // when they don't or it can't be read.
    QString DataURI(const IMailAttachPtr& Image) const;
    QString ImageURL(const IMailAttachPtr& Image, int Index);

    IMailMessagePtr FMsg;
    TMailProperties* FProperties;
    TTempStringStream FText;
    TMailTask* FTask;
    bool FOddHeader = true;
    bool FFirstAttach = true;
    bool FEmpty = true;
    // The references to pictures written into the body, as written.
    QSet<QString> FImageURLs;
};
