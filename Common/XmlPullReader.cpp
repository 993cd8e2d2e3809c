/*
 * Turns UTF-8 bytes into tokens one call at a time. readNext looks at the bytes at FPos and hands
 * over to ReadTag, ReadEndTag, ReadText or SkipMarkup, which move FPos on and set the token with
 * its name, attributes or text. Bytes from a device are appended to FBuf by More and Need and are
 * not dropped again, so indexes into it stay good while pointers may not. FStack holds the names
 * of the open elements, against which end tags are checked. The first error is final: the token
 * stays Invalid from then on.
 */
#include "Common/XmlPullReader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes from 0x80 up all count, so a name with multi-byte characters is scanned byte by byte and
// decoded as a whole in ReadName.
bool IsNameChar(char c)
{
    const uchar u = uchar(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
           || c == ':' || c == '-' || c == '.';
}

bool IsNameStart(char c)
{
    return IsNameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

constexpr qsizetype kChunk = 64 * 1024;

} // namespace

QStringView TXmlPullReader::Attributes::value(QLatin1String Name) const
{
    // Bound by reference: the returned view points into the stored string, and stays good until
    // the next tag clears the list.
    for (const auto& [N, V] : FItems)
        if (N == Name) return V;
    return {};
}

// Tells an attribute with an empty value from an absent one, which value() can't.
bool TXmlPullReader::Attributes::hasAttribute(QLatin1String Name) const
{
    for (const auto& Item : FItems)
        if (Item.first == Name) return true;
    return false;
}

TXmlPullReader::TXmlPullReader(const QByteArray& Utf8)
    : FBuf(Utf8)
{
}

// The device is not owned and must live as long as tokens are read.
TXmlPullReader::TXmlPullReader(QIODevice* Device)
    : FDevice(Device)
{
}

// Growing FBuf may move its bytes, so no pointer into it may be kept across a call of this or of
// Need. An empty read counts as the end of the input.
bool TXmlPullReader::More()
{
    if (!FDevice) return false;
    const QByteArray Chunk = FDevice->read(kChunk);
    if (Chunk.isEmpty()) return false;
    FBuf += Chunk;
    return true;
}

// Makes FBuf[Index] readable, in a loop because one read may bring too little. On false, the bytes
// that did arrive are in FBuf all the same.
bool TXmlPullReader::Need(qsizetype Index)
{
    while (Index >= FBuf.size())
        if (!More()) return false;
    return true;
}

void TXmlPullReader::RaiseError(const QString& Message)
{
    // Only the first error is kept, with the position FPos has at that moment; a caller that wants
    // another place reported moves FPos first.
    if (FError.isEmpty()) {
        FError = Message;
        FErrorPos = FPos;
    }
    FToken = Invalid;
}

qint64 TXmlPullReader::lineNumber() const
{
    const qsizetype Pos = std::min(hasError() ? FErrorPos : FPos, FBuf.size());
    // Counts from the start of the buffer on each call, so this is meant for messages rather than
    // for every token.
    return 1 + std::count(FBuf.constBegin(), FBuf.constBegin() + Pos, '\n');
}

qint64 TXmlPullReader::columnNumber() const
{
    const qsizetype Pos = std::min(hasError() ? FErrorPos : FPos, FBuf.size());
    // For "ab\ncd" and Pos 4 the line end is at 2, so the column is 4 - 3 = 1: columns count bytes
    // from 0, while lines count from 1.
    const qsizetype Line = FBuf.lastIndexOf('\n', Pos - 1);
    return Pos - (Line + 1);
}

// On false FPos has not moved, so the caller's error points at the place where the name should
// begin.
bool TXmlPullReader::ReadName(QString& Out)
{
    const qsizetype Start = FPos;
    if (!Need(FPos) || !IsNameStart(FBuf[FPos])) return false;
    while (Need(FPos) && IsNameChar(FBuf[FPos])) ++FPos;
    // The pointer is taken only now, as Need may have moved the buffer during the scan.
    Out = QString::fromUtf8(FBuf.constData() + Start, FPos - Start);
    return true;
}

namespace {

// Appends code point Code (a valid one) as UTF-8.
char* PutUtf8(char* Out, char32_t Code)
{
    // U+20AC, for example, takes the third branch and becomes the bytes E2 82 AC.
    if (Code < 0x80) {
        *Out++ = char(Code);
    } else if (Code < 0x800) {
        *Out++ = char(0xC0 | (Code >> 6));
        *Out++ = char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        *Out++ = char(0xE0 | (Code >> 12));
        *Out++ = char(0x80 | ((Code >> 6) & 0x3F));
        *Out++ = char(0x80 | (Code & 0x3F));
    } else {
        *Out++ = char(0xF0 | (Code >> 18));
        *Out++ = char(0x80 | ((Code >> 12) & 0x3F));
        *Out++ = char(0x80 | ((Code >> 6) & 0x3F));
        *Out++ = char(0x80 | (Code & 0x3F));
    }
    return Out;
}

// The value of a character reference's name ("#x1F600", "#128512"); 0
// when it is no number.
uint CharRefValue(QByteArrayView Name)
{
    bool Ok = false;
    // Name must begin with '#'. Only a small 'x' marks a hexadecimal number: "#X41" is tried as
    // decimal and fails.
    const uint V = Name.startsWith("#x") ? Name.sliced(2).toByteArray().toUInt(&Ok, 16)
                                         : Name.sliced(1).toByteArray().toUInt(&Ok, 10);
    // A number too large for uint fails as well and gives 0, which no caller takes for a
    // character.
    return Ok ? V : 0;
}

// Texts at least this long are remembered: message items hold their body
// twice, and the second is then taken without decoding it again.
constexpr qsizetype kRememberedText = 1024;

} // namespace

bool TXmlPullReader::Decode(qsizetype From, qsizetype To, QString& Out, bool Attribute)
{
    const char* B = FBuf.constData();
    const QByteArrayView Raw(B + From, To - From);
    // Attribute values stay out of this: their line ends become blanks, so the same bytes can read
    // differently there.
    const bool Remember = !Attribute && Raw.size() >= kRememberedText;
    if (Remember && Raw == QByteArrayView(FRememberedRaw)) {
        Out += FRememberedText;
        return true;
    }
    // DecodeText replaces its output, while Out may already hold earlier pieces of the same text
    // from ReadText; hence the separate string.
    QString Text;
    if (!DecodeText(From, To, Text, Attribute)) return false;
    if (Remember) {
        // A copy of its own, because Raw points into FBuf, which can move when more is read.
        FRememberedRaw = Raw.toByteArray();
        FRememberedText = Text;
    }
    Out += Text;
    return true;
}

bool TXmlPullReader::DecodeText(qsizetype From, qsizetype To, QString& Out, bool Attribute)
{
    // This pointer may be held to the end of the method, since nothing here reads from the device.
    const char* B = FBuf.constData();
    const void* Amp = std::memchr(B + From, '&', size_t(To - From));
    bool Plain = !Amp;
    if (Plain && Attribute)
        for (qsizetype i = From; i < To && Plain; ++i) Plain = B[i] != '\t' && B[i] != '\n' && B[i] != '\r';
    // Without references, and in a value without tabs or line ends, the bytes are converted in one
    // go.
    if (Plain) {
        Out = QString::fromUtf8(B + From, To - From);
        return true;
    }
    // A reference is never shorter than what it stands for, nor a line end
    // in a value: the decoded bytes fit in the room of the raw ones.
    FScratch.resize(To - From);
    char* const First = FScratch.data();
    char* Put = First;
    for (qsizetype i = From; i < To; ++i) {
        // Runs of plain bytes are copied whole: bodies held as escaped markup
        // are mostly such runs between references.
        qsizetype Run = i;
        while (Run < To && B[Run] != '&' && !(Attribute && (B[Run] == '\t' || B[Run] == '\n' || B[Run] == '\r'))) ++Run;
        if (Run > i) {
            std::memcpy(Put, B + i, size_t(Run - i));
            Put += Run - i;
            // The loop's own step then lands on Run. In "ab&lt;" two bytes are copied, i becomes
            // 1, and the next round starts at the '&' at 2.
            i = Run - 1;
            continue;
        }
        const char c = B[i];
        if (Attribute && (c == '\t' || c == '\n' || c == '\r')) {
            // A line end in a value is read as one blank.
            if (c == '\r' && i + 1 < To && B[i + 1] == '\n') ++i;
            *Put++ = ' ';
            continue;
        }
        // Names of references are short: the search stops after 40 bytes.
        const void* SemiAt = std::memchr(B + i + 1, ';', size_t(std::min<qsizetype>(To - i - 1, 40)));
        // The search also stops at To, so a ';' beyond the end of the text can't complete a
        // reference, and a bare '&' is an error.
        qsizetype Semi = SemiAt ? static_cast<const char*>(SemiAt) - B : -1;
        if (Semi < 0 || Semi - i > 40) {
            // Puts the error at the '&' instead of at the start of the text.
            FPos = i;
            RaiseError(QStringLiteral("Invalid entity reference."));
            return false;
        }
        const QByteArrayView Name(B + i + 1, Semi - i - 1);
        char32_t Code = 0;
        if (Name == "lt") Code = '<';
        else if (Name == "gt") Code = '>';
        else if (Name == "amp") Code = '&';
        else if (Name == "quot") Code = '"';
        else if (Name == "apos") Code = '\'';
        else if (Name.startsWith('#')) {
            const uint V = CharRefValue(Name);
            if (V == 0 || V > 0x10FFFF) {
                FPos = i;
                RaiseError(QStringLiteral("Invalid character reference."));
                return false;
            }
            Code = V;
            // Some writers give a character beyond U+FFFF as the two halves
            // of its UTF-16 form, each a reference of its own: a high half
            // right before a low one is that character, a half alone is
            // U+FFFD. The two references take more bytes than the four of
            // the character.
            if (V >= 0xD800 && V <= 0xDFFF) {
                Code = 0xFFFD;
                if (V <= 0xDBFF && Semi + 1 < To && B[Semi + 1] == '&') {
                    const void* NextAt = std::memchr(B + Semi + 2, ';', size_t(std::min<qsizetype>(To - Semi - 2, 40)));
                    const qsizetype Next = NextAt ? static_cast<const char*>(NextAt) - B : -1;
                    const QByteArrayView Low = Next < 0 ? QByteArrayView() : QByteArrayView(B + Semi + 2, Next - Semi - 2);
                    const uint L = Low.startsWith('#') ? CharRefValue(Low) : 0;
                    if (L >= 0xDC00 && L <= 0xDFFF) {
                        // "&#xD83D;&#xDE00;" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        Code = 0x10000 + ((V - 0xD800) << 10) + (L - 0xDC00);
                        // Steps over both references. When the second is no low half, Semi stays
                        // and that reference is read by itself in the next round.
                        Semi = Next;
                    }
                }
            }
        } else {
            FPos = i;
            RaiseError(QStringLiteral("Entity '%1' not declared.").arg(QString::fromUtf8(Name.data(), Name.size())));
            return false;
        }
        Put = PutUtf8(Put, Code);
        i = Semi;
    }
    Out = QString::fromUtf8(First, Put - First);
    return true;
}

bool TXmlPullReader::SkipMarkup()
{
    // At "<!" or "<?": comments, processing instructions, document types.
    auto SkipTo = [this](const char* End) {
        const qsizetype Len = qsizetype(std::strlen(End));
        for (;;) {
            // FPos stays put until the end mark is found, so a mark split between two reads is
            // still seen.
            const qsizetype At = FBuf.indexOf(End, FPos);
            if (At >= 0) {
                FPos = At + Len;
                return true;
            }
            if (!More()) return false;
        }
    };
    // The result doesn't matter: near the end of the input Head is just shorter, and the
    // comparisons below decide.
    Need(FPos + 9);
    const QByteArray Head = FBuf.mid(FPos, 9);
    bool Ok = true;
    if (Head.startsWith("<!--")) {
        // The opening is passed first, so that its own dashes can't serve as part of the end mark,
        // as in "<!-->".
        FPos += 4;
        Ok = SkipTo("-->");
    } else if (Head.startsWith("<?")) {
        FPos += 2;
        Ok = SkipTo("?>");
    } else if (Head.startsWith("<!DOCTYPE")) {
        // A '>' within brackets doesn't end the declaration: in "<!DOCTYPE a [<!ELEMENT a ANY>]>"
        // the first '>' is met at depth 1, the last at depth 0.
        int Depth = 0;
        for (FPos += 9;; ++FPos) {
            if (!Need(FPos)) {
                Ok = false;
                break;
            }
            const char c = FBuf[FPos];
            if (c == '[') ++Depth;
            else if (c == ']') --Depth;
            else if (c == '>' && Depth <= 0) {
                ++FPos;
                break;
            }
        }
    } else {
        RaiseError(QStringLiteral("Unexpected markup."));
        return false;
    }
    if (!Ok) RaiseError(QStringLiteral("Premature end of document."));
    return Ok;
}

// Expects FPos at '<'. The name, the stack and the token change only after the whole tag has been
// read; the attributes are refilled along the way.
bool TXmlPullReader::ReadTag()
{
    // An empty stack after a root was seen means that the root is closed, and a document has only
    // one.
    if (FStack.empty() && FSeenRoot) {
        RaiseError(QStringLiteral("Extra content at end of document."));
        return false;
    }
    ++FPos;
    QString Name;
    if (!ReadName(Name)) {
        RaiseError(QStringLiteral("Invalid tag name."));
        return false;
    }
    FAttributes.FItems.clear();
    bool Empty = false;
    for (;;) {
        while (Need(FPos) && IsSpace(FBuf[FPos])) ++FPos;
        if (!Need(FPos)) {
            RaiseError(QStringLiteral("Premature end of document."));
            return false;
        }
        const char c = FBuf[FPos];
        if (c == '>') {
            ++FPos;
            break;
        }
        if (c == '/') {
            if (!Need(FPos + 1) || FBuf[FPos + 1] != '>') {
                RaiseError(QStringLiteral("Expected '>'."));
                return false;
            }
            FPos += 2;
            Empty = true;
            break;
        }
        QString AName;
        if (!ReadName(AName)) {
            RaiseError(QStringLiteral("Invalid attribute name."));
            return false;
        }
        while (Need(FPos) && IsSpace(FBuf[FPos])) ++FPos;
        if (!Need(FPos) || FBuf[FPos] != '=') {
            RaiseError(QStringLiteral("Expected '=' after an attribute name."));
            return false;
        }
        ++FPos;
        while (Need(FPos) && IsSpace(FBuf[FPos])) ++FPos;
        if (!Need(FPos) || (FBuf[FPos] != '"' && FBuf[FPos] != '\'')) {
            RaiseError(QStringLiteral("Expected a quoted attribute value."));
            return false;
        }
        const char Quote = FBuf[FPos++];
        const qsizetype Start = FPos;
        qsizetype End = -1;
        while ((End = FBuf.indexOf(Quote, FPos)) < 0) {
            // What has been searched is not searched again after the next read; Start still marks
            // where the value begins.
            FPos = FBuf.size();
            if (!More()) {
                RaiseError(QStringLiteral("Premature end of document."));
                return false;
            }
        }
        // Refusing a repeated name leaves value() at most one match to find.
        if (std::any_of(FAttributes.FItems.begin(), FAttributes.FItems.end(),
                        [&AName](const auto& A) { return A.first == AName; })) {
            RaiseError(QStringLiteral("Attribute '%1' redefined.").arg(AName));
            return false;
        }
        QString Value;
        if (!Decode(Start, End, Value, true)) return false;
        FPos = End + 1;
        FAttributes.FItems.emplace_back(std::move(AName), std::move(Value));
    }
    // Copied before the next line moves Name away.
    FName = Name;
    FStack.push_back(std::move(Name));
    FSeenRoot = true;
    // "<a/>" is put on the stack like "<a>"; the next readNext takes it off and reports its end,
    // so callers see the same two tokens as for "<a></a>".
    FPendingEnd = Empty;
    FToken = StartElement;
    return true;
}

bool TXmlPullReader::ReadEndTag()
{
    FPos += 2;
    QString Name;
    if (!ReadName(Name)) {
        RaiseError(QStringLiteral("Invalid tag name."));
        return false;
    }
    while (Need(FPos) && IsSpace(FBuf[FPos])) ++FPos;
    if (!Need(FPos) || FBuf[FPos] != '>') {
        RaiseError(Need(FPos) ? QStringLiteral("Expected '>'.") : QStringLiteral("Premature end of document."));
        return false;
    }
    ++FPos;
    // In "<a><b></a>" the top of the stack is "b" when "a" is closed, which is refused, as is an
    // end tag with nothing open.
    if (FStack.empty() || FStack.back() != Name) {
        RaiseError(QStringLiteral("Opening and ending tag mismatch."));
        return false;
    }
    FStack.pop_back();
    FName = Name;
    FAttributes.FItems.clear();
    FToken = EndElement;
    return true;
}

// Joins text and the CDATA sections touching it into one Characters token and stops at the next
// other '<'. A comment ends the token: "a<!--x-->b" comes as two.
bool TXmlPullReader::ReadText()
{
    FText.clear();
    for (;;) {
        qsizetype Lt = FBuf.indexOf('<', FPos);
        while (Lt < 0) {
            const qsizetype Seen = FBuf.size();
            if (!More()) {
                // Text is read only inside the root, where at least an end tag must follow, so an
                // input without another '<' is cut short.
                RaiseError(QStringLiteral("Premature end of document."));
                return false;
            }
            Lt = FBuf.indexOf('<', Seen);
        }
        // When the token begins with a CDATA section this range is empty and adds nothing.
        if (!Decode(FPos, Lt, FText, false)) return false;
        FPos = Lt;
        Need(FPos + 9);
        if (FBuf.mid(FPos, 9) != "<![CDATA[") break;
        // A CDATA section is text as it stands.
        qsizetype End = -1;
        // Searched from the start of the section after each read, so that a "]]>" split between
        // two reads is found.
        while ((End = FBuf.indexOf("]]>", FPos + 9)) < 0)
            if (!More()) {
                RaiseError(QStringLiteral("Premature end of document."));
                return false;
            }
        FText += QString::fromUtf8(FBuf.constData() + FPos + 9, End - FPos - 9);
        FPos = End + 3;
    }
    FToken = Characters;
    return true;
}

TXmlPullReader::TokenType TXmlPullReader::readNext()
{
    // Both tokens are final; further calls read nothing.
    if (FToken == Invalid || FToken == EndDocument) return FToken;
    if (FPendingEnd) {
        FPendingEnd = false;
        FName = FStack.back();
        FStack.pop_back();
        // The attributes of an element are gone once its end is reported, so they must be read
        // while its start is the current token.
        FAttributes.FItems.clear();
        return FToken = EndElement;
    }
    for (;;) {
        if (!Need(FPos)) {
            // The input may end only after a root was seen and closed.
            if (!FStack.empty() || !FSeenRoot) RaiseError(QStringLiteral("Premature end of document."));
            else FToken = EndDocument;
            return FToken;
        }
        const char c = FBuf[FPos];
        if (c != '<') {
            if (!FStack.empty()) return ReadText() ? Characters : Invalid;
            // Outside the root only blanks may stand.
            if (!IsSpace(c)) {
                RaiseError(FSeenRoot ? QStringLiteral("Extra content at end of document.")
                                     : QStringLiteral("Start tag expected."));
                return Invalid;
            }
            ++FPos;
            continue;
        }
        if (!Need(FPos + 1)) {
            RaiseError(QStringLiteral("Premature end of document."));
            return Invalid;
        }
        const char n = FBuf[FPos + 1];
        if (n == '/') return ReadEndTag() ? EndElement : Invalid;
        if (n == '!' && Need(FPos + 2) && FBuf[FPos + 2] == '[') {
            Need(FPos + 9);
            if (FStack.empty() || FBuf.mid(FPos, 9) != "<![CDATA[") {
                RaiseError(QStringLiteral("Unexpected markup."));
                return Invalid;
            }
            return ReadText() ? Characters : Invalid;
        }
        if (n == '!' || n == '?') {
            if (!SkipMarkup()) return Invalid;
            // Skipped markup gives no token; the loop goes on to what follows it.
            continue;
        }
        return ReadTag() ? StartElement : Invalid;
    }
}

// Passes over text. A child found here must be read or skipped before the next call: in
// "<a><b/><c/></a>" a second call right after "b" meets the end of "b" and gives false.
bool TXmlPullReader::readNextStartElement()
{
    for (;;) {
        switch (readNext()) {
        case StartElement: return true;
        case EndElement:
        case EndDocument:
        case Invalid: return false;
        default: break;
        }
    }
}

void TXmlPullReader::skipCurrentElement()
{
    // Counts the current element as open. From "a" in "<a><b/>x</a>" the depth goes to 2 and 1 for
    // "b" and to 0 at the end of "a".
    int Depth = 1;
    while (Depth > 0) {
        switch (readNext()) {
        case StartElement: ++Depth; break;
        case EndElement: --Depth; break;
        case EndDocument:
        case Invalid: return;
        default: break;
        }
    }
}

QString TXmlPullReader::readElementText(ReadElementTextBehaviour Behaviour)
{
    if (FToken != StartElement) return QString();
    QString Result;
    for (;;) {
        switch (readNext()) {
        case Characters: Result += FText; break;
        case EndElement: return Result;
        case StartElement:
            if (Behaviour == IncludeChildElements) {
                // The inner call starts on the child's start token, as it must, and returns at the
                // child's end, so the next EndElement seen here is this element's own.
                Result += readElementText(Behaviour);
                break;
            }
            if (Behaviour == SkipChildElements) {
                skipCurrentElement();
                break;
            }
            RaiseError(QStringLiteral("Expected character data."));
            return Result;
        // The input ended or an error was met: the text so far is returned, and hasError tells
        // that it is incomplete.
        default: return Result;
        }
    }
}
