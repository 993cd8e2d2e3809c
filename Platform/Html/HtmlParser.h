#pragma once
// A single pass of an HTML parser over a document, however broken: start
// and end tags in document order, with the text between them. Character
// references are decoded; comments and the content of script and style
// elements are not reported. Elements the document leaves open are closed
// as a browser would close them.

#include <QByteArrayView>
#include <QString>

class THtmlParserEvents {
public:
    virtual ~THtmlParserEvents() = default;
    // Names in lower case (tag names are ASCII).
    virtual void StartTag(QByteArrayView Name) = 0;
    virtual void EndTag(QByteArrayView Name) = 0;
    // A run of text between two tags, in UTF-8: the parser hands over its
    // own bytes, so nothing is converted per piece.
    virtual void Text(QByteArrayView Text) = 0;
};

// Shorten hands long runs of plain text to the parser as short stand-ins,
// put back in the text it reports: the same events for much less work.
void ParseHtml(const QString& Html, THtmlParserEvents& Events, bool Shorten = true);

// The document's UTF-8 with the marks word processors put around what only
// other readers show ("<![if !vml]>", "<![endif]>") removed: a browser shows
// that content and drops the marks, where the parser would take them for text.
QByteArray WithoutRevealedConditions(const QString& Html);
