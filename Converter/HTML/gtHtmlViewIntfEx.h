#pragma once
// The page renderer of the HTML-viewer task: takes the laid-out pages of a
// document, adds the watermark (and, on EMF pages, the page title of the
// options) and hands them to an export engine, or writes them as EMF files
// or as one PDF. The memory guard bounds the pages taken from a huge
// document.

#include "Common/TObject.h"
#include "Common/Types.h"
#include "Converter/Core/cmFont.h"
#include "Platform/DocEngine/DocumentEngine.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class THTMLConvertProperties;
class TCommentProperties;

// Replaces the saving of an EMF page; Cancel ends the output after it.
using TOnSaveMetafile = std::function<void(TObject* Sender, const TPagePicture& Metafile, bool& Cancel)>;
// Called once per page (from 0) before output; may add marks.
using TOnRenderMetafile = std::function<void(TObject* Sender, int Page, TPagePicture& Metafile)>;
// Page progress in percent; Cancel ends the output before the next page.
using THTMLProgressEvent = std::function<void(TObject* Sender, int Percent, bool& Cancel)>;
// Adds the printed header and footer of one page (Page from 1).
using TPrintPageEvent = std::function<void(TPagePicture& Metafile, int Page, bool Last)>;

class TgtHtmlViewInterfaceEx : public TObject {
public:
    // The bytes of printed pages above which no further page is taken.
    static constexpr qint64 kPageMemoryLimit = qint64(512) << 20;

    THTMLConvertProperties* Prop = nullptr;
    TgtCustomDocumentEngine* Engine = nullptr;
    QString URL;
    // The targets of the document's links, by the number of their
    // placeholders in the laid-out PDF (PDF output makes them links).
    QStringList LinkTargets;
    TOnSaveMetafile OnSaveFile;
    TOnRenderMetafile OnRenderMetafile;
    THTMLProgressEvent OnProgress;
    TPrintPageEvent OnPrintPage;
    qint64 PageMemoryLimit = kPageMemoryLimit;

    // Renders the pages of Pdf (the laid-out document) to the output of the
    // options' convert type. Gives the number of pages output.
    int RenderDocument(const QByteArray& Pdf);
    // The files written by the last EMF output.
    const QStringList& SavedFiles() const { return FSavedFiles; }

    // The memory guard: the number of pages, from the first, taken from a
    // document whose printed pages hold PageBytes: up to the page that takes
    // their sum above Limit.
    static int PagesWithinMemory(const QList<qint64>& PageBytes, qint64 Limit);

    // Where a text of TextSize starts (its top left) on a page of PageSize
    // at the watermark's positions, Margin from the edges it keeps to.
    static QPointF WatermarkOrigin(const THTMLConvertProperties& Options, const QSizeF& PageSize,
                                   const QSizeF& TextSize, double Margin);
    // Draws the watermark text of the options over Page.
    static void AddWatermark(TPagePicture& Page, const THTMLConvertProperties& Options);
    // Draws the options' title header and footer over an EMF page.
    static void AddTitle(TPagePicture& Page, THTMLConvertProperties& Options, int PageNumber, int PageCount);
    // The page macros of a title text: "page", "page counter", "pages",
    // "total pages", "current date", "date"; the result is safe as a file name.
    static QString ExpandPageMacros(const QString& Text, int PageNumber, int PageLen, int PageCount);

private:
    bool Progress(int Index, int Count);
    void EngineOutput(QList<TPagePicture>& Pages);
    // Pdf's pages as EMF drawings, the titles drawn over them.
    void EmfOutput(const QByteArray& Pdf, QList<TPagePicture>& Pages);
    // The pages of the laid-out document as one PDF: as laid out (text kept,
    // watermark drawn over, anchors made links), or, for a PDF without
    // searchable text or when that can't be written, as pictures.
    void PdfOutput(const QByteArray& Pdf, QList<TPagePicture>& Pages);
    // Empty when cancelled.
    QByteArray SearchablePdf(const QByteArray& Pdf, int Count);
    QByteArray PicturePdf(QList<TPagePicture>& Pages, bool Watermark);

    QStringList FSavedFiles;
};

// The number of pages of the last document rendered on this thread (read by
// the "&P" header macro).
int& ThreadPageCount();
// The process's page counter: the pages that the rendered-output mail task
// stamped with headers and footers, and the page count of the "pages" macro
// of the page titles drawn here.
int& ProcessPageCounter();
// An options colour (red in the low byte) as a colour to draw with.
QColor ColorOf(TColor C);
// A font of Size points on a page of 96 pixels per inch.
QFont PageFont(const QString& Name, int Size, TFontStyles Style = TFontStyles());
