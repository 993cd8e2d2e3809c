/*
 * Recovers the HTML that an RTF body carries inside it and supplies the charset and code page
 * lookups this needs. DecapsulateHTMLFromRTF first reads the default code page and the font table
 * from the head of the text, turning font charsets into code pages through CharsetToCodePage. It
 * then walks the text once from the first htmltag group, dropping RTF control words and copying
 * the rest. Hex escapes gather as raw bytes and are decoded with the code page in force, which
 * changes at htmlrtf stretches, so the bytes must be flushed before anything else is written or
 * that page changes.
 */
#include "Converter/Mail/OutlookRTF.h"

#include "Converter/Mail/MailCodePage.h"

#include <QHash>

namespace {

// US-ASCII in the table below, and what CharsetToCodePage answers for a charset that has no row.
constexpr int kDefaultCodePage = 20127;
// The 8-bit code page used when a text names none or names one that cannot be had.
constexpr int kFallbackCodePage = 1252;

// There is one row per web name, so a code page with several names has several rows. The word
// "(Windows)" in a description is more than display text: CharsetToCodePage prefers a row that has
// it.
QList<TCharsetRec> BuildTable()
{
    struct R {
        const char* Description;
        int CodePage;
        quint8 Charset;
        const char* Web;
        const char* Const;
    };
    static const R rows[] = {
        {"US ASCII", kDefaultCodePage, 0, "us-ascii", "ANSI_CHARSET"},
        {"US ASCII", kDefaultCodePage, 0, "us-ascii", "ANSI_CHARSET"},
        {"Western Europe (ISO)", 28591, 0, "iso-8859-1", "ANSI_CHARSET"},
        {"Western Europe (Windows)", 1252, 0, "windows-1252", "ANSI_CHARSET"},
        {"Latin (9)", 28605, 0, "iso-8859-15", "ANSI_CHARSET"},
        {"Unicode (UTF-8)", 65001, 0, "utf-8", "ANSI_CHARSET"},
        {"Western European (Mac)", 10000, 77, "macintosh", "MAC_CHARSET"},
        {"Western European (Mac)", 10000, 77, "x-mac-roman", "MAC_CHARSET"},
        {"Japanese (JIS)", 50220, 128, "iso-2022-jp", "SHIFTJIS_CHARSET"},
        {"Japanese (EUC)", 51932, 128, "euc-jp", "SHIFTJIS_CHARSET"},
        {"Japanese (EUC)", 51932, 128, "x-euc-jp", "SHIFTJIS_CHARSET"},
        {"Japanese (Shift-JIS)", 932, 128, "shift-jis", "SHIFTJIS_CHARSET"},
        {"Japanese (Shift-JIS)", 932, 128, "x-shift-jis", "SHIFTJIS_CHARSET"},
        {"Korean", 949, 129, "ks_c_5601-1987", "HANGEUL_CHARSET"},
        {"Korean", 949, 129, "korean", "HANGEUL_CHARSET"},
        {"Korean (EUC)", 51949, 129, "euc-kr", "HANGEUL_CHARSET"},
        {"Korean (EUC)", 51949, 129, "x-euc-kr", "HANGEUL_CHARSET"},
        {"Chinese - Simplified (GB2312)", 936, 134, "gb2312", "GB2312_CHARSET"},
        {"Chinese - Simplified (HZ)", 52936, 134, "hz-gb-2312", "GB2312_CHARSET"},
        {"Chinese - Traditional (Big5)", 950, 136, "big5", "CHINESEBIG5_CHARSET"},
        {"Chinese - Traditional (Big5)", 950, 136, "x-x-big5", "CHINESEBIG5_CHARSET"},
        {"Greek (ISO)", 28597, 161, "iso-8859-7", "GREEK_CHARSET"},
        {"Greek (Windows)", 1253, 161, "windows-1253", "GREEK_CHARSET"},
        {"Latin (3)", 28593, 162, "iso-8859-3", "TURKISH_CHARSET"},
        {"Turkish (ISO)", 28599, 162, "iso-8859-9", "TURKISH_CHARSET"},
        {"Hebrew (Windows)", 1255, 177, "windows-1255", "HEBREW_CHARSET"},
        {"Hebrew (ISO)", 28598, 177, "iso-8859-8", "HEBREW_CHARSET"},
        {"Arabic (ISO)", 28596, 178, "iso-8859-6", "ARABIC_CHARSET"},
        {"Baltic (ISO)", 28594, 186, "iso-8859-4", "BALTIC_CHARSET"},
        {"Russian (KOI8-R)", 20878, 204, "koi8-r", "RUSSIAN_CHARSET"},
        {"Russian (KOI8-R)", 20878, 204, "csKOI8R", "RUSSIAN_CHARSET"},
        {"Russian (KOI8)", 20866, 204, "koi8", "RUSSIAN_CHARSET"},
        {"Russian (KOI8)", 20866, 204, "koi", "RUSSIAN_CHARSET"},
        {"Russian (ISO)", 28595, 204, "iso-8859-5", "RUSSIAN_CHARSET"},
        {"Russian (Windows)", 1251, 204, "windows-1251", "RUSSIAN_CHARSET"},
        {"Thai", 874, 222, "windows-874", "THAI_CHARSET"},
        {"Central European (ISO)", 28592, 238, "iso-8859-2", "EASTEUROPE_CHARSET"},
        {"Central European (Windows)", 1250, 238, "windows-1250", "EASTEUROPE_CHARSET"},
    };
    QList<TCharsetRec> table;
    for (const R& r : rows)
        table.append({QString::fromLatin1(r.Description), {}, r.CodePage, r.Charset,
                      QString::fromLatin1(r.Web), QString::fromLatin1(r.Const)});
    return table;
}

// The bytes in the code page, or in the fallback 8-bit code page when that
// one cannot be had.
QString DecodeBytes(const QByteArray& bytes, int codePage)
{
    // ok stays false when the code page is 0, as when the RTF names none, so the bytes then go
    // straight to the fallback page.
    bool ok = false;
    QString s;
    if (codePage > 0)
        s = MailCodePage::Decode(bytes, codePage, &ok);
    return ok ? s : MailCodePage::Decode(bytes, kFallbackCodePage);
}

bool At(const QString& s, qsizetype i, QLatin1StringView what)
{
    // A position at or past the end gives an empty view, which matches nothing, so callers need no
    // bounds check of their own.
    return QStringView(s).mid(i).startsWith(what);
}

bool IsDigit(const QString& s, qsizetype i)
{
    return i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9';
}

int HexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    // Callers test for this negative value to tell a non-hex character from the digit 0.
    return -1;
}

bool IsHexEscape(const QString& s, qsizetype i)
{
    // An escape is four characters long, such as \'e9, so the last digit at i + 3 must still lie
    // inside the text.
    return i + 3 < s.size() + 0 && At(s, i, QLatin1StringView("\\'")) && HexValue(s.at(i + 2)) >= 0
        && HexValue(s.at(i + 3)) >= 0;
}

// Returns the position after the digits, or i itself when there are none, so a control word
// without a number is passed over just as well.
qsizetype SkipDigits(const QString& s, qsizetype i)
{
    while (IsDigit(s, i))
        ++i;
    return i;
}

// A font's name as it stands after its backslash: "f" and its number.
QString FontName(const QString& s, qsizetype i)
{
    // For "f12\fswiss" this gives "f12"; for text that does not start with f it gives an empty
    // name. The font table and the htmlrtf branch both take their names here, so the keys match.
    qsizetype end = i;
    if (end < s.size() && s.at(end) == u'f')
        end = SkipDigits(s, end + 1);
    return s.mid(i, end - i);
}

// Goes in front of each decapsulated body so that long lines in pre elements wrap.
const char kStyleBlock[] =
    "<STYLE>\r\n"
    "pre {\r\n"
    "white-space: pre-wrap; /* css-3 */\r\n"
    "white-space: -moz-pre-wrap !important; /* Mozilla, since 1999 */\r\n"
    "white-space: -pre-wrap; /* Opera 4-6 */\r\n"
    "white-space: -o-pre-wrap; /* Opera 7 */\r\n"
    "word-wrap: break-word; /* Internet Explorer 5.5+ */\r\n"
    "}\r\n"
    "</STYLE>\r\n";

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<TCharsetRec>& CharsetTable()
{
    static const QList<TCharsetRec> table = BuildTable();
    return table;
}

// The first row described as Windows wins, else the lowest code page of the charset. Charset 204
// gives 1251 although KOI8 rows come earlier; charset 128 has no Windows row, so of 50220, 51932
// and 932 it gives 932.
int CharsetToCodePage(quint8 Charset)
{
    int smallest = 0;
    for (const TCharsetRec& r : CharsetTable()) {
        if (r.Charset != Charset)
            continue;
        if (r.Description.contains(QLatin1StringView("(windows)"), Qt::CaseInsensitive))
            return r.CodePage;
        if (smallest == 0 || r.CodePage < smallest)
            smallest = r.CodePage;
    }
    return smallest ? smallest : kDefaultCodePage;
}

int GetLocaleAnsiCodePage(const QString& Locale)
{
    // The ANSI code pages that locales use by their language.
    static const QHash<QString, int> byLanguage = {
        {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
        {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"el", 1253}, {"tr", 1254}, {"he", 1255}, {"ar", 1256}, {"fa", 1256},
        {"lt", 1257}, {"lv", 1257}, {"et", 1257}, {"vi", 1258}, {"th", 874},  {"ja", 932},
        {"zh", 936},  {"ko", 949},
    };
    // Cuts the locale at the first underscore or hyphen, so "ru_RU" and "ru-RU" both become "ru".
    const QString language = Locale.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    // Traditional Chinese must be picked out before the lookup, because the language alone, "zh",
    // would give 936.
    if (Locale.startsWith(QLatin1StringView("zh_TW")) || Locale.startsWith(QLatin1StringView("zh_HK")))
        return 950;
    return byLanguage.value(language, kFallbackCodePage);
}

// Replaces S with the style block and the HTML found in it. Groups are not tracked as a tree:
// control words are recognised by prefix in a chain of tests, so a longer word must be tested
// before a shorter one that begins it.
void DecapsulateHTMLFromRTF(QString& S)
{
    const QString s = S;
    // Default encoding: "\ansicpg" and its number near the start.
    int defaultCp = 0;
    {
        // The word must start within the first 100 characters, but its number is read from the
        // full text, so the cut cannot shorten it. Without the word the default stays 0 and
        // decoding uses the fallback page.
        const QString head = s.left(100);
        const qsizetype p = head.indexOf(QLatin1StringView("\\ansicpg"));
        if (p >= 0) {
            const qsizetype from = p + 8;
            defaultCp = s.mid(from, SkipDigits(s, from) - from).toInt();
        }
    }
    // Font encodings from the font table, the first one given for a font counting.
    QHash<QString, int> fonts;
    {
        // Fonts beyond the first 1000 characters are not seen; text in them is decoded with the
        // default code page.
        const QString head = s.left(1000);
        const qsizetype table = head.indexOf(QLatin1StringView("{\\fonttbl"));
        if (table >= 0) {
            // The last font's closing brace and the table's own normally stand together, which
            // marks the end. If they are not found, the search runs to the end of the head.
            qsizetype end = head.indexOf(QLatin1StringView("}}"), table);
            if (end < 0)
                end = head.size();
            qsizetype p = table + 9;
            while ((p = head.indexOf(QLatin1StringView("{\\f"), p)) >= 0 && p < end) {
                const QString name = FontName(head, p + 2);
                qsizetype groupEnd = head.indexOf(u'}', p);
                if (groupEnd < 0)
                    groupEnd = end;
                const QString group = head.mid(p, groupEnd - p);
                const qsizetype cs = group.indexOf(QLatin1StringView("\\fcharset"));
                // A font without a charset number gets no entry, so looking it up later gives the
                // default code page. An entry such as {\f1\fswiss\fcharset204 Arial;} stores 1251
                // under "f1".
                if (cs >= 0 && IsDigit(group, cs + 9) && !fonts.contains(name)) {
                    const qsizetype from = cs + 9;
                    const int charset = group.mid(from, SkipDigits(group, from) - from).toInt();
                    fonts.insert(name, CharsetToCodePage(quint8(charset)));
                }
                p += 3;
            }
        }
    }
    int current = defaultCp;

    QString out;
    QByteArray pending;
    // Decodes the gathered bytes with the page in force at the time of the call, so it must run
    // before current changes.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += DecodeBytes(pending, current);
            pending.clear();
        }
    };
    auto write = [&](const QString& t) {
        flush();
        out += t;
    };

    // The RTF header and font table before the first htmltag group are skipped. Without such a
    // group the loop does not run and the result is the style block alone.
    qsizetype i = s.indexOf(QLatin1StringView("{\\*\\htmltag"));
    if (i < 0)
        i = s.size();
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (IsHexEscape(s, i)) {
            // Bytes are collected over consecutive escapes because one character may need several:
            // in code page 932, \'82\'a0 is a single kana, and decoding each byte alone would
            // spoil it.
            pending.append(char(HexValue(s.at(i + 2)) * 16 + HexValue(s.at(i + 3))));
            i += 4;
            continue;
        }
        // What follows is not a hex escape, so the run of bytes is complete. Doing this here also
        // lets the branches below append to out directly or change current.
        flush();
        // Braces are dropped but their contents are not, which is how the markup inside an htmltag
        // group reaches the output.
        if (c == u'{' || c == u'}') {
            ++i;
        } else if (At(s, i, QLatin1StringView("\\*\\htmltag"))) {
            // In {\*\htmltag84 <b>} this passes the word, its number and one space; the <b> is
            // then copied by the last branch. That one space ends the control word and is not
            // text, a rule the branches below follow too.
            i = SkipDigits(s, i + 10);
            if (i < n && s.at(i) == u' ')
                ++i;
            if (i < n && s.at(i) == u'}')
                ++i;
        } else if (At(s, i, QLatin1StringView("\\*\\mhtmltag"))) {
            // The whole group, through its closing brace.
            int depth = 1;
            // The depth starts at 1 because the opening brace was already dropped. A backslash is
            // skipped with its next character, so \{ and \} do not upset the count.
            while (i < n && depth > 0) {
                if (s.at(i) == u'\\' && i + 1 < n) {
                    i += 2;
                    continue;
                }
                if (s.at(i) == u'{')
                    ++depth;
                else if (s.at(i) == u'}')
                    --depth;
                ++i;
            }
        } else if (At(s, i, QLatin1StringView("\\par"))) {
            write(QStringLiteral("\r\n"));
            i += 4;
            if (i < n && (s.at(i) == u' ' || s.at(i) == u'd'))
                ++i;
        } else if (At(s, i, QLatin1StringView("\\tab"))) {
            write(QStringLiteral("   "));
            i += 4;
            if (i < n && s.at(i) == u' ')
                ++i;
        } else if (At(s, i, QLatin1StringView("\\line"))) {
            // This test must come before the one for \li, which would otherwise match and leave
            // "ne" in the text.
            write(QStringLiteral("<br>"));
            i += 5;
        } else if (At(s, i, QLatin1StringView("\\li"))) {
            i = SkipDigits(s, i + 3);
            if (i < n && s.at(i) == u' ')
                ++i;
        } else if (At(s, i, QLatin1StringView("\\fi-"))) {
            i = SkipDigits(s, i + 4);
            if (i < n && s.at(i) == u' ')
                ++i;
        } else if (At(s, i, QLatin1StringView("\\cbpat"))) {
            i = SkipDigits(s, i + 6);
        } else if (At(s, i, QLatin1StringView("\\\n"))) {
            write(QStringLiteral("\r\n"));
            i += 2;
        } else if (At(s, i, QLatin1StringView("\\\t"))) {
            write(QStringLiteral("\t"));
            i += 2;
        } else if (At(s, i, QLatin1StringView("\\u")) && (IsDigit(s, i + 2) || (i + 3 < n && s.at(i + 2) == u'-' && IsDigit(s, i + 3)))) {
            // A Unicode escape: a signed 16-bit number (larger values taken as
            // they are), then its one-character fallback, which is skipped.
            qsizetype p = i + 2;
            const bool negative = s.at(p) == u'-';
            if (negative)
                ++p;
            const qsizetype end = SkipDigits(s, p);
            // Six digits at most are converted, which keeps the number within an int.
            int code = s.mid(p, qMin<qsizetype>(end - p, 6)).toInt();
            if (negative)
                code = 65536 - code;
            p = end;
            if (p < n && s.at(p) == u' ')
                ++p;
            if (IsHexEscape(s, p))
                p += 4;
            else if (p < n && s.at(p) != u'\\' && s.at(p) != u'{' && s.at(p) != u'}')
                ++p;
            // Zero and results below zero write nothing. A code above 0xFFFF needs two UTF-16
            // units: 128512 becomes D83D DE00.
            if (code > 0 && code <= 0x10FFFF) {
                if (code > 0xFFFF) {
                    out += QChar(QChar::highSurrogate(uint(code)));
                    out += QChar(QChar::lowSurrogate(uint(code)));
                } else {
                    out += QChar(char16_t(code));
                }
            }
            i = p;
        } else if (At(s, i, QLatin1StringView("\\rtlch"))) {
            // U+200F is the right-to-left mark; \ltrch below writes its left-to-right counterpart,
            // U+200E.
            write(QString(QChar(0x200F)));
            i += 6;
        } else if (At(s, i, QLatin1StringView("\\ltrch"))) {
            write(QString(QChar(0x200E)));
            i += 6;
        } else if (At(s, i, QLatin1StringView("\\plain")) || At(s, i, QLatin1StringView("\\intbl"))) {
            i += 6;
        } else if (At(s, i, QLatin1StringView("\\objattph"))) {
            i += 9;
        } else if (At(s, i, QLatin1StringView("\\q")) && i + 2 < n && QStringLiteral("cjlr").contains(s.at(i + 2))) {
            // Paragraph alignment, \qc, \qj, \ql or \qr, has no place in the HTML and is dropped.
            i += 3;
        } else if (At(s, i, QLatin1StringView("\\q"))) {
            write(QStringLiteral("\\"));
            ++i;
        } else if (At(s, i, QLatin1StringView("\\pntext"))) {
            const qsizetype close = s.indexOf(u'}', i);
            // The list marker's text is meant for RTF readers, so it is skipped. The closing brace
            // is left for the brace branch.
            i = close < 0 ? n : close;
        } else if (At(s, i, QLatin1StringView("\\htmlrtf"))) {
            const qsizetype after = i + 8;
            // Text between \htmlrtf and \htmlrtf0 is for RTF readers and is dropped, but a font
            // chosen in it still sets the code page. After "\htmlrtf{\f1" the page of f1 applies;
            // an unknown font, or a stretch that does not open with a brace, brings back the
            // default.
            if (after < n && s.at(after) == u'{') {
                const qsizetype bs = s.indexOf(u'\\', after);
                const QString name = bs < 0 ? QString() : FontName(s, bs + 1);
                current = fonts.value(name, defaultCp);
            } else {
                current = defaultCp;
            }
            const qsizetype stop = s.indexOf(QLatin1StringView("\\htmlrtf0"), after);
            // Without a closing \htmlrtf0 the rest of the text is dropped.
            i = stop < 0 ? n : stop + 9;
            if (i < n && s.at(i) == u' ')
                ++i;
            // The first space ended the control word; a second one is real text and is kept as a
            // non-breaking space.
            if (i < n && s.at(i) == u' ') {
                out += QStringLiteral("&nbsp;");
                ++i;
            }
        } else if (c == u'\r' || c == u'\n') {
            // Raw line ends in RTF are layout of the source, not text; breaks in the output come
            // from words such as \par.
            ++i;
        } else if (At(s, i, QLatin1StringView("\\f"))) {
            // Takes the font words not matched earlier, such as \f1 and \fs20, up to the next
            // space or backslash. It stands after \fi- because it would match that word too.
            i += 2;
            while (i < n && s.at(i) != u' ' && s.at(i) != u'\\')
                ++i;
        } else if (At(s, i, QLatin1StringView("\\itap"))) {
            i = SkipDigits(s, i + 5);
        } else if (At(s, i, QLatin1StringView("\\{"))) {
            // An escaped brace is text, as in a style sheet's rules. It arrives with its backslash
            // first, so the brace branch above does not drop it.
            out += u'{';
            i += 2;
        } else if (At(s, i, QLatin1StringView("\\}"))) {
            out += u'}';
            i += 2;
        } else if (At(s, i, QLatin1StringView("\\sb"))) {
            i = SkipDigits(s, i + 3);
        } else {
            // Markup and plain text are copied here one character at a time. A control word
            // without a branch of its own also ends up here, so dropping a further word takes a
            // new branch above.
            out += c;
            ++i;
        }
    }
    // Writes the bytes of an escape run that reaches the very end of the text, where no later
    // character triggers the flush.
    flush();
    S = QLatin1StringView(kStyleBlock) + MailCodePage::EncodeNonAscii(out);
}
