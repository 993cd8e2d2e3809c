#include "Platform/Pdf/XpsWriter.h"

#include "Common/StopSignals.h"
#include "Platform/Pdf/PdfPageRaster.h"
#include "Platform/Pdf/PdfToXpsPage.h"
#include "Platform/Pdf/XpsMarkup.h"
#include "Platform/Pdf/XpsPackage.h"
#include "Platform/Pdf/XpsResources.h"

#include <QBuffer>
#include <QImage>
#include <QThread>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Pages made pictures: sharp enough for reading and printing.
constexpr int kPictureDpi = 150;
// Threads making the pages of one document, at most, and the pages each
// takes at a time: neighbouring pages share their fonts and pictures, which
// each thread reads for itself, so a document of a few pages is made by one.
constexpr int kMaxThreads = 4;
constexpr size_t kPagesAtATime = 8;
// The size of a page whose size can't be read: Letter, in 1/96 inch.
const QSizeF kLetter(816, 1056);

// One page as it goes into the package.
struct TPageDone {
    bool Ready = false;
    QByteArray Markup;
    QSizeF Size;
    QList<QByteArray> Used;
    QStringList Warnings;  // when it is a picture of itself, or left empty, or parts are pictures
};

// A reading of the document of its own, for one thread: the pages it makes
// and the pictures of those that can't be expressed.
class TXpsPageMaker {
public:
    TXpsPageMaker(const QByteArray& Pdf, const QString& Password, TXpsParts& Parts)
        : FPdf(Pdf), FPassword(Password), FResources(Parts)
    {
        FDoc.setSuppressWarnings(true);
        const QByteArray Bytes = Password.toUtf8();
        FDoc.processMemoryFile("document", FPdf.constData(), size_t(FPdf.size()), Password.isEmpty() ? nullptr : Bytes.constData());
        FPages = QPDFPageDocumentHelper(FDoc).getAllPages();
    }

    size_t PageCount() const { return FPages.size(); }

    TPageDone Make(size_t Index)
    {
        TPageDone Done;
        bool Drawn = true;
        QString Why = PageFailure(
            [&] {
                const TXpsPage Page = TranslatePdfPage(FPages[Index], FResources, [&] { return PagePicture(int(Index)); });
                for (const QString& What : Page.Unshown)
                    Done.Warnings << QStringLiteral("Page %1 of the XPS document shows %2 as a picture of its area").arg(Index + 1).arg(What);
                Done.Markup = Page.Markup;
                Done.Size = Page.Size;
                Done.Used = FResources.TakeUsed();
                Done.Ready = true;
            },
            Drawn);
        if (Why.isEmpty()) return Done;
        Done.Warnings.clear();
        // What the page used stays unwritten unless a page kept uses it too.
        FResources.TakeUsed();
        try {
            Done.Size = XpsPageSize(FPages[Index]);
        } catch (const std::exception&) {
            Done.Size = kLetter;
        }
        TXpsPageMarkup Markup(Done.Size.width(), Done.Size.height());
        if (Drawn) {
            const QByteArray Picture = PicturePage(int(Index), Done.Size, Why);
            Done.Warnings << QStringLiteral("Page %1 of the XPS document is a picture: %2").arg(Index + 1).arg(Why);
            // A picture of the page keeps its text, not shown, for readers
            // (what of it can be read), and its links.
            try {
                Done.Markup = TranslatePdfPageText(FPages[Index], FResources, Picture).Markup;
                Done.Used = FResources.TakeUsed();
                Done.Ready = true;
                return Done;
            } catch (const std::exception&) {
                // The picture alone; the parts the reading took stay listed
                // (the picture's among them).
            }
            if (!Picture.isEmpty()) Markup.Add(nullptr, Picture);
            // Its links alone, then (none when its list of annotations can't
            // be read).
            try {
                for (const QByteArray& Link : XpsPageLinks(FPages[Index])) Markup.Add(nullptr, Link);
            } catch (const std::exception&) {
            }
            Done.Used = FResources.TakeUsed();
        } else {
            Done.Warnings << QStringLiteral("Page %1 of the XPS document is left empty: %2").arg(Index + 1).arg(Why);
        }
        Done.Markup = Markup.Finish();
        Done.Ready = true;
        return Done;
    }

private:
    // A picture of page Index filling a page of Size (1/96 inch): its markup,
    // empty when the page can't be drawn (Why then says so too).
    QByteArray PicturePage(int Index, const QSizeF& Size, QString& Why)
    {
        QImage Picture;
        try {
            Picture = PagePicture(Index, Size);
        } catch (const std::exception& E) {
            Why += QStringLiteral(", and it could not be drawn (%1)").arg(QString::fromUtf8(E.what()));
            return QByteArray();
        }
        Picture.setDotsPerMeterX(3780);
        Picture.setDotsPerMeterY(3780);
        TPdfPicture Part;
        QBuffer B(&Part.Bytes);
        B.open(QIODevice::WriteOnly);
        if (!Picture.save(&B, "PNG")) return QByteArray();
        Part.Extension = "png";
        const QByteArray Name = FResources.PicturePart(Part);
        const QByteArray W = XpsNumber(Size.width()), H = XpsNumber(Size.height());
        return "<Path Data=\"M 0,0 L " + W + ",0 " + W + ',' + H + " 0," + H + " Z\"><Path.Fill><ImageBrush ImageSource=\""
               + Name + "\" Viewbox=\"0,0," + QByteArray::number(Picture.width()) + ','
               + QByteArray::number(Picture.height()) + "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0," + W + ',' + H
               + "\" ViewportUnits=\"Absolute\" TileMode=\"None\"/></Path.Fill></Path>";
    }

    // Page Index drawn at kPictureDpi, on a page of Size (1/96 inch; its
    // own size when empty).
    QImage PagePicture(int Index, QSizeF Size = QSizeF())
    {
        if (Size.isEmpty()) Size = XpsPageSize(FPages[size_t(Index)]);
        if (!FRaster) FRaster = std::make_unique<TPdfPageRaster>(Readable());
        const QSize Pixels(std::max(1, int(std::lround(Size.width() * kPictureDpi / 96))),
                           std::max(1, int(std::lround(Size.height() * kPictureDpi / 96))));
        return FRaster->Render(Index, Pixels, TPageDepth::Rgb);
    }

    // The document as poppler reads it: without its encryption.
    QByteArray Readable()
    {
        if (FPassword.isEmpty()) return FPdf;
        QPDFWriter W(FDoc);
        W.setOutputMemory();
        W.setPreserveEncryption(false);
        W.write();
        const std::unique_ptr<Buffer> Out(W.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(Out->getBuffer()), qsizetype(Out->getSize()));
    }

    const QByteArray FPdf;
    const QString FPassword;
    QPDF FDoc;
    std::vector<QPDFPageObjectHelper> FPages;
    TXpsResources FResources;
    std::unique_ptr<TPdfPageRaster> FRaster;
};

// The pages of a document made on up to kMaxThreads threads (each with its
// own reading of the document) and written in order by the calling one.
bool WriteDocument(const QByteArray& Pdf, const QString& XpsFile, const QString& Password, QStringList& Warnings,
                   QString& Error)
{
    TXpsPackage Package(XpsFile);
    TXpsParts Parts(Package);
    std::unique_ptr<TXpsPageMaker> First;
    try {
        First = std::make_unique<TXpsPageMaker>(Pdf, Password, Parts);
    } catch (const std::exception&) {
        return false;
    }
    const size_t Count = First->PageCount();
    if (Count == 0) return false;
    if (!Package.Open()) {
        Error = Package.ErrorString();
        return false;
    }
    const size_t Blocks = (Count + kPagesAtATime - 1) / kPagesAtATime;
    const int Threads = int(std::min<size_t>({size_t(std::max(1, QThread::idealThreadCount())), size_t(kMaxThreads), Blocks}));

    std::vector<TPageDone> Done(Count);
    std::mutex Lock;
    std::condition_variable Changed;
    std::atomic<size_t> Next{0};
    std::atomic<bool> Stop{false};
    auto Work = [&](TXpsPageMaker& Maker) {
        for (size_t From = Next.fetch_add(kPagesAtATime); From < Count && !Stop; From = Next.fetch_add(kPagesAtATime))
            for (size_t i = From; i < std::min(Count, From + kPagesAtATime) && !Stop; ++i) {
                TPageDone Page = Maker.Make(i);
                const std::lock_guard<std::mutex> Locked(Lock);
                Done[i] = std::move(Page);
                Changed.notify_all();
            }
    };
    // The other threads read the document again; one that can't stops there
    // (the pages are then made by the others).
    std::atomic<int> Running{Threads - 1};
    std::vector<std::thread> Helpers;
    for (int t = 1; t < Threads; ++t)
        Helpers.emplace_back([&] {
            try {
                TXpsPageMaker Maker(Pdf, Password, Parts);
                Work(Maker);
            } catch (const std::exception&) {
            }
            const std::lock_guard<std::mutex> Locked(Lock);
            --Running;
            Changed.notify_all();
        });
    // This thread makes pages too, and writes each in turn when it is ready.
    // A document of many pages takes its time: a stop signal ends it
    // between two, unwritten.
    bool Ok = true;
    const auto Going = [&] { return Ok = Ok && StopSignal() == 0; };
    size_t Written = 0;
    auto WriteReady = [&] {
        for (; Ok && Written < Count; ++Written) {
            TPageDone Page;
            {
                const std::lock_guard<std::mutex> Locked(Lock);
                if (!Done[Written].Ready) return;
                Page = std::move(Done[Written]);
                Done[Written] = TPageDone();
            }
            Ok = Parts.Write(Page.Used) && Package.AddPage(Page.Markup, Page.Size.width(), Page.Size.height(), Page.Used);
            Warnings << Page.Warnings;
        }
        if (!Ok) Stop = true;
    };
    for (size_t From = Next.fetch_add(kPagesAtATime); From < Count && Going(); From = Next.fetch_add(kPagesAtATime))
        for (size_t i = From; i < std::min(Count, From + kPagesAtATime) && Going(); ++i) {
            TPageDone Page = First->Make(i);
            {
                const std::lock_guard<std::mutex> Locked(Lock);
                Done[i] = std::move(Page);
            }
            WriteReady();
        }
    while (Going() && Written < Count) {
        bool Lost = false;
        {
            std::unique_lock<std::mutex> Locked(Lock);
            Changed.wait(Locked, [&] { return Done[Written].Ready || Running == 0; });
            // Every thread is done and the page is not: it was lost with one.
            Lost = !Done[Written].Ready;
        }
        if (Lost) break;
        WriteReady();
    }
    Stop = true;
    for (std::thread& T : Helpers) T.join();
    const bool Whole = Ok && Written == Count && Package.Commit();
    Error = Package.ErrorString();
    return Whole;
}

} // namespace

bool WriteXpsFromPdf(const QByteArray& Pdf, const QString& XpsFile, QStringList& Warnings, const QString& Password,
                     const std::function<void()>& WhileWaiting, QString* Error)
{
    QString Why;
    auto Run = [Pdf, XpsFile, Password, &Why](QStringList& Said) {
        try {
            return WriteDocument(Pdf, XpsFile, Password, Said, Why);
        } catch (const std::exception&) {
            return false;
        }
    };
    bool Written = false;
    if (!WhileWaiting) {
        Written = Run(Warnings);
    } else {
        // Made on threads of their own; the calling thread (the window's, in a
        // run from the window) goes on with its events meanwhile.
        QStringList Said;
        std::future<bool> Done = std::async(std::launch::async, [&] { return Run(Said); });
        while (Done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) WhileWaiting();
        Written = Done.get();
        Warnings << Said;
    }
    // Stopped: raised on the calling thread, as the run's other waits do.
    if (!Written) CheckStopSignal();
    if (Error) *Error = Written ? QString() : Why;
    return Written;
}
