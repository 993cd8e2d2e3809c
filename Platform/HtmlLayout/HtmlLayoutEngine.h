#pragma once
// Lays HTML documents out in pages and prints them as PDF, with the browser
// engine of Qt WebEngine running in this process (in the web module, loaded
// the first time a document is laid out: see WebModule.h): one private profile for
// the whole run, pages reused from document to document, JavaScript off, no
// network and no disk. Every load the document makes (the document itself,
// its images and style sheets) is answered by the document's resource
// provider; everything else (web and file addresses, frames, navigation) is
// refused. Works on the main thread; each call waits for the engine in a
// local event loop.
//
// A document can also be laid out ahead of its turn on a page of its own
// (Anticipate), so that several documents are laid out at once: the
// document that is later loaded with the same markup, font and backgrounds
// takes that page over once its own provider has answered every load the
// page made with the same bytes, and the steps the plan ran ahead (sizes,
// prints) are then answered at once. Anything else is laid out as usual,
// so a document comes out the same whether it was laid out ahead or not.

#include "Common/Exceptions.h"
#include "Platform/HtmlLayout/HtmlReferences.h"

#include <QByteArray>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

WENDLORE_EXCEPTION(EHtmlLayoutError, Exception)
// The renderer process that laid the document out ended (killed, out of
// memory) before it was done: the same document may well be laid out on a
// new one.
WENDLORE_EXCEPTION(EHtmlRendererLost, EHtmlLayoutError)
// The layout process itself ended (killed, an internal check of its engine
// failing) with the document: it may well be laid out on a new process.
WENDLORE_EXCEPTION(EHtmlLayoutProcessLost, EHtmlRendererLost)
// The renderer did nothing at all for a step's whole time limit (a machine
// too busy to run it, an engine that hung) and was ended: the same
// document may well be laid out on a new one.
WENDLORE_EXCEPTION(EHtmlLayoutStalled, EHtmlRendererLost)
// The layout process ended before it was ready (killed while it started),
// or could not be started, both times it was tried: a later start may well
// succeed, unlike one that said why it can't serve (EHtmlLayoutUnavailable).
WENDLORE_EXCEPTION(EHtmlLayoutNotStarted, EHtmlRendererLost)
// The layout engine can't serve at all: it can't be loaded, or its layout
// process said why it can't serve, or no start of it was ever ready in the
// run. No document fares better, however small.
WENDLORE_EXCEPTION(EHtmlLayoutUnavailable, EHtmlLayoutError)

// The address that stands for link Index in a printed PDF (see
// THtmlLayoutDocument::LinkPlaceholder).
inline QByteArray HtmlLinkPlaceholder(int Index)
{
    return QByteArrayLiteral("wendlore-link:") + QByteArray::number(Index);
}

// What the program must do before its application object exists: the
// engine's URL schemes and application attributes, the "offscreen" platform
// when there is no display, and the engine's sandbox off when running as
// root (it refuses to start otherwise).
void PrepareHtmlLayoutApplication();

// Where the messages of the libraries the program loads (Qt, the engine,
// what the layout process and its renderers print) go once the expected
// noise is left out: standard error while Sink is empty. A run that keeps a
// log gives one that writes into it, so that nothing reaches the terminal.
void SetLibraryMessageSink(std::function<void(const QString&)> Sink);

// Lets the documents being laid out ahead go on while the main thread is
// busy with work of its own (drawing and writing pages, say): runs what the
// engine has waiting, without user input. Call it between steps of such
// work; it does nothing before the engine is used.
void ServeHtmlLayoutEngine();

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

// The steps a document laid out ahead runs once it is loaded; Then is
// called only when the step worked.
class THtmlLayoutPlan {
public:
    virtual ~THtmlLayoutPlan() = default;
    virtual void ContentSize(int WidthPx, const std::function<void(QSize)>& Then) = 0;
    virtual void PrintToPdf(const THtmlPageSetup& Setup, const std::function<void(const QByteArray&)>& Then) = 0;
};

// A document being laid out ahead; letting go of it drops the layout unless
// a document took it over.
class THtmlLayoutAhead {
public:
    virtual ~THtmlLayoutAhead() = default;
    // Whether it still keeps a page of the engine (and its renderer) busy:
    // once its plan's steps are done, only their results are kept, and the
    // page goes to the next document.
    virtual bool HoldsPage() const = 0;
};

struct THtmlLayoutJob;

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
    static QByteArray LinkPlaceholder(int Index) { return HtmlLinkPlaceholder(Index); }
    static int LinkIndex(const QByteArray& Address);

    // Starts laying out Html (as Load would be given it) on a page of its
    // own, its loads answered by Provider, which must outlive the result;
    // Plan runs once it is loaded. Provider must have no effect outside
    // itself (no log, no downloads): the document that takes the layout
    // over asks its own provider again.
    static std::unique_ptr<THtmlLayoutAhead> Anticipate(const QString& Html, const QString& DefaultFont,
                                                        bool PrintBackgrounds, IHtmlResourceProvider* Provider,
                                                        const std::function<void(THtmlLayoutPlan&)>& Plan);

    // Then runs while the program waits for the engine, after a document
    // laid out ahead has given its page back (see THtmlLayoutAhead::
    // HoldsPage), so that the next can have it; not from within itself.
    // Empty: nothing runs.
    static void SetOnPageFreed(std::function<void()> Then);

private:
    IHtmlResourceProvider* FProvider;
    std::shared_ptr<THtmlLayoutJob> FJob;
    QStringList FLinks;
};
