#pragma once
// The export engines of rendered pages: a page is a picture of a laid-out
// PDF page (drawn at any size, with the marks added on top of it, such as a
// watermark or a page title), and an engine writes one document from the
// pages it is given, one by one.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QPainter;
class TPdfPageRenderer;

// A line of text on a page: its text, its box in page pixels (96 per inch)
// and its font size in points.
struct TPageTextItem {
    QString Text;
    QRectF Rect;
    double FontSize = 0;
};

// The laid-out pages of one document (a PDF held in memory).
class TPagedDocument {
public:
    // Raises EPdfError when Pdf can't be read.
    explicit TPagedDocument(const QByteArray& Pdf);
    ~TPagedDocument();
    int PageCount() const;
    // The size of Page (from 0) in pixels at 96 per inch, rounded.
    QSize PageSize(int Page) const;
    // Page drawn to fill Size pixels, on a transparent background.
    QImage Render(int Page, const QSize& Size, bool Smooth = true) const;
    // The lines of text of Page, top to bottom.
    QList<TPageTextItem> TextItems(int Page) const;
    // The bytes of the whole document, and of each page's own data.
    qint64 Bytes() const { return FPdf.size(); }
    QList<qint64> PageDataSizes() const;

private:
    struct TTextSource;
    QByteArray FPdf;
    std::unique_ptr<TPdfPageRenderer> FRenderer;
    mutable std::mutex FTextLock;
    mutable std::unique_ptr<TTextSource> FText;  // made on the first page's text
};

// One page as a picture: the page of a document with marks drawn over it.
// Marks draw in page pixels; the painter is scaled to the size rendered.
class TPagePicture {
public:
    using TMark = std::function<void(QPainter& Canvas)>;

    TPagePicture(std::shared_ptr<const TPagedDocument> Document, int Page);
    // The page's own size in pixels (96 per inch).
    QSize Size() const { return FSize; }
    int Width() const { return FSize.width(); }
    int Height() const { return FSize.height(); }
    int Page() const { return FPage; }
    const TPagedDocument& Document() const { return *FDocument; }
    void AddMark(const TMark& Mark) { FMarks.append(Mark); }
    bool HasMarks() const { return !FMarks.isEmpty(); }
    // The marks alone, drawn in page pixels on Canvas.
    void DrawMarks(QPainter& Canvas) const;
    // The page at Target pixels on Background (and Underlay, tiled, when
    // given), opaque (Format_RGB32).
    QImage Render(const QSize& Target, const QColor& Background = Qt::white, bool Smooth = true,
                  const QImage* Underlay = nullptr) const;

private:
    std::shared_ptr<const TPagedDocument> FDocument;
    int FPage;
    QSize FSize;
    QList<TMark> FMarks;
};

// Document information handed to every engine.
struct TgtDocInfo {
    QString Author, Subject, Creator, Title, Keywords;
};

// A document written page by page. The caller sets the file name (without
// extension), the extension and the page size, then calls BeginDoc, one
// EndPage per page and EndDoc.
class TgtCustomDocumentEngine {
public:
    // Asked for the name of a page file; may change it.
    using TNeedFileNameEvent = std::function<void(TgtCustomDocumentEngine* Engine, QString& FileName, int Page)>;

    virtual ~TgtCustomDocumentEngine() = default;

    void BeginDoc();
    // Hands the finished page to the engine.
    void EndPage(const TPagePicture& Page);
    void EndDoc();
    bool Started() const { return FStarted; }
    // Pages handed over so far in this document (the current page number).
    int CurrentPage() const { return FCurrentPage; }

    QString FileName;      // without extension, folder kept
    QString FileExtension; // without dot
    QSize PageSize;        // pixels at 96 per inch
    QColor BackgroundColor = Qt::white;
    QImage BackgroundImage; // drawn under every page when set
    TgtDocInfo DocInfo;
    TNeedFileNameEvent OnNeedFileName;

protected:
    virtual void Start() {}
    virtual void PlayMetafile(const TPagePicture& Page) = 0;
    virtual void Finish() {}
    // The page at Target pixels over the engine's background.
    QImage RenderPage(const TPagePicture& Page, const QSize& Target, bool Smooth = true) const;

private:
    bool FStarted = false;
    int FCurrentPage = 0;
};
