#pragma once
// The PDF document object over qpdf: documents are read, joined, changed
// and written by qpdf; text, lines and pictures drawn on pages are drawn
// with QPainter on QPdfWriter and laid over the pages when the document is
// written; pictures of pages come from QtPdf. Small changes to a file
// (direct access) are appended to it as an incremental update. The
// framework sees it through its own interface, TxPDF, whose description of
// each call and result holds here too; the adapter lives beside the
// framework, so this layer includes nothing above it.
//
// Every output is written beside its target and renamed onto it, so a
// failure never leaves a half-written file under the target's name.
// Passwords are kept only as long as the document needs them and are never
// part of a message.

#include "Platform/Pdf/PdfEditor.h"
#include "Platform/Pdf/PdfTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPDF;
class QPDFWriter;

class TPdfDocument {
public:
    TPdfDocument();
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    int LoadFromFile(const QString& FileName);
    int LoadFromFileEx(const QString& FileName, const QString& Password);
    // Loads a document held in memory.
    int LoadFromBytes(const QByteArray& Bytes);
    int SaveToFile(const QString& FileName);
    // The document as it would be saved.
    QByteArray SaveToBytes();
    int LastErrorCode() const;
    QString LastErrorStr() const;
    // The document being worked on; null before one is loaded.
    QPDF* Document() const;

    int SetInformation(int Key, const QString& Text);
    QString GetInformation(int Key);
    // Information key 0: the PDF version.
    QString GetVersion() { return GetInformation(0); }
    int PageCount();
    int SelectPage(int Page);
    void NormalizePage(int Options) {}
    int InsertPages(int Position, int Count);
    void SetVersion(const QString& Value);
    void MakeNonSearchable();
    // XPS pages of text, paths and pictures; a page the markup can't
    // express is a picture (TakeWarnings names it). WhileWaiting, when given,
    // runs on the calling thread while the pages are made on another.
    bool SaveToXPS(const QString& XPSFileName, const std::function<void()>& WhileWaiting = {});
    // EPS by Ghostscript: one file, or one per page for a longer document
    // (EpsPageFileName); false when any could not be written (TakeWarnings
    // gives Ghostscript's reason).
    bool SaveToEPS(const QString& EPSFileName);
    // What the last XPS and EPS outputs had to say, oldest first; emptied.
    QStringList TakeWarnings();
    void ExtractFilePagesEx2(const QString& SourceFile, const QString& Password, const QString& ExtractPages,
                             const QString& DestFile);
    int MergeFileList(const QStringList& Files, QStringList& Results);
    int EncryptFile(const QString& InputFile, const QString& OutputFile, const QString& OwnerPassword,
                    const QString& UserPassword, int Strength, int Permissions);

    int DAOpenFile(const QString& FileName);
    int DASetInformation(int Handle, const QString& Name, const QString& Text);
    void DASetPageMode(int Handle, int Mode);
    void DASetPageLayout(int Handle, int Layout);
    int DAGetPageCount(int Handle);
    QString DAGetInformation(int Handle, const QString& Name);
    int DASaveAsFile(int Handle, const QString& FileName);
    void DACloseFile(int Handle);

    void SetPageMode(int Mode);
    void SetPageLayout(int Layout);
    void SetOpenActionDestination(int Page, int Zoom);
    void RemoveOpenAction();
    int EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields, bool Accessibility,
                          bool Assemble, bool HighResPrint);
    void Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength, int Permissions);

    std::vector<TPdfOutline> GetOutlines();
    void SetOutlines(const std::vector<TPdfOutline>& Outlines);
    void InsertOutline(int Index, const TPdfOutline& Outline);

    int AnnotationCount();
    QString GetAnnotActionURL(int Index);
    TPdfRect GetAnnotRect(int Index);
    void DeleteAnnotation(int Index);
    int AddLinkToPage(const TPdfRect& Rect, int Page, double Position);
    int AddLinkToEmbeddedFile(const TPdfRect& Rect, int EmbeddedFileID, const QString& Title, const QString& Contents,
                              int IconType, int Transparency);

    int AddEmbeddedFile(const QString& FileName, const QString& MimeType);
    int AddFileAttachment(const QString& Title, int EmbeddedFileID);
    int EmbedFile(const QString& Title, const QString& FileName, const QString& MimeType);

    int AddImageFromFile(const QString& FileName, int Options);
    void SetOrigin(int Origin);
    void SelectImage(int ImageID);
    double ImageWidth();
    double ImageHeight();
    double PageWidth();
    double PageHeight();
    void DrawImage(double Left, double Top, double Width, double Height);

    int AddTrueTypeFont(const QString& Family, bool Bold, bool Italic, bool Embed);
    void SelectFont(int FontID);
    void SetTextSize(double Size);
    void SetTextColor(double Red, double Green, double Blue);
    void SetTextUnderline(bool Underline);
    void SetTextAlign(int Align);
    double GetTextWidth(const QString& Text);
    double GetTextHeight();
    double GetTextBound(int Edge);
    void DrawText(double X, double Y, const QString& Text);
    int GetWrappedTextLineCount(const QString& Text, double Width);
    void DrawWrappedText(double X, double Y, double Width, const QString& Text, double LineHeight);
    void SetLineWidth(double Width);
    void SetLineColor(double Red, double Green, double Blue);
    void DrawLine(double X1, double Y1, double X2, double Y2);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The text of an error code of the library ("Invalid password").
QString PdfErrorText(int Code);

// A password as the bytes a PDF of the given encryption strength expects:
// Latin-1 when it can be written so and the strength is below 256-bit AES,
// else UTF-8.
std::string PdfPasswordBytes(const QString& Password, int Strength);
// Writes Pdf to FileName: beside it first, renamed onto it when complete;
// Configure sets the writer up. Raises EPdfError.
void WriteQpdfFile(QPDF& Pdf, const QString& FileName, const std::function<void(QPDFWriter&)>& Configure);
