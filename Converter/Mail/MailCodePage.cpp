/*
 * Maps Windows code page numbers to ICU converter names and back, and converts, detects and
 * escapes text. Decode, Encode and their strict forms share one path: Convert sets up the step,
 * RunConverter opens the converter through Open, and Name supplies what ICU is asked for. The
 * plain forms substitute what can't be converted, the strict ones fail on it. The detectors turn
 * ICU's guess into a number with FromCharsetName, where 0 means that no code page was found.
 */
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

// Closes the converter whenever a TConverter goes out of scope, so early returns need no cleanup.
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
    // On failure the caller gets a null pointer, which RunConverter reports through Ok.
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
    // The name belongs to the converter, so it is copied before c closes it. Aliases such as
    // "latin1" and "ISO-8859-1" give the same name here.
    return U_SUCCESS(status) ? QByteArray(n) : QByteArray();
}

// Runs one conversion of In with the code page's converter: Step sets the
// converter up and converts into Out, giving ICU's status. Ok (when given)
// is false when the code page can't be had or the conversion fails; the
// result is then empty.
template <class TOut, class TIn, class TStep>
TOut RunConverter(const TIn& In, int CodePage, bool* Ok, TStep Step)
{
    TConverter c = Open(CodePage);
    if (Ok)
        *Ok = bool(c);
    // Empty input still leaves Ok true when the code page can be opened, so an empty result alone
    // doesn't mean failure.
    if (!c || In.isEmpty())
        return {};
    TOut out;
    // ICU warnings aren't failures, so a result that exactly fills the buffer without a terminator
    // is kept.
    if (U_FAILURE(Step(c.get(), out))) {
        if (Ok)
            *Ok = false;
        return {};
    }
    return out;
}

// Bytes to text (Strict: failing at the first undefined sequence).
QString Convert(const QByteArray& Bytes, int CodePage, bool Strict, bool* Ok)
{
    return RunConverter<QString>(Bytes, CodePage, Ok, [&](UConverter* c, QString& out) {
        UErrorCode status = U_ZERO_ERROR;
        if (Strict)
            ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        // One byte gives at most two UTF-16 units.
        out.resize(Bytes.size() * 2 + 4);
        // ICU functions do nothing when the status they are given is already a failure, so the
        // setup's status is cleared first.
        status = U_ZERO_ERROR;
        // ICU returns the length it wrote, and the oversized buffer is cut to it.
        out.truncate(ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), Bytes.constData(),
                                   int32_t(Bytes.size()), &status));
        return status;
    });
}

// Text to bytes (Strict: failing at the first unmappable character, else "?").
QByteArray Convert(const QString& Text, int CodePage, bool Strict, bool* Ok)
{
    return RunConverter<QByteArray>(Text, CodePage, Ok, [&](UConverter* c, QByteArray& out) {
        UErrorCode status = U_ZERO_ERROR;
        if (Strict)
            ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        else
            ucnv_setSubstChars(c, "?", 1, &status);
        // Four bytes for each UTF-16 unit cover UTF-32 output, and the extra 16 leave room for a
        // byte order mark: 10 units get 56 bytes.
        out.resize(Text.size() * 4 + 16);
        // Cleared because ICU may refuse a one-byte "?", as for UTF-16 with its two-byte minimum;
        // the conversion then runs with the converter's own substitute.
        status = U_ZERO_ERROR;
        out.truncate(ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(Text.constData()),
                                     int32_t(Text.size()), &status));
        return status;
    });
}

} // namespace

namespace MailCodePage {

QByteArray Name(int CodePage)
{
    // The table goes first, as its numbers don't lead to the right name by prefix: 28591 is
    // "ISO-8859-1". These names aren't tried here, so Open can still fail on one.
    for (const auto& n : kNames)
        if (n.CodePage == CodePage)
            return n.Name;
    if (CodePage <= 0)
        return {};
    // The first name that ICU opens wins: 1252 gives "windows-1252" before "cp1252" is tried.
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
    // Gives 0 for a blank name, for one ICU doesn't know, and for one it knows but that has
    // neither a usable number nor a row in the table.
    const QByteArray wanted = Charset.trimmed().toLatin1();
    if (wanted.isEmpty())
        return 0;
    static const char* const kPrefixes[] = {"windows-", "cp", "x-cp"};
    for (const char* prefix : kPrefixes) {
        const QByteArray p(prefix);
        // The case of the prefix doesn't matter: "CP1252" gives 1252. A tail that is no number, as
        // in "windows-31j", or a number without a converter, falls through to the lookup by ICU
        // name.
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
    // The first row wins where several share a name, so the order of the table matters: "EUC-JP"
    // gives 51932, not 20932, and "ISO-8859-8" gives 28598, not 38598.
    for (const auto& n : kNames)
        if (CanonicalName(n.Name) == canonical)
            return n.CodePage;
    return 0;
}

QString Decode(const QByteArray& Bytes, int CodePage, bool* Ok)
{
    return Convert(Bytes, CodePage, false, Ok);
}

QString DecodeStrict(const QByteArray& Bytes, int CodePage, bool* Ok)
{
    return Convert(Bytes, CodePage, true, Ok);
}

QByteArray Encode(const QString& Text, int CodePage, bool* Ok)
{
    return Convert(Text, CodePage, false, Ok);
}

QByteArray EncodeStrict(const QString& Text, int CodePage, bool* Ok)
{
    return Convert(Text, CodePage, true, Ok);
}

// Takes ICU's single best guess, UTF-16 and UTF-32 included, unlike DetectText.
int Detect(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* det = ucsdet_open(&status);
    if (U_FAILURE(status))
        return 0;
    int cp = 0;
    // The detector refers to the bytes without copying them, so Bytes must stay unchanged until
    // detection is over.
    ucsdet_setText(det, Bytes.constData(), int32_t(Bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(det, &status);
    if (U_SUCCESS(status) && match) {
        // The match and its name belong to the detector, so the name is turned into a number
        // before the detector is closed.
        const char* name = ucsdet_getName(match, &status);
        if (U_SUCCESS(status) && name)
            cp = FromCharsetName(QString::fromLatin1(name));
    }
    ucsdet_close(det);
    return cp;
}

int DetectText(const QByteArray& Bytes, int* Confidence)
{
    // Set first, so that each early return leaves a defined 0.
    if (Confidence)
        *Confidence = 0;
    if (Bytes.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> det(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return 0;
    ucsdet_setText(det.get(), Bytes.constData(), int32_t(Bytes.size()), &status);
    int32_t count = 0;
    // ICU sorts the matches by falling confidence, so the first one not skipped below is the best
    // remaining.
    const UCharsetMatch** matches = ucsdet_detectAll(det.get(), &count, &status);
    if (U_FAILURE(status))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || !name)
            return 0;
        // Any even run of bytes passes for UTF-16 with a low confidence.
        if (qstrnicmp(name, "UTF-16", 6) == 0 || qstrnicmp(name, "UTF-32", 6) == 0)
            continue;
        // Confidence, from 0 to 100, rates ICU's guess and not the mapping: it can be above 0
        // while the result is 0, when the charset has no code page here.
        if (Confidence)
            *Confidence = ucsdet_getConfidence(matches[i], &status);
        return FromCharsetName(QString::fromLatin1(name));
    }
    return 0;
}

// Writes characters beyond ASCII as decimal HTML references, so the result fits any ASCII-based
// charset. ASCII stays as it is, "&" and "<" included, so existing markup survives.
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
        // A surrogate pair makes one reference, and ++i consumes its second half: D83D DE00 gives
        // "&#128512;", while "é" gives "&#233;".
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, Text.at(++i));
        out += QStringLiteral("&#") + QString::number(code) + u';';
    }
    return out;
}

} // namespace MailCodePage
