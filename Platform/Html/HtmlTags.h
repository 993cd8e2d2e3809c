#pragma once
// A tolerant scanner of HTML tags: walks the text of a document (however
// broken) and reports each start or end tag with its attributes, divided
// as a browser divides them. Comments, declarations and the content of
// raw-text elements (script, style, textarea, title...) are stepped over.
// Attribute values are given as written (character references are not
// decoded).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <functional>

struct THtmlTag {
    QString Name;          // lower case
    bool Closing = false;  // "</name>"
    bool SelfClosing = false;
    bool Complete = false; // ends with its '>' (not cut off by the end of the text)
    qsizetype Start = 0;   // position of '<'
    qsizetype End = 0;     // position after '>'
    QList<QPair<QString, QString>> Attributes; // names in lower case
    // Where each attribute's value stands in the text, quotes excluded
    // (start, end); (-1, -1) for an attribute without a value.
    QList<QPair<qsizetype, qsizetype>> ValueRanges;

    // The value of the first attribute of that name; empty when absent.
    QString Attr(const QString& Name) const;
    bool HasAttr(const QString& Name) const;
};

// Calls Visit for every tag in order; Visit answers false to stop.
void ScanHtmlTags(const QString& Html, const std::function<bool(const THtmlTag& Tag)>& Visit);

// Elements whose content a browser reads as text up to their end tag:
// script, style, textarea, title, xmp, iframe, noembed, noframes, noscript
// and plaintext (to the end). Names in lower case.
bool IsRawTextElement(QStringView Name);

// The position after the comment or declaration that starts at i ("<!",
// "<?", or "</" not followed by a letter), ended where a browser ends it; a
// CDATA section runs to the later of ">" and "]]>".
qsizetype HtmlDeclarationEnd(const QString& Html, qsizetype i);
// The numeric character reference that starts at i of Text ("&#95;",
// "&#x5F", the ";" optional, as a browser reads it): its number in Code
// (any above 0x10FFFF is given as some number above it) and where it ends
// in End; false when none starts there.
bool ReadNumericReference(QStringView Text, qsizetype i, char32_t& Code, qsizetype& End);
// Where the next comment or declaration starts in text between two tags
// ScanHtmlTags reported, from From on: the next "<!", "<?" or "</" (an end
// tag would have been reported); -1 when none does.
qsizetype NextHtmlDeclaration(const QString& Text, qsizetype From);
