#pragma once
// The references of an HTML document, taken out of its markup before the
// layout engine sees it. The engine rewrites addresses as it parses them
// (host names, escapes, "attach://N" read as a network address), so the
// resource attributes (img/input src, background, link href) are replaced by
// numbered addresses of our own and the link targets (a/area href) by
// numbered placeholders; the texts as written, with character references
// decoded, stay in the tables. Link targets that would run something go
// (IsActiveLinkTarget), their text stays; so do refresh meta elements.
// Comments, scripts, style blocks and the other raw-text elements are copied
// unchanged; so are "data:" sources and links to a place inside the document
// ("#name").

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

enum class THtmlReferenceKind {
    Image,       // an image source
    StyleSheet,  // the href of a style-sheet link
    Inert,       // the href of any other link element (never loaded)
};

struct THtmlReference {
    QString Text;
    THtmlReferenceKind Kind = THtmlReferenceKind::Image;
};

struct THtmlReferences {
    QString Html;                     // the markup with the addresses replaced
    QList<THtmlReference> Resources;  // by the index given to ResourceUrl
    QStringList Links;                // by the index given to LinkUrl
};

// ResourceUrl and LinkUrl give the address that stands in for resource or
// link number i; their texts must need no escaping inside double quotes.
THtmlReferences ExtractHtmlReferences(const QString& Html, const std::function<QString(int)>& ResourceUrl,
                                      const std::function<QString(int)>& LinkUrl);

// The text of an attribute value with the character references of markup
// decoded (numeric ones and amp, lt, gt, quot, apos, nbsp).
QString DecodeAttributeValue(QStringView Value);
