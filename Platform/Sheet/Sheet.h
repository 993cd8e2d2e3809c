#pragma once
// One worksheet written row by row and saved as an XLSX workbook, as text
// (tab-separated cells) or as an HTML table. Rows and columns count from 0;
// rows are written in order, the cells of a row in any order. Only the
// current row is kept in memory, so a sheet of any length costs little.

#include "Common/FormatSettings.h"
#include "Common/TObject.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

struct TCellFormat {
    QString FontName;
    double FontSize = 0;  // points; 0 keeps the sheet's default
    bool Bold = false;
    QColor FontColor;     // invalid: the default colour
    QColor Fill;          // invalid: no fill
    bool Border = false;  // a thin black frame
    // An Excel number format ("m/d/yy h:mm", "## ### ### ##0"); empty for General.
    QString NumberFormat;
    enum TAlign { alDefault, alLeft, alCenter, alRight };
    TAlign HAlign = alDefault;
    bool VCenter = false;
};

class TSheet : public TObject {
public:
    TSheet();
    ~TSheet() override;

    // Format 0 is the default format.
    int AddFormat(const TCellFormat& Format);
    const TCellFormat& Format(int Index) const { return FFormats.at(size_t(Index)); }

    virtual void WriteText(int Row, int Col, const QString& Text, int Format) = 0;
    virtual void WriteNumber(int Row, int Col, double Value, int Format) = 0;
    virtual void WriteBoolean(int Row, int Col, bool Value, int Format) = 0;
    virtual void WriteBlank(int Row, int Col, int Format) = 0;
    // A cell showing Text that links to a file (or, NetworkPath, to a
    // network path).
    virtual void WriteLink(int Row, int Col, const QString& Target, bool NetworkPath, const QString& Text, int Format) = 0;
    // A picture in a cell, moved right and down from the cell's corner by
    // the offsets (pixels); Name names it.
    virtual void InsertImage(int Row, int Col, const QImage& Image, int XOffset, int YOffset, const QString& Name) = 0;
    // Width in characters of the default font.
    virtual void SetColumnWidth(int Col, double Width) = 0;
    virtual void SetRowHeight(int Row, double Points) = 0;
    // Sets the columns from First to Last as wide as their widest text
    // times Factor.
    void AutoFit(int First, int Last, double Factor);
    int LastColumn() const { return int(FWidest.size()) - 1; }
    // Writes what is still open and ends the output; raises EInOutError
    // when it cannot be written.
    virtual void Save() = 0;

    // The text of a number as a cell of that number format shows it.
    static QString FormatNumber(double Value, const QString& NumberFormat,
                                const TFormatSettings& Settings = TFormatSettings::Default());

    // The form in which text and HTML sheets write numbers and dates.
    TFormatSettings FormatSettings = TFormatSettings::User();

protected:
    // Notes the width a text needs in a column.
    void Measure(int Col, const QString& Text);
    std::vector<TCellFormat> FFormats;
    std::vector<int> FWidest;
};

// Excel's limits: rows of a sheet and characters of a cell.
constexpr int SheetMaxRows = 1048576;
constexpr int SheetMaxCellText = 32767;

// Text with the characters XML can't hold (control characters other than
// tab, line feed and carriage return, U+FFFE, U+FFFF, a surrogate without
// its pair) in a workbook's escaped form "_xHHHH_", and a literal "_xHHHH_"
// escaped itself ("_x005F_xHHHH_") so that it reads back as written.
QString XlsxEscaped(const QString& Text);
// The escaped form "_xHHHH_" of C, which a workbook's reader reads as C.
QString XlsxEscapeOf(char16_t C);
// What XlsxEscaped writes for the character at i of Text, as what stands
// around it makes it: the character, "_xHHHH_" for one XML can't hold, or
// "_x005F_" for the "_" that begins a literal escape.
QString XlsxEscapedAt(const QString& Text, qsizetype i);
// Text as a workbook's parts hold it, in UTF-8: at most a cell's length (a
// surrogate pair never cut in two), escaped as XlsxEscaped escapes. Every
// text a workbook takes from outside goes through it.
QByteArray XlsxText(const QString& Text);
// The same for text escaped already (XlsxEscaped): its escapes stay escapes
// (each one character of the cell); what XML can't hold is escaped.
QByteArray XlsxEscapedText(const QString& Escaped);
// Closes (and frees) a workbook of the library's that writes Written.
// A write the system refused raises EOutputWriteError naming Written (the
// file aside, in the temporary folder, whose disk is the one that failed)
// with the system's reason; the library tells it only by its own code.
void CloseWorkbook(struct lxw_workbook* Book, const QString& Written);
// Gives a workbook written aside (at Written, in the program's private
// folder) the name Target once it reads whole (a ZIP whose directory
// reads), through an output file (TOutputFile) named when whole: the one
// place where a workbook is named. Written goes either way; raises
// EOutputWriteError, with the system's reason, when the workbook is not
// whole or can't be written there (Target then untouched).
void PlaceWorkbook(const QString& Written, const QString& Target);

// An XLSX workbook of one sheet, written to FileName. Its temporary data
// goes to TempFolder.
std::unique_ptr<TSheet> CreateXlsxSheet(const QString& FileName, const QString& TempFolder);
// Tab-separated text in UTF-8, lines ended by CR LF; a cell holding a tab, a
// line break or a double quote is quoted, its quotes doubled.
std::unique_ptr<TSheet> CreateTextSheet(QIODevice& Output);
// An HTML document holding one table, in UTF-8. Pictures are written as PNG
// files into ImageFolder (made when the first one comes) and referenced by
// the folder's name, relative to the document.
std::unique_ptr<TSheet> CreateHtmlSheet(QIODevice& Output, const QString& ImageFolder, const QString& Title);
