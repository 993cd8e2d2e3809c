#include "Platform/Mime/MimeCharset.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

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
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
    QString out;
    if (DecodeWithIcu(bytes, LegacyCodePage().constData(), out)) return out;
    return QString::fromLatin1(bytes);
}

} // namespace MimeCharset
