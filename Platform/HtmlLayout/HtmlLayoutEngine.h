#pragma once
// Lays HTML documents out in pages and prints them as PDF, with the browser
// engine of Qt WebEngine running in this process: one private profile for
// the whole run, one page reused for every document, JavaScript off, no
// network and no disk. Every load the document makes (the document itself,
// its images and style sheets) is answered by the document's resource
// provider; everything else (web and file addresses, frames, navigation) is
// refused. Works on the main thread; each call waits for the engine in a
// local event loop.

#include "Common/Exceptions.h"
#include "Platform/HtmlLayout/HtmlReferences.h"

#include <QByteArray>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

WENDLORE_EXCEPTION(EHtmlLayoutError, Exception)

// What the program must do before its application object exists: the
// engine's URL schemes and application attributes, the "offscreen" platform
// when there is no display, and the engine's sandbox off when running as
// root (it refuses to start otherwise).
void PrepareHtmlLayoutApplication();

enum class THtmlResourceKind {
    Image,      // an image source of the markup, or a "cid:" part
    StyleSheet, // a linked style sheet
    Other,      // anything else the document asked for by a relative address
};

// The content type under which a resource's bytes are served: the image
// type its bytes show, "text/css" for a style sheet, else
// "application/octet-stream".
QByteArray HtmlResourceMimeType(const QByteArray& Data, THtmlResourceKind Kind);

// Receives the bytes of one resource; empty bytes mean "not found". May be
// called at once or later (but on the main thread).
using THtmlResourceReply = std::function<void(const QByteArray& Data)>;

class IHtmlResourceProvider {
public:
    virtual ~IHtmlResourceProvider() = default;
    // Reference: the address as the document wrote it (character references
    // decoded), "cid:" + the id for content-id references met in style
    // sheets, or the path of another relative address.
    virtual void LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply) = 0;
};

struct THtmlPageSetup {
    QSizeF PaperMM;      // width and height as the page is to be printed
    QMarginsF MarginsMM;
    double Scale = 1.0;  // below 1 shrinks the content
};

class THtmlLayoutDocument {
public:
    // Provider serves the document's resources while it is loaded; it must
    // outlive the document.
    explicit THtmlLayoutDocument(IHtmlResourceProvider* Provider);
    ~THtmlLayoutDocument();
    THtmlLayoutDocument(const THtmlLayoutDocument&) = delete;
    THtmlLayoutDocument& operator=(const THtmlLayoutDocument&) = delete;

    // The font of text that names none, and whether backgrounds (colours
    // and pictures of elements) are printed; set before Load.
    QString DefaultFont;
    bool PrintBackgrounds = true;

    // Parses and lays out Html with its resources. Raises EHtmlLayoutError
    // when the engine cannot load it.
    void Load(const QString& Html);
    // The width and height (CSS pixels) the loaded document takes when laid
    // out WidthPx wide.
    QSize ContentSize(int WidthPx);
    // The width (CSS pixels) the loaded document takes when nothing narrows
    // it (its longest line unbroken), and its height at that width.
    QSize NaturalSize();
    // The document in pages as a PDF. Links carry LinkPlaceholder addresses.
    QByteArray PrintToPdf(const THtmlPageSetup& Setup);
    // The targets of the document's links as written, by placeholder number.
    const QStringList& Links() const { return FLinks; }

    // The address that stands for link Index in the printed PDF, and back
    // (-1 for an address that is no placeholder).
    static QByteArray LinkPlaceholder(int Index);
    static int LinkIndex(const QByteArray& Address);

private:
    friend class THtmlLayoutEngine;
    IHtmlResourceProvider* FProvider;
    int FNumber = 0;
    QByteArray FHtml;
    QStringList FLinks;
    QList<THtmlReference> FResources;
};
