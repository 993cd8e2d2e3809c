#include "Platform/Pdf/PdfPageRaster.h"

#include "Platform/Imaging/MonoDither.h"

#include <QThread>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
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

// The renderer reports damage it works around on the standard error
// stream; what it can't work around fails the page instead.
void QuietRenderer()
{
    static std::once_flag Once;
    std::call_once(Once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// A reading of Pdf of its own: a document is used by one thread at a time.
TDocument Open(const QByteArray& Pdf)
{
    QuietRenderer();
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

QImage Draw(const poppler::document& Doc, int Index, const QSize& Size, TPageDepth Depth)
{
    const auto Failed = [&] {
        return EPdfError(QStringLiteral("Can not draw page %1 of %2 x %3 pixels").arg(Index + 1).arg(Size.width()).arg(Size.height()));
    };
    const int BytesPerPixel = Depth == TPageDepth::Rgb ? 3 : 1;
    if (Size.isEmpty() || qint64(Size.width() + 4) * Size.height() * BytesPerPixel > kMaxPictureBytes) throw Failed();
    const std::unique_ptr<poppler::page> Page = PageOf(Doc, Index);
    const QSizeF Points = ShownSize(*Page);
    if (Points.isEmpty()) throw Failed();

    poppler::page_renderer Renderer;
    Renderer.set_image_format(Depth == TPageDepth::Rgb ? poppler::image::format_rgb24 : poppler::image::format_gray8);
    // Black and white pages get crisp edges: grey edge pixels would come
    // out as a scatter of dots.
    if (Depth != TPageDepth::Mono)
        Renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const poppler::image Drawn = Renderer.render_page(Page.get(), Size.width() * 72.0 / Points.width(),
                                                      Size.height() * 72.0 / Points.height(), 0, 0, Size.width(), Size.height());
    if (!Drawn.is_valid() || Drawn.width() != Size.width() || Drawn.height() != Size.height()) throw Failed();

    const auto* Bits = reinterpret_cast<const uchar*>(Drawn.const_data());
    if (Depth == TPageDepth::Mono) {
        QImage Mono = DiffusedMono(Bits, Size.width(), Size.height(), Drawn.bytes_per_row());
        if (Mono.isNull()) throw Failed();
        return Mono;
    }
    // The picture keeps the renderer's pixels rather than a copy of them.
    auto* Keep = new poppler::image(Drawn);
    QImage Picture(Bits, Size.width(), Size.height(), Keep->bytes_per_row(),
                   Depth == TPageDepth::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888,
                   [](void* Data) { delete static_cast<poppler::image*>(Data); }, Keep);
    if (Picture.isNull()) {
        delete Keep;
        throw Failed();
    }
    return Picture;
}

// Pages drawn by worker threads, handed over in order by the thread that
// asked for them.
class TPagePipeline {
public:
    TPagePipeline(const QByteArray& Pdf, std::vector<QSize> Sizes, TPageDepth Depth, int Threads)
        : FPdf(Pdf), FSizes(std::move(Sizes)), FDepth(Depth), FAhead(2 * Threads), FPages(FSizes.size()),
          FErrors(FSizes.size()), FDone(FSizes.size(), false)
    {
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
    QImage Take(int Index)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FChanged.wait(Lock, [&] { return bool(FDone[size_t(Index)]); });
        QImage Page = std::move(FPages[size_t(Index)]);
        const std::exception_ptr Error = FErrors[size_t(Index)];
        FTaken = Index + 1;
        Lock.unlock();
        FChanged.notify_all();
        if (Error) std::rethrow_exception(Error);
        return Page;
    }

private:
    void Work()
    {
        TDocument Doc;
        const int Count = int(FSizes.size());
        for (;;) {
            int Index;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FChanged.wait(Lock, [&] { return FStop || FNext >= Count || FNext < FTaken + FAhead; });
                if (FStop || FNext >= Count) return;
                Index = FNext++;
            }
            QImage Page;
            std::exception_ptr Error;
            try {
                if (!Doc) Doc = Open(FPdf);
                Page = Draw(*Doc, Index, FSizes[size_t(Index)], FDepth);
            } catch (...) {
                Error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> Lock(FMutex);
                FPages[size_t(Index)] = std::move(Page);
                FErrors[size_t(Index)] = Error;
                FDone[size_t(Index)] = true;
            }
            FChanged.notify_all();
        }
    }

    const QByteArray& FPdf;
    const std::vector<QSize> FSizes;
    const TPageDepth FDepth;
    const int FAhead;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<QImage> FPages;
    std::vector<std::exception_ptr> FErrors;
    std::vector<bool> FDone;
    int FNext = 0;
    int FTaken = 0;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

} // namespace

struct TPdfPageRaster::TImpl {
    QByteArray Pdf;
    TDocument Doc;
};

TPdfPageRaster::TPdfPageRaster(const QByteArray& Pdf) : D(std::make_unique<TImpl>())
{
    D->Pdf = Pdf;
    D->Doc = Open(D->Pdf);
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
    return Draw(*D->Doc, Page, Size, Depth);
}

bool TPdfPageRaster::RenderAll(const TSizeOf& SizeOf, TPageDepth Depth, const TTake& Take, int Threads) const
{
    const int Count = PageCount();
    std::vector<QSize> Sizes;
    Sizes.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) Sizes.push_back(SizeOf(i));
    if (Threads <= 0) Threads = std::min(QThread::idealThreadCount(), kDefaultThreads);
    Threads = std::clamp(Threads, 1, Count > 0 ? Count : 1);
    if (Threads == 1) {
        for (int i = 0; i < Count; ++i) {
            QImage Page = Render(i, Sizes[size_t(i)], Depth);
            if (Take(i, Page)) return true;
        }
        return false;
    }
    TPagePipeline Pipeline(D->Pdf, std::move(Sizes), Depth, Threads);
    for (int i = 0; i < Count; ++i) {
        QImage Page = Pipeline.Take(i);
        if (Take(i, Page)) return true;
    }
    return false;
}
