/*
 * Turns RTF into an HTML page or into wrapped plain text in two steps. A reader walks the source
 * once, keeping a stack of group states, and builds a list of paragraphs made of styled runs; a
 * writer then renders that list and changes nothing in it. Bytes of text wait in a buffer and are
 * decoded with the code page of the current font, so the buffer has to be emptied before the font,
 * style or group changes. Links, colors and pictures are gathered along the way, and pictures go
 * to disk while the source is still being read.
 */
#include "Converter/Mail/RTFHelper.h"

#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Mail/MailCodePage.h"
#include "Converter/Mail/OutlookRTF.h"
#include "Converter/Mail/RtfLinks.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

namespace {

constexpr int kFallbackCodePage = 1252;
// Characters per line of the plain-text export.
constexpr int kTextLineWidth = 80;

// The look of a run. Comparison is defaulted, so a member added here also decides whether
// neighboring text joins into one run. Color is an index into the color table, -1 when none was
// set.
struct TStyle {
    bool Bold = false, Italic = false, Underline = false, Strike = false, Super = false, Sub = false;
    int Color = -1;
    QString Link;
    bool operator==(const TStyle&) const = default;
};

struct TRun {
    enum TKind { rkText, rkBreak, rkImage } Kind = rkText;
    QString Text; // the text, or the picture's file name
    TStyle Style;
};

struct TPara {
    QList<TRun> Runs;
    QString Align; // "center", "right", "justify" or empty
};

// Where the content of the current group goes. Nested groups inherit it, and it returns to the
// outer value when the group closes.
enum class TDest { Text, Skip, FontTable, ColorTable, FieldInst, Pict };

// What a "{" saves and the matching "}" brings back. Whatever must end with its group belongs
// here; what has to outlive groups, such as the tables and the paragraph alignment, is kept in the
// reader itself.
struct TState {
    TStyle Style;
    TDest Dest = TDest::Text;
    int Font = -1;
    int Uc = 1;
    int Field = -1; // the field this group belongs to
    bool FieldResult = false;
};

struct TField {
    QString Instruction;
    QString Link;
};

struct TPicture {
    QByteArray Hex;
    QString Ext;
};

// Groups whose content is never shown.
const QSet<QString>& SkippedDestinations()
{
    // Looked up by exact case, with or without a "\*" before the word. Some entries protect other
    // content: the hex digits of a "blipuid" group inside a picture would otherwise be added to
    // the picture's own data.
    static const QSet<QString> names = {
        "stylesheet", "info", "header", "footer", "headerl", "headerr", "headerf", "footerl",
        "footerr", "footerf", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "mmathPr",
        "nonshppict", "objdata", "bkmkstart", "bkmkend", "datafield", "pgdsctbl", "filetbl",
        "userprops", "docvar", "pnseclvl", "author", "operator", "title", "comment", "company",
        "fldtype", "private", "mhtmltag", "footnote", "annotation", "atnid", "atnauthor", "pn",
        "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "wgrffmtfilter", "passwordhash", "background",
        "shpinst", "template", "keywords", "subject", "doccomm", "creatim", "revtim", "printim",
        "buptim", "category", "manager", "hlinkbase", "ftncn", "aftncn", "listpicture", "panose",
        "falt", "fname", "fontemb", "fontfile", "oleclsid", "objclass", "objname", "objtime",
        "sp", "sn", "sv", "picprop", "blipuid", "htmltag", "xe", "tc", "txe", "rxe", "bkmkstart",
    };
    return names;
}

bool HexValueValid(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

class TRtfReader {
public:
    TRtfReader(const QString& source, const QString& imgFolder, bool html)
        : FSrc(source), FImgFolder(imgFolder), FHtml(html)
    {
    }

    void Read();
    QString WriteHTML(bool plainLinks) const;
    QString WriteText() const;
    int AnchorCount = 0;

private:
    void ControlWord(const QString& word, bool hasParam, int param);
    void Text(const QString& t);
    void Byte(char b);
    void Flush();
    void NewParagraph();
    void EndGroup(const TState& closed);
    int CodePage() const;

    // A reference, not a copy: the source has to outlive the reader.
    const QString& FSrc;
    QString FImgFolder;
    bool FHtml;
    QList<TState> FStack;
    TState S;
    // Bytes of text not yet decoded. They are gathered so that a character written as several
    // "\'xx" is decoded whole.
    QByteArray FPending;
    int FSkip = 0;
    bool FStarred = false;
    // The document's code page from "\ansicpg", 0 while none is given.
    int FAnsiCp = 0;
    QHash<int, int> FFontCp;
    int FFontEntry = -1;
    QList<QString> FColors;
    int FRed = 0, FGreen = 0, FBlue = 0;
    // Grows only, so the index a group state holds stays valid to the end of the reading.
    QList<TField> FFields;
    TPicture FPict;
    int FImageCount = 0;
    // Starts with one paragraph, so last() is valid throughout the reading.
    QList<TPara> FParas{TPara()};
    QString FAlign;
};

// The current font's page comes first, then the document's, then 1252. A font without an entry, or
// with page 20127, leaves the choice to the document.
int TRtfReader::CodePage() const
{
    const int cp = FFontCp.value(S.Font, 0);
    if (cp > 0 && cp != 20127)
        return cp;
    return FAnsiCp > 0 ? FAnsiCp : kFallbackCodePage;
}

// Decodes the waiting bytes with the font in force now and hands them to Text, which gives them
// the style in force now. So it has to run before either changes, and before any text that doesn't
// pass through the buffer, or the order of characters would be lost. A failed decoding is repeated
// with 1252.
void TRtfReader::Flush()
{
    if (FPending.isEmpty())
        return;
    const QByteArray bytes = FPending;
    FPending.clear();
    bool ok = false;
    QString t = MailCodePage::Decode(bytes, CodePage(), &ok);
    if (!ok)
        t = MailCodePage::Decode(bytes, kFallbackCodePage);
    Text(t);
}

void TRtfReader::Byte(char b)
{
    if (FSkip > 0) {
        --FSkip;
        return;
    }
    if (S.Dest == TDest::Text)
        FPending.append(b);
    else if (S.Dest == TDest::FontTable || S.Dest == TDest::FieldInst)
        Text(QString(QChar(uchar(b))));
}

void TRtfReader::Text(const QString& t)
{
    switch (S.Dest) {
    case TDest::Text: {
        if (t.isEmpty())
            return;
        TStyle style = S.Style;
        // The link is copied into the run here, so the field's instruction group must have closed
        // before its result is read.
        if (S.Field >= 0 && S.FieldResult)
            style.Link = FFields[S.Field].Link;
        QList<TRun>& runs = FParas.last().Runs;
        if (!runs.isEmpty() && runs.last().Kind == TRun::rkText && runs.last().Style == style)
            runs.last().Text += t;
        else
            runs.append(TRun{TRun::rkText, t, style});
        break;
    }
    case TDest::FieldInst:
        if (S.Field >= 0)
            FFields[S.Field].Instruction += t;
        break;
    default:
        break;
    }
}

// Ends the current paragraph with the alignment in force at its end, then starts another. The
// alignment stays for the paragraphs that follow until "\pard", "\ql" or another alignment word.
void TRtfReader::NewParagraph()
{
    FParas.last().Align = FAlign;
    FParas.append(TPara());
}

// Acts on one control word. The order of the tests matters: destinations come first, then words
// that mean something only inside a table or picture, then unknown starred groups, and document
// and character properties last.
void TRtfReader::ControlWord(const QString& w, bool hasParam, int param)
{
    // The star counts for the very next control word only, so it is cleared even when that word is
    // skipped.
    const bool starred = FStarred;
    FStarred = false;
    if (S.Dest == TDest::Skip)
        return;

    // Destinations.
    if (w == QLatin1StringView("fonttbl")) { S.Dest = TDest::FontTable; return; }
    if (w == QLatin1StringView("colortbl")) { S.Dest = TDest::ColorTable; return; }
    if (w == QLatin1StringView("pict")) { S.Dest = TDest::Pict; FPict = {}; return; }
    if (w == QLatin1StringView("fldinst")) { S.Dest = TDest::FieldInst; return; }
    if (w == QLatin1StringView("fldrslt")) { S.FieldResult = true; S.Dest = TDest::Text; return; }
    if (w == QLatin1StringView("field")) { FFields.append(TField()); S.Field = int(FFields.size()) - 1; S.FieldResult = false; return; }
    if (SkippedDestinations().contains(w)) { S.Dest = TDest::Skip; return; }

    // "\cpg" wins over "\fcharset" in either order: it overwrites an entry, while "\fcharset" only
    // fills a missing one. So "\f1\fcharset0\cpg1251" leaves font 1 with page 1251.
    if (S.Dest == TDest::FontTable) {
        if (w == QLatin1StringView("f") && hasParam)
            FFontEntry = param;
        else if (w == QLatin1StringView("fcharset") && FFontEntry >= 0 && !FFontCp.contains(FFontEntry))
            FFontCp.insert(FFontEntry, CharsetToCodePage(quint8(param)));
        else if (w == QLatin1StringView("cpg") && FFontEntry >= 0 && param > 0)
            FFontCp.insert(FFontEntry, param);
        return;
    }
    if (S.Dest == TDest::ColorTable) {
        if (w == QLatin1StringView("red")) FRed = param;
        else if (w == QLatin1StringView("green")) FGreen = param;
        else if (w == QLatin1StringView("blue")) FBlue = param;
        return;
    }
    if (S.Dest == TDest::Pict) {
        if (w == QLatin1StringView("pngblip")) FPict.Ext = QStringLiteral(".png");
        else if (w == QLatin1StringView("jpegblip")) FPict.Ext = QStringLiteral(".jpg");
        return;
    }
    // Known destinations have returned by now, so "\*\fldinst" is still read although it carries a
    // star.
    if (starred) {
        // An optional destination we do not know.
        S.Dest = TDest::Skip;
        return;
    }
    if (S.Dest == TDest::FieldInst)
        return;

    // Document and character properties.
    if (w == QLatin1StringView("ansicpg")) { FAnsiCp = param; return; }
    if (w == QLatin1StringView("uc")) { S.Uc = qMax(0, param); return; }
    if (w == QLatin1StringView("u")) {
        Flush();
        int code = param;
        if (code < 0)
            code += 65536;
        if (code > 0xFFFF && code <= 0x10FFFF)
            Text(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1));
        else if (code > 0 && code <= 0xFFFF)
            Text(QString(QChar(char16_t(code))));
        FSkip = S.Uc;
        return;
    }
    Flush();
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasParam || param != 0;
    if (w == QLatin1StringView("b")) S.Style.Bold = on;
    else if (w == QLatin1StringView("i")) S.Style.Italic = on;
    else if (w == QLatin1StringView("ulnone")) S.Style.Underline = false;
    else if (w.startsWith(QLatin1StringView("ul")) && w != QLatin1StringView("ulc")) S.Style.Underline = on;
    else if (w == QLatin1StringView("strike") || w == QLatin1StringView("striked")) S.Style.Strike = on;
    else if (w == QLatin1StringView("super")) { S.Style.Super = on; S.Style.Sub = false; }
    else if (w == QLatin1StringView("sub")) { S.Style.Sub = on; S.Style.Super = false; }
    else if (w == QLatin1StringView("nosupersub")) S.Style.Super = S.Style.Sub = false;
    else if (w == QLatin1StringView("cf")) S.Style.Color = param;
    else if (w == QLatin1StringView("f")) S.Font = param;
    else if (w == QLatin1StringView("plain")) { const QString link = S.Style.Link; S.Style = TStyle(); S.Style.Link = link; }
    else if (w == QLatin1StringView("pard")) FAlign.clear();
    else if (w == QLatin1StringView("qc")) FAlign = QStringLiteral("center");
    else if (w == QLatin1StringView("qr")) FAlign = QStringLiteral("right");
    else if (w == QLatin1StringView("qj")) FAlign = QStringLiteral("justify");
    else if (w == QLatin1StringView("ql")) FAlign.clear();
    else if (w == QLatin1StringView("par") || w == QLatin1StringView("row") || w == QLatin1StringView("page")
             || w == QLatin1StringView("sect"))
        NewParagraph();
    else if (w == QLatin1StringView("line")) FParas.last().Runs.append(TRun{TRun::rkBreak, QString(), S.Style});
    else if (w == QLatin1StringView("tab") || w == QLatin1StringView("cell")) Text(QStringLiteral("\t"));
    else if (w == QLatin1StringView("emdash")) Text(QString(QChar(0x2014)));
    else if (w == QLatin1StringView("endash")) Text(QString(QChar(0x2013)));
    else if (w == QLatin1StringView("bullet")) Text(QString(QChar(0x2022)));
    else if (w == QLatin1StringView("lquote")) Text(QString(QChar(0x2018)));
    else if (w == QLatin1StringView("rquote")) Text(QString(QChar(0x2019)));
    else if (w == QLatin1StringView("ldblquote")) Text(QString(QChar(0x201C)));
    else if (w == QLatin1StringView("rdblquote")) Text(QString(QChar(0x201D)));
    else if (w == QLatin1StringView("emspace") || w == QLatin1StringView("enspace") || w == QLatin1StringView("qmspace"))
        Text(QStringLiteral(" "));
}

// Runs after the outer state is back in S. Comparing both destinations tells the end of the
// destination itself from the end of a group nested in it, so each step is done once.
void TRtfReader::EndGroup(const TState& closed)
{
    if (closed.Dest == TDest::FontTable && S.Dest != TDest::FontTable)
        FFontEntry = -1;
    if (closed.Dest == TDest::FieldInst && S.Dest != TDest::FieldInst && closed.Field >= 0) {
        TField& field = FFields[closed.Field];
        // A field that is no hyperlink gets an empty link, and its result stays plain text.
        field.Link = HyperlinkFieldTarget(field.Instruction).value_or(QString());
        if (!field.Link.isEmpty())
            ++AnchorCount;
    }
    if (closed.Dest == TDest::Pict && S.Dest != TDest::Pict && FHtml && !FImgFolder.isEmpty()
        && !FPict.Ext.isEmpty()) {
        // The folder is joined as a bare prefix, so it has to bring its own separator: "out/"
        // gives "out/image1.png". The number goes up even when writing fails. A picture that is
        // neither PNG nor JPEG has no extension and doesn't get here.
        const QString name = FImgFolder + QStringLiteral("image") + QString::number(++FImageCount) + FPict.Ext;
        // A picture is referred to only once it is whole on the disk.
        if (WriteWholeFile(name, QByteArray::fromHex(FPict.Hex)).isEmpty())
            FParas.last().Runs.append(TRun{TRun::rkImage, name, S.Style});
    }
}

// Splits the source into braces, control words, control symbols and characters. It may run only
// once for a reader, as the trimming at its end can leave the paragraph list empty. A "}" without
// its "{" is passed over.
void TRtfReader::Read()
{
    const QString& s = FSrc;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c == u'{') {
            // The waiting bytes belong to the outer group, so they are decoded before its state is
            // saved.
            Flush();
            FStack.append(S);
            FSkip = 0;
            ++i;
            continue;
        }
        if (c == u'}') {
            Flush();
            FSkip = 0;
            if (!FStack.isEmpty()) {
                const TState closed = S;
                S = FStack.takeLast();
                EndGroup(closed);
            }
            ++i;
            continue;
        }
        if (c == u'\\' && i + 1 < n) {
            const QChar d = s.at(i + 1);
            if (d.isLetter() && d.unicode() < 128) {
                qsizetype p = i + 1;
                while (p < n && s.at(p).unicode() < 128 && s.at(p).isLetter())
                    ++p;
                const QString word = s.mid(i + 1, p - i - 1);
                bool hasParam = false;
                qint64 param = 0;
                bool negative = false;
                if (p < n && s.at(p) == u'-' && p + 1 < n && s.at(p + 1).isDigit()) {
                    negative = true;
                    ++p;
                }
                while (p < n && s.at(p) >= u'0' && s.at(p) <= u'9') {
                    // Stops growing at eight digits, so the value fits an int; further digits are
                    // read but ignored.
                    if (param < 10000000)
                        param = param * 10 + (s.at(p).unicode() - '0');
                    hasParam = true;
                    ++p;
                }
                // One blank after a control word only ends it and is no text: "\b word" shows
                // "word".
                if (p < n && s.at(p) == u' ')
                    ++p;
                i = p;
                // Handled before anything else reads on, since braces and backslashes in the data
                // would be taken for RTF.
                if (word == QLatin1StringView("bin") && hasParam) {
                    // Binary data of that length follows; never shown.
                    i = qMin<qsizetype>(n, i + param);
                    continue;
                }
                ControlWord(word, hasParam, int(negative ? -param : param));
                continue;
            }
            if (d == u'\'' && i + 3 < n) {
                bool ok = false;
                const int b = s.mid(i + 2, 2).toInt(&ok, 16);
                i += 4;
                if (ok)
                    Byte(char(b));
                continue;
            }
            i += 2;
            if (d == u'*') {
                FStarred = true;
                continue;
            }
            if (S.Dest == TDest::Skip || S.Dest == TDest::Pict)
                continue;
            // A control symbol counts as one fallback character.
            if (FSkip > 0) {
                --FSkip;
                continue;
            }
            if (d == u'\\' || d == u'{' || d == u'}') { Flush(); Text(QString(d)); }
            else if (d == u'~') { Flush(); Text(QString(QChar(0x00A0))); }
            else if (d == u'_') { Flush(); Text(QString(QChar(0x2011))); }
            else if (d == u'\n' || d == u'\r') { Flush(); NewParagraph(); }
            continue;
        }
        ++i;
        if (c == u'\r' || c == u'\n')
            continue;
        if (S.Dest == TDest::Skip)
            continue;
        if (S.Dest == TDest::Pict) {
            if (HexValueValid(c))
                FPict.Hex.append(char(c.unicode()));
            continue;
        }
        if (S.Dest == TDest::ColorTable) {
            if (c == u';') {
                // Each ";" closes an entry: "\red255\green0\blue0;" gives "#ff0000". A table that
                // begins with a bare ";" gets "#000000" at index 0, so "\cf1" finds the first
                // color actually given.
                FColors.append(QStringLiteral("#%1%2%3").arg(FRed, 2, 16, QChar(u'0')).arg(FGreen, 2, 16, QChar(u'0')).arg(FBlue, 2, 16, QChar(u'0')));
                FRed = FGreen = FBlue = 0;
            }
            continue;
        }
        if (c.unicode() >= 128 && c.unicode() < 256) {
            Byte(char(c.unicode()));
            continue;
        }
        if (FSkip > 0) {
            --FSkip;
            continue;
        }
        Flush();
        Text(QString(c));
    }
    Flush();
    // The last paragraph may have no "\par" to set its alignment. Empty paragraphs at the end are
    // then dropped, those between others stay.
    FParas.last().Align = FAlign;
    while (!FParas.isEmpty() && FParas.last().Runs.isEmpty())
        FParas.removeLast();
}

// Serves both text and attribute values, hence the quotes. A tab becomes four hard blanks, because
// HTML would fold it into one.
QString HtmlEscape(const QString& t)
{
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '&': out += QStringLiteral("&amp;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\t': out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"); break;
        default: out += c;
        }
    }
    return out;
}

QString TRtfReader::WriteHTML(bool plainLinks) const
{
    QString out = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\r\n<body>\r\n");
    for (const TPara& para : FParas) {
        out += para.Align.isEmpty() ? QStringLiteral("<p style=\"margin:0\">")
                                    : QStringLiteral("<p style=\"margin:0;text-align:%1\">").arg(para.Align);
        // Without content the paragraph would take no height and the blank line would be lost.
        if (para.Runs.isEmpty())
            out += QStringLiteral("&nbsp;");
        for (const TRun& run : para.Runs) {
            if (run.Kind == TRun::rkBreak) {
                out += QStringLiteral("<br>");
                continue;
            }
            if (run.Kind == TRun::rkImage) {
                out += QStringLiteral("<img src=\"%1\">").arg(HtmlEscape(run.Text));
                continue;
            }
            const TStyle& st = run.Style;
            QString open, close;
            // Opening tags are added at the end and closing ones at the front, so they nest: a
            // bold link gives "<a><b>", the text, then "</b></a>".
            auto wrap = [&](const QString& o, const QString& c) {
                open += o;
                close.prepend(c);
            };
            if (!st.Link.isEmpty())
                wrap(QStringLiteral("<a href=\"%1\">").arg(HtmlEscape(st.Link)), QStringLiteral("</a>"));
            if (st.Bold) wrap(QStringLiteral("<b>"), QStringLiteral("</b>"));
            if (st.Italic) wrap(QStringLiteral("<i>"), QStringLiteral("</i>"));
            if (st.Underline) wrap(QStringLiteral("<u>"), QStringLiteral("</u>"));
            if (st.Strike) wrap(QStringLiteral("<s>"), QStringLiteral("</s>"));
            if (st.Super) wrap(QStringLiteral("<sup>"), QStringLiteral("</sup>"));
            if (st.Sub) wrap(QStringLiteral("<sub>"), QStringLiteral("</sub>"));
            // Index 0 is left to the reader's default color, and an index beyond the table is
            // ignored.
            if (st.Color > 0 && st.Color < FColors.size())
                wrap(QStringLiteral("<span style=\"color:%1\">").arg(FColors[st.Color]), QStringLiteral("</span>"));
            QString text = HtmlEscape(run.Text);
            // Without hyperlinks of its own, a text that is an address becomes a link.
            if (plainLinks && st.Link.isEmpty()) {
                // Only the start of the run is tested, and the whole run becomes the link. The
                // text put in is already escaped, so it fits the attribute too.
                if (run.Text.startsWith(QLatin1StringView("www."), Qt::CaseInsensitive))
                    text = QStringLiteral("<A HRef=\"http://%1\">%1</A>").arg(text);
                else if (run.Text.left(7).compare(QLatin1StringView("http://"), Qt::CaseInsensitive) == 0
                         || run.Text.left(7).compare(QLatin1StringView("https:/"), Qt::CaseInsensitive) == 0)
                    text = QStringLiteral("<A HRef=\"%1\">%1</A>").arg(text);
            }
            out += open + text + close;
        }
        out += QStringLiteral("</p>\r\n");
    }
    out += QStringLiteral("</body></html>\r\n");
    return MailCodePage::EncodeNonAscii(out);
}

// Writes the text runs only: styles and link targets are lost. A "\line" ends a line just as a
// paragraph does, and no line break follows the last line.
QString TRtfReader::WriteText() const
{
    // Lines of 80 characters, as the text export writes them.
    QStringList lines;
    for (const TPara& para : FParas) {
        QString line;
        for (const TRun& run : para.Runs) {
            if (run.Kind == TRun::rkText) {
                line += run.Text;
            } else if (run.Kind == TRun::rkBreak) {
                lines << WrapTextLine(line, kTextLineWidth);
                line.clear();
            }
        }
        lines << WrapTextLine(line, kTextLineWidth);
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QString TRTFHelper::RtfExport(const QString& Source, const QString& ImgFolder, bool IsHTML)
{
    // Reset first, so an early return doesn't leave the count of the source before.
    AnchorCount = 0;
    if (Source.size() < 3)
        return {};
    // For HTML, a source that doesn't begin with "{\rtf1" and has a control character in third
    // place is returned unchanged: "a", CR, LF has 10 there. The length test above makes at(2)
    // valid.
    const bool convert = Source.left(6).compare(QLatin1StringView("{\\rtf1"), Qt::CaseInsensitive) == 0
        || Source.at(2).unicode() >= 32 || !IsHTML;
    if (!convert)
        return Source;
    TRtfReader reader(Source, IsHTML ? ImgFolder : QString(), IsHTML);
    reader.Read();
    AnchorCount = reader.AnchorCount;
    // Addresses in the text are made into links only when the document has no hyperlink of its
    // own.
    return IsHTML ? reader.WriteHTML(AnchorCount == 0) : reader.WriteText();
}

// The helper ends with the call, so a caller who needs the number of links has to use TRTFHelper
// itself.
QString RtfToHTML(const QString& Source, const QString& ImgFolder)
{
    TRTFHelper helper;
    return helper.RtfExport(Source, ImgFolder, true);
}

QString RtfToText(const QString& Source)
{
    TRTFHelper helper;
    return helper.RtfExport(Source, {}, false);
}
