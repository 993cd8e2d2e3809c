#pragma once
// Small edits of a finished PDF held in memory, over qpdf: page count and
// trimming, link annotations, document information, the catalog's viewer
// settings, PDF/A-1 marking, and writing with or without compression.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

WENDLORE_EXCEPTION(EPdfError, Exception)

// A web-link annotation: its page (from 0), its area in page space (points,
// origin bottom left) and its address as bytes.
struct TPdfUriLink {
    int Page = 0;
    QRectF Rect;
    QByteArray Uri;
};

enum class TPdfDestinationFit { Fit, FitH, XYZ };

struct TPdfSaveOptions {
    bool Compress = true;      // Flate streams and object streams (PDF 1.5)
    QByteArray ForceVersion;   // e.g. "1.4"; empty keeps the version the content needs
};

class TPdfEditor {
public:
    // Raises EPdfError when Pdf is not a readable PDF.
    explicit TPdfEditor(const QByteArray& Pdf);
    ~TPdfEditor();
    TPdfEditor(const TPdfEditor&) = delete;
    TPdfEditor& operator=(const TPdfEditor&) = delete;

    int PageCount() const;
    // The page's media box size in points.
    QSizeF PageSize(int Index) const;
    // Removes every page after the first Count.
    void KeepPages(int Count);
    // The bytes (as stored) of each page's own data: its content streams,
    // and the pictures and forms it draws that no earlier page drew.
    QList<qint64> PageDataSizes() const;

    // Removes the web-link annotations whose address Take accepts and
    // returns them, in page order.
    QList<TPdfUriLink> TakeUriLinks(const std::function<bool(const QByteArray& Uri)>& Take);
    // A web link with no visible border.
    void AddUriLink(const TPdfUriLink& Link);
    // Passes the text of every entry of the fonts' ToUnicode maps through
    // Map, for glyphs that a writer mapped to the wrong character.
    void MapToUnicode(const std::function<QString(const QString& Text)>& Map);

    // An entry of the information dictionary ("Title", "Author", ...); an
    // empty value removes the entry.
    void SetInfo(const QByteArray& Key, const QString& Value);
    QString Info(const QByteArray& Key) const;
    // Catalog names without the slash: "SinglePage", "UseOutlines", ...
    void SetPageLayout(const QByteArray& Name);
    void SetPageMode(const QByteArray& Name);
    // Opens the document on its first page with the given fit; Top in page
    // space, Zoom a factor (1 is 100 %).
    void SetOpenAction(TPdfDestinationFit Fit, double Top, double Zoom);
    // Declares PDF/A-1b: an sRGB output intent with IccProfile and XMP
    // metadata from the information dictionary (written when saving).
    void MarkPdfA1(const QByteArray& IccProfile);

    QByteArray Save(const TPdfSaveOptions& Options);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
