#include "Platform/Pdf/EmfPages.h"

#include "Platform/Imaging/EmfWriter.h"
#include "Platform/Pdf/EmfTextLines.h"
#include "Platform/Pdf/PdfPageDrawing.h"
#include "Platform/Pdf/PdfPageRaster.h"
#include "Platform/Pdf/PdfToXpsPage.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Page coordinates (1/96 inch) to metafile units.
constexpr double kUnit = kEmfUnitsPerInch / 96;
// Pictures of areas and of whole pages: sharp enough for reading and printing.
constexpr int kPictureDpi = 150;
// The thinnest line (a line width of 0), in 1/96 inch.
constexpr double kHairline = 0.75;
// Threads making the pages of one document, at most, and the pages each
// takes at a time (neighbouring pages share their fonts and pictures, which
// each thread reads for itself); pages made ahead of the one taken, at most.
constexpr int kMaxThreads = 4;
constexpr int kPagesAtATime = 4;
constexpr int kMaxAhead = 16;
// Decoded pictures a thread keeps for the pages after, at most (bytes).
constexpr qint64 kMaxKeptPictures = 64LL << 20;
// The size of a page whose size can't be read: Letter, in 1/96 inch.
const QSizeF kLetter(816, 1056);

// ---- Font families ----------------------------------------------------------------

// A name as families are compared: letters and digits, lower case.
QString Squeezed(const QString& Name)
{
    QString Out;
    for (const QChar C : Name)
        if (C.isLetterOrNumber()) Out += C.toLower();
    return Out;
}

// The families installed here by their squeezed names; read once, before
// the threads that make pages start (none without a GUI application).
const QHash<QString, QString>& InstalledFamilies()
{
    static const QHash<QString, QString> Families = [] {
        QHash<QString, QString> Out;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Out;
        for (const QString& F : QFontDatabase::families()) Out.insert(Squeezed(F), F);
        return Out;
    }();
    return Families;
}

struct TFace {
    QString Family;
    int Weight = 400;
    bool Italic = false;
};

// Style words of font names and the weight each gives (0: none).
int WeightOf(const QString& Style, bool& Italic)
{
    const QString S = Style.toLower();
    if (S.contains(QLatin1String("italic")) || S.contains(QLatin1String("oblique"))) Italic = true;
    static const std::pair<const char*, int> Weights[] = {
        {"extrabold", 800}, {"ultrabold", 800}, {"semibold", 600}, {"demibold", 600}, {"extralight", 200},
        {"ultralight", 200}, {"bold", 700}, {"black", 900}, {"heavy", 900}, {"medium", 500}, {"light", 300},
        {"thin", 100}};
    for (const auto& [Word, Weight] : Weights)
        if (S.contains(QLatin1String(Word))) return Weight;
    return 0;
}

// The face of the font of dictionary Font as a reader can put it in: its
// base name without the subset prefix, the style part apart; the family
// installed here of that name, else the name spaced at its capitals.
TFace FaceOf(QPDFObjectHandle Font)
{
    TFace Face;
    QPDFObjectHandle Descriptor = Font.getKey("/FontDescriptor");
    QPDFObjectHandle Descendants = Font.getKey("/DescendantFonts");
    if (!Descriptor.isDictionary() && Descendants.isArray() && Descendants.getArrayNItems() > 0)
        Descriptor = Descendants.getArrayItem(0).getKeyIfDict("/FontDescriptor");
    // A font of drawn glyphs names the font they were drawn from in its descriptor.
    QPDFObjectHandle Base = Font.getKey("/BaseFont");
    if (!Base.isName()) Base = Descriptor.getKeyIfDict("/FontName");
    QString Name = Base.isName() ? QString::fromStdString(Base.getName().substr(1)) : QString();
    if (Name.size() > 7 && Name.at(6) == u'+') Name = Name.mid(7);
    QString Style;
    if (const qsizetype Cut = Name.indexOf(QRegularExpression(QStringLiteral("[-,]"))); Cut > 0) {
        Style = Name.mid(Cut + 1);
        Name = Name.left(Cut);
    }
    int Weight = WeightOf(Style, Face.Italic);
    if (Descriptor.isDictionary()) {
        QPDFObjectHandle Flags = Descriptor.getKey("/Flags"), FontWeight = Descriptor.getKey("/FontWeight"),
                         Angle = Descriptor.getKey("/ItalicAngle");
        if (Flags.isInteger() && (Flags.getIntValue() & (1 << 6))) Face.Italic = true;
        if (Angle.isNumber() && std::abs(Angle.getNumericValue()) > 1) Face.Italic = true;
        if (Weight == 0 && FontWeight.isNumber()) Weight = std::clamp(int(FontWeight.getNumericValue()), 100, 900);
        if (Weight == 0 && Flags.isInteger() && (Flags.getIntValue() & (1 << 18))) Weight = 700;
    }
    Face.Weight = Weight > 0 ? Weight : 400;
    const QHash<QString, QString>& Installed = InstalledFamilies();
    for (QString Key = Squeezed(Name); !Key.isEmpty();) {
        if (const auto It = Installed.constFind(Key); It != Installed.constEnd()) {
            Face.Family = *It;
            return Face;
        }
        // "ArialMT", "TimesNewRomanPSMT": the maker's mark goes.
        if (Key.endsWith(QLatin1String("psmt"))) Key.chop(4);
        else if (Key.endsWith(QLatin1String("mt")) || Key.endsWith(QLatin1String("ps"))) Key.chop(2);
        else break;
    }
    for (qsizetype i = 0; i < Name.size(); ++i) {
        if (i > 0 && Name.at(i).isUpper() && Name.at(i - 1).isLower()) Face.Family += u' ';
        Face.Family += Name.at(i);
    }
    if (Face.Family.isEmpty()) Face.Family = QStringLiteral("Liberation Sans");
    return Face;
}

// ---- What one thread reads once ----------------------------------------------------

// The fonts and pictures the pages one thread makes draw with: read once
// for all its pages (they belong to its reading of the document).
class TEmfResources {
public:
    std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Dict)
    {
        const std::pair<int, int> Id{Dict.getObjectID(), Dict.getGeneration()};
        const bool Shared = Dict.isIndirect();
        if (Shared) {
            if (const auto It = FFonts.find(Id); It != FFonts.end()) return It->second;
            if (const auto It = FFontErrors.find(Id); It != FFontErrors.end()) throw EXpsInexpressible(It->second);
        }
        try {
            auto Font = std::make_shared<const TPdfFont>(Dict);
            if (Shared) {
                FFonts[Id] = Font;
                FFaces[Font.get()] = FaceOf(Dict);
            }
            return Font;
        } catch (const EXpsInexpressible& E) {
            if (Shared) FFontErrors[Id] = E.Message();
            throw;
        }
    }

    TFace Face(const TPdfFont* Font, QPDFObjectHandle Dict)
    {
        const auto It = FFaces.find(Font);
        return It != FFaces.end() ? It->second : FaceOf(Dict);
    }

    // The picture of Key, made once (empty Key: each time).
    QImage Picture(const std::string& Key, const std::function<QImage()>& Make)
    {
        if (Key.empty()) return Make();
        if (const auto It = FPictures.find(Key); It != FPictures.end()) return It->second;
        QImage Picture = Make();
        const qint64 Bytes = Picture.sizeInBytes();
        if (FPictureBytes + Bytes > kMaxKeptPictures) {
            FPictures.clear();
            FPictureBytes = 0;
        }
        if (Bytes <= kMaxKeptPictures / 4) {
            FPictures[Key] = Picture;
            FPictureBytes += Bytes;
        }
        return Picture;
    }

private:
    std::map<std::pair<int, int>, std::shared_ptr<const TPdfFont>> FFonts;
    std::map<std::pair<int, int>, QString> FFontErrors;
    std::map<const TPdfFont*, TFace> FFaces;
    std::map<std::string, QImage> FPictures;
    qint64 FPictureBytes = 0;
};

// ---- One page drawn into a metafile ------------------------------------------------

// What a page draws, written into Out; glyphs gathered into lines of text
// and drawing it can't give made pictures of their areas.
class TEmfDrawing : public TPdfPageDrawing {
public:
    // Picture gives the page drawn at kPictureDpi.
    TEmfDrawing(TEmfWriter& Out, TEmfResources& Resources, const QSizeF& Page, const std::function<QImage()>& Picture)
        : FOut(Out), FResources(Resources), FPage(Page), FPagePicture(Picture)
    {
        FClips.push_back(QRectF(QPointF(0, 0), Page));
    }

    // What made parts of the page pictures.
    const std::set<QString>& Unshown() const { return FUnshown; }

    // Writes what is still gathered.
    void Finish()
    {
        FText.Flush();
        FlushArea();
    }

    std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Dict) override { return FResources.Font(Dict); }

    void Save() override
    {
        Finish();
        FOut.Save();
        FClips.push_back(FClips.back());
    }

    void Restore() override
    {
        Finish();
        FOut.Restore();
        if (FClips.size() > 1) FClips.pop_back();
    }

    void Clip(const QPainterPath& Path) override
    {
        Finish();
        FOut.Clip(Scaled(Path));
        FClips.back() &= Path.isEmpty() ? QRectF() : Path.controlPointRect();
    }

    void Fill(const QPainterPath& Path, const QColor& Color) override
    {
        Finish();
        FOut.Fill(Scaled(Path), Color);
    }

    void Stroke(const QPainterPath& Path, const QTransform& ToPage, const TPdfStrokeStyle& Style, const QColor& Color) override
    {
        Finish();
        // Widths scale with the space's mean scale; lines drawn in a space
        // of unequal scales keep that mean.
        const double Scale = std::sqrt(std::abs(ToPage.determinant()));
        if (Scale < 1e-9) return;
        TEmfPen Pen;
        Pen.Color = Color;
        Pen.Width = (Style.Width > 0 ? Style.Width * Scale : kHairline) * kUnit;
        Pen.Cap = Style.Cap == 1 ? Qt::RoundCap : Style.Cap == 2 ? Qt::SquareCap : Qt::FlatCap;
        Pen.Join = Style.Join == 1 ? Qt::RoundJoin : Style.Join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
        Pen.Miter = Style.Miter;
        for (const double D : Style.Dash) Pen.Dash.push_back(D * Scale * kUnit);
        FOut.Stroke(Scaled(ToPage.map(Path)), Pen);
    }

    void Glyph(const TPdfGlyph& G) override
    {
        FlushArea();
        const QTransform& T = G.Turn;
        // Upright or turned text; slanted upright text (a face made italic
        // by a slant) is the face's italic. Other slants and mirrored text
        // have no font record: a picture of their area.
        bool Slanted = false;
        double Angle = 0;
        if (std::abs(T.m11() * T.m21() + T.m12() * T.m22()) < 1e-3 && std::abs(T.determinant() - 1) < 1e-3) {
            Angle = std::atan2(-T.m12(), T.m11()) * 180 / M_PI;
        } else if (std::abs(T.m12()) < 1e-3 && std::abs(T.m11() - 1) < 1e-3 && std::abs(T.m22() - 1) < 1e-3
                   && std::abs(T.m21()) < 0.5) {
            Slanted = true;
        } else {
            Inexpressible(QRectF(G.Origin, G.Next).normalized().adjusted(-G.Em, -G.Em, G.Em, G.Em),
                          QStringLiteral("text drawn slanted or mirrored"));
            return;
        }
        const TFace Face = FResources.Face(G.Font, G.FontDict);
        FText.Add(TEmfFont{Face.Family, Face.Weight, Face.Italic || Slanted, G.Em * kUnit, Angle}, G.Color, G.Origin * kUnit,
                  G.Next * kUnit, G.Text);
    }

    void Picture(const std::string& Key, const std::function<QImage()>& Make, const QTransform& UnitToPage,
                 double Alpha) override
    {
        Finish();
        QImage Picture;
        try {
            Picture = FResources.Picture(Key, Make);
        } catch (const EXpsInexpressible& E) {
            Inexpressible(UnitToPage.mapRect(QRectF(0, 0, 1, 1)), E.Message());
            return;
        }
        if (Picture.isNull()) return;
        if (Alpha < 1) {
            Picture = Picture.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < Picture.height(); ++y) {
                QRgb* Row = reinterpret_cast<QRgb*>(Picture.scanLine(y));
                for (int x = 0; x < Picture.width(); ++x)
                    Row[x] = qRgba(qRed(Row[x]), qGreen(Row[x]), qBlue(Row[x]), int(std::lround(qAlpha(Row[x]) * Alpha)));
            }
        }
        // The picture fills the unit square, its first row at the top.
        const QTransform ToPage = QTransform(1.0 / Picture.width(), 0, 0, -1.0 / Picture.height(), 0, 1) * UnitToPage
                                  * QTransform::fromScale(kUnit, kUnit);
        FOut.Picture(Picture, ToPage);
    }

    void Inexpressible(const QRectF& Area, const QString& What) override
    {
        FText.Flush();
        const QRectF Shown = Area & FClips.back() & QRectF(QPointF(0, 0), FPage);
        if (Shown.isEmpty()) return;
        FArea |= Shown;
        FUnshown.insert(What);
    }

private:
    static QPainterPath Scaled(const QPainterPath& Path)
    {
        return QTransform::fromScale(kUnit, kUnit).map(Path);
    }

    // The areas gathered, as a picture of that part of the page.
    void FlushArea()
    {
        if (FArea.isEmpty()) return;
        const QRectF Area = FArea;
        FArea = QRectF();
        if (FPicture.isNull()) {
            try {
                FPicture = FPagePicture();
            } catch (const std::exception&) {
                return;
            }
        }
        if (FPicture.isNull()) return;
        const double Scale = FPicture.width() / FPage.width();
        const QRect Pixels = QRectF(Area.topLeft() * Scale, Area.bottomRight() * Scale).toAlignedRect() & FPicture.rect();
        if (Pixels.isEmpty()) return;
        const QTransform ToPage = QTransform::fromTranslate(Pixels.left(), Pixels.top())
                                  * QTransform::fromScale(kUnit / Scale, kUnit / Scale);
        FOut.Picture(FPicture.copy(Pixels), ToPage);
    }

    TEmfWriter& FOut;
    TEmfResources& FResources;
    const QSizeF FPage;
    std::function<QImage()> FPagePicture;
    QImage FPicture;
    std::vector<QRectF> FClips;  // the box of the clip of each saved state and the current one
    TEmfTextLines FText{FOut};
    QRectF FArea;
    std::set<QString> FUnshown;
};

// The glyphs a page gives, kept until the whole page was read; nothing
// else it draws.
class TPageGlyphs : public TPdfPageDrawing {
public:
    explicit TPageGlyphs(TEmfResources& Resources) : FResources(Resources) {}

    std::shared_ptr<const TPdfFont> Font(QPDFObjectHandle Dict) override
    {
        // Kept while the glyphs that point at it are.
        FFonts.push_back(FResources.Font(Dict));
        return FFonts.back();
    }
    void Save() override {}
    void Restore() override {}
    void Clip(const QPainterPath&) override {}
    void Fill(const QPainterPath&, const QColor&) override {}
    void Stroke(const QPainterPath&, const QTransform&, const TPdfStrokeStyle&, const QColor&) override {}
    void Glyph(const TPdfGlyph& Glyph) override { FGlyphs.push_back(Glyph); }
    void Picture(const std::string&, const std::function<QImage()>&, const QTransform&, double) override {}
    void Inexpressible(const QRectF&, const QString&) override {}

    void DrawOn(TPdfPageDrawing& Drawing) const
    {
        for (const TPdfGlyph& G : FGlyphs) Drawing.Glyph(G);
    }

private:
    TEmfResources& FResources;
    std::vector<std::shared_ptr<const TPdfFont>> FFonts;
    std::vector<TPdfGlyph> FGlyphs;
};

// ---- The pages of one thread ------------------------------------------------------

// A reading of the document (and of its overlay) of its own, for one
// thread: the pages it makes, and pictures of what they can't show.
class TEmfPageMaker {
public:
    TEmfPageMaker(const QByteArray& Pdf, const QByteArray& Overlay)
        : FPdf(Pdf)
    {
        FDoc.setSuppressWarnings(true);
        FDoc.processMemoryFile("document", FPdf.constData(), size_t(FPdf.size()));
        FPages = QPDFPageDocumentHelper(FDoc).getAllPages();
        if (!Overlay.isEmpty()) {
            FOverlayBytes = Overlay;
            FOverlay.setSuppressWarnings(true);
            FOverlay.processMemoryFile("marks", FOverlayBytes.constData(), size_t(FOverlayBytes.size()));
            FOverlayPages = QPDFPageDocumentHelper(FOverlay).getAllPages();
        }
    }

    int PageCount() const { return int(FPages.size()); }

    TEmfPage Make(int Index)
    {
        TEmfPage Done;
        QSizeF Size = kLetter;
        try {
            Size = XpsPageSize(FPages[size_t(Index)]);
        } catch (const std::exception&) {
        }
        auto Picture = [&] { return PagePicture(Index, Size); };
        bool Drawn = true;
        const QString Why = PageFailure(
            [&] {
                TEmfWriter Out(Size * kUnit);
                TEmfDrawing Page(Out, FResources, Size, Picture);
                DrawPdfPage(FPages[size_t(Index)], Page);
                Page.Finish();
                for (const QString& What : Page.Unshown())
                    Done.Warnings << QStringLiteral("Page %1 shows %2 as a picture of its area").arg(Index + 1).arg(What);
                DrawOverlay(Index, Out, Size, Done);
                Done.Bytes = Out.Finish();
            },
            Drawn);
        if (Why.isEmpty()) return Done;
        Done.Warnings.clear();
        TEmfWriter Out(Size * kUnit);
        if (Drawn) {
            try {
                const QImage Whole = Picture();
                // Its text beneath the picture (what of it can be read):
                // readers find its words.
                DrawPageText(Index, Out, Size);
                Out.Picture(Whole, QTransform::fromScale(Size.width() * kUnit / Whole.width(), Size.height() * kUnit / Whole.height()));
                Done.Warnings << QStringLiteral("Page %1 is a picture: %2").arg(Index + 1).arg(Why);
            } catch (const std::exception& E) {
                Done.Warnings << QStringLiteral("Page %1 is left empty: %2, and it could not be drawn (%3)")
                                     .arg(Index + 1)
                                     .arg(Why, QString::fromUtf8(E.what()));
            }
        } else {
            Done.Warnings << QStringLiteral("Page %1 is left empty: %2").arg(Index + 1).arg(Why);
        }
        DrawOverlay(Index, Out, Size, Done);
        Done.Bytes = Out.Finish();
        return Done;
    }

private:
    // The text of page Index alone, when the page can be read so at all.
    void DrawPageText(int Index, TEmfWriter& Out, const QSizeF& Size)
    {
        TPageGlyphs Glyphs(FResources);
        try {
            DrawPdfPageText(FPages[size_t(Index)], Glyphs);
            // Read whole: its text records, each whole, go beneath.
            TEmfDrawing Page(Out, FResources, Size, [] { return QImage(); });
            Glyphs.DrawOn(Page);
            Page.Finish();
        } catch (const std::exception&) {
        }
    }

    // The marks drawn over page Index, when there are any.
    void DrawOverlay(int Index, TEmfWriter& Out, const QSizeF& Size, TEmfPage& Done)
    {
        if (size_t(Index) >= FOverlayPages.size()) return;
        try {
            TEmfDrawing Marks(Out, FOverlayResources, Size, [] { return QImage(); });
            DrawPdfPage(FOverlayPages[size_t(Index)], Marks);
            Marks.Finish();
        } catch (const std::exception& E) {
            Done.Warnings << QStringLiteral("The header and footer of page %1 could not be drawn (%2)")
                                 .arg(Index + 1)
                                 .arg(QString::fromUtf8(E.what()));
        }
    }

    QImage PagePicture(int Index, const QSizeF& Size)
    {
        if (!FRaster) FRaster = std::make_unique<TPdfPageRaster>(FPdf);
        const QSize Pixels(std::max(1, int(std::lround(Size.width() * kPictureDpi / 96))),
                           std::max(1, int(std::lround(Size.height() * kPictureDpi / 96))));
        return FRaster->Render(Index, Pixels, TPageDepth::Rgb);
    }

    const QByteArray FPdf;
    QByteArray FOverlayBytes;
    QPDF FDoc, FOverlay;
    std::vector<QPDFPageObjectHelper> FPages, FOverlayPages;
    TEmfResources FResources, FOverlayResources;  // objects are numbered in each document apart
    std::unique_ptr<TPdfPageRaster> FRaster;
};

} // namespace

void MakeEmfPages(const QByteArray& Pdf, const QByteArray& Overlay, int Count,
                  const std::function<bool(int Index, TEmfPage& Page)>& Take, const std::function<void()>& WhileWaiting)
{
    std::unique_ptr<TEmfPageMaker> First;
    try {
        First = std::make_unique<TEmfPageMaker>(Pdf, Overlay);
    } catch (const std::exception& E) {
        throw ECanNotConvert(QStringLiteral("The pages could not be read (%1)").arg(QString::fromUtf8(E.what())));
    }
    Count = std::min(Count, First->PageCount());
    if (Count <= 0) return;
    InstalledFamilies();
    const int Blocks = (Count + kPagesAtATime - 1) / kPagesAtATime;
    const int Threads = std::clamp(std::min(QThread::idealThreadCount(), Blocks), 1, kMaxThreads);

    struct TSlot {
        bool Ready = false;
        TEmfPage Page;
    };
    std::vector<TSlot> Done(static_cast<size_t>(Count));
    std::mutex Lock;
    std::condition_variable Changed;
    int Next = 0, Taken = 0, Running = Threads;
    bool Stop = false;
    auto Work = [&](TEmfPageMaker& Maker) {
        for (;;) {
            int From = 0;
            {
                std::unique_lock<std::mutex> Locked(Lock);
                Changed.wait(Locked, [&] { return Stop || Next >= Count || Next < Taken + kMaxAhead; });
                if (Stop || Next >= Count) return;
                From = Next;
                Next = std::min(Count, Next + kPagesAtATime);
            }
            for (int i = From; i < std::min(Count, From + kPagesAtATime); ++i) {
                TEmfPage Page = Maker.Make(i);
                const std::lock_guard<std::mutex> Locked(Lock);
                Done[size_t(i)].Page = std::move(Page);
                Done[size_t(i)].Ready = true;
                Changed.notify_all();
                if (Stop) return;
            }
        }
    };
    // Each thread reads the document again; one that can't stops there (the
    // pages are then made by the others).
    std::vector<std::thread> Makers;
    for (int t = 0; t < Threads; ++t)
        Makers.emplace_back([&, t, Maker = t == 0 ? std::move(First) : nullptr]() mutable {
            try {
                if (!Maker) Maker = std::make_unique<TEmfPageMaker>(Pdf, Overlay);
                Work(*Maker);
            } catch (const std::exception&) {
            }
            const std::lock_guard<std::mutex> Locked(Lock);
            --Running;
            Changed.notify_all();
        });
    // Pages are taken in order here; a page every thread gave up on ends it.
    bool Lost = false;
    try {
        while (Taken < Count && !Lost) {
            TEmfPage Page;
            {
                std::unique_lock<std::mutex> Locked(Lock);
                while (!Done[size_t(Taken)].Ready && Running > 0) {
                    if (!WhileWaiting) Changed.wait(Locked);
                    else {
                        Changed.wait_for(Locked, std::chrono::milliseconds(10));
                        Locked.unlock();
                        WhileWaiting();
                        Locked.lock();
                    }
                }
                Lost = !Done[size_t(Taken)].Ready;
                if (Lost) break;
                Page = std::move(Done[size_t(Taken)].Page);
                Done[size_t(Taken)] = TSlot();
            }
            const bool More = Take(Taken, Page);
            {
                const std::lock_guard<std::mutex> Locked(Lock);
                ++Taken;
                Stop = !More;
                Changed.notify_all();
            }
            if (!More) break;
        }
    } catch (...) {
        {
            const std::lock_guard<std::mutex> Locked(Lock);
            Stop = true;
            Changed.notify_all();
        }
        for (std::thread& T : Makers) T.join();
        throw;
    }
    {
        const std::lock_guard<std::mutex> Locked(Lock);
        Stop = true;
        Changed.notify_all();
    }
    for (std::thread& T : Makers) T.join();
    if (Lost) throw ECanNotConvert(QStringLiteral("Page %1 could not be made").arg(Taken + 1));
}
