#pragma once
// The program's PDF document object: the option groups write into it, the
// post-processing, joining, bookmarks and contents pages of PDF output work
// through it. Implemented over the PDF library layer (Platform/Pdf) by
// Converter/HTML/PDFLibrary and installed at start-up through TxPDFFactory().
//
// Results follow the library's conventions: handles, identifiers and
// results of 0 or less mean failure. Pages are counted from 1. Drawing and
// link coordinates are points, measured from the corner SetOrigin chose
// (0 bottom left, the default; 1 top left); a rectangle is its left edge,
// its top edge and its size. Operations past those of the option groups
// have failing defaults, so that recording fakes stay small.

#include "Common/FormatSettings.h"
#include "Platform/Pdf/PdfTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The rectangles and outline entries of the interface are those of the PDF
// library layer.
using TxPDFRect = TPdfRect;
using TxPDFOutline = TPdfOutline;

class TxPDF {
public:
    virtual ~TxPDF() = default;
    // Non-zero when the file was loaded.
    virtual int LoadFromFile(const QString& FileName) = 0;
    virtual int SaveToFile(const QString& FileName) = 0;
    // Key 1 author, 2 title, 3 subject, 4 keywords, 5 creator, 6 producer.
    virtual int SetInformation(int Key, const QString& Text) = 0;
    virtual int DAOpenFile(const QString& FileName) = 0;
    virtual int DASetInformation(int Handle, const QString& Name, const QString& Text) = 0;
    virtual void DASetPageMode(int Handle, int Mode) = 0;
    virtual void DASetPageLayout(int Handle, int Layout) = 0;
    virtual void DACloseFile(int Handle) = 0;
    virtual void SetPageMode(int Mode) = 0;
    virtual void SetPageLayout(int Layout) = 0;
    // Zoom: -1 fit window, -2 fit width, else a percentage.
    virtual void SetOpenActionDestination(int Page, int Zoom) = 0;
    virtual void RemoveOpenAction() = 0;
    // Flags in the order: print, copy, change, add notes, fill fields, copy
    // for accessibility, assemble, print in full quality.
    virtual int EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields,
                                  bool Accessibility, bool Assemble, bool HighResPrint) = 0;
    // Strength 0 40-bit RC4, 1 128-bit RC4, 2 128-bit AES, 3 256-bit AES;
    // applied when the document is saved.
    virtual void Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength,
                         int Permissions) = 0;
    virtual int AddImageFromFile(const QString& FileName, int Options) = 0;
    // 1: coordinates from the top-left corner of the page.
    virtual void SetOrigin(int Origin) = 0;
    virtual void SelectImage(int ImageID) = 0;
    virtual double ImageWidth() = 0;
    virtual double ImageHeight() = 0;
    virtual double PageWidth() = 0;
    virtual double PageHeight() = 0;
    virtual void DrawImage(double Left, double Top, double Width, double Height) = 0;

    // ---- Documents ----
    // Loads a file, encrypted ones with Password; non-zero on success.
    virtual int LoadFromFileEx(const QString& FileName, const QString& Password) { return 0; }
    // The code of the last failure (0 none) and its text. A save (also to
    // XPS) whose file could not be written leaves kPdfErrorOutput, and the
    // text says why, in the system's words.
    static constexpr int kPdfErrorOutput = 403;
    virtual int LastErrorCode() const { return 0; }
    virtual QString LastErrorStr() const { return QString(); }
    // Information key 0 is the PDF version.
    virtual QString GetInformation(int Key) { return QString(); }
    virtual int PageCount() { return 0; }
    // Makes page Page current for the page operations; 0 when there is none.
    virtual int SelectPage(int Page) { return 0; }
    // Drawing on the page then follows its displayed orientation.
    virtual void NormalizePage(int Options) {}
    // Count blank pages of the size of page 1 put before page Position.
    virtual int InsertPages(int Position, int Count) { return 0; }
    QString GetVersion() { return GetInformation(0); }
    // A version "1.x" other than the current one is written when saving;
    // nothing changes for the current version or a minor number of 0.
    virtual void SetVersion(const QString& Value) {}
    // Every page replaced by a picture of it; no text is left.
    virtual void MakeNonSearchable() {}
    // Writes the document as XPS; false when nothing was written.
    virtual bool SaveToXPS(const QString& XPSFileName) { return false; }
    // Writes the pages as EPS at 300 dpi: a document of one page to
    // EPSFileName, a longer one to a file per page ("%p" in the name becomes
    // the page number, else the number goes before the extension); false
    // when a page could not be written.
    virtual bool SaveToEPS(const QString& EPSFileName) { return false; }
    // What the last XPS or EPS output had to say (why its pages became
    // pictures, why it failed), oldest first; the list is emptied.
    virtual QStringList TakeWarnings() { return {}; }
    // Writes FileName holding, as pictures, the pages of SourceFile named by
    // the range list ExtractPages ("2-3,5").
    virtual void ExtractFilePagesEx2(const QString& SourceFile, const QString& Password, const QString& ExtractPages,
                                     const QString& DestFile)
    {
    }
    // Joins the files, in order, into this document; Results gets one text
    // per file (holding "successfully" when it was joined). The number of
    // files joined, 0 when none was.
    virtual int MergeFileList(const QStringList& Files, QStringList& Results) { return 0; }
    // Writes an encrypted copy of InputFile; 1 on success.
    virtual int EncryptFile(const QString& InputFile, const QString& OutputFile, const QString& OwnerPassword,
                            const QString& UserPassword, int Strength, int Permissions)
    {
        return 0;
    }

    // ---- Direct access: small changes appended to the file on closing ----
    virtual int DAGetPageCount(int Handle) { return 0; }
    virtual QString DAGetInformation(int Handle, const QString& Name) { return QString(); }
    // Writes the file with its changes to FileName instead; 1 on success.
    virtual int DASaveAsFile(int Handle, const QString& FileName) { return 0; }

    // ---- Outlines ----
    virtual std::vector<TxPDFOutline> GetOutlines() { return {}; }
    // Replaces every outline.
    virtual void SetOutlines(const std::vector<TxPDFOutline>& Outlines) {}
    // Adds a top-level outline before the one at Index (at the end when Index
    // is past them).
    virtual void InsertOutline(int Index, const TxPDFOutline& Outline) {}

    // ---- Annotations of the selected page ----
    virtual int AnnotationCount() { return 0; }
    // The address of the annotation's web-link action; empty when it has none.
    virtual QString GetAnnotActionURL(int Index) { return QString(); }
    virtual TxPDFRect GetAnnotRect(int Index) { return {}; }
    virtual void DeleteAnnotation(int Index) {}
    // A link to Page, showing it from Position (in the current origin).
    virtual int AddLinkToPage(const TxPDFRect& Rect, int Page, double Position) { return 0; }
    // An invisible file-attachment note over Rect that opens an embedded file.
    virtual int AddLinkToEmbeddedFile(const TxPDFRect& Rect, int EmbeddedFileID, const QString& Title,
                                      const QString& Contents, int IconType, int Transparency)
    {
        return 0;
    }

    // ---- Attached files ----
    // Adds the file's bytes to the document; the identifier for the calls below.
    virtual int AddEmbeddedFile(const QString& FileName, const QString& MimeType) { return 0; }
    // Lists an embedded file among the document's attachments.
    virtual int AddFileAttachment(const QString& Title, int EmbeddedFileID) { return 0; }
    // Both at once.
    virtual int EmbedFile(const QString& Title, const QString& FileName, const QString& MimeType) { return 0; }

    // ---- Text and lines drawn on the selected page ----
    virtual int AddTrueTypeFont(const QString& Family, bool Bold, bool Italic, bool Embed) { return 0; }
    virtual void SelectFont(int FontID) {}
    virtual void SetTextSize(double Size) {}
    // Components from 0 to 1.
    virtual void SetTextColor(double Red, double Green, double Blue) {}
    virtual void SetTextUnderline(bool Underline) {}
    // 0 left, 1 centre, 2 right of the x given to DrawText.
    virtual void SetTextAlign(int Align) {}
    virtual double GetTextWidth(const QString& Text) { return 0; }
    // Ascent plus descent of the selected font.
    virtual double GetTextHeight() { return 0; }
    // Edge 2: from the top of the text to its baseline (the ascent).
    virtual double GetTextBound(int Edge) { return 0; }
    // Y is the baseline.
    virtual void DrawText(double X, double Y, const QString& Text) {}
    // Lines the text takes when wrapped at word breaks within Width.
    virtual int GetWrappedTextLineCount(const QString& Text, double Width) { return 0; }
    // Y is the first baseline; LineHeight 0 means the text height.
    virtual void DrawWrappedText(double X, double Y, double Width, const QString& Text, double LineHeight) {}
    virtual void SetLineWidth(double Width) {}
    virtual void SetLineColor(double Red, double Green, double Blue) {}
    virtual void DrawLine(double X1, double Y1, double X2, double Y2) {}

    // The paper name of a page size in points ("A4"), else "Custom (w x h
    // unit)" in millimetres (Units 0) or inches (Units 1).
    static QString PageName(int Width, int Height, int Units,
                            const TFormatSettings& Settings = TFormatSettings::Default());
};

// Makes a new empty document; installed by the rendering engines at start-up.
std::function<std::unique_ptr<TxPDF>()>& TxPDFFactory();
// Writes the program's creator and producer into a PDF file in place;
// installed by the rendering engines at start-up.
std::function<void(const QString& FileName, bool Wait)>& FixPDFProducerProc();
