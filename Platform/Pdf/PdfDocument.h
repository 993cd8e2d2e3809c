#pragma once
// The program's PDF document object over qpdf: documents are read, joined,
// changed and written by qpdf; text, lines and pictures drawn on pages are
// drawn with QPainter on QPdfWriter and laid over the pages when the
// document is written; pictures of pages come from QtPdf. Small changes to
// a file (direct access) are appended to it as an incremental update.
//
// Every output is written beside its target and renamed onto it, so a
// failure never leaves a half-written file under the target's name.
// Passwords are kept only as long as the document needs them and are never
// part of a message.

#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Platform/Pdf/PdfEditor.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>

class QPDF;
class QPDFWriter;

class TPdfDocument : public TxPDF {
public:
    TPdfDocument();
    ~TPdfDocument() override;
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    int LoadFromFile(const QString& FileName) override;
    int LoadFromFileEx(const QString& FileName, const QString& Password) override;
    // Loads a document held in memory.
    int LoadFromBytes(const QByteArray& Bytes);
    int SaveToFile(const QString& FileName) override;
    // The document as it would be saved.
    QByteArray SaveToBytes();
    int LastErrorCode() const override;
    QString LastErrorStr() const override;
    // The document being worked on; null before one is loaded.
    QPDF* Document() const;

    int SetInformation(int Key, const QString& Text) override;
    QString GetInformation(int Key) override;
    int PageCount() override;
    int SelectPage(int Page) override;
    void NormalizePage(int Options) override {}
    int InsertPages(int Position, int Count) override;
    void SetVersion(const QString& Value) override;
    void MakeNonSearchable() override;
    bool SaveToXPS(const QString& XPSFileName) override;
    void ExtractFilePagesEx2(const QString& SourceFile, const QString& Password, const QString& ExtractPages,
                             const QString& DestFile) override;
    int MergeFileList(const QStringList& Files, QStringList& Results) override;
    int EncryptFile(const QString& InputFile, const QString& OutputFile, const QString& OwnerPassword,
                    const QString& UserPassword, int Strength, int Permissions) override;

    int DAOpenFile(const QString& FileName) override;
    int DASetInformation(int Handle, const QString& Name, const QString& Text) override;
    void DASetPageMode(int Handle, int Mode) override;
    void DASetPageLayout(int Handle, int Layout) override;
    int DAGetPageCount(int Handle) override;
    QString DAGetInformation(int Handle, const QString& Name) override;
    int DASaveAsFile(int Handle, const QString& FileName) override;
    void DACloseFile(int Handle) override;

    void SetPageMode(int Mode) override;
    void SetPageLayout(int Layout) override;
    void SetOpenActionDestination(int Page, int Zoom) override;
    void RemoveOpenAction() override;
    int EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields, bool Accessibility,
                          bool Assemble, bool HighResPrint) override;
    void Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength, int Permissions) override;

    std::vector<TxPDFOutline> GetOutlines() override;
    void SetOutlines(const std::vector<TxPDFOutline>& Outlines) override;
    void InsertOutline(int Index, const TxPDFOutline& Outline) override;

    int AnnotationCount() override;
    QString GetAnnotActionURL(int Index) override;
    TxPDFRect GetAnnotRect(int Index) override;
    void DeleteAnnotation(int Index) override;
    int AddLinkToPage(const TxPDFRect& Rect, int Page, double Position) override;
    int AddLinkToEmbeddedFile(const TxPDFRect& Rect, int EmbeddedFileID, const QString& Title, const QString& Contents,
                              int IconType, int Transparency) override;

    int AddEmbeddedFile(const QString& FileName, const QString& MimeType) override;
    int AddFileAttachment(const QString& Title, int EmbeddedFileID) override;
    int EmbedFile(const QString& Title, const QString& FileName, const QString& MimeType) override;

    int AddImageFromFile(const QString& FileName, int Options) override;
    void SetOrigin(int Origin) override;
    void SelectImage(int ImageID) override;
    double ImageWidth() override;
    double ImageHeight() override;
    double PageWidth() override;
    double PageHeight() override;
    void DrawImage(double Left, double Top, double Width, double Height) override;

    int AddTrueTypeFont(const QString& Family, bool Bold, bool Italic, bool Embed) override;
    void SelectFont(int FontID) override;
    void SetTextSize(double Size) override;
    void SetTextColor(double Red, double Green, double Blue) override;
    void SetTextUnderline(bool Underline) override;
    void SetTextAlign(int Align) override;
    double GetTextWidth(const QString& Text) override;
    double GetTextHeight() override;
    double GetTextBound(int Edge) override;
    void DrawText(double X, double Y, const QString& Text) override;
    int GetWrappedTextLineCount(const QString& Text, double Width) override;
    void DrawWrappedText(double X, double Y, double Width, const QString& Text, double LineHeight) override;
    void SetLineWidth(double Width) override;
    void SetLineColor(double Red, double Green, double Blue) override;
    void DrawLine(double X1, double Y1, double X2, double Y2) override;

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
