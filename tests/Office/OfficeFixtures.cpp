/*
 * Builds small pictures in memory, moves whole files to and from disk, and reduces ZIP members and
 * XML to values a test can compare. The readers report failure as an empty result, so a caller
 * can't tell an unreadable file from an empty one.
 */
#include "OfficeFixtures.h"

#include "Platform/Zip/ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

QByteArray MakePicture(int Width, int Height, const char* Format)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Qt::red);
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    Image.save(&B, Format);
    return Bytes;
}

} // namespace

QByteArray MakePng(int Width, int Height)
{
    return MakePicture(Width, Height, "PNG");
}

QByteArray MakeJpeg(int Width, int Height)
{
    return MakePicture(Width, Height, "JPEG");
}

QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteAll(const QString& FileName, const QByteArray& Bytes)
{
    QFile F(FileName);
    if (F.open(QIODevice::WriteOnly)) F.write(Bytes);
}

QByteArray ZipMember(const QString& FileName, const QString& Name)
{
    const QByteArray Data = ReadAll(FileName);
    try {
        TZipArchive Zip(reinterpret_cast<const uchar*>(Data.constData()), Data.size(), FileName);
        // The first entry whose name matches exactly, case included, wins.
        for (int i = 0; i < Zip.Count(); ++i) {
            if (Zip.EntryName(i) != Name) continue;
            QByteArray Out;
            QBuffer B(&Out);
            B.open(QIODevice::WriteOnly);
            Zip.ExtractItem(i, &B);
            return Out;
        }
    } catch (const std::exception&) {
    }
    return {};
}

QString XmlText(const QByteArray& Xml)
{
    QString Text = QString::fromUtf8(Xml);
    // Each tag becomes a blank, so "<t>Ab</t><t>c</t>" gives "Ab c": a word split between elements
    // won't match whole. Entities such as &amp; stay encoded.
    Text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    return Text.simplified();
}
