#pragma once
// Whether the HTML body of a message shows an attachment: an image element
// (or a VML image) whose source or alternative text names the attachment by
// content id, file name or content location, or a picture its styles name
// by content id ("background:url(cid:...)", in a style attribute or element).

#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// "+" becomes a blank, "%%" a "%", "%" and two hexadecimal digits that byte;
// any other "%" stays as it is.
QByteArray URLDecode(const QByteArray& S);

// The reference names the attachment ("cid:" and its content id, its file
// name, its content location; letter case ignored). False for an empty reference.
bool MatchAttachReference(const QString& Reference, const IMailAttachPtr& Attach);

class TMailHTMLImage : public TObject {
public:
    // The HTML body of Msg refers to Attach. The body is parsed once per message.
    bool IsHTMLNeedImage(const IMailMessagePtr& Msg, const IMailAttachPtr& Attach);

private:
    struct TImage {
        QString Src;
        QString Alt;
    };
    std::vector<TImage> FImages;
    QStringList FVML;
    QStringList FStyled; // "cid:" references of the styles
    IMailMessagePtr FMsg;
};
