#pragma once
// The text form of a message body. Archives and mail programs often put an
// HTML document where a text body belongs, or plain text where HTML
// belongs; these helpers tell the two apart and make text of HTML.

#include "Converter/Mail/MailIntf.h"

#include <QString>

// True when the text is an HTML document or fragment rather than plain
// text: its first characters after blanks open a tag, a comment or a
// document type, and an HTML tag follows soon.
bool IsHtmlMarkup(const QString& Text);

// The text of an HTML body: words as a browser would lay them out on one
// line, breaks and paragraphs as line breaks, characters literally.
QString HTMLBodyToText(const QString& Html);

// The message's text body; where it is missing or is itself markup, the
// text made from its HTML body (or from that markup).
QString MailTextBody(IMailMessage& Msg);
