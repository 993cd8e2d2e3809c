#pragma once
// Writes each message as an HTML file built by TMailMsgHTML. Images the
// body shows and image attachments are saved beside the file and linked by
// relative paths, or embedded as "data:" addresses when the options embed
// images. A combined run writes every message into one file. The tasks of
// the paged formats derive from it to reuse the message HTML.

#include "Converter/Mail/MailTask.h"

#include <QStringList>

#include <vector>

class TxmlNode;

// The context of the HTML task: one whole document per message (or
// converted contact), in order.
class TMailHTMLContext : public TObject {
public:
    QStringList Lines;
    // Where a run that lays one document out of every entry's HTML has each
    // entry's lines: from First up to the next part's First; the entry's
    // source as the text log names it, and its record in the XML log.
    struct TPart {
        qsizetype First = 0;
        QString Source;
        TxmlNode* Log = nullptr;
    };
    std::vector<TPart> Parts;
};

class TMailHTMLTask : public TMailTask {
public:
    using TMailTask::TMailTask;

    // The last message HTML, saved as "Message.html" in the temporary folder.
    QString GetErrorDetails() override;
    bool ImagesInline() const override;
    TConvertResult ConvertMail(TObject* Context) override;
    TConvertResult Commit(TObject* Context, const QString& FileName) override;
    std::unique_ptr<TObject> CreateContext() override;
    TConvertResult AppendConvertedContact(const QString& FileName, TObject* Context) override;
    std::unique_ptr<TMailTask> NewTask(TMailProperties* P) const override { return std::make_unique<TMailHTMLTask>(P); }

    // The HTML of the current message.
    virtual void BuildHTML(QString& Result);
    // The current message has only an RTF body.
    bool IsRTFOnly() const;

protected:
    QString FLastHTML;
};
