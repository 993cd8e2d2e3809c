/*
 * Turns bytes of mail text into QString and back, using Qt for UTF-8 and UTF-16 and ICU converters
 * for other charsets. DecodeLines calls DecodeUnlabelled, which settles byte-order marks and hands
 * the remaining bytes to Decode with an empty charset. Decode then tries the label, UTF-8 and the
 * legacy code page in turn. The functions share no state: a converter is opened for each call and
 * closed when it returns.
 */
#include "Platform/Mime/MimeCharset.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// False means that ICU can't open the charset or reports an error; out is then left as it was.
// Malformed bytes alone don't fail, since ICU by default substitutes U+FFFD for them.
bool DecodeWithIcu(const QByteArray& bytes, const char* charset, QString& out)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(charset, &err));
    if (U_FAILURE(err) || !conv) return false;
    if (bytes.isEmpty()) { out.clear(); return true; }
    // Every input byte gives at most two UTF-16 units.
    QString result(bytes.size() * 2 + 2, Qt::Uninitialized);
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(result.data()),
                                    static_cast<int32_t>(result.size()), bytes.constData(),
                                    static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) return false;
    result.truncate(n);
    out = result;
    return true;
}

} // namespace

namespace MimeCharset {

QByteArray LegacyCodePage()
{
    return QByteArrayLiteral("windows-1252");
}

QByteArray EncodeLegacy(const QString& text)
{
    if (text.isEmpty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(LegacyCodePage().constData(), &err));
    if (U_FAILURE(err) || !conv) return text.toLatin1();
    // Enables the best-fit mappings; without them ICU would substitute "?" for those characters
    // too.
    ucnv_setFallback(conv.get(), true);
    err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    // A single-byte code page gives at most one byte per UTF-16 unit.
    QByteArray out(text.size() + 16, Qt::Uninitialized);
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.constData()),
                                      static_cast<int32_t>(text.size()), &err);
    if (U_FAILURE(err)) return text.toLatin1();
    out.truncate(n);
    return out;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call. Qt decodes lazily, so the conversion to QString must come before hasError().
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString s = dec.decode(bytes);
    Q_UNUSED(s);
    return !dec.hasError();
}

QString Decode(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray cs = charset.trimmed().toLower();
    if (cs == "utf-8" || cs == "utf8")
        return QString::fromUtf8(bytes);
    // Plain ASCII labels are often wrong about 8-bit text; treat them like no label.
    if (!cs.isEmpty() && cs != "us-ascii" && cs != "ascii") {
        QString out;
        if (DecodeWithIcu(bytes, cs.constData(), out)) return out;
    }
    // The strict test goes first because Windows-1252 would accept UTF-8 bytes too: C3 A9 must
    // give "é", not "Ã©". A lone E9 fails here and becomes "é" below.
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
    QString out;
    if (DecodeWithIcu(bytes, LegacyCodePage().constData(), out)) return out;
    return QString::fromLatin1(bytes);
}

QString DecodeUnlabelled(QByteArray bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        return dec.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return Decode(bytes, QByteArray());
}

QStringList DecodeLines(const QByteArray& bytes)
{
    QString text = DecodeUnlabelled(bytes);
    // Pairs go first, or each CR LF would count as two breaks. "a\r\nb\r" becomes "a\nb\n", splits
    // into "a", "b" and "", and loses the last. Empty input gives no lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QByteArray DecodeQuotedPrintable(const QString& text)
{
    const auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        return -1;
    };
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A cut-off or non-hexadecimal escape, such as "=4" at the end, keeps its "=". "=E9" gives
        // 14 * 16 + 9 = 233.
        if (c == u'=' && i + 2 < text.size() && hex(text.at(i + 1)) >= 0 && hex(text.at(i + 2)) >= 0) {
            out += char(hex(text.at(i + 1)) * 16 + hex(text.at(i + 2)));
            i += 2;
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

} // namespace MimeCharset
