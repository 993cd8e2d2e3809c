#pragma once
// A single pass of an HTML parser over a document, however broken: start
// and end tags in document order, with the text between them. Character
// references are decoded; comments and the content of script and style
// elements are not reported. Elements the document leaves open are closed
// as a browser would close them.

#include <QString>

class THtmlParserEvents {
public:
    virtual ~THtmlParserEvents() = default;
    // Names in lower case.
    virtual void StartTag(const QString& Name) = 0;
    virtual void EndTag(const QString& Name) = 0;
    // A run of text between two tags.
    virtual void Text(const QString& Text) = 0;
};

void ParseHtml(const QString& Html, THtmlParserEvents& Events);
