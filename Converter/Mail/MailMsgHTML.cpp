/*
 * Builds the HTML page of one message in steps that append to a shared text, FText, which moves to
 * a temporary file when it grows large. The steps run in the order Start, CreateHeader,
 * CreateBody, EmbedImages, Finish. FEmpty starts true and is cleared by the step that adds
 * something to show; Finish gives an empty result while it is still set. The body takes one of two
 * paths: web types get links, image addresses and the removal of active content, the other types
 * get print rules removed and page breaks inserted. The style sheet comes from a loader shared by
 * the whole process, which keeps the last sheet it made.
 */
#include "Converter/Mail/MailMsgHTML.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Common/xImageMime.h"
#include "Common/xTemplate.h"
#include "Common/xUtils.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailAttachments.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailTask.h"
#include "Converter/Mail/MeetingIntf.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/Html/HtmlPrintRules.h"
#include "Platform/Html/HtmlTags.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Encodes "<", ">", "&" and both quotes of a plain text; every other
// character stays as it is.
QString EncodeText(QStringView S)
{
    QString R;
    R.reserve(S.size() + S.size() / 16);
    for (QChar c : S) {
        switch (c.unicode()) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case u'"': R += QLatin1String("&quot;"); break;
        case u'\'': R += QLatin1String("&#39;"); break;
        default: R += c;
        }
    }
    return R;
}

// A caption or header text: ASCII, markup characters as entities. The
// character 1 is left out, unless ForWorkbook: a workbook holds every
// character, the character 1 from its reference, a C1 control as it is (a
// reference to one is read as the Windows-1252 character of its code).
QString Encode(const QString& S, bool ForWorkbook = false)
{
    if (!ForWorkbook) return HTMLEncode(S, false);
    QString R;
    qsizetype From = 0;
    // The loop runs one step past the end, where C is 0, so the last piece is flushed by the same
    // code as the others. "a", character 1, "b" gives "a", then "&#1;", then "b".
    for (qsizetype i = 0; i <= S.size(); ++i) {
        const char16_t C = i < S.size() ? S[i].unicode() : 0;
        if (C != 0 && C != 1 && (C < 0x80 || C > 0x9F)) continue;
        R += HTMLEncode(S.mid(From, i - From), false);
        // Nothing after a NUL, as HTMLEncode.
        if (C == 0) break;
        R += C == 1 ? QStringLiteral("&#1;") : QString(QChar(C));
        From = i + 1;
    }
    return R;
}

QString Caption(const QString& Text)
{
    return Encode(Translate(Text));
}

// A "mailto:" target of an address.
QString MailTo(const QString& S)
{
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(S, "@"));
}

// Single backslashes dropped, a doubled one kept once; the last character
// always stays.
QString RemoveBackslashes(const QString& S)
{
    QString R;
    R.reserve(S.size());
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A pair is consumed as a whole, so of three backslashes before a letter the first two
        // give one and the third is dropped.
        if (S[i] == QLatin1Char('\\') && i + 1 < n) {
            if (S[i + 1] == QLatin1Char('\\')) {
                R += QLatin1Char('\\');
                ++i;
            }
            continue;
        }
        R += S[i];
    }
    return R;
}

bool IsBlankText(const QString& S)
{
    // Control characters, the blank and the no-break space (160) count as blank, and so does an
    // empty text.
    for (QChar c : S)
        if (c.unicode() > 32 && c.unicode() != 160) return false;
    return true;
}

QString MimeOfImageType(int Type)
{
    // An empty answer tells DataURI that the picture can't go into the page as it is and has to be
    // converted to PNG first.
    switch (Type) {
    case itJPEG: return QStringLiteral("image/jpeg");
    case itGIF: return QStringLiteral("image/gif");
    case itPNG: return QStringLiteral("image/png");
    case itBMP: return QStringLiteral("image/bmp");
    case itTIFF: return QStringLiteral("image/tiff");
    default: return QString();
    }
}

// Reads a built-in style sheet; false when there is none of that name.
bool ReadStyleResource(const QString& Name, QString& Text)
{
    QFile F(QStringLiteral(":/mailcss/") + Name);
    if (Name.isEmpty() || !F.open(QIODevice::ReadOnly)) return false;
    Text = QString::fromUtf8(F.readAll());
    return true;
}

// Text of a style file: a byte-order mark chooses the encoding, else UTF-8.
bool ReadStyleFile(const QString& FileName, QString& Text)
{
    QFile F(FileName);
    // The test for a regular file keeps a folder or a missing path from being opened; LoadFile
    // then falls back to the built-in style.
    if (!QFileInfo(FileName).isFile() || !F.open(QIODevice::ReadOnly)) return false;
    const QByteArray B = F.readAll();
    if (F.error() != QFileDevice::NoError) return false;
    // Without a byte-order mark encodingForData has no answer, and UTF-8 is taken.
    QStringDecoder D(QStringConverter::encodingForData(B).value_or(QStringConverter::Utf8));
    Text = D(B);
    if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
    return true;
}

} // namespace

// ---- TTempStringStream, TArialReplace ----------------------------------------

TTempStringStream::TTempStringStream() = default;

TTempStringStream::~TTempStringStream() = default;

// Writes the text as raw UTF-16 units in the machine's byte order, which is the form Text reads
// back. The stream must exist already; Add calls this only after creating it. A short write
// throws, so a full disk can't leave a page with a gap.
void TTempStringStream::Write(QStringView Text)
{
    const qint64 Bytes = Text.size() * qint64(sizeof(char16_t));
    if (FStream->write(reinterpret_cast<const char*>(Text.utf16()), Bytes) != Bytes)
        throw EInOutError(QStringLiteral("Cannot write the temporary file of a message. ") + FStream->errorString());
}

void TTempStringStream::Add(const QString& Text)
{
    // The limit counts characters, with 2 for the line break that follows the text. It is tested
    // before adding, so the text held in memory does not pass the limit. Once the file exists,
    // later additions go straight to it.
    if (!FStream && FText.size() + Text.size() + 2 > kMemoryLimit) {
        // The text so far goes to the file; everything after follows it.
        FStream = std::make_unique<TTemporaryFileStream>();
        Write(FText);
        // Assigning a new string gives the memory back, which is the point of moving to the file.
        FText = QString();
    }
    if (!FStream) {
        FText += Text;
        FText += kCRLF;
        return;
    }
    Write(Text);
    Write(kCRLF);
}

// Gives everything added so far, from memory or from the file. Although const, it moves the file
// position: to the start for reading, then back to the end so that a later Add appends instead of
// overwriting.
QString TTempStringStream::Text() const
{
    if (!FStream) return FText;
    if (!FStream->flush() || !FStream->seek(0))
        throw EInOutError(QStringLiteral("Cannot read the temporary file of a message. ") + FStream->errorString());
    const QByteArray Bytes = FStream->readAll();
    FStream->seek(FStream->size());
    // readAll reports a failed read only by giving less, so the length is compared with the file's
    // size.
    if (Bytes.size() != FStream->size())
        throw EInOutError(QStringLiteral("Cannot read the temporary file of a message. ") + FStream->errorString());
    // This constructor copies the characters, so the result does not depend on the byte array,
    // which goes at the return.
    return QString(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / qsizetype(sizeof(char16_t)));
}

QString TArialReplace::Replace(const QString& Body)
{
    // A name matches only between ":" or "," and "," or "}", in exactly this letter case.
    // "font-family:Arial}" becomes "font-family:Arial Unicode MS}", while a name in quotes or
    // before ";" stays. The groups put back the punctuation and blanks around it.
    static const QRegularExpression Font(QStringLiteral("([:,][\\s]*)(Arial|Verdana|Helvetica)([\\s]*[},])"));
    QString R = Body;
    return R.replace(Font, QStringLiteral("\\1Arial Unicode MS\\3"));
}

// ---- Style sheets ------------------------------------------------------------

void InitMailCSSResources()
{
    // Q_INIT_RESOURCE is needed when the resource is linked from a static library, where nothing
    // else would register it. The static variable makes it run once, and it has to stand outside a
    // namespace.
    static const bool Done = [] {
        Q_INIT_RESOURCE(MailCSS);
        return true;
    }();
    (void)Done;
}

// Registers the built-in sheets before the first Load can ask for one.
TCSSLoader::TCSSLoader()
{
    InitMailCSSResources();
}

// One loader serves the whole process, so the cached sheet carries over from message to message.
TCSSLoader& CSSLoader()
{
    static TCSSLoader Loader;
    return Loader;
}

// Gives the style sheet for these options with its macros filled in. A repeated call with the same
// options and settings returns the stored sheet without reading a file; a change of style name,
// external file or paper width makes it anew.
QString TCSSLoader::Load(TMailProperties& P)
{
    const int PageWidth = P.HTMLProperties()->Paper()->WidthI(puCSSPixels);
    // A run asks once per message: the sheet is made once per options object
    // and style settings.
    const QString Key = P.CSSStyleName() + QLatin1Char('\n') + (P.UseExternalCSS() ? P.ExternalCSSFile() : QString())
                        + QLatin1Char('\n') + QString::number(PageWidth);
    // The address alone is not enough: a new options object may be created where a deleted one
    // stood. The GUID tells the two apart.
    if (FProperties == &P && FLastGUID == P.GUID() && FKey == Key) return FCSS;
    FProperties = &P;
    FLastGUID = P.GUID();
    FKey = Key;

    QString Text;
    // With no settings folder the path stays empty; "default.css" alone would be looked for in the
    // current directory.
    const QString UserDefault = SettingsFolder().isEmpty() ? QString() : SettingsFolder() + QStringLiteral("default.css");
    // The order of preference is the external sheet chosen in the options, then the user's
    // "default.css" if that file exists, then the built-in style.
    if (P.UseExternalCSS()) Text = LoadFile(P, P.ExternalCSSFile());
    else if (!UserDefault.isEmpty() && QFileInfo(UserDefault).isFile()) Text = LoadFile(P, UserDefault);
    else Text = P.GetDefaultCSS();

    // The macro "pagewidth" becomes the paper width in CSS pixels, so 794 gives "794px". A macro
    // of another name is replaced by nothing.
    TTemplate T(Text, QStringLiteral("[]:"));
    for (TMacro& M : T)
        M.Value = M.Name == QLatin1String("pagewidth") ? QString::number(PageWidth) + QStringLiteral("px") : QString();
    FCSS = T.Value();
    return FCSS;
}

// Reads a sheet from one of three sources told apart by prefix: after "internal:" the rest of the
// name is the sheet itself, after "res:" it names a built-in sheet, and anything else is a file
// path. A sheet that can't be read is logged as a warning and replaced by the default, so the
// conversion goes on. A readable but empty sheet is accepted as it is.
QString TCSSLoader::LoadFile(TMailProperties& P, const QString& Name)
{
    static const QString Internal = QStringLiteral("internal:");
    static const QString Res = QStringLiteral("res:");
    if (Name.startsWith(Internal, Qt::CaseInsensitive)) return Name.mid(Internal.size());
    QString Text;
    const bool Read = Name.startsWith(Res, Qt::CaseInsensitive) ? ReadStyleResource(Name.mid(Res.size()), Text)
                                                               : ReadStyleFile(Name, Text);
    if (Read) return Text;
    P.AddLog(liWarning, Name, Translate(QStringLiteral("Can not read the style sheet; the built-in style is used")));
    return P.GetDefaultCSS();
}

// ---- Links -----------------------------------------------------------------

QString URLEncodePath(const QString& Path)
{
    static const char Hex[] = "0123456789ABCDEF";
    // Encoding works on UTF-8 bytes, so "é" becomes "%C3%A9". Slashes, colons and backslashes stay
    // and the path keeps its structure. "a b#1.png" gives "a%20b%231.png"; a bare "#" would start
    // a fragment and cut the name. The apostrophe is not encoded, so the result belongs in double
    // quotes.
    const QByteArray B = Path.toUtf8();
    QString R;
    R.reserve(B.size() + 16);
    for (const char Ch : B) {
        const uchar c = uchar(Ch);
        // "%" too: a saved name may hold "%41", which a browser would read as "A".
        if (c <= 32 || c >= 127 || std::strchr("\"#%<>?^`{|}", c)) {
            R += QLatin1Char('%');
            R += QLatin1Char(Hex[c >> 4]);
            R += QLatin1Char(Hex[c & 15]);
        } else {
            R += QLatin1Char(Ch);
        }
    }
    return R;
}

namespace {

// Tells whether the character at i can't belong to a web address. The index must lie inside the
// text. An "&" ends the address only when it starts one of the three entities below, so "&amp;"
// between query parameters stays part of it.
bool EndsAddress(const QString& S, qsizetype i)
{
    switch (S[i].unicode()) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'"': case u'\'': case u'<': case u'>': return true;
    case u'&':
        // An encoded bracket or quote of a text body ("&lt;http://x&gt;") is
        // no part of the address.
        return QStringView(S).mid(i).startsWith(u"&gt;") || QStringView(S).mid(i).startsWith(u"&lt;")
               || QStringView(S).mid(i).startsWith(u"&quot;");
    default: return false;
    }
}

// The next "http://" or "https://" in [From, To); -1 when none.
qsizetype NextAddress(const QString& S, qsizetype From, qsizetype To, qsizetype& PrefixLen)
{
    for (qsizetype p = S.indexOf(QLatin1String("http"), From, Qt::CaseInsensitive); p >= 0 && p < To;
         p = S.indexOf(QLatin1String("http"), p + 4, Qt::CaseInsensitive)) {
        const QStringView Rest = QStringView(S).mid(p + 4);
        if (Rest.startsWith(u"://")) {
            PrefixLen = 7;
            return p;
        }
        if (Rest.startsWith(u"s://", Qt::CaseInsensitive)) {
            PrefixLen = 8;
            return p;
        }
    }
    return -1;
}

// Copies the text S[From, To) to Out with its web addresses made links.
void LinkText(const QString& S, qsizetype From, qsizetype To, QString& Out)
{
    // i marks the first character not yet copied. Every branch copies up to its new i, so no text
    // is lost or doubled between two addresses.
    qsizetype i = From;
    qsizetype PrefixLen = 0;
    while (i < To) {
        const qsizetype p = NextAddress(S, i, To, PrefixLen);
        if (p < 0) break;
        Out += QStringView(S).mid(i, p - i);
        qsizetype e = p + PrefixLen;
        while (e < To && !EndsAddress(S, e)) ++e;
        const QStringView Address = QStringView(S).mid(p, e - p);
        // Looks at the whole text, not just the piece from From on, so a quote right before the
        // piece counts too.
        const QChar Prev = p > 0 ? S[p - 1] : QChar();
        if (Prev == QLatin1Char('"') || Prev == QLatin1Char('\'') || Prev == QLatin1Char('=')) {
            Out += Address; // an attribute value
            i = e;
            continue;
        }
        // Looks past blanks and line breaks for a ">" behind the address.
        qsizetype k = e;
        while (k < To && (S[k] == QLatin1Char(' ') || S[k] == QLatin1Char('\t') || S[k] == QLatin1Char('\r')
                          || S[k] == QLatin1Char('\n')))
            ++k;
        // An address closed by ">" stands inside brackets of some kind and gets no link. It is
        // copied with what follows, up to the next "<" or the end of the piece.
        if (k < To && S[k] == QLatin1Char('>')) {
            qsizetype Stop = S.indexOf(QLatin1Char('<'), k);
            if (Stop < 0 || Stop > To) Stop = To;
            Out += QStringView(S).mid(p, Stop - p);
            i = Stop;
            continue;
        }
        Out += QLatin1String("<A HRef='");
        Out += Address;
        Out += QLatin1String("'>");
        Out += Address;
        Out += QLatin1String("</A>");
        i = e;
    }
    if (i < To) Out += QStringView(S).mid(i, To - i);
}

} // namespace

// Turns the plain web addresses of a body into links. ScanHtmlTags splits the body into tags and
// the text between them; tags are copied unchanged, and text goes through LinkText unless it
// belongs to a script, a style or an existing link. A body without an address is returned at once,
// without a scan.
QString TMailMsgHTML::MakeLinks(const QString& Body)
{
    if (!Body.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        && !Body.contains(QLatin1String("https://"), Qt::CaseInsensitive))
        return Body;
    // Only the document's text: never inside a tag, a script or style
    // element, or a link of its own.
    QString Out;
    Out.reserve(Body.size() + 256);
    qsizetype Pos = 0;
    bool Raw = false;
    bool InLink = false;
    ScanHtmlTags(Body, [&](const THtmlTag& T) {
        // The text before this tag is handled under the state left by the tags before it; Raw and
        // InLink change only afterwards.
        if (Raw || InLink) Out += QStringView(Body).mid(Pos, T.Start - Pos);
        else LinkText(Body, Pos, T.Start, Out);
        Out += QStringView(Body).mid(T.Start, T.End - T.Start);
        Pos = T.End;
        const bool Script = T.Name == QLatin1String("script") || T.Name == QLatin1String("style");
        // An opening tag sets the state and the closing tag ends it. A self-closing one has no
        // content, so it must not leave the rest of the body unlinked.
        if (Script) Raw = !T.Closing && !T.SelfClosing;
        if (T.Name == QLatin1String("a")) InLink = !T.Closing && !T.SelfClosing;
        return true;
    });
    // The text after the last tag follows the same rule; an unclosed script or link keeps it
    // unlinked to the end.
    if (Raw || InLink) Out += QStringView(Body).mid(Pos);
    else LinkText(Body, Pos, Body.size(), Out);
    return Out;
}

// ---- TMailMsgHTML ------------------------------------------------------------

TMailMsgHTML::TMailMsgHTML(IMailMessagePtr Msg, TMailTask* Task, TMailProperties* Properties)
    : FMsg(std::move(Msg)), FProperties(Properties), FTask(Task)
{
}

// Encodes for the current output, in the workbook manner only for mctXLS. The leading "::" reaches
// the function above, which this member hides.
QString TMailMsgHTML::Encode(const QString& S) const
{
    return ::Encode(S, FProperties->ConvertType() == mctXLS);
}

// True for the outputs a user opens in a browser. The choice decides how attachments are linked,
// how pictures are addressed and which clean-up the body gets.
bool TMailMsgHTML::IsWebType() const
{
    const TMailConvertType T = FProperties->ConvertType();
    return T == mctHTML || T == mctXHTML;
}

// Gives the stripe of the next row and flips it for the one after. Start sets the flag, so the
// first row is odd. Call it once per logical row: recipient and attachment lists keep the value,
// so that all their lines share one stripe.
QString TMailMsgHTML::RowClass()
{
    const bool Odd = FOddHeader;
    FOddHeader = !FOddHeader;
    return Odd ? QStringLiteral("header_row_odd") : QStringLiteral("header_row_even");
}

// Calls RowClass and so moves on to the next stripe; it is not to be used for the further lines of
// a list.
QString TMailMsgHTML::RowStart()
{
    return QStringLiteral("<tr id=") + RowClass() + QLatin1Char('>');
}

// The name goes into the tag without quotes and therefore must not contain blanks.
QString TMailMsgHTML::CaptionCell(const QString& Name)
{
    return QStringLiteral("<td id=") + Name + QStringLiteral(" nowrap width=15%>");
}

// Resets the row stripe and the empty flag and writes the head. It has to come first, since the
// other steps rely on both flags. FText is not cleared, so one object builds one message.
void TMailMsgHTML::Start()
{
    FOddHeader = true;
    FEmpty = true;
    FText.Add(QStringLiteral("<head>"));
    FText.Add(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" />"));
    // TIFF output goes without the style sheet; the only rules it gets are those CreateHeader adds
    // for the header table.
    if (FProperties->ConvertType() != mctTIFF) {
        FText.Add(QStringLiteral("<style type=\"text/css\">"));
        FText.Add(CSSLoader().Load(*FProperties));
        FText.Add(QStringLiteral("</style>"));
        // Pages show the whole body: what is wider than the paper overflows
        // the style's box, so that it is measured and shrunk to the page (or
        // turned), where the style's clip cut it off unseen.
        if (!IsWebType()) FText.Add(QStringLiteral("<style>#msg_body{overflow:visible;max-width:none}</style>"));
    }
    FText.Add(QStringLiteral("</head>"));
}

void TMailMsgHTML::CreateHeader()
{
    TMailFields F = FProperties->Fields();
    // The body is no header field. When it is the only field chosen, no table is written and
    // CreateBody draws no line above the text.
    F.Exclude(mitBody);
    if (F.IsEmpty()) return;
    // On the pages of the layout engine a word wider than the paper (a
    // subject without blanks) breaks where it must: the engine would shrink
    // the page for it, and cut what still did not fit. The captions keep
    // their words whole.
    const TMailConvertType T = FProperties->ConvertType();
    if (T == mctPDF || T == mctXPS || T == mctTIFF)
        FText.Add(QStringLiteral("<style>#header_table td{overflow-wrap:anywhere}"
                                 "#header_table td[id$=_caption],#header_table td[align=right]"
                                 "{overflow-wrap:normal;white-space:nowrap}</style>"));
    FText.Add(QStringLiteral("<table id=header_table>"));
    // A meeting is recognised by its interface and gets its own rows. Attachments and headers
    // follow in the same table, so the stripes run on across them.
    if (auto* Meeting = dynamic_cast<IMeeting*>(FMsg.get())) AddMeetingRows(*Meeting);
    else AddMailRows();
    AddAttachRows();
    AddHeadersRow();
    FText.Add(QStringLiteral("</table>"));
}

// Adds a row for each chosen field. A sender, date or subject row clears FEmpty even when its
// value is blank, because its caption is shown. A missing sender gives an empty link instead of an
// error.
void TMailMsgHTML::AddMailRows()
{
    const TMailFields F = FProperties->Fields();
    if (F.Contains(mitSender)) {
        const IMailRecipientPtr S = FMsg->Sender();
        const QString C = S ? S->Caption() : QString();
        // The link holds the address; the caption ("Name <address>") is shown.
        QString Row = RowStart() + CaptionCell(QStringLiteral("from_caption")) + Caption(N_("From"))
                      + QStringLiteral(": </td><td id=from_text><a href=\"") + MailTo(S ? S->EMail() : QString())
                      + QStringLiteral("\">") + Encode(C) + QStringLiteral("</a>");
        // The address comes from the message: encoded like every header text.
        const QString IP = F.Contains(mitSenderIP) ? FMsg->SenderIP() : QString();
        if (!IP.isEmpty()) Row += QStringLiteral(" [") + Encode(IP) + QLatin1Char(']');
        FText.Add(Row + QStringLiteral("</td></tr>"));
        FEmpty = false;
    }
    // "To" is shown even without recipients; CC and BCC appear only when they have some.
    if (F.Contains(mitRecipient)) AddRecipientRows(QStringLiteral("to"), Caption(N_("To")), true, FMsg->Recipients(mrtTo));
    if (F.Contains(mitCC)) AddRecipientRows(QStringLiteral("cc"), Caption(N_("CC")), false, FMsg->Recipients(mrtCC));
    if (F.Contains(mitBCC)) AddRecipientRows(QStringLiteral("bcc"), Caption(N_("BCC")), false, FMsg->Recipients(mrtBCC));
    if (F.Contains(mitDate)) {
        const TDateTime D = FMsg->Date(mdClientSubmit);
        // The task formats the date when there is one. Without it a date of 0 means none and gives
        // an empty cell, where formatting it would show a made-up day.
        const QString Date = FTask ? FTask->FormatMailDate(D)
                                   : D == 0 ? QString()
                                            : TMacro::FormatDateTime(QStringLiteral("c"), D, FProperties->FormatSettings);
        FText.Add(RowStart() + CaptionCell(QStringLiteral("date_caption")) + Caption(N_("Date")) + QStringLiteral(": </td><td>")
                  + Date + QStringLiteral("</td></tr>"));
        FEmpty = false;
    }
    if (F.Contains(mitSubject)) {
        FText.Add(RowStart() + CaptionCell(QStringLiteral("subject_caption")) + Caption(N_("Subject"))
                  + QStringLiteral(": </td><td>") + Encode(FMsg->Subject()) + QStringLiteral("</td></tr>"));
        FEmpty = false;
    }
}

// Writes the rows of a meeting: the recipients appear as required and optional attendees and
// resources, followed by subject, place and time. Unlike the rows of a mail, they do not depend on
// which single fields are chosen.
void TMailMsgHTML::AddMeetingRows(IMeeting& Meeting)
{
    const IMailRecipientPtr S = FMsg->Sender();
    FText.Add(RowStart() + CaptionCell(QStringLiteral("from_caption")) + QStringLiteral("<b>") + Caption(N_("From"))
              + QStringLiteral(": </b></td><td id=from_text><a href=\"") + MailTo(S ? S->EMail() : QString())
              + QStringLiteral("\">") + Encode(S ? S->Caption() : QString()) + QStringLiteral("</a></td></tr>"));
    AddRecipientRows(QStringLiteral("to"), Caption(N_("Required")), true, FMsg->Recipients(mrtTo));
    AddRecipientRows(QStringLiteral("cc"), Caption(N_("Optional")), false, FMsg->Recipients(mrtCC));
    AddRecipientRows(QStringLiteral("bcc"), Caption(N_("Resource")), false, FMsg->Recipients(mrtBCC));
    auto Row = [this](const QString& Cell, const QString& Name, const QString& Text) {
        FText.Add(RowStart() + CaptionCell(Cell) + QStringLiteral("<b>") + Name + QStringLiteral(": </b></td><td>")
                  + Encode(Text) + QStringLiteral("</td></tr>"));
    };
    Row(QStringLiteral("subject_caption"), Caption(N_("Subject")), FMsg->Subject());
    Row(QStringLiteral("subject_caption"), QStringLiteral("Location"), Meeting.Location());
    Row(QStringLiteral("date_caption"), QStringLiteral("When"),
        FormatMeetingTime(Meeting.AppoitmentStart(), Meeting.AppoitmentEnd(), FProperties->FormatSettings));
    FEmpty = false;
}

// Writes one recipient list as table rows, one address to a row. A null list adds nothing; an
// empty one adds a row only with ShowEmpty.
void TMailMsgHTML::AddRecipientRows(const QString& Name, const QString& CaptionText, bool ShowEmpty,
                                    const IMailRecipientListPtr& List)
{
    if (!List) return;
    const int Count = List->Count();
    if (Count == 0 && !ShowEmpty) return;
    const QString Class = RowClass();
    QString Rows = QStringLiteral("<tr id=") + Class + QLatin1Char('>') + CaptionCell(Name + QStringLiteral("_caption"))
                   + CaptionText + QStringLiteral(": </td>");
    // The placeholder row leaves FEmpty as it is: a message with nothing more than an empty "To"
    // still counts as empty.
    if (Count == 0) {
        FText.Add(Rows + QStringLiteral("<td id=empty_cell>&nbsp;</td></tr>"));
        return;
    }
    for (int i = 0; i < Count; ++i) {
        const IMailRecipientPtr R = List->GetRecipient(i);
        const QString EMail = R ? R->EMail() : QString();
        const QString C = R ? R->Caption() : QString();
        // From the second recipient on, a new row starts with an empty caption cell, which keeps
        // the addresses in the second column under the first one.
        if (i > 0)
            Rows += QStringLiteral("<tr id=") + Class + QStringLiteral("><td id=") + Name + QStringLiteral("_caption />");
        Rows += QStringLiteral("<td id=") + Name + QStringLiteral("_text nowrap><a href=\"") + MailTo(EMail)
                + QStringLiteral("\">") + Encode(i == 0 ? RemoveBackslashes(C) : C) + QStringLiteral("</a></td></tr>");
    }
    FText.Add(Rows);
    FEmpty = false;
}

// Lists the saved attachments first and the attached messages after them, under one caption. It
// needs the task, which knows both lists and the addresses of the saved files.
void TMailMsgHTML::AddAttachRows()
{
    if (!FTask || !FProperties->Attach().Contains(aotInfo)) return;
    const IDynamicAttachListPtr Attaches = FTask->Attaches();
    const IDynamicAttachListPtr Messages = FTask->AttachMsg();
    if ((!Attaches || Attaches->Count() == 0) && (!Messages || Messages->Count() == 0)) return;
    // The flag spans both lists, so the caption appears once even when each has entries. If only
    // messages are attached, the first of them carries it.
    FFirstAttach = true;
    const QString Class = RowClass();
    const bool Save = FProperties->Attach().Contains(aotSave);
    const QString Scheme = IsWebType() ? QString() : QStringLiteral("file://");
    for (const IDynamicAttachListPtr& L : {Attaches, Messages}) {
        if (!L || L->Count() == 0) continue;
        // Attached messages are converted, not saved: they get no link.
        const bool Link = Save && L == Attaches;
        QString Rows;
        for (int i = 0; i < L->Count(); ++i) {
            const IMailAttachPtr A = L->GetAttach(i);
            QString Name = Encode(A->FileName());
            if (Link)
                Name = QStringLiteral("<a href=\"") + Scheme + URLEncodePath(FTask->GetAttachURL(A, i + 1))
                       + QStringLiteral("\">") + Name + QStringLiteral("</a>");
            Rows += QStringLiteral("<tr id=") + Class;
            if (FFirstAttach)
                Rows += QStringLiteral("><td id=attach_caption>") + Caption(N_("Attachments")) + QStringLiteral(": </td><td>");
            else
                Rows += QStringLiteral("><td id=attach_caption /><td id=attach_text>");
            Rows += Name + QStringLiteral("</td></tr>");
            FFirstAttach = false;
        }
        FText.Add(Rows);
        FEmpty = false;
    }
}

void TMailMsgHTML::AddHeadersRow()
{
    if (!FProperties->Fields().Contains(mitRFCHeaders)) return;
    // Each header line on a line of its own, whatever ends it.
    QString Headers = Encode(FMsg->Headers());
    // HTMLEncode has turned the line ends into these references. The pair is replaced first, or a
    // CR LF would give two breaks. "A: 1", CR LF, "B: 2" becomes "A: 1<br>" and "B: 2" on the next
    // line. The new text holds real line ends, which the later replacements don't match.
    Headers.replace(QLatin1String("&#13;&#10;"), QLatin1String("<br>\r\n"));
    Headers.replace(QLatin1String("&#10;"), QLatin1String("<br>\r\n"));
    Headers.replace(QLatin1String("&#13;"), QLatin1String("<br>\r\n"));
    FText.Add(QStringLiteral("<tr><td align=right valign=top><b>") + Caption(N_("Headers")) + QStringLiteral(": </b></td><td>")
              + Headers + QStringLiteral("</td></tr>"));
    FEmpty = false;
}

// ---- Body ----------------------------------------------------------------------

void TMailMsgHTML::CreateBody()
{
    const TMailFields F = FProperties->Fields();
    if (!F.Contains(mitBody)) return;
    TMailFields Others = F;
    Others.Exclude(mitBody);
    if (!Others.IsEmpty()) FText.Add(QStringLiteral("<hr>"));

    // The HTML body is preferred; the plain text is read only when that is empty. With neither, an
    // empty body element is written and FEmpty keeps its value.
    QString Body = FMsg->Body(mbtHTML);
    if (!Body.isEmpty()) {
        // Asked only while nothing else has been added. A header row already makes the page worth
        // keeping, and the costly conversion to text is spared.
        if (FEmpty) FEmpty = IsBlankText(HTMLToText(Body));
        // The invisible left-to-right mark becomes a blank.
        Body.replace(QChar(0x200E), QLatin1Char(' '));
        if (Body.contains(QLatin1String("<meta"), Qt::CaseInsensitive)) Body = PrepareMeta(Body);
        // A body cut off just before its last character gets it back; otherwise the closing
        // "</div>" added below would be read as part of that tag.
        if (Body.endsWith(QLatin1String("</html"), Qt::CaseInsensitive)) Body += QLatin1Char('>');
        // Paged outputs take their paper, margins and page breaks from the
        // options, not from the print rules of the sender's word processor
        // (a named page of Letter size would otherwise put the body on a
        // page of its own, of another size than the header's). What the
        // body holds for readers without scripts or plugins shows, as in
        // every renderer of those outputs. A link that would lead into the
        // reader's disk, a network share or anywhere but the web and mail
        // keeps its text only.
        if (!IsWebType()) Body = RemoveUnsafeLinkTargets(ShowFallbackContent(RemoveHtmlPrintRules(Body)));
        Body = MarkQuotedReplies(Body);
    } else if (const QString Text = FMsg->Body(mbtText); !Text.isEmpty()) {
        const IMailRecipientPtr Sender = FMsg->Sender();
        const IMailRecipientListPtr To = FMsg->Recipients(mrtTo);
        // A message without sender caption, subject and recipients shows only its first 10240
        // characters. They are encoded, but their line ends are not made into breaks.
        if ((!Sender || Sender->Caption().isEmpty()) && FMsg->Subject().isEmpty() && (!To || To->Count() == 0)) {
            Body = EncodeText(QStringView(Text).left(10240));
        } else {
            Body = TextBodyToHTML(Text);
        }
        if (FEmpty) FEmpty = IsBlankText(HTMLToText(Body));
    }
    if (IsWebType()) {
        Body = MakeLinks(Body);
        // Has to run before the clean-up below: it fills FImageURLs, by which Own recognises the
        // addresses of the message's own pictures.
        Body = ReplaceImageReferences(Body);
        // The user opens the file in a browser: nothing of the sender's may
        // run or load by itself there, and the pictures saved beside the
        // file are looked for there, not below the message's base address.
        // Its links lead only to the web and mail (those relative to its
        // base address hold that address by then).
        const auto Own = [this](const QString& Reference) { return FImageURLs.contains(Reference); };
        Body = RemoveUnsafeLinkTargets(InertHtml(Body, Own), Own);
    } else {
        // Runs last, so the user's expression is matched against the body as it will be laid out.
        Body = InsertPageBreaks(Body);
    }
    // The style sheet and the rule added in Start address the body by this id.
    FText.Add(QStringLiteral("<div id=msg_body>"));
    FText.Add(Body);
    FText.Add(QStringLiteral("</div>"));
}

// Gives quoted replies, "blockquote" elements of type "cite", a bar at the left. Bodies without
// the word "cite" are returned without a scan.
QString TMailMsgHTML::MarkQuotedReplies(const QString& Body)
{
    if (!Body.contains(QLatin1String("cite"), Qt::CaseInsensitive)) return Body;
    static const QString Bar = QStringLiteral(" style=\"margin:0 0 0 5px;padding-left:8px;border-left:2px solid #1a5fb4\"");
    QString Out;
    qsizetype Pos = 0;
    ScanHtmlTags(Body, [&](const THtmlTag& T) {
        // An element with a style of its own is left alone: parsers ignore a second style
        // attribute, and the sender's look is kept.
        if (T.Closing || T.Name != QLatin1String("blockquote") || T.HasAttr(QStringLiteral("style"))
            || T.Attr(QStringLiteral("type")).compare(QLatin1String("cite"), Qt::CaseInsensitive) != 0)
            return true;
        // The style goes in right before the closing ">". A tag that the end of the body cuts off
        // has none, and then the style goes at its end.
        const qsizetype Close = Body[T.End - 1] == QLatin1Char('>') ? T.End - 1 : T.End;
        Out += QStringView(Body).mid(Pos, Close - Pos);
        Out += Bar;
        Pos = Close;
        return true;
    });
    Out += QStringView(Body).mid(Pos);
    return Out;
}

// Makes the HTML of a plain text body. A message that offers its text as lines is taken line by
// line, with long runs of empty lines cut down; otherwise the whole text is encoded and its line
// ends are replaced.
QString TMailMsgHTML::TextBodyToHTML(const QString& Text)
{
    if (auto* M4 = dynamic_cast<IMailMessage4*>(FMsg.get())) {
        if (const std::shared_ptr<QStringList> Lines = M4->BodyStrings(mbtText)) {
            QStringList Out;
            Out.reserve(Lines->size());
            // Empty lines are only counted until the next line with text shows whether they stand
            // at the end. "a", two empty lines, "b", three empty lines give "a", two empty lines,
            // "b" and one empty line. A run of 1000 stays whole, one of 1001 becomes a single
            // line.
            qsizetype Empty = 0; // empty lines waiting
            auto FlushEmpty = [&](bool Last) {
                // A long run of empty lines, or the run at the end, becomes one.
                const qsizetype Keep = (Last || Empty > 1000) ? std::min<qsizetype>(Empty, 1) : Empty;
                for (qsizetype k = 0; k < Keep; ++k) Out << QString();
                Empty = 0;
            };
            for (const QString& L : *Lines) {
                bool Blank = true;
                for (QChar c : L)
                    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
                        Blank = false;
                        break;
                    }
                // A line of blanks and tabs counts as empty and comes out with no characters at
                // all.
                if (Blank) {
                    ++Empty;
                    continue;
                }
                FlushEmpty(false);
                Out << EncodeText(L);
            }
            FlushEmpty(true);
            return Out.join(QStringLiteral("<br>\r\n"));
        }
    }
    // Every line break of the text, whatever its form, becomes a break.
    static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
    // The pattern tries CR LF first, so the pair gives one break and not two.
    return EncodeText(Text).replace(Breaks, QStringLiteral("<br>\r\n"));
}

// Removes the body's first "Content-Type" meta element, whose character set could contradict the
// UTF-8 declared in Start, and then replaces the font names. It is called only for bodies that
// contain "<meta".
QString TMailMsgHTML::PrepareMeta(const QString& Body)
{
    static const QRegularExpression Meta(QStringLiteral("<meta[\\t\\n\\r ]+http-equiv[\\t\\n\\r ]*=[\\t\\n\\r ]*[\"']?"
                                                        "Content-Type[\"']?[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString R = Body;
    const QRegularExpressionMatch M = Meta.match(R);
    if (M.hasMatch()) R.remove(M.capturedStart(), M.capturedLength());
    return TArialReplace::Replace(R);
}

QString TMailMsgHTML::InsertPageBreaks(const QString& Body) const
{
    const TMailLayoutProperties* L = FProperties->Layout();
    if (!L || L->InsertPageBreak.isEmpty()) return Body;
    // The user's expression, compiled once per text.
    static QHash<QString, QRegularExpression> Cache;
    // The cache is static and serves all messages, since a run normally asks for the same
    // expression each time.
    auto It = Cache.find(L->InsertPageBreak);
    if (It == Cache.end()) {
        // Keeps the cache small when many expressions are tried. Clearing invalidates the
        // iterator, which the insertion below sets again.
        if (Cache.size() > 16) Cache.clear();
        // The added parentheses make the whole match group 1, which the replacement puts back.
        // Groups of the user's own therefore count from 2.
        It = Cache.insert(L->InsertPageBreak, QRegularExpression(QLatin1Char('(') + L->InsertPageBreak + QLatin1Char(')')));
    }
    // An expression that does not compile leaves the body unchanged.
    if (!It->isValid()) return Body;
    static const QString Break = QStringLiteral("<div style=\"page-break-before: always\" />");
    QString R = Body;
    // The matched text itself is kept. With "Chapter" and pbpBefore each "Chapter" gets the break
    // in front of it; otherwise the break follows it.
    return R.replace(*It, L->InsertPosition == pbpBefore ? Break + QStringLiteral("\\1") : QStringLiteral("\\1") + Break);
}

// ---- Images ---------------------------------------------------------------------

QString TMailMsgHTML::DataURI(const IMailAttachPtr& Image) const
{
    // An empty answer here and below means the picture is not embedded, and the callers then link
    // to the saved file.
    if (!FProperties->IsEmbeddImages() || !Image) return QString();
    const std::shared_ptr<QIODevice> C = FTask ? FTask->AttachContent(Image) : Image->Content();
    // The stream may be shared with other readers, so its position is not known and it is set to
    // the start before use.
    if (!C || !C->seek(0)) return QString();
    const int Type = GetImageStreamType(C.get());
    QByteArray Bytes;
    QString Mime;
    // TIFF is kept out too: the page renderer does not show it.
    if (Type != itNone && Type != itTIFF && !MimeOfImageType(Type).isEmpty()) {
        // Finding the type has read from the stream, so it goes back to the start; the bytes would
        // lack their beginning otherwise.
        C->seek(0);
        Bytes = C->readAll();
        Mime = MimeOfImageType(Type);
    } else {
        // Other formats are converted to PNG. A picture of several pages is shown by its first
        // page that has any bytes.
        for (const QByteArray& Page : ImageToPNG(*C))
            if (!Page.isEmpty()) {
                Bytes = Page;
                break;
            }
        Mime = QStringLiteral("image/png");
    }
    // Leaves the stream at its start for whoever reads it next.
    C->seek(0);
    if (Bytes.isEmpty()) return QString();
    return QStringLiteral("data:") + Mime + QStringLiteral(";base64,") + QString::fromLatin1(Bytes.toBase64());
}

// Gives the address under which the page shows a picture: the embedded data if there is any, else
// the path of the saved file. Index counts from 0, while GetAttachURL is given numbers from 1.
QString TMailMsgHTML::ImageURL(const IMailAttachPtr& Image, int Index)
{
    QString URL = DataURI(Image);
    if (URL.isEmpty() && FTask) URL = URLEncodePath(FTask->GetAttachURL(Image, Index + 1));
    return URL;
}

// Points the body's pictures to where they now are, in two passes. The first looks through the
// whole text for "cid:" and "\htmlbase " references, in styles as well as in elements. The second
// looks only at image elements and matches their sources by name or location. The addresses used
// are collected in FImageURLs for the clean-up that follows.
QString TMailMsgHTML::ReplaceImageReferences(const QString& Body)
{
    const IDynamicAttachListPtr Images = FTask ? FTask->HTMLImages() : nullptr;
    if (!Images || Images->Count() == 0) return Body;
    static const QString Cid = QStringLiteral("cid:");
    static const QString Base = QStringLiteral("\\htmlbase ");
    // When two images have the same content id, the first one keeps it.
    QHash<QString, int> ByID; // "cid:" references, letter case ignored -> image
    for (int i = 0; i < Images->Count(); ++i) {
        const QString ID = Images->GetAttach(i)->ContentID();
        // An image without an id answers to no reference.
        if (!ID.isEmpty() && !ByID.contains(ID.toCaseFolded())) ByID.insert(ID.toCaseFolded(), i);
    }
    const bool HasBase = Body.contains(Base, Qt::CaseInsensitive);

    // Each image's address is made once, however often the body refers to it; encoding a large
    // picture anew each time would be slow.
    QHash<int, QString> URLs;
    auto URLOf = [&](int i) -> const QString& {
        auto It = URLs.find(i);
        if (It == URLs.end()) {
            It = URLs.insert(i, ImageURL(Images->GetAttach(i), i));
            FImageURLs.insert(*It);
        }
        return *It;
    };
    // A reference ends at a blank, a quote, a bracket or a parenthesis.
    auto EndOfRef = [&Body](qsizetype i) {
        while (i < Body.size()) {
            const char16_t c = Body[i].unicode();
            if (c <= 32 || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u')') break;
            ++i;
        }
        return i;
    };
    QString Out;
    Out.reserve(Body.size());
    qsizetype i = 0;
    auto Put = [&](qsizetype At, const QString& URL) {
        // Quoted unless it stands in quotes already. In a style's "url(",
        // which may stand inside a quoted attribute, it goes unquoted with
        // what would end it escaped.
        const QChar Prev = At > 0 ? Body[At - 1] : QChar();
        if (At == 0 || Prev == QLatin1Char('"') || Prev == QLatin1Char('\'')) Out += URL;
        else if (Prev == QLatin1Char('('))
            Out += QString(URL)
                       .replace(u'\'', QLatin1String("%27"))
                       .replace(u'(', QLatin1String("%28"))
                       .replace(u')', QLatin1String("%29"))
                       .replace(u'\\', QLatin1String("%5C"));
        else Out += QLatin1Char('"') + QString(URL).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    };
    while ((!ByID.isEmpty() || HasBase) && i < Body.size()) {
        const qsizetype c = ByID.isEmpty() ? -1 : Body.indexOf(Cid, i, Qt::CaseInsensitive);
        const qsizetype b = HasBase ? Body.indexOf(Base, i, Qt::CaseInsensitive) : -1;
        // Takes the nearer of the two kinds of reference; -1 stands for none and must not win the
        // comparison.
        const qsizetype p = c < 0 ? b : b < 0 ? c : std::min(c, b);
        if (p < 0) break;
        Out += QStringView(Body).mid(i, p - i);
        if (p == c) {
            // In src="cid:a1" the reference ends at the closing quote and the id looked up is
            // "a1". The quote before "cid:" tells Put to write the address bare, and copying goes
            // on from the closing quote.
            const qsizetype e = EndOfRef(p + Cid.size());
            const auto It = ByID.constFind(Body.mid(p + Cid.size(), e - p - Cid.size()).toCaseFolded());
            if (It != ByID.constEnd()) {
                Put(p, URLOf(*It));
                i = e;
            } else {
                // An unknown id stays as it is. Only the prefix is copied here, and the search
                // resumes behind it, so it always moves forward.
                Out += QStringView(Body).mid(p, Cid.size());
                i = p + Cid.size();
            }
            continue;
        }
        bool Done = false;
        // The name is compared by its length because it may contain blanks, where EndOfRef would
        // stop too early. The reference must also end right there: "a.png" does not match
        // "a.pngx".
        for (int k = 0; k < Images->Count() && !Done; ++k) {
            const QString Name = Images->GetAttach(k)->FileName();
            const qsizetype e = p + Base.size() + Name.size();
            if (Name.isEmpty() || e > Body.size()
                || QStringView(Body).mid(p + Base.size(), Name.size()).compare(Name, Qt::CaseInsensitive) != 0
                || EndOfRef(e) != e)
                continue;
            Put(p, URLOf(k));
            i = e;
            Done = true;
        }
        if (!Done) {
            Out += QStringView(Body).mid(p, Base.size());
            i = p + Base.size();
        }
    }
    Out += QStringView(Body).mid(i);

    // Images shown by their name or content location: the sources point
    // where the images now are, as those given by content id do.
    static const QRegularExpression Src(QStringLiteral("([\\t\\n\\r ]src[\\t\\n\\r ]*=[\\t\\n\\r ]*)(\"[^\"]*\"|'[^']*'|[^\\t\\n\\r >]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString R;
    qsizetype Pos = 0;
    // Works on the result of the first pass, so all positions refer to Out and not to Body.
    ScanHtmlTags(Out, [&](const THtmlTag& T) {
        if (T.Closing || T.Name != QLatin1String("img")) return true;
        const QString S = T.Attr(QStringLiteral("src"));
        // Embedded pictures are already in place, and a "cid:" still here matched no image in the
        // first pass.
        if (S.isEmpty() || S.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)
            || S.startsWith(Cid, Qt::CaseInsensitive))
            return true;
        int k = 0;
        while (k < Images->Count() && !MatchAttachReference(S, Images->GetAttach(k))) ++k;
        if (k == Images->Count()) return true;
        // The search starts at this tag but could run on into a later one; a match that ends
        // beyond the tag is not its source and is ignored. The blank required before "src" keeps
        // "data-src" from matching.
        const QRegularExpressionMatch M = Src.match(Out, T.Start);
        if (!M.hasMatch() || M.capturedEnd(2) > T.End) return true;
        R += QStringView(Out).mid(Pos, M.capturedStart(2) - Pos);
        // The captured value includes its quotes if it had any, so the new one brings its own and
        // unquoted sources come out right too.
        R += QLatin1Char('"') + URLOf(k) + QLatin1Char('"');
        Pos = M.capturedEnd(2);
        return true;
    });
    // A replacement leaves Pos behind the replaced value and so above 0; 0 means that no source
    // was changed.
    if (Pos == 0) return Out;
    R += QStringView(Out).mid(Pos);
    return R;
}

// Adds a table with the message's image attachments below the body, one to a row. It needs the
// task and the option aotEmbedImages, and it runs after CreateBody so that the pictures follow the
// text.
void TMailMsgHTML::EmbedImages()
{
    if (!FTask || !FProperties->Attach().Contains(aotEmbedImages)) return;
    const IDynamicAttachListPtr Images = FTask->AttachImages();
    if (!Images || Images->Count() == 0) return;
    const PaperProp::TPaperProperties* Paper = FProperties->Paper();
    const int BoxW = Paper->WidthI(puCSSPixels);
    const int BoxH = Paper->HeightI(puCSSPixels);
    FText.Add(QStringLiteral("<table id=image_table>"));
    for (int i = 0; i < Images->Count(); ++i) {
        const IMailAttachPtr A = Images->GetAttach(i);
        QString Size;
        // A picture whose bytes can't be read (a damaged archive item) keeps
        // its place in the table, empty.
        if (const std::shared_ptr<QIODevice> C = FTask->AttachContent(A); C && C->seek(0)) {
            QImageReader Reader(C.get());
            // The reader normally takes the size from the picture's header without decoding it.
            // Without a valid size the attributes are left out and the picture is shown at its own
            // size.
            const QSize S = Reader.size();
            C->seek(0);
            if (S.isValid() && !S.isEmpty()) {
                TRect R;
                // The paper size is the box for the fit, so the width and height written suit the
                // page.
                FitRect(false, false, R, BoxW, BoxH, S.width(), S.height());
                Size = QStringLiteral("width=") + QString::number(GetRectWidth(R)) + QStringLiteral(" height=")
                       + QString::number(GetRectHeight(R)) + QLatin1Char(' ');
            }
        }
        QString Src = IsWebType() ? DataURI(A) : QStringLiteral("attach://") + QString::number(i);
        if (!Src.startsWith(QLatin1String("data:")) && !Src.startsWith(QLatin1String("attach:")))
            Src = URLEncodePath(FTask->GetAttachURL(A, i + 1));
        FText.Add(QStringLiteral("<tr><td><img class=mail_image ") + Size + QStringLiteral("src=\"") + Src
                  + QStringLiteral("\"></td></tr>"));
    }
    FText.Add(QStringLiteral("</table>"));
    FEmpty = false;
}

// Hands over the finished page, or an empty text when no step had anything to show, which the HTML
// task takes as nothing to add. Reading a large page back from its temporary file may throw.
void TMailMsgHTML::Finish(QString& Result)
{
    Result = FEmpty ? QString() : FText.Text();
}
