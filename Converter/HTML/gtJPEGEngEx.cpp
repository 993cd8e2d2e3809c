#include "Converter/HTML/gtJPEGEngEx.h"

#include "Common/xFileUtil.h"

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
    QImageWriter W(&F, Format);
    if (Quality >= 0) W.setQuality(Quality);
    if (!W.write(Bitmap) || !F.Commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, W.errorString()));
}

void TgtJPEGEngine::PlayMetafile(const TPagePicture& Page)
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
    SavePicture(Bitmap, Name + u'.' + (FileExtension.isEmpty() ? QStringLiteral("jpg") : FileExtension), "jpeg", Quality);
}
