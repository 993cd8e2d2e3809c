#include "Platform/Pdf/PdfPageRaster.h"

#include "Platform/Imaging/MonoDither.h"
#include "Platform/Pdf/PaperFill.h"

#include <QThread>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TDocument = std::unique_ptr<poppler::document>;

// The most threads drawing the pages of one document when not told: a page
// takes about 30 MB while it is drawn at 300 dpi, and most documents have
// only a few pages.
constexpr int kDefaultThreads = 4;

// The largest picture drawn: what a QImage can address.
constexpr qint64 kMaxPictureBytes = qint64(INT_MAX);

// A document of one empty page of one point by one.
constexpr char kEmptyPage[] = "%PDF-1.4\n"
                              "1 0 obj<</Type/Catalog/Pages 2 0 R>> endobj\n"
                              "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                              "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>> endobj\n"
                              "xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000053 00000 n \n"
                              "0000000103 00000 n \ntrailer<</Size 4/Root 1 0 R>>\nstartxref\n163\n%%EOF\n";

// Once in the process, before any document is read. The renderer reports
// damage it works around on the standard error stream; what it can't work
// around fails the page instead. And the renderer makes the colour
// profiles every page is drawn with (sRGB, XYZ) when the process draws its
// first page, in variables of the whole process and without a lock: the
// threads that drew the first pages at once each made them, and one freed
// what another still used (the heap corrupted now and then). An empty page
// drawn here first makes them on one thread.
void PrepareRenderer()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        const TDocument Empty(poppler::document::load_from_raw_data(kEmptyPage, int(sizeof kEmptyPage - 1)));
        const std::unique_ptr<poppler::page> Page(Empty ? Empty->create_page(0) : nullptr);
        if (Page) poppler::page_renderer().render_page(Page.get());
    });
}

// A reading of Pdf of its own: a document is used by one thread at a time.
TDocument Open(const QByteArray& Pdf)
{
    PrepareRenderer();
    if (Pdf.size() > INT_MAX) throw EPdfError(QStringLiteral("Can not read the PDF document: it is too large"));
    TDocument Doc(poppler::document::load_from_raw_data(Pdf.constData(), int(Pdf.size())));
    if (!Doc || Doc->is_locked()) throw EPdfError(QStringLiteral("Can not read the PDF document"));
    return Doc;
}

std::unique_ptr<poppler::page> PageOf(const poppler::document& Doc, int Index)
{
    std::unique_ptr<poppler::page> Page(Index >= 0 && Index < Doc.pages() ? Doc.create_page(Index) : nullptr);
    if (!Page) throw EPdfError(QStringLiteral("Can not read page %1 of the PDF document").arg(Index + 1));
    return Page;
}

QSizeF ShownSize(const poppler::page& Page)
{
    const poppler::rectf Box = Page.page_rect();
    const bool Turned = Page.orientation() == poppler::page::landscape || Page.orientation() == poppler::page::seascape;
    return Turned ? QSizeF(Box.height(), Box.width()) : QSizeF(Box.width(), Box.height());
}

// Rows of a page as the renderer drew them. Its pictures share their pixels
// and count their users without atomic counts: each is held by one owner,
// handed over under a lock.
using TSlice = std::unique_ptr<poppler::image>;

EPdfError DrawError(int Index, const QSize& Size)
{
    return EPdfError(QStringLiteral("Can not draw page %1 of %2 x %3 pixels").arg(Index + 1).arg(Size.width()).arg(Size.height()));
}

// Rows Top to Top + Rows of page Index drawn to fill Size pixels on white:
// the same pixels as those rows of the whole page drawn at once.
poppler::image DrawRows(const poppler::document& Doc, int Index, const QSize& Size, TPageDepth Depth, int Top, int Rows)
{
    const int BytesPerPixel = Depth == TPageDepth::Rgb ? 3 : 1;
    if (Size.isEmpty() || qint64(Size.width() + 4) * Size.height() * BytesPerPixel > kMaxPictureBytes)
        throw DrawError(Index, Size);
    const std::unique_ptr<poppler::page> Page = PageOf(Doc, Index);
    const QSizeF Points = ShownSize(*Page);
    if (Points.isEmpty()) throw DrawError(Index, Size);

    poppler::page_renderer Renderer;
    Renderer.set_image_format(Depth == TPageDepth::Rgb ? poppler::image::format_rgb24 : poppler::image::format_gray8);
    // Black and white pages get crisp edges: grey edge pixels would come
    // out as a scatter of dots.
    if (Depth != TPageDepth::Mono)
        Renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    poppler::image Drawn = Renderer.render_page(Page.get(), Size.width() * 72.0 / Points.width(),
                                                Size.height() * 72.0 / Points.height(), 0, Top, Size.width(), Rows);
    if (!Drawn.is_valid() || Drawn.width() != Size.width() || Drawn.height() != Rows) throw DrawError(Index, Size);
    return Drawn;
}

// The picture of page Index from its slices, top to bottom.
QImage Assemble(const std::vector<TSlice>& Slices, int Index, const QSize& Size, TPageDepth Depth)
{
    const int W = Size.width();
    const auto Bits = [](const poppler::image& I) { return reinterpret_cast<const uchar*>(I.const_data()); };
    if (Depth == TPageDepth::Mono) {
        QImage Mono(Size, QImage::Format_Mono);
        if (Mono.isNull()) throw DrawError(Index, Size);
        Mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        TMonoDiffusion Diffusion(W);
        int y = 0;
        for (const TSlice& S : Slices)
            for (int r = 0; r < S->height(); ++r) Diffusion.Row(Bits(*S) + qsizetype(r) * S->bytes_per_row(), Mono.scanLine(y++));
        return Mono;
    }
    const QImage::Format Format = Depth == TPageDepth::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    if (Slices.size() == 1) {
        // The picture keeps the renderer's pixels rather than a copy of them.
        auto* Keep = new poppler::image(*Slices.front());
        QImage Picture(Bits(*Keep), W, Size.height(), Keep->bytes_per_row(), Format,
                       [](void* Data) { delete static_cast<poppler::image*>(Data); }, Keep);
        if (Picture.isNull()) {
            delete Keep;
            throw DrawError(Index, Size);
        }
        return Picture;
    }
    QImage Picture(Size, Format);
    if (Picture.isNull()) throw DrawError(Index, Size);
    const size_t RowBytes = size_t(W) * (Depth == TPageDepth::Rgb ? 3 : 1);
    int y = 0;
    for (const TSlice& S : Slices)
        for (int r = 0; r < S->height(); ++r)
            std::memcpy(Picture.scanLine(y++), Bits(*S) + qsizetype(r) * S->bytes_per_row(), RowBytes);
    return Picture;
}

// Pages drawn by worker threads, handed over in order by the thread that
// asked for them. A document of fewer pages than threads has its pages cut
// into bands of rows drawn by several threads at once: a letter of one
// page takes a quarter of the time.
class TPagePipeline {
public:
    // Ahead: how many pages may be drawn and not yet taken.
    TPagePipeline(const QByteArray& Pdf, std::vector<QSize> Sizes, TPageDepth Depth, int Threads, int Ahead)
        : FPdf(Pdf), FSizes(std::move(Sizes)), FDepth(Depth), FAhead(Ahead),
          FSlices(std::max(1, (Threads + int(FSizes.size()) - 1) / std::max(1, int(FSizes.size())))),
          FPages(FSizes.size())
    {
        for (size_t i = 0; i < FPages.size(); ++i) {
            // No band thinner than a row.
            FPages[i].Slices.resize(size_t(std::max(1, std::min(FSlices, FSizes[i].height()))));
            FPages[i].Left = int(FPages[i].Slices.size());
        }
        for (int i = 0; i < Threads; ++i) FWorkers.emplace_back([this] { Work(); });
    }

    ~TPagePipeline()
    {
        {
            const std::lock_guard<std::mutex> Lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        for (std::thread& T : FWorkers) T.join();
    }

    // Page Index once drawn; the pages must be asked for in order.
    // Meanwhile runs WhileWaiting every few milliseconds, when given.
    QImage Take(int Index, const std::function<void()>& WhileWaiting)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        TPage& Page = FPages[size_t(Index)];
        while (!Page.Done) {
            if (!WhileWaiting) {
                FChanged.wait(Lock, [&] { return Page.Done; });
                break;
            }
            if (FChanged.wait_for(Lock, std::chrono::milliseconds(2), [&] { return Page.Done; })) break;
            Lock.unlock();
            WhileWaiting();
            Lock.lock();
        }
        QImage Picture = std::move(Page.Picture);
        const std::exception_ptr Error = Page.Error;
        FTaken = Index + 1;
        Lock.unlock();
        FChanged.notify_all();
        if (Error) std::rethrow_exception(Error);
        return Picture;
    }

private:
    struct TPage {
        std::vector<TSlice> Slices;
        int Left = 0; // slices not drawn yet
        QImage Picture;
        std::exception_ptr Error;
        bool Done = false;
    };

    void Work()
    {
        TDocument Doc;
        const int Items = int(FPages.size()) * FSlices;
        for (;;) {
            int Index, Slice;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                for (;;) {
                    FChanged.wait(Lock, [&] { return FStop || FNext >= Items || FNext / FSlices < FTaken + FAhead; });
                    if (FStop || FNext >= Items) return;
                    Index = FNext / FSlices;
                    Slice = FNext++ % FSlices;
                    // A thin page has fewer bands.
                    if (Slice < int(FPages[size_t(Index)].Slices.size())) break;
                }
            }
            TPage& Page = FPages[size_t(Index)];
            const QSize& Size = FSizes[size_t(Index)];
            const int Count = int(Page.Slices.size());
            const int Top = int(qint64(Size.height()) * Slice / Count);
            const int Bottom = int(qint64(Size.height()) * (Slice + 1) / Count);
            TSlice Drawn;
            std::exception_ptr Error;
            try {
                if (!Doc) Doc = Open(FPdf);
                Drawn = std::make_unique<poppler::image>(DrawRows(*Doc, Index, Size, FDepth, Top, Bottom - Top));
            } catch (...) {
                Error = std::current_exception();
            }
            bool Last;
            {
                const std::lock_guard<std::mutex> Lock(FMutex);
                Page.Slices[size_t(Slice)] = std::move(Drawn);
                if (Error && !Page.Error) Page.Error = Error;
                Last = --Page.Left == 0;
            }
            if (!Last) continue;
            // The thread that drew the last band puts the page together.
            QImage Picture;
            try {
                if (!Page.Error) Picture = Assemble(Page.Slices, Index, Size, FDepth);
            } catch (...) {
                Error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> Lock(FMutex);
                Page.Picture = std::move(Picture);
                if (Error && !Page.Error) Page.Error = Error;
                Page.Slices.clear();
                Page.Done = true;
            }
            FChanged.notify_all();
        }
    }

    const QByteArray& FPdf;
    const std::vector<QSize> FSizes;
    const TPageDepth FDepth;
    const int FAhead;
    const int FSlices; // bands a page is cut into
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TPage> FPages;
    int FNext = 0; // the next band to draw, counted over all pages
    int FTaken = 0;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

// Documents drawn ahead at once: each one drawn takes its threads and the
// pages it holds ahead of its turn (about 9 MB a grey page at 300 dpi).
// More wait as their PDF only, read when a place comes free.
constexpr int kDrawnAhead = 2;
constexpr int kHeldAhead = 64;

} // namespace

struct TPdfPageRaster::TImpl {
    QByteArray Given; // as given to the constructor
    QByteArray Pdf;   // as drawn
    TDocument Doc;
    // Drawn ahead of its turn (DrawAhead) for these sizes and depth.
    std::vector<QSize> AheadSizes;
    TPageDepth AheadDepth = TPageDepth::Mono;
    std::unique_ptr<TPagePipeline> Ahead;
};

namespace {

// A document to be drawn ahead, in its turn; read and started on a thread
// of its own once it is among the first few.
struct TAheadDocument {
    quint64 Turn = 0;
    QByteArray Pdf;
    TPdfPageRaster::TPixelsOf PixelsOf;
    TPageDepth Depth = TPageDepth::Mono;
    // Valid once started: the document read, its pages being drawn; null
    // when it can't be read (met again, and reported, in its turn).
    std::future<std::unique_ptr<TPdfPageRaster>> Read;
};

// The documents drawn ahead and not taken yet, in their turns.
struct TAheadStore {
    std::mutex Mutex;
    std::deque<std::unique_ptr<TAheadDocument>> Held;
    quint64 Next = 0;  // the next turn given
    quint64 Taken = 0; // turns below were taken or passed
};

TAheadStore& AheadStore()
{
    static TAheadStore Store;
    return Store;
}

} // namespace

TPdfPageRaster::TPdfPageRaster(const QByteArray& Pdf) : D(std::make_unique<TImpl>())
{
    D->Given = Pdf;
    D->Pdf = WithoutPaperFill(Pdf);
    D->Doc = Open(D->Pdf);
}

std::unique_ptr<TPdfPageRaster> TPdfPageRaster::Take(const QByteArray& Pdf)
{
    TAheadStore& Store = AheadStore();
    std::deque<std::unique_ptr<TAheadDocument>> Passed;
    std::unique_ptr<TAheadDocument> Found;
    {
        const std::lock_guard<std::mutex> Lock(Store.Mutex);
        const auto It = std::find_if(Store.Held.begin(), Store.Held.end(),
                                     [&](const std::unique_ptr<TAheadDocument>& A) { return A->Pdf == Pdf; });
        if (It != Store.Held.end()) {
            Found = std::move(*It);
            Store.Taken = Found->Turn + 1;
            // The documents of the turns before won't be taken any more.
            Passed.assign(std::make_move_iterator(Store.Held.begin()), std::make_move_iterator(It));
            Store.Held.erase(Store.Held.begin(), It + 1);
            StartAhead();
        }
    }
    std::unique_ptr<TPdfPageRaster> Raster;
    if (Found && Found->Read.valid()) Raster = Found->Read.get();
    return Raster ? std::move(Raster) : std::make_unique<TPdfPageRaster>(Pdf);
}

quint64 TPdfPageRaster::AheadTurn()
{
    TAheadStore& Store = AheadStore();
    const std::lock_guard<std::mutex> Lock(Store.Mutex);
    return Store.Next++;
}

void TPdfPageRaster::DrawAhead(quint64 Turn, const QByteArray& Pdf, const TPixelsOf& PixelsOf, TPageDepth Depth)
{
    auto Doc = std::make_unique<TAheadDocument>();
    Doc->Turn = Turn;
    Doc->Pdf = Pdf;
    Doc->PixelsOf = PixelsOf;
    Doc->Depth = Depth;
    TAheadStore& Store = AheadStore();
    std::unique_ptr<TAheadDocument> Last;
    const std::lock_guard<std::mutex> Lock(Store.Mutex);
    if (Turn < Store.Taken) return;
    const auto It = std::find_if(Store.Held.begin(), Store.Held.end(),
                                 [&](const std::unique_ptr<TAheadDocument>& A) { return A->Turn > Turn; });
    Store.Held.insert(It, std::move(Doc));
    // Too many: the one whose turn comes last is drawn in its turn.
    if (int(Store.Held.size()) > kHeldAhead) {
        Last = std::move(Store.Held.back());
        Store.Held.pop_back();
    }
    StartAhead();
}

void TPdfPageRaster::DropAhead()
{
    TAheadStore& Store = AheadStore();
    std::deque<std::unique_ptr<TAheadDocument>> Dropped;
    const std::lock_guard<std::mutex> Lock(Store.Mutex);
    Dropped.swap(Store.Held);
}

int TPdfPageRaster::HeldAhead()
{
    TAheadStore& Store = AheadStore();
    const std::lock_guard<std::mutex> Lock(Store.Mutex);
    return int(Store.Held.size());
}

void TPdfPageRaster::StartAhead()
{
    // Called with the store locked.
    int Drawn = 0;
    for (std::unique_ptr<TAheadDocument>& A : AheadStore().Held) {
        if (Drawn++ >= kDrawnAhead) return;
        if (A->Read.valid()) continue;
        A->Read = std::async(std::launch::async,
                             [Pdf = A->Pdf, PixelsOf = A->PixelsOf, Depth = A->Depth]() -> std::unique_ptr<TPdfPageRaster> {
                                 std::unique_ptr<TPdfPageRaster> R;
                                 try {
                                     R = std::make_unique<TPdfPageRaster>(Pdf);
                                     TImpl& I = *R->D;
                                     for (int i = 0; i < R->PageCount(); ++i) I.AheadSizes.push_back(PixelsOf(R->PageSize(i)));
                                     I.AheadDepth = Depth;
                                     const int Threads = std::min(QThread::idealThreadCount(), kDefaultThreads);
                                     if (!I.AheadSizes.empty())
                                         I.Ahead = std::make_unique<TPagePipeline>(I.Pdf, I.AheadSizes, Depth, Threads, Threads);
                                 } catch (...) {
                                     return nullptr;
                                 }
                                 return R;
                             });
    }
}

TPdfPageRaster::~TPdfPageRaster() = default;

int TPdfPageRaster::PageCount() const
{
    return D->Doc->pages();
}

QSizeF TPdfPageRaster::PageSize(int Page) const
{
    return ShownSize(*PageOf(*D->Doc, Page));
}

QImage TPdfPageRaster::Render(int Page, const QSize& Size, TPageDepth Depth) const
{
    std::vector<TSlice> Whole;
    Whole.push_back(std::make_unique<poppler::image>(DrawRows(*D->Doc, Page, Size, Depth, 0, Size.height())));
    return Assemble(Whole, Page, Size, Depth);
}

bool TPdfPageRaster::RenderAll(const TSizeOf& SizeOf, TPageDepth Depth, const TTake& Take, int Threads,
                               const std::function<void()>& WhileWaiting) const
{
    const int Count = PageCount();
    std::vector<QSize> Sizes;
    Sizes.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) Sizes.push_back(SizeOf(i));
    if (Threads <= 0) Threads = std::min(QThread::idealThreadCount(), kDefaultThreads);
    // One page too is drawn by several threads, in bands.
    if ((Threads <= 1 && !D->Ahead) || Count == 0) {
        for (int i = 0; i < Count; ++i) {
            QImage Page = Render(i, Sizes[size_t(i)], Depth);
            if (Take(i, Page)) return true;
        }
        return false;
    }
    // Drawn ahead for other sizes or depth, it is drawn again.
    std::unique_ptr<TPagePipeline> Pipeline = std::move(D->Ahead);
    if (Pipeline && (Sizes != D->AheadSizes || Depth != D->AheadDepth)) Pipeline.reset();
    if (!Pipeline) Pipeline = std::make_unique<TPagePipeline>(D->Pdf, std::move(Sizes), Depth, Threads, 2 * Threads);
    for (int i = 0; i < Count; ++i) {
        QImage Page = Pipeline->Take(i, WhileWaiting);
        if (Take(i, Page)) return true;
    }
    return false;
}
