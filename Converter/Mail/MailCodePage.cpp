#include "Converter/Mail/MailCodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace {

struct TCodePageName {
    int CodePage;
    const char* Name;
};

// Code pages whose ICU names are not simply "windows-" + number.
const TCodePageName kNames[] = {
    {20127, "US-ASCII"},     {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},   {932, "Shift_JIS"},     {936, "GBK"},           {949, "windows-949"},
    {950, "Big5"},           {51932, "EUC-JP"},      {20932, "EUC-JP"},      {51949, "EUC-KR"},
    {51936, "GB2312"},       {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},  {52936, "HZ-GB-2312"},  {54936, "GB18030"},     {20866, "KOI8-R"},
    {20878, "KOI8-R"},       {21866, "KOI8-U"},      {10000, "macintosh"},   {65001, "UTF-8"},
    {65000, "UTF-7"},        {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {437, "ibm-437"},
    {850, "ibm-850"},        {852, "ibm-852"},       {866, "ibm-866"},       {874, "windows-874"},
    {12000, "UTF-32LE"},     {12001, "UTF-32BE"},
};

struct TConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterDeleter>;

TConverter Open(int codePage)
{
    const QByteArray name = MailCodePage::Name(codePage);
    if (name.isEmpty())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    TConverter c(ucnv_open(name.constData(), &status));
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}

// ICU's own name of a converter, for comparing charset names.
QByteArray CanonicalName(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    TConverter c(ucnv_open(name, &status));
    if (U_FAILURE(status) || !c)
        return {};
    status = U_ZERO_ERROR;
    const char* n = ucnv_getName(c.get(), &status);
    return U_SUCCESS(status) ? QByteArray(n) : QByteArray();
}

} // namespace

namespace MailCodePage {

QByteArray Name(int CodePage)
{
    for (const auto& n : kNames)
        if (n.CodePage == CodePage)
            return n.Name;
    if (CodePage <= 0)
        return {};
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
        const QByteArray name = prefix + QByteArray::number(CodePage);
        UErrorCode status = U_ZERO_ERROR;
        TConverter c(ucnv_open(name.constData(), &status));
        if (U_SUCCESS(status) && c)
            return name;
    }
    return {};
}

int FromCharsetName(const QString& Charset)
{
    const QByteArray wanted = Charset.trimmed().toLatin1();
    if (wanted.isEmpty())
        return 0;
    static const char* const kPrefixes[] = {"windows-", "cp", "x-cp"};
    for (const char* prefix : kPrefixes) {
        const QByteArray p(prefix);
        if (wanted.toLower().startsWith(p)) {
            bool ok = false;
            const int cp = wanted.mid(p.size()).toInt(&ok);
            if (ok && !Name(cp).isEmpty())
                return cp;
        }
    }
    const QByteArray canonical = CanonicalName(wanted.constData());
    if (canonical.isEmpty())
        return 0;
    for (const auto& n : kNames)
        if (CanonicalName(n.Name) == canonical)
            return n.CodePage;
    return 0;
}

QString Decode(const QByteArray& Bytes, int CodePage, bool* Ok)
{
    TConverter c = Open(CodePage);
    if (Ok)
        *Ok = bool(c);
    if (!c || Bytes.isEmpty())
        return {};
    QString out(Bytes.size() * 2 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    Bytes.constData(), int32_t(Bytes.size()), &status);
    if (U_FAILURE(status)) {
        if (Ok)
            *Ok = false;
        return {};
    }
    out.truncate(n);
    return out;
}

QByteArray Encode(const QString& Text, int CodePage, bool* Ok)
{
    TConverter c = Open(CodePage);
    if (Ok)
        *Ok = bool(c);
    if (!c || Text.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(c.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    QByteArray out(Text.size() * 4 + 16, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar*>(Text.constData()), int32_t(Text.size()), &status);
    if (U_FAILURE(status)) {
        if (Ok)
            *Ok = false;
        return {};
    }
    out.truncate(n);
    return out;
}

int Detect(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* det = ucsdet_open(&status);
    if (U_FAILURE(status))
        return 0;
    int cp = 0;
    ucsdet_setText(det, Bytes.constData(), int32_t(Bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(det, &status);
    if (U_SUCCESS(status) && match) {
        const char* name = ucsdet_getName(match, &status);
        if (U_SUCCESS(status) && name)
            cp = FromCharsetName(QString::fromLatin1(name));
    }
    ucsdet_close(det);
    return cp;
}

QString EncodeNonAscii(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.unicode() < 128) {
            out += c;
            continue;
        }
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, Text.at(++i));
        out += QStringLiteral("&#") + QString::number(code) + u';';
    }
    return out;
}

} // namespace MailCodePage
