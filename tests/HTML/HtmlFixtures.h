#pragma once
// Helpers of the rendering tests: options for PDF output, small pictures,
// and the PDF validators (qpdf, poppler) run on a written file.

#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "../PdfOfObjects.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

// Count short lines of text (about 45 fill a page of A4).
QString TextLines(int Count);
// A web server on this machine that answers every request with a picture of
// one colour and counts every connection made to it while it lives (as they
// come, so that one accepted inside a run's own event loop is counted too),
// and keeps the path of each request.
class TPictureServer : public QObject {
public:
    explicit TPictureServer(const QColor& Color = Qt::blue);
    // The address of Path on this server.
    QString Url(const QString& Path) const;
    int Connections = 0;
    QStringList Asked;

private:
    QTcpServer FServer;
    QByteArray FPicture;
};
// PDF output on A4 with the defaults of the mail road.
std::unique_ptr<THTMLConvertProperties> PdfOptions();
// Resources of a document that has none: every load is "not found".
class TNoResources : public IHtmlResourceProvider {
public:
    void LoadResource(const QString&, THtmlResourceKind, const THtmlResourceReply& Reply) override { Reply({}); }
};
// A4 pages with margins of 10 mm, as the layout engine is given them.
inline THtmlPageSetup A4Pages()
{
    THtmlPageSetup S;
    S.PaperMM = QSizeF(210, 297);
    S.MarginsMM = QMarginsF(10, 10, 10, 10);
    return S;
}
// A PNG picture of one colour.
QByteArray SolidPng(int Width, int Height, const QColor& Color);
// Output of a validator run on File; Ok false when it failed to run or
// exited with an error.
struct TToolRun {
    bool Ok = false;
    QString Output;
};
TToolRun RunTool(const QString& Program, const QStringList& Arguments);
// The text of a PDF ("pdftotext -layout"), with runs of blanks made one.
QString PdfText(const QString& File);
// What each fixed page of an XPS package draws, in page order: how many
// shapes (Path and Glyphs elements) and how many of them are filled with a
// picture, as "shapes pictures" ("1 1": the page is one picture).
QStringList XpsPageShapes(const QString& File);
// The text of an XPS document as another program reads it: made a PDF by
// xpstopdf, that read by pdftotext (empty when either fails).
QString XpsText(const QString& File);
// Its text as MuPDF reads it ("mutool draw -F txt"; empty when it fails).
QString XpsTextByMuPdf(const QString& File);
// What an EMF file holds, read record by record: its frame (millimetres),
// how many records of each type (EMR_ numbers), and the text of each text
// record with its reference point (millimetres from the top left) and the
// height of its font (millimetres).
struct TEmfText {
    QString Text;
    QPointF At;
    double Height = 0;
};
struct TEmfContent {
    bool Ok = false;
    QSizeF Frame;
    QMap<int, int> Records;
    QList<TEmfText> Texts;
    QString Text() const;  // the texts, one to a line
};
TEmfContent ReadEmfContent(const QString& File);
// Files made files of Format ("pdf", "svg") in Folder (<name>.<format>) by
// LibreOffice, one run of the program for all, with a profile of its own:
// EMF files drawn by its drawing program (another reader of metafiles), a
// page each; Word documents laid out by its writer. False when it fails.
bool ConvertWithOffice(const QStringList& Files, const QString& Folder, const QString& Format = QStringLiteral("pdf"));
inline bool DrawEmfWithOffice(const QStringList& Files, const QString& Folder, const QString& Format = QStringLiteral("pdf"))
{
    return ConvertWithOffice(Files, Folder, Format);
}
// The page of a PDF that LibreOffice drew from an EMF of FrameMM
// millimetres (fitted, centred, within margins of 10 mm of its own paper),
// and the page of Reference that the EMF was made from, both drawn at 72
// dpi at that fitted size: their PageDifference.
double OfficePageDifference(const QString& OfficePdf, const QSizeF& FrameMM, const QString& Reference, int Page);
// The words of a text (runs of letters and digits), in order.
QStringList Words(const QString& Text);
// The words of a text as blanks part them (letters with their marks), the
// marks of direction pdftotext puts around right-to-left text left out.
QStringList BlankWords(const QString& Text);
// A message of text whose glyphs and characters don't pair one to one
// (data/Text/clusters.html): Thai, Devanagari, vowelled Arabic, pointed
// Hebrew, an accent written apart, ligatures, an emoji of three people,
// characters beyond the basic plane before Latin text, a table and words
// kept apart by a margin.
QString ClustersHtml();
// The pages of a PDF drawn by poppler at Dpi, in page order.
QList<QImage> PdfPagePictures(const QString& File, int Dpi = 72);
// The share of the pixels of A (0 to 1) whose grey differs by more than a
// quarter from every pixel within one pixel of the same place in B: an
// edge drawn a pixel apart by another renderer is no difference, a shape
// missing or in another colour is. 1 when the sizes differ by more than a
// pixel (a size rounded the other way).
double PageDifference(const QImage& A, const QImage& B);
// "Page size" of pdfinfo in points, and its page count.
QSizeF PdfPageSize(const QString& File);
int PdfPages(const QString& File);
// The PDF as plain uncompressed text (qpdf's QDF form), for looking at its
// dictionaries.
QString PdfStructure(const QString& File);
// Whether page 1, rendered at 50 dpi, has pixels of Color.
bool PdfPageHasColor(const QString& File, const QColor& Color);
// The text of one page (from 1), simplified; Password opens an encrypted file.
QString PdfPageText(const QString& File, int Page, const QString& Password = QString());
// The box (points, from the top left of its page) of the first word of the
// PDF that is Word, as pdftotext finds it; empty when there is none.
QRectF PdfWordBox(const QString& File, const QString& Word);
// The boxes of every place the word is written, in points.
QList<QRectF> PdfWordBoxes(const QString& File, const QString& Word);
// A self-signed certificate ("CN=Wendlore Test Signer") with its key in a
// PKCS#12 file of Folder; Legacy uses the old algorithms of files exported
// by other systems.
QString MakePfx(const QString& Folder, const QString& Password, bool Legacy = false);
// Writes a PDF of Pages pages of Size points with QPdfWriter; page i shows
// Texts[i - 1], else "Page i", and a red bar. With Noise each page also shows a picture of
// Noise x Noise pixels that hardly compresses (about 3 x Noise^2 bytes).
void MakePdf(const QString& File, int Pages, const QSizeF& Size = QSizeF(595, 842), int Noise = 0,
             const QStringList& Texts = {});

// What "tiffinfo" reads of a TIFF file: one map of its "Name: value" lines
// per page. Ok false when tiffinfo failed or reported an error.
struct TTiffInfo {
    bool Ok = false;
    QList<QMap<QString, QString>> Pages;
};
TTiffInfo TiffInfo(const QString& File);
// Writes a file of the test; fails the test when it can't.
void WriteTestFile(const QString& File, const QByteArray& Bytes);
// A member of a ZIP file (text), read with Python's zipfile.
QString ZipMember(const QString& File, const QString& Name);
// Whether Image has a pixel within 8 of Color in each channel, inside Area
// (the whole image when Area is empty).
bool ImageHasColor(const QImage& Image, const QColor& Color, const QRect& Area = QRect());

// A layout-engine PDF task over PdfOptions whose document is Html; each
// Render writes a new file of the test's folder, checked with qpdf.
class TPdfRenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString Render();
    // Count short lines of text (about 45 fill a page of A4).
    static QString Lines(int Count);

    QTemporaryDir Dir;
    int Rendered = 0;
    std::unique_ptr<THTMLConvertProperties> Options;
    std::unique_ptr<ThclHTMPDFTask> Task;
    QString Html;
};
