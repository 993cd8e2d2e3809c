#include "Platform/Pdf/XpsWriter.h"

#include "Platform/Pdf/PdfPageRaster.h"
#include "Platform/Pdf/PdfToXpsPage.h"
#include "Platform/Pdf/XpsMarkup.h"
#include "Platform/Pdf/XpsPackage.h"
#include "Platform/Pdf/XpsResources.h"

#include <QBuffer>
#include <QImage>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>

namespace {

// Pages made pictures: sharp enough for reading and printing.
constexpr int kPictureDpi = 150;

// The pages of one document, translated one by one into one package.
class TXpsDocumentWriter {
public:
    TXpsDocumentWriter(const QByteArray& Pdf, const QString& Password) : FPdf(Pdf), FPassword(Password) {}

    bool Write(const QString& XpsFile, QStringList& Warnings)
    {
        QPDF Doc;
        Doc.setSuppressWarnings(true);
        const QByteArray Password = FPassword.toUtf8();
        try {
            Doc.processMemoryFile("document", FPdf.constData(), size_t(FPdf.size()),
                                  FPassword.isEmpty() ? nullptr : Password.constData());
        } catch (const std::exception&) {
            return false;
        }
        std::vector<QPDFPageObjectHelper> Pages;
        try {
            Pages = QPDFPageDocumentHelper(Doc).getAllPages();
        } catch (const std::exception&) {
            return false;
        }
        if (Pages.empty()) return false;
        TXpsPackage Package(XpsFile);
        if (!Package.Open()) return false;
        TXpsResources Resources(Package);
        for (size_t i = 0; i < Pages.size(); ++i) {
            QString Why;
            bool Drawn = true;
            try {
                const TXpsPage Page = TranslatePdfPage(Pages[i], Resources);
                if (!Package.AddPage(Page.Markup, Page.Size.width(), Page.Size.height(), Resources.Used())
                    || !Resources.KeepPage())
                    return false;
                continue;
            } catch (const EXpsTooMuchDrawing& E) {
                Why = QStringLiteral("it holds %1").arg(E.Message());
                Drawn = false;
            } catch (const EXpsInexpressible& E) {
                Why = QStringLiteral("it holds %1").arg(E.Message());
            } catch (const std::exception& E) {
                Why = QStringLiteral("it could not be read (%1)").arg(QString::fromUtf8(E.what()));
            }
            Resources.DropPage();
            QSizeF Size;
            try {
                Size = XpsPageSize(Pages[i]);
            } catch (const std::exception&) {
                Size = QSizeF(816, 1056);
            }
            if (!Drawn) {
                TXpsPageMarkup Empty(Size.width(), Size.height());
                if (!Package.AddPage(Empty.Finish(), Size.width(), Size.height(), {})) return false;
                Warnings << QStringLiteral("Page %1 of the XPS document is left empty: %2").arg(i + 1).arg(Why);
                continue;
            }
            if (!AddPicturePage(Package, Doc, int(i), Size, Why)) return false;
            Warnings << QStringLiteral("Page %1 of the XPS document is a picture: %2").arg(i + 1).arg(Why);
        }
        return Package.Commit();
    }

private:
    // Page Index as one picture over a page of Size (1/96 inch).
    bool AddPicturePage(TXpsPackage& Package, QPDF& Doc, int Index, const QSizeF& Size, QString& Why)
    {
        QImage Picture;
        try {
            if (!FRaster) FRaster = std::make_unique<TPdfPageRaster>(Readable(Doc));
            const QSize Pixels(std::max(1, int(std::lround(Size.width() * kPictureDpi / 96))),
                               std::max(1, int(std::lround(Size.height() * kPictureDpi / 96))));
            Picture = FRaster->Render(Index, Pixels, TPageDepth::Rgb);
        } catch (const std::exception& E) {
            // Nothing of it can be drawn: the page stays empty.
            Why += QStringLiteral(", and it could not be drawn (%1)").arg(QString::fromUtf8(E.what()));
        }
        QList<QByteArray> Used;
        QByteArray Body;
        if (!Picture.isNull()) {
            Picture.setDotsPerMeterX(3780);
            Picture.setDotsPerMeterY(3780);
            QByteArray Png;
            QBuffer B(&Png);
            B.open(QIODevice::WriteOnly);
            if (!Picture.save(&B, "PNG")) return false;
            const QByteArray Name = Package.ImageName("png");
            if (!Package.AddImage(Name, Png)) return false;
            Used << Name;
            const QByteArray W = XpsNumber(Size.width()), H = XpsNumber(Size.height());
            Body = "<Path Data=\"M 0,0 L " + W + ",0 " + W + ',' + H + " 0," + H + " Z\"><Path.Fill><ImageBrush ImageSource=\""
                   + Name + "\" Viewbox=\"0,0," + QByteArray::number(Picture.width()) + ','
                   + QByteArray::number(Picture.height()) + "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0," + W + ',' + H
                   + "\" ViewportUnits=\"Absolute\" TileMode=\"None\"/></Path.Fill></Path>";
        }
        TXpsPageMarkup Markup(Size.width(), Size.height());
        if (!Body.isEmpty()) Markup.Add(nullptr, Body);
        return Package.AddPage(Markup.Finish(), Size.width(), Size.height(), Used);
    }

    // The document as poppler reads it: without its encryption.
    QByteArray Readable(QPDF& Doc)
    {
        if (FPassword.isEmpty()) return FPdf;
        QPDFWriter W(Doc);
        W.setOutputMemory();
        W.setPreserveEncryption(false);
        W.write();
        const std::unique_ptr<Buffer> Out(W.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(Out->getBuffer()), qsizetype(Out->getSize()));
    }

    const QByteArray FPdf;
    const QString FPassword;
    std::unique_ptr<TPdfPageRaster> FRaster;
};

} // namespace

bool WriteXpsFromPdf(const QByteArray& Pdf, const QString& XpsFile, QStringList& Warnings, const QString& Password,
                     const std::function<void()>& WhileWaiting)
{
    auto Run = [Pdf, XpsFile, Password](QStringList& Said) {
        try {
            return TXpsDocumentWriter(Pdf, Password).Write(XpsFile, Said);
        } catch (const std::exception&) {
            return false;
        }
    };
    if (!WhileWaiting) return Run(Warnings);
    // Made on a thread of its own; the calling thread (the window's, in a
    // run from the window) goes on with its events meanwhile.
    QStringList Said;
    std::future<bool> Done = std::async(std::launch::async, [&] { return Run(Said); });
    while (Done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) WhileWaiting();
    const bool Written = Done.get();
    Warnings << Said;
    return Written;
}
