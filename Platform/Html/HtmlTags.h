#pragma once
// A tolerant scanner of HTML tags: walks the text of a document (however
// broken) and reports each start or end tag with its attributes, divided
// as a browser divides them. Comments, declarations and the content of
// script and style elements are stepped over. Attribute values are given
// as written (character references are not decoded).

#include <QList>
#include <QPair>
#include <QString>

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
