#pragma once
// A banded report: a title on the first page, a page footer on every page, a
// column header repeated on each page, one data band per row of a data set
// (stretched to its tallest text) and optional group header and footer
// bands. The report is laid out on pages and drawn with QPainter into a PDF.
// Lengths are pixels of 1/96 inch; page sizes and margins are millimetres.
// A data row taller than a page goes on over the next pages, line by line.

#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QBuffer;
class QIODevice;
class QPainter;
class QPagedPaintDevice;
class TDataSet;

struct TRptFrame {
    bool Left = false, Top = false, Right = false, Bottom = false;
    QColor Color = QColor(0, 0, 0);
    double Width = 1;
};

struct TRptStyle {
    QString Name;
    QFont Font;
    QColor Color = QColor(0, 0, 0);  // of the text
    QColor Fill;                      // invalid: none
    TRptFrame Frame;
};

// Named styles. The XML form is an element "styles" holding one "style" per
// style: "name", "font", "size" (points), "bold", "italic", "color", "fill"
// (#RRGGBB) and "frame" (a comma list of left, top, right, bottom).
class TRptStyles {
public:
    TRptStyle* Find(const QString& Name);
    const TRptStyle* Find(const QString& Name) const;
    void Add(const TRptStyle& Style) { FStyles.push_back(Style); }
    int Count() const { return int(FStyles.size()); }
    // Raises EInvalidParam when Xml holds no "styles" element.
    void LoadFromXML(const QByteArray& Xml);

private:
    std::vector<TRptStyle> FStyles;
};

// What a before-print handler may change of an object for one row.
struct TRptPrintState {
    QRectF Rect;
    bool Bold = false;
    bool LeftLine = false;
};

class TRptObject {
public:
    enum TKind { okMemo, okPicture, okShape, okGradient };
    TRptObject(TKind Kind, const QString& Name) : FKind(Kind), Name(Name) {}
    virtual ~TRptObject() = default;
    TKind Kind() const { return FKind; }

private:
    TKind FKind;

public:
    QString Name;
    QRectF Rect;
    bool Visible = true;
    // The style that gives font, colours and frame; empty for the object's own.
    QString StyleName;
    TRptFrame Frame;
    bool OwnFrame = false;  // Frame replaces the style's
    QColor Fill;
    // Called for each row before the object is drawn; null for none.
    std::function<void(TRptPrintState& State, TDataSet* Data)> BeforePrint;
};

class TRptMemo : public TRptObject {
public:
    explicit TRptMemo(const QString& Name) : TRptObject(okMemo, Name) {}
    // Literal text with "[Name]" expressions: a variable, "Page#" or
    // "TotalPages#". Unknown expressions stay as they are.
    QString Text;
    // The field whose display text the memo shows instead of Text.
    QString DataField;
    bool WordWrap = false;
    // Underlined, bold and italic tags (<u>, <b>, <i>) are kept; other tags dropped.
    bool AllowHTML = false;
    Qt::Alignment HAlign = Qt::AlignLeft;
    bool VCenter = false;
    // Grows with the data band to its tallest text.
    bool Stretch = false;
    double GapX = 2, GapY = 1;
    QString Hyperlink;
    QFont Font;
    bool OwnFont = false;
    QColor Color = QColor(0, 0, 0);
};

class TRptPicture : public TRptObject {
public:
    explicit TRptPicture(const QString& Name) : TRptObject(okPicture, Name) {}
    QString DataField;
    bool Center = true;
};

class TRptShape : public TRptObject {
public:
    explicit TRptShape(const QString& Name) : TRptObject(okShape, Name) {}
    double Radius = 6;
};

class TRptGradient : public TRptObject {
public:
    explicit TRptGradient(const QString& Name) : TRptObject(okGradient, Name) {}
    QColor BeginColor = QColor(255, 255, 255);
    QColor EndColor = QColor(255, 255, 255);
};

enum TRptBandKind { bkTitle, bkPageFooter, bkHeader, bkMasterData, bkGroupHeader, bkGroupFooter };

class TRptBand {
public:
    TRptBand(TRptBandKind Kind, const QString& Name, double Height) : Kind(Kind), Name(Name), Height(Height) {}
    template <class T> T* Add(const QString& Name)
    {
        Objects.push_back(std::make_unique<T>(Name));
        return static_cast<T*>(Objects.back().get());
    }
    TRptObject* Find(const QString& Name) const;
    void Remove(const QString& Name);

    TRptBandKind Kind;
    QString Name;
    double Height;
    bool Visible = true;
    // Group header: the field whose change starts a group.
    QString Condition;
    std::vector<std::unique_ptr<TRptObject>> Objects;
};

// Document information of the PDF.
struct TRptInfo {
    QString Title, Subject, Author, Creator, Producer;
};

class TRptReport {
public:
    TRptReport();
    ~TRptReport();
    TRptReport(const TRptReport&) = delete;
    TRptReport& operator=(const TRptReport&) = delete;

    TRptBand* AddBand(TRptBandKind Kind, const QString& Name, double Height);
    TRptBand* Band(TRptBandKind Kind) const;
    TRptBand* FindBand(const QString& Name) const;
    void RemoveBand(TRptBandKind Kind);
    TRptObject* FindObject(const QString& Name) const;

    // The page as it is printed (after orientation), and its margins.
    double PaperWidth = 210, PaperHeight = 297;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
    int Columns = 1;
    // The printable width of a page (or of one of its columns), in pixels.
    double BandWidth() const;
    // The printable width of a page, in pixels.
    double BandWidthAll() const;
    // The paint device whose metrics the layout uses (96 dots per inch).
    QPagedPaintDevice* Device() const;

    TRptStyles Styles;
    QFont PageFont;
    QHash<QString, QString> Variables;  // by lower-case name
    TDataSet* Data = nullptr;

    // Lays the report out, then draws it into a PDF written to Output.
    // Gives the number of pages.
    int ExportPDF(QIODevice& Output, const TRptInfo& Info);

private:
    class TRenderer;
    std::vector<std::unique_ptr<TRptBand>> FBands;
    std::unique_ptr<QBuffer> FMetricsBuffer;
    std::unique_ptr<QPagedPaintDevice> FDevice;
};

// Pixels (1/96 inch) in millimetres and back.
inline double PixelsToMM(double Pixels) { return Pixels * 25.4 / 96.0; }
inline double MMToPixels(double MM) { return MM * 96.0 / 25.4; }
