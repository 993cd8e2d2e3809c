#include "Converter/HTML/gtJPEGEngEx.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cmath>

QSize ScaledPageSize(const QSize& Size, double ScaleX, double ScaleY)
{
    const double W = std::round(Size.width() * ScaleX), H = std::round(Size.height() * ScaleY);
    if (W < 1 || H < 1 || W * H > double(kMaxPagePicturePixels) || W > 65000 || H > 65000)
        throw ECanNotConvert(QStringLiteral("A page picture of %1 x %2 pixels can not be made").arg(W).arg(H));
    return QSize(int(W), int(H));
}

void SavePicture(const QImage& Bitmap, const QString& FileName, const char* Format, int Quality)
{
    TOutputFile F(FileName);
    if (!F.Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
    // Made in memory and then written: a file the disk does not take is
    // told with the system's reason, not the picture writer's.
    QBuffer Bytes;
    Bytes.open(QIODevice::WriteOnly);
    QImageWriter W(&Bytes, Format);
    if (Quality >= 0) W.setQuality(Quality);
    if (!W.write(Bitmap))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, W.errorString()));
    if (F.write(Bytes.data()) != Bytes.size() || !F.Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, F.errorString()));
}

void TgtJPEGEngine::SetDocumentName(const QString& Name)
{
    FPageNameEnd = ExtractFileExt(Name);
    FileName = Name.chopped(FPageNameEnd.size());
    FileExtension = FPageNameEnd.mid(1);
}

void TgtJPEGEngine::PlayMetafile(const TPagePicture& Page)
{
    try {
        SavePage(Page);
    } catch (const EInOutError&) {
        // A document is written whole or not at all: the pages before the
        // one that failed go too.
        for (const QString& F : std::as_const(FWritten)) QFile::remove(F);
        FWritten.clear();
        throw;
    }
}

void TgtJPEGEngine::SavePage(const TPagePicture& Page)
{
    QString Name = FileName;
    if (CurrentPage() > 1) Name += QString::number(CurrentPage());
    const double Scale = DPI > 0 ? DPI / 96.0 : 1.0;
    QImage Bitmap = RenderPage(Page, ScaledPageSize(Page.Size(), Scale, Scale));
    if (DPI > 0) {
        // The resolution goes into the file's header (dots per inch).
        const int DotsPerMeter = int(std::lround(DPI / 0.0254));
        Bitmap.setDotsPerMeterX(DotsPerMeter);
        Bitmap.setDotsPerMeterY(DotsPerMeter);
    }
    if (OnNeedFileName) OnNeedFileName(this, Name, CurrentPage());
    const QString File = Name + FPageNameEnd;
    SavePicture(Bitmap, File, "jpeg", Quality);
    FWritten << File;
}
