/*
 * Turns emoji character references in an HTML byte stream into inline PNG images drawn from the
 * colour emoji font. SetEmoIcons searches the document for the forms in EmojiTable; for a match,
 * the replacer takes the decimal code point stored beside the form, gets its picture from
 * EmojiResource and builds an img tag. Font, table and pictures are static and live as long as the
 * process, while finished tags last for one document.
 */
#include "Converter/HTML/HTMGoogleEmo.h"

#include "Converter/HTML/MHTFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRawFont>

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
constexpr int kPictureSize = 72;

// The colour emoji font stands for the program's emoji pictures; without a
// GUI application (fonts) or without the font there are none.
struct TEmojiFont {
    QFont Font;
    QRawFont Raw;
    bool Valid = false;
    TEmojiFont()
    {
        // Runs once, on the first EmojiFont() call. Valid then stays as it is, so the
        // QGuiApplication has to exist before that call.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        Font = QFont(kEmojiFamily);
        // 72 * 5 / 6 gives a 60-pixel font inside the 72-pixel picture.
        Font.setPixelSize(kPictureSize * 5 / 6);
        Raw = QRawFont::fromFont(Font);
        // Qt may substitute another family when the wanted one is not installed; the name
        // comparison rejects the substitute.
        Valid = Raw.isValid() && Raw.familyName() == kEmojiFamily;
    }
};

const TEmojiFont& EmojiFont()
{
    static const TEmojiFont Font;
    return Font;
}

QByteArray Hex(char32_t CodePoint)
{
    return QByteArray::number(uint(CodePoint), 16).toUpper().rightJustified(4, '0');
}

// Each picture is encoded once per run of the replacement.
class TEmojiReplacer {
public:
    // Replacement arrives as the decimal code point from TEmojiTable::Values and leaves as the img
    // tag.
    void Replace(const QList<QByteArray>&, TReplaceInfo& Info, QByteArray& Replacement)
    {
        const QByteArray Value = Replacement;
        auto It = FImages.constFind(Value);
        if (It == FImages.constEnd()) {
            const QByteArray Png = EmojiResource(char32_t(Value.toUInt()));
            It = FImages.insert(Value, "<img style=\"margin:0 0.2ex;vertical-align:middle;max-height:24px\" "
                                       "src=\"data:image/png;base64," + Png.toBase64() + "\">");
        }
        Replacement = It.value();
        // The forms carry no closing ";", so one that follows the match is skipped too; otherwise
        // it would remain as text after the picture.
        qint64 End = Info.ByteStart + Info.ByteLength;
        if (End < Info.InStream->size() && Info.InStream->at(End) == ';') ++End;
        Info.ByteStart = End;
    }

private:
    QHash<QByteArray, QByteArray> FImages;
};

} // namespace

void AddEmojiForms(TEmojiTable& Table, char32_t CodePoint)
{
    if (!EmojiFont().Valid || !EmojiFont().Raw.supportsCharacter(CodePoint)) return;
    const QByteArray Value = QByteArray::number(uint(CodePoint));
    QByteArray Utf16Form;
    // Above 0xFFFF the reference may be written as two surrogates: 0x1F600 gives
    // "&#55357;&#56832". At or below it, this form equals the decimal one and is listed twice with
    // the same value.
    if (CodePoint > 0xFFFF) {
        const char16_t High = QChar::highSurrogate(CodePoint), Low = QChar::lowSurrogate(CodePoint);
        Utf16Form = "&#" + QByteArray::number(High) + ";&#" + QByteArray::number(Low);
    } else {
        Utf16Form = "&#" + Value;
    }
    for (const QByteArray& Form : {Utf16Form, "&#" + Value, "&#x" + Hex(CodePoint)}) {
        Table.Forms << Form;
        Table.Values << Value;
    }
}

const TEmojiTable& EmojiTable()
{
    static const TEmojiTable Table = [] {
        TEmojiTable T;
        auto Range = [&T](char32_t From, char32_t To) {
            for (char32_t C = From; C <= To; ++C) AddEmojiForms(T, C);
        };
        Range(0x1F600, 0x1F640);
        Range(0x1F645, 0x1F64F);
        Range(0x1F680, 0x1F6C5);
        Range(0x2702, 0x27B0);
        Range(0x231A, 0x26FD);
        Range(0x1F170, 0x1F251);
        Range(0x1F300, 0x1F5FF);
        for (char32_t C : {0x3030, 0x303D, 0x3297, 0x3299}) AddEmojiForms(T, C);
        return T;
    }();
    return Table;
}

QByteArray EmojiResource(char32_t CodePoint)
{
    static QMutex Lock;
    static QHash<char32_t, QByteArray> Pictures;
    // The lock covers lookup, drawing and insertion, since the cache is shared by all callers.
    const QMutexLocker Guard(&Lock);
    if (const auto It = Pictures.constFind(CodePoint); It != Pictures.constEnd()) return It.value();
    const TEmojiFont& F = EmojiFont();
    QByteArray Png;
    if (F.Valid && F.Raw.supportsCharacter(CodePoint)) {
        QImage Image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        QPainter P(&Image);
        P.setFont(F.Font);
        P.drawText(Image.rect(), Qt::AlignCenter, QString::fromUcs4(&CodePoint, 1));
        // Painting must end before the image is saved.
        P.end();
        QBuffer B(&Png);
        B.open(QIODevice::WriteOnly);
        Image.save(&B, "PNG");
    }
    // An empty result is stored as well, so an unsupported code point is not tried again.
    Pictures.insert(CodePoint, Png);
    return Png;
}

void THTMLGoogleEmo::SetEmoIcons(QByteArray& Stream)
{
    // Every form begins with "&#": a document without one has nothing to replace.
    if (!Stream.contains("&#")) return;
    const TEmojiTable& Table = EmojiTable();
    if (Table.Forms.isEmpty()) return;
    TEmojiReplacer Replacer;
    QByteArray Out;
    ReplaceStreamText(
        Stream, Out, Table.Forms,
        [&Replacer](const QList<QByteArray>& Keys, TReplaceInfo& Info, QByteArray& R) { Replacer.Replace(Keys, Info, R); },
        true, QList<QByteArray>(), Table.Values);
    Stream = std::move(Out);
}
