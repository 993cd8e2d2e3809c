#pragma once
// Renders one HTML document with the layout engine: reads the HTML (from a
// file or from the owner's callbacks), rewrites it as the view options say
// (emoji references to pictures, over-wide images), serves the images and
// style sheets the document asks for (owner's callback first, then the
// source's folder or the web when downloads are allowed), and pages it on
// the paper of the options with its margins, automatic landscape, content
// fitted to the paper's width (to no less than half its size) and the
// fit-in-one-page retry. What is done with the pages is the descendants'.

#include "Converter/HTML/cmHTMLTask.h"
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QUrl;

// Gives the HTML document as a stream, which the task then owns and frees.
using TGetStreamEvent = std::function<void(const QString& FileName, std::unique_ptr<QIODevice>& Stream)>;
// Gives the bytes of one referenced image (SRC as the document wrote it);
// the stream stays the callback's and is only read, from its start.
using TGetImageEvent = std::function<void(TObject* Sender, const QString& SRC, QIODevice*& Stream)>;
// Gives the HTML document as lines.
using TGetStringsEvent = std::function<void(const QString& FileName, QStringList& Strings)>;

class ThclHTMTask : public TCustomHTMLTask, protected IHtmlResourceProvider {
public:
    explicit ThclHTMTask(TCustomProperties* Properties);
    ~ThclHTMTask() override;

    TConvertResult ConvertHTML(const QString& Source, const QString& Dest) override;
    // Writes the laid-out document to Dest.
    virtual TConvertResult RenderPages(const QString& Dest) = 0;
    // Lays the document of Source out as ConvertHTML does, writing nothing:
    // raises what the layout raises (a renderer lost, a time limit).
    virtual void TryLayout(const QString& Source);
    // Whether RenderPages pages the document with the engine (not only
    // loads it).
    virtual bool PaginatesDocuments() const { return true; }
    // Makes the layout document of one conversion, served by this task.
    virtual void SetupDocument();
    // Called before every pagination.
    virtual void BeforePaging() {}
    // Whether content wider than the printable width is shrunk to fit it,
    // after measuring it once (never enlarged): when the paper options fit
    // the page.
    bool FitsContentWidth() const;
    // The markup of a document as read, with the renderer's own commands
    // carried out, before the view options apply.
    virtual QString PrepareMarkup(const QString& HTML) { return HTML; }
    // The margins of every page, as the body of the document's @page rule.
    virtual QString PageMargin() const;

    // The printable width of the paper in pixels, rounded (ties to even).
    int PageWidthPixels() const;
    // Margins, automatic landscape and pagination into PagedDocument.
    void ApplyPageLayout();

    // Starts laying out the document of Source ahead of its conversion (see
    // THtmlLayoutDocument::Anticipate), with the steps its pagination will
    // ask for. From then on this task reads no files and downloads nothing:
    // it is to be used for laying out ahead only.
    // Null when this task's documents are laid out in their turn only.
    virtual std::unique_ptr<THtmlLayoutAhead> LayOutAhead(const QString& Source);

    QString ApplyViewOptions(const QString& HTML) const;
    // Image tags wider than the printable width get that width, and their
    // height in proportion.
    QString FitImages(const QString& HTML) const;
    // The file of one page of a paged image output.
    QString PageFileName(const QString& FileName, int PageNumber) const;

    // The font family of text that names none: DefFontName ("Arial Unicode
    // MS" when empty), or the installed family that stands in for it.
    static QString DefaultFontFamily(const QString& DefFontName);

    // The image bytes of a reference, or none (the loaders of the document).
    void LoadDocumentImage(const QString& Url, const THtmlResourceReply& Reply);
    // The text of a style sheet, or none.
    void LoadURL(const QString& Url, const THtmlResourceReply& Reply);

    const TGetStreamEvent& OnGetStream() const { return FOnGetStream; }
    void SetOnGetStream(const TGetStreamEvent& Value) { FOnGetStream = Value; }
    const TGetImageEvent& OnGetImage() const { return FOnGetImage; }
    void SetOnGetImage(const TGetImageEvent& Value) { FOnGetImage = Value; }
    const TGetStringsEvent& OnGetStrings() const { return FOnGetStrings; }
    void SetOnGetStrings(const TGetStringsEvent& Value) { FOnGetStrings = Value; }

    // The paged document of the last pagination (a PDF) and its page count.
    const QByteArray& PagedDocument() const { return FPaged; }
    int PageCount() const { return FPageCount; }
    const QString& CurrentHTML() const { return FCurrentHTML; }
    // Whether the owner's stream of the last document read was empty.
    bool SourceStreamEmpty() const { return FSourceStreamEmpty; }

protected:
    void LoadResource(const QString& Reference, THtmlResourceKind Kind, const THtmlResourceReply& Reply) override;

    std::unique_ptr<THtmlLayoutDocument> HTDoc;
    // Drops the cached images that were never handed out again once the
    // cache holds more than MaxImages of them.
    void PurgeImageCache(qsizetype MaxImages);
    // Prints the loaded document with Setup into PagedDocument.
    void PrintDocument(const THtmlPageSetup& Setup);
    // The paper of the options, its margins and Scale.
    THtmlPageSetup PageSetup(double Scale) const;
    // The steps a layout ahead runs for this task's pagination, worked out
    // from the options now (they run later); empty for none.
    virtual std::function<void(THtmlLayoutPlan&)> LayoutPlan() const;
    // What is done with the print a layout ahead made that the pagination
    // will keep, worked out from the options now; empty for nothing.
    virtual std::function<void(const QByteArray& Pdf)> PrintedAhead() const { return {}; }

private:
    // Loads the document of Source into HTDoc, made anew.
    void LoadDocument(const QString& Source);
    QString ReadHTML(const QString& Source);
    // The markup laid out for Source: the view options applied, the page
    // margins and the font stand-ins added.
    QString LayoutHTML(const QString& Source);
    bool PrintsBackgrounds() const;
    // Whether the pagination may turn the paper to landscape.
    bool RotatesToFit() const;
    // The height (CSS pixels) content shrunk to fit one page may take.
    double FitRoom() const;
    // The scale of the first print: below 1 when the content is measured to
    // be wider than the printable width, and at least half; a document too
    // wide for that is laid out again with its words broken where they
    // must be (see FCutAtPageEdge).
    double WidthScale();
    void Paginate();
    void PrintPages(double Scale);
    void LogSkipped(const QString& Url, const QString& Reason) const;
    // Loads a resolved reference: a file in the source's folder, or a web
    // address; Done gets false when it can't be had. Reference is the
    // address as the document wrote it.
    void LoadResolved(const QString& Url, const QString& Reference, THtmlResourceKind Kind,
                      const std::function<void(bool Ok, const QByteArray& Data)>& Done);
    void Download(const QString& Url, const QString& Reference, THtmlResourceKind Kind,
                  const std::function<void(bool Ok, const QByteArray& Data)>& Done);
    // Whether the site's user name and password may answer a request to Url
    // that asks for them: only the site of the web page being converted.
    bool MayAuthenticate(const QUrl& Url) const;

    TGetStreamEvent FOnGetStream;
    TGetImageEvent FOnGetImage;
    // Images the owner served for the current document, keys case-folded.
    QHash<QString, QByteArray> FDocumentImages;
    // Caches for the life of the task, keys case-folded: images loaded from
    // files or the web, loaded style sheets, references that failed.
    QHash<QString, QByteArray> FImages;
    // How often each cached image was handed out again.
    QHash<QString, int> FImageReuse;
    QHash<QString, QByteArray> FURLs;
    QSet<QString> FBrokenURLS;
    TGetStringsEvent FOnGetStrings;
    QString FCurrentHTML;
    // The markup the document was loaded with.
    QString FLayoutMarkup;
    // Whether the last pagination cut content off at the paper's right edge.
    bool FCutAtPageEdge = false;
    bool FSourceStreamEmpty = false;
    QByteArray FPaged;
    int FPageCount = 0;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
    // Hosts whose download failed: not asked again while the task lives.
    QSet<QString> FDownHosts;
    // Folders of the style sheets read from disk, where references with
    // ".." are also looked for.
    QStringList FBasePaths;
    // Lays out ahead only (LayOutAhead).
    bool FAhead = false;
};
