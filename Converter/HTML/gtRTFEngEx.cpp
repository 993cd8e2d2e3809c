/*
 * Writes an RTF document in which the pages are PNG pictures, hex-coded inside picture groups.
 * Start opens the output and writes the head, which leaves the outermost brace open; PlayMetafile
 * adds one picture group per page, and Finish closes that brace and commits the file. The calls
 * must come in this order, since all of them write to the output that Start makes.
 */
#include "Converter/HTML/gtRTFEngEx.h"

#include "Common/xFileUtil.h"
#include "Converter/HTML/gtJPEGEngEx.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace {

// Twips (1/1440 inch) of a length in pixels at 96 per inch.
int Twips(int Pixels)
{
    // 1440 twips / 96 pixels = 15 per pixel, so a page 816 pixels wide gives 12240, or 8.5 inches.
    return Pixels * 15;
}

} // namespace

QByteArray RtfEscape(const QString& Text)
{
    QByteArray Out;
    for (const QChar C : Text) {
        const ushort U = C.unicode();
        // These three characters are RTF syntax; unescaped, a brace in a title would open or end a
        // group.
        if (U == '\\' || U == '{' || U == '}') Out += '\\', Out += char(U);
        else if (U >= 0x20 && U < 0x80) Out += char(U);
        else if (U == '\n') Out += "\\line ";
        else if (U == '\t') Out += "\\tab ";
        else if (U >= 0x80) Out += "\\u" + QByteArray::number(qint16(U)) + '?';
    }
    return Out;
}

TgtRTFEngine::~TgtRTFEngine() = default;

void TgtRTFEngine::Write(const QByteArray& Bytes)
{
    if (FOut->write(Bytes) != Bytes.size())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FOut->Target(), FOut->errorString()));
}

void TgtRTFEngine::Start()
{
    const QString Name = FileName + u'.' + (FileExtension.isEmpty() ? QStringLiteral("rtf") : FileExtension);
    FOut = std::make_unique<TOutputFile>(Name);
    if (!FOut->Open()) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Name, FOut->errorString()));
    QByteArray Head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}";
    Head += "\\paperw" + QByteArray::number(Twips(PageSize.width())) + "\\paperh"
            + QByteArray::number(Twips(PageSize.height())) + "\\margl0\\margr0\\margt0\\margb0";
    if (PageSize.width() > PageSize.height()) Head += "\\landscape";
    Head += "{\\info";
    const auto Info = [&Head](const char* Key, const QString& Value) {
        if (!Value.isEmpty()) Head += QByteArray("{\\") + Key + ' ' + RtfEscape(Value) + '}';
    };
    Info("title", DocInfo.Title);
    Info("subject", DocInfo.Subject);
    Info("author", DocInfo.Author);
    Info("keywords", DocInfo.Keywords);
    Head += "}\n";
    Write(Head);
}

void TgtRTFEngine::PlayMetafile(const TPagePicture& Page)
{
    const double Scale = DPI > 0 ? DPI / 96.0 : 1.0;
    const QImage Bitmap = RenderPage(Page, ScaledPageSize(Page.Size(), Scale, Scale));
    QBuffer Png;
    Png.open(QIODevice::WriteOnly);
    if (!QImageWriter(&Png, "png").write(Bitmap))
        throw ECanNotConvert(QStringLiteral("Page %1 could not be drawn").arg(CurrentPage()));
    QByteArray Pict;
    // The break comes before the later pages, so the document neither starts nor ends with an
    // empty one.
    if (CurrentPage() > 1) Pict += "\\page\n";
    // The picture's size is in pixels, the goal in twips of the unscaled page. At 144 DPI an 816
    // pixel page is drawn 1224 wide, yet still shows at 12240 twips.
    Pict += "{\\pard\\plain\\sl0 {\\pict\\pngblip\\picw" + QByteArray::number(Bitmap.width()) + "\\pich"
            + QByteArray::number(Bitmap.height()) + "\\picwgoal" + QByteArray::number(Twips(Page.Width()))
            + "\\pichgoal" + QByteArray::number(Twips(Page.Height())) + "\n";
    const QByteArray Hex = Png.data().toHex();
    for (qsizetype i = 0; i < Hex.size(); i += 128) Pict += Hex.mid(i, 128) + '\n';
    Pict += "}\\par}\n";
    Write(Pict);
}

void TgtRTFEngine::Finish()
{
    if (!FOut) return;
    Write("}\n");
    if (!FOut->Commit())
        throw EOutputWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FOut->Target(), FOut->errorString()));
    FOut.reset();
}
