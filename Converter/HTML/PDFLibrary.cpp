/*
 * Puts the library layer's document behind the framework's TxPDF interface and registers it where
 * the framework looks for it. NewPDF makes an adapter that owns one document, and calls on the
 * adapter reach that document with their arguments unchanged; SaveToXPS also hands over the layout
 * engine's serve function. InstallPDFLibrary sets the document factory, the producer fix and the
 * cover tools, so it has to run before code that relies on them.
 */
#include "Converter/HTML/PDFLibrary.h"

#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/PDFBookmarkProp.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/xPDF7.h"

namespace {

// The framework's document interface over the library layer's document:
// every call handed on as it is.
class TLibraryPDF final : public TxPDF {
public:
    // The library's int goes back as it comes, here and in the calls below. Nothing in the adapter
    // turns a failure code into an exception, so the caller has to check the result.
    int LoadFromFile(const QString& FileName) override { return D.LoadFromFile(FileName); }
    int SaveToFile(const QString& FileName) override { return D.SaveToFile(FileName); }
    int SetInformation(int Key, const QString& Text) override { return D.SetInformation(Key, Text); }
    // The DA calls take the handle that this one returns, while the calls without a handle name no
    // file and work on the document in D. PageCount of the cover tools below shows the order:
    // open, check that the handle is above 0, use it, then DACloseFile.
    int DAOpenFile(const QString& FileName) override { return D.DAOpenFile(FileName); }
    int DASetInformation(int Handle, const QString& Name, const QString& Text) override
    {
        return D.DASetInformation(Handle, Name, Text);
    }
    void DASetPageMode(int Handle, int Mode) override { D.DASetPageMode(Handle, Mode); }
    void DASetPageLayout(int Handle, int Layout) override { D.DASetPageLayout(Handle, Layout); }
    void DACloseFile(int Handle) override { D.DACloseFile(Handle); }
    void SetPageMode(int Mode) override { D.SetPageMode(Mode); }
    void SetPageLayout(int Layout) override { D.SetPageLayout(Layout); }
    void SetOpenActionDestination(int Page, int Zoom) override { D.SetOpenActionDestination(Page, Zoom); }
    void RemoveOpenAction() override { D.RemoveOpenAction(); }
    // Eight flags of one type stand side by side, so the compiler would not notice two of them
    // swapped. Keep their order the same in the interface, here and in the call below.
    int EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields, bool Accessibility,
                          bool Assemble, bool HighResPrint) override
    {
        return D.EncodePermissions(Print, Copy, Change, Notes, FillFields, Accessibility, Assemble, HighResPrint);
    }
    // The owner password comes before the user password, as in EncryptFile. Both are QString, so a
    // swapped pair would still compile.
    void Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength, int Permissions) override
    {
        D.Encrypt(OwnerPassword, UserPassword, Strength, Permissions);
    }
    int AddImageFromFile(const QString& FileName, int Options) override
    {
        return D.AddImageFromFile(FileName, Options);
    }
    void SetOrigin(int Origin) override { D.SetOrigin(Origin); }
    void SelectImage(int ImageID) override { D.SelectImage(ImageID); }
    double ImageWidth() override { return D.ImageWidth(); }
    double ImageHeight() override { return D.ImageHeight(); }
    double PageWidth() override { return D.PageWidth(); }
    double PageHeight() override { return D.PageHeight(); }
    void DrawImage(double Left, double Top, double Width, double Height) override
    {
        D.DrawImage(Left, Top, Width, Height);
    }
    int LoadFromFileEx(const QString& FileName, const QString& Password) override
    {
        return D.LoadFromFileEx(FileName, Password);
    }
    // Both error getters are const, which makes D const inside them; they can call only const
    // methods of the library document.
    int LastErrorCode() const override { return D.LastErrorCode(); }
    QString LastErrorStr() const override { return D.LastErrorStr(); }
    QString GetInformation(int Key) override { return D.GetInformation(Key); }
    int PageCount() override { return D.PageCount(); }
    int SelectPage(int Page) override { return D.SelectPage(Page); }
    void NormalizePage(int Options) override { D.NormalizePage(Options); }
    int InsertPages(int Position, int Count) override { return D.InsertPages(Position, Count); }
    void SetVersion(const QString& Value) override { D.SetVersion(Value); }
    void MakeNonSearchable() override { D.MakeNonSearchable(); }
    // The engine lays the next documents out while the pages are made.
    bool SaveToXPS(const QString& XPSFileName) override { return D.SaveToXPS(XPSFileName, ServeHtmlLayoutEngine); }
    bool SaveToEPS(const QString& EPSFileName) override { return D.SaveToEPS(EPSFileName); }
    QStringList TakeWarnings() override { return D.TakeWarnings(); }
    void ExtractFilePagesEx2(const QString& SourceFile, const QString& Password, const QString& ExtractPages,
                             const QString& DestFile) override
    {
        D.ExtractFilePagesEx2(SourceFile, Password, ExtractPages, DestFile);
    }
    // The call reports in two ways: Results is filled through the reference, and the return value
    // is a count. Merge of the cover tools below compares that count with the number of files.
    int MergeFileList(const QStringList& Files, QStringList& Results) override
    {
        return D.MergeFileList(Files, Results);
    }
    int EncryptFile(const QString& InputFile, const QString& OutputFile, const QString& OwnerPassword,
                    const QString& UserPassword, int Strength, int Permissions) override
    {
        return D.EncryptFile(InputFile, OutputFile, OwnerPassword, UserPassword, Strength, Permissions);
    }
    int DAGetPageCount(int Handle) override { return D.DAGetPageCount(Handle); }
    QString DAGetInformation(int Handle, const QString& Name) override { return D.DAGetInformation(Handle, Name); }
    int DASaveAsFile(int Handle, const QString& FileName) override { return D.DASaveAsFile(Handle, FileName); }
    // The outlines come back as a vector of the caller's own. Adding or removing entries there
    // does not touch the document until SetOutlines hands the list back.
    std::vector<TxPDFOutline> GetOutlines() override { return D.GetOutlines(); }
    void SetOutlines(const std::vector<TxPDFOutline>& Outlines) override { D.SetOutlines(Outlines); }
    void InsertOutline(int Index, const TxPDFOutline& Outline) override { D.InsertOutline(Index, Outline); }
    int AnnotationCount() override { return D.AnnotationCount(); }
    QString GetAnnotActionURL(int Index) override { return D.GetAnnotActionURL(Index); }
    TxPDFRect GetAnnotRect(int Index) override { return D.GetAnnotRect(Index); }
    void DeleteAnnotation(int Index) override { D.DeleteAnnotation(Index); }
    int AddLinkToPage(const TxPDFRect& Rect, int Page, double Position) override
    {
        return D.AddLinkToPage(Rect, Page, Position);
    }
    int AddLinkToEmbeddedFile(const TxPDFRect& Rect, int EmbeddedFileID, const QString& Title, const QString& Contents,
                              int IconType, int Transparency) override
    {
        return D.AddLinkToEmbeddedFile(Rect, EmbeddedFileID, Title, Contents, IconType, Transparency);
    }
    int AddEmbeddedFile(const QString& FileName, const QString& MimeType) override
    {
        return D.AddEmbeddedFile(FileName, MimeType);
    }
    int AddFileAttachment(const QString& Title, int EmbeddedFileID) override
    {
        return D.AddFileAttachment(Title, EmbeddedFileID);
    }
    int EmbedFile(const QString& Title, const QString& FileName, const QString& MimeType) override
    {
        return D.EmbedFile(Title, FileName, MimeType);
    }
    int AddTrueTypeFont(const QString& Family, bool Bold, bool Italic, bool Embed) override
    {
        return D.AddTrueTypeFont(Family, Bold, Italic, Embed);
    }
    void SelectFont(int FontID) override { D.SelectFont(FontID); }
    void SetTextSize(double Size) override { D.SetTextSize(Size); }
    void SetTextColor(double Red, double Green, double Blue) override { D.SetTextColor(Red, Green, Blue); }
    void SetTextUnderline(bool Underline) override { D.SetTextUnderline(Underline); }
    void SetTextAlign(int Align) override { D.SetTextAlign(Align); }
    double GetTextWidth(const QString& Text) override { return D.GetTextWidth(Text); }
    double GetTextHeight() override { return D.GetTextHeight(); }
    double GetTextBound(int Edge) override { return D.GetTextBound(Edge); }
    void DrawText(double X, double Y, const QString& Text) override { D.DrawText(X, Y, Text); }
    int GetWrappedTextLineCount(const QString& Text, double Width) override
    {
        return D.GetWrappedTextLineCount(Text, Width);
    }
    void DrawWrappedText(double X, double Y, double Width, const QString& Text, double LineHeight) override
    {
        D.DrawWrappedText(X, Y, Width, Text, LineHeight);
    }
    void SetLineWidth(double Width) override { D.SetLineWidth(Width); }
    void SetLineColor(double Red, double Green, double Blue) override { D.SetLineColor(Red, Green, Blue); }
    void DrawLine(double X1, double Y1, double X2, double Y2) override { D.DrawLine(X1, Y1, X2, Y2); }

private:
    // Held by value, so the library document is made and destroyed together with its adapter.
    // Handles and the IDs of images and fonts come from this D, so use them with the adapter that
    // gave them.
    TPdfDocument D;
};

// Works on files by name and has no fields, so the one instance that InstallPDFLibrary registers
// carries nothing from call to call. PageCount and Merge each make a document of their own, freed
// on return, also when something throws.
class TPDFCoverTools : public IPDFCoverTools {
public:
    int PageCount(const QString& FileName) override
    {
        std::unique_ptr<TxPDF> D = NewPDF();
        const int H = D->DAOpenFile(FileName);
        // A handle of 0 or below means that the file was not opened. The answer is then -1, which
        // can't be mistaken for the count of a document without pages, and there is nothing to
        // close.
        if (H <= 0) return -1;
        const int Count = D->DAGetPageCount(H);
        // The count is fetched before this line because H is of no use once the file is closed.
        D->DACloseFile(H);
        return Count;
    }
    bool ExtractPage(const QString& Source, int Page, const QString& Dest) override
    {
        // Page is passed as both ends of the range, so just that page is taken: for page 3 the
        // range is 3 to 3.
        return ExtractPDFPages(Source, Page, Page, Dest);
    }
    bool Merge(const QStringList& Files, const QString& Dest) override
    {
        std::unique_ptr<TxPDF> D = NewPDF();
        QStringList Results;
        // The order of the two tests matters: Dest is written only after all files were merged.
        // With three files and a count of 2 the comparison fails, SaveToFile is not called and the
        // answer is false. When it is called, any result other than 0 counts as success.
        return D->MergeFileList(Files, Results) == Files.size() && D->SaveToFile(Dest);
    }
};

} // namespace

// Each call makes a separate document that the caller owns. Returning the interface type keeps
// TLibraryPDF private to this source, so other code depends on TxPDF alone.
std::unique_ptr<TxPDF> NewPDF()
{
    return std::make_unique<TLibraryPDF>();
}

void InstallPDFLibrary()
{
    // The lambda captures nothing, so the factory can stay installed without keeping any object
    // alive. A second call of InstallPDFLibrary assigns the same functions again and makes a new
    // tools object.
    TxPDFFactory() = [] { return NewPDF(); };
    FixPDFProducerProc() = FixPDFProducer;
    SetPDFCoverTools(std::make_shared<TPDFCoverTools>());
}
