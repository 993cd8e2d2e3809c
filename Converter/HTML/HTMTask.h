#pragma once
// The HTML-viewer task: converts one HTML document (a file, or the owner's
// stream) into pages of JPEG, TIFF, EMF, PDF or a workbook. The document is
// laid out by the same engine as the layout-engine tasks (content wider than
// the paper shrunk to its width when the paper options fit the page), its
// pages are taken from the laid-out PDF by the page renderer and written by
// an export engine. Page headers and footers of the options are drawn in the
// margins. Include commands of a document read files of its own folder.
// DOC, RTF, Unicode text and text-to-workbook come from the rich-text unit;
// when it can't make DOC or RTF, the pages are written into an RTF document
// as pictures. A local HTML file to DOC goes first through the text
// converters. DOC outputs are DOCX, except the parts of a combined run,
// which stay RTF until they are joined.

#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HCL/hclHTMTask.h"
#include "Converter/HTML/gtHtmlViewIntfEx.h"
#include "Platform/Office/OfficeHtml.h"

#include <functional>
#include <memory>

class QTextDocument;

class THTMTask : public ThclHTMTask {
public:
    explicit THTMTask(TCustomProperties* Properties);
    ~THTMTask() override;

    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    TConvertResult ConvertHTML(const QString& Source, const QString& Dest) override;
    std::unique_ptr<THtmlLayoutAhead> LayOutAhead(const QString& Source) override;
    TConvertResult RenderPages(const QString& Dest) override;
    // On the paper of the document, as ConvertHTML lays it out.
    void TryLayout(const QString& Source) override;
    // DOC, RTF and Unicode text are written from the loaded document.
    bool PaginatesDocuments() const override;
    // Include commands and panels.
    QString PrepareMarkup(const QString& HTML) override;
    // Called before a JPEG page file is named; may change the name.
    virtual void DoNeedFileName(TgtCustomDocumentEngine* Engine, QString& FileName, int Page) {}

    const TOnSaveMetafile& OnSaveMetafile() const { return FOnSaveMetafile; }
    void SetOnSaveMetafile(const TOnSaveMetafile& Value) { FOnSaveMetafile = Value; }
    const TOnRenderMetafile& OnRenderMetafile() const { return FOnRenderMetafile; }
    void SetOnRenderMetafile(const TOnRenderMetafile& Value) { FOnRenderMetafile = Value; }
    int TIFFPageCount() const { return 19; }
    int Index() const { return FIndex; }

    // A source or destination name holding "..\" is read from the program's
    // folder (a relative one) and normalised, with '/' between folders;
    // other names and web addresses are given back as they are.
    static QString FromProgramFolder(const QString& Name);
    // The first 100 KiB of the file ask for page breaks ("<page>", or a
    // break, paragraph or division with "page-break-after:always").
    static bool NeedsPageDivide(const QString& FileName);
    // Whether a header (footer) prints on Page (from 1) in Mode.
    static bool PrintsOnPage(THeaderFooterPrintMode Mode, int Page, bool Last);
    // A header text as HTML: "&b" divides it into left, centre and right
    // cells, each with its macros expanded.
    QString HeaderHTML(const QString& Text, int Page) const;
    // "&u" address, "&w" title, "&d" / "&D" short / long date, "&t" / "&T"
    // short time / "hh:mm", "&p" page, "&P" pages, "&&" "&" (in this order);
    // the values are escaped as HTML.
    QString ExpandHeaderMacros(const QString& Text, int Page) const;
    // Every command "<!--#include file="name"-->" replaced by the text of
    // that file when it lies in the folder of the source being converted
    // (the text is not searched for commands again); by nothing otherwise.
    QString ExpandIncludes(const QString& HTML) const;
    // Every panel element an empty box of its width and height, without
    // border.
    static QString ReplacePanels(const QString& HTML);

    // The memory guard's limit for the pages taken from one document.
    qint64 PageMemoryLimit = TgtHtmlViewInterfaceEx::kPageMemoryLimit;

    // What the office road leaves out of a DOC or RTF document, for the
    // owner to tell: a picture that can't be read, and the text when the
    // office program fails on the document and its pages are written as
    // pictures (Why: its error). Without a handler the task logs them as
    // warnings of the document (PictureLeftOutText, PagesAsPicturesText).
    std::function<void(const TOfficePicture& Picture)> OnPictureLeftOut;
    std::function<void(const QString& Why)> OnPagesAsPictures;
    // Off, a document the office program fails on fails with its error
    // instead of being written as pictures of its pages.
    bool PagesAsPicturesWhenOfficeFails = true;
    // On, TryLayout pages a DOC or RTF document, as its pictures are paged,
    // rather than only loading it: for a document that is pictures of its
    // pages.
    bool TriesPagesAsPictures = false;
    static QString PictureLeftOutText(const QString& Picture, const QString& Why);
    static QString PagesAsPicturesText(const QString& Why);
    // A picture reference as the log shows it: a "data:" address by its
    // kind ("data:image/gif").
    static QString ShownPicture(const QString& Reference);

private:
    // Runs Body with the paper of this document: the picture's size for
    // JPEG, and room for the page header and footer; the options' paper
    // comes back afterwards.
    template <typename F> auto WithDocumentPaper(F&& Body);
    std::unique_ptr<TgtCustomDocumentEngine> CreateEngine();
    // The header (or footer) document for Page; null when none prints there
    // (with Measure, whatever the print mode says).
    std::unique_ptr<QTextDocument> HeaderDocument(bool Header, int Page, bool Last, bool Measure = false) const;
    void PrintPage(TPagePicture& Page, int Number, bool Last) const;

    // A local HTML file to DOC through the text converters; false (and no
    // file) when they can't.
    bool ConvertByOfficeConverters(const QString& Source, const QString& Dest);
    // A DOC output (of a run that does not combine) is made as RTF and
    // then converted into a DOCX.
    bool WritesDocxThroughRtf() const;
    // Write writes the document into the file it is given and answers
    // whether it did: Dest itself, or for a DOCX an RTF file in the private
    // temporary folder, which is then converted into Dest; raises when the
    // conversion fails, Dest then as it was.
    void WriteThroughRtf(const QString& Dest, const std::function<bool(const QString& File)>& Write);
    // The pages drawn by the document engine into File, the document Dest.
    TConvertResult RenderWithEngine(const QString& File, const QString& Dest);
    // After the last source of a combined run: the parts joined into the
    // destination (DOC and RTF by the merge, TIFF page by page).
    void FinishCombine();
    // The outputs of the rich-text unit.

    void ExportRichText(const QString& Dest);
    void ExportUnicodeText(const QString& Dest);
    void TextToWorkbook(const QString& Source, const QString& Dest);

    TOnSaveMetafile FOnSaveMetafile;
    TOnRenderMetafile FOnRenderMetafile;
    bool FNeedPageDivide = false;
    int FIndex = 0;
    QString FNewDestFile;
    QString FNewSourceFile;
    // The paper margins of the options (pixels), where headers and footers print.
    QMarginsF FPaperMargins;
    double FHeaderHeight = 0;
    double FFooterHeight = 0;
    QSize FPageSize;
};
