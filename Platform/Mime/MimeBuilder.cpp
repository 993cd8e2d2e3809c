#include "Platform/Mime/MimeBuilder.h"

#include "Platform/Mime/MimeLibrary.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <functional>

// The message is written here rather than through a tree of library
// objects: a converter writes many thousands of messages, and building and
// freeing such a tree for each costs more than everything else it does.
// The library still reads address lists and header blocks. Words, phrases
// and folding are written here, where their lengths are known: encoded
// words of at most 75 characters, lines that fold before 998 octets.

namespace {

template <typename T>
struct GRef {
    T* p = nullptr;
    explicit GRef(T* o) : p(o) {}
    ~GRef() { if (p) g_object_unref(p); }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return p; }
};

struct GChars {
    char* p;
    explicit GChars(char* s) : p(s) {}
    ~GChars() { g_free(p); }
    QByteArray Bytes() const { return p ? QByteArray(p) : QByteArray(); }
};

GMimeParserOptions* LooseOptions()
{
    static GMimeParserOptions* Options = [] {
        GMimeParserOptions* O = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(O, GMIME_RFC_COMPLIANCE_LOOSE);
        return O;
    }();
    return Options;
}

const QByteArray CRLF("\r\n");

bool IsAscii(const QByteArray& S)
{
    for (char c : S)
        if (uchar(c) >= 0x80 || (uchar(c) < 0x20 && c != '\t')) return false;
    return true;
}

// "type/subtype" of the characters a media type may hold.
bool IsMediaType(const QString& Type)
{
    auto Allowed = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u && u < 128 && std::strchr("!#$&^_.+-", char(u)));
    };
    const qsizetype Slash = Type.indexOf(QLatin1Char('/'));
    if (Slash <= 0 || Slash + 1 >= Type.size()) return false;
    for (qsizetype i = 0; i < Type.size(); ++i)
        if (i != Slash && !Allowed(Type[i])) return false;
    return true;
}

// A header of the source that describes its structure, or one that the
// builder writes itself.
bool IsOwnHeader(const QByteArray& Name)
{
    const QByteArray N = Name.toLower();
    return N.startsWith("content-") || N == "mime-version" || N == "subject" || N == "from" || N == "to"
           || N == "cc" || N == "bcc" || N == "date";
}

// Header lines are folded before a blank to stay within this width where
// the words allow.
constexpr qsizetype kFoldWidth = 76;
// A word a header can't fold: longer ones are written as encoded words,
// which can, so that no line passes the 998 octets the standard allows.
constexpr qsizetype kLongestWord = 900;

// "Name: item item ..." folded before blanks, each line ended with CR LF:
// an item that doesn't fit the line starts a new one, and one wider than a
// line is folded at its own blanks. Unfolding gives back the items as they
// are, blanks included.
QByteArray FoldHeader(const QByteArray& Name, const QByteArrayList& Items)
{
    QByteArray Out = Name + ':';
    qsizetype LineStart = 0;
    bool HasWord = false; // the line holds a word after which it may fold
    auto NewLine = [&] {
        Out += CRLF;
        LineStart = Out.size();
        HasWord = false;
    };
    for (const QByteArray& Item : Items) {
        if (HasWord && Out.size() - LineStart + 1 + Item.size() > kFoldWidth) NewLine();
        bool First = true;
        for (const QByteArray& Word : Item.split(' ')) {
            // A fold never leaves a line of blanks only.
            if (!First && HasWord && !Word.isEmpty() && Out.size() - LineStart + 1 + Word.size() > kFoldWidth) NewLine();
            Out += ' ' + Word;
            HasWord = HasWord || !Word.isEmpty();
            First = false;
        }
    }
    return Out + CRLF;
}

bool IsAText(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && strchr("!#$%&'*+-/=?^_`{|}~", c));
}

// A word a header may hold as it is: printable ASCII, short enough, and
// nothing a reader would take for an encoded word ("=?").
bool IsPlainWord(const QByteArray& Word)
{
    if (Word.size() > kLongestWord || Word.contains("=?")) return false;
    for (char c : Word)
        if ((uchar(c) <= 0x20 && c != '\t') || uchar(c) >= 0x7F) return false;
    return true;
}

// UTF-8 text as encoded words (RFC 2047) of at most 75 characters, never
// splitting a character, in "B" or in "Q" (which escapes all but letters,
// digits and "!*+-/", as a phrase asks). A "B" word followed by another
// holds a multiple of three bytes: some readers join such words before
// decoding them and stop at the padding of the first. Where the characters
// allow no such cut, that word is written in "Q".
QByteArrayList EncodedWordsAs(const QByteArray& Text, bool B)
{
    // What goes between "=?UTF-8?q?" and "?=": 63 characters, or 45 bytes as Base64.
    constexpr qsizetype kQLength = 63, kBBytes = 45;
    auto CharEnd = [&Text](qsizetype i) {
        ++i;
        while (i < Text.size() && (uchar(Text[i]) & 0xC0) == 0x80) ++i;
        return i;
    };
    QByteArrayList Words;
    for (qsizetype From = 0; From < Text.size();) {
        if (B) {
            qsizetype Cut = From;
            for (qsizetype i = From; i < Text.size() && CharEnd(i) - From <= kBBytes;) {
                i = CharEnd(i);
                if ((i - From) % 3 == 0 || i == Text.size()) Cut = i;
            }
            if (Cut > From) {
                Words << "=?UTF-8?b?" + Text.mid(From, Cut - From).toBase64() + "?=";
                From = Cut;
                continue;
            }
        }
        QByteArray Body;
        while (From < Text.size()) {
            const qsizetype Next = CharEnd(From);
            QByteArray Char;
            for (qsizetype k = From; k < Next; ++k) {
                const char c = Text[k];
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && strchr("!*+-/", c)))
                    Char += c;
                else if (c == ' ')
                    Char += '_';
                else
                    Char += '=' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
            }
            if (!Body.isEmpty() && Body.size() + Char.size() > kQLength) break;
            Body += Char;
            From = Next;
            // One "Q" word at a time where "B" could not cut.
            if (B && Body.size() > kQLength / 2) break;
        }
        Words << "=?UTF-8?q?" + Body + "?=";
    }
    return Words;
}

// The fewer words of the two forms (each blank between two words is one
// more place for a reader to go wrong); of as many, "B" when much of the
// text is beyond ASCII.
QByteArrayList EncodedWords(const QByteArray& Text)
{
    QByteArrayList Q = EncodedWordsAs(Text, false), B = EncodedWordsAs(Text, true);
    if (Q.size() != B.size()) return Q.size() < B.size() ? Q : B;
    qsizetype High = 0;
    for (char c : Text) High += uchar(c) >= 0x80;
    return High * 100 / std::max<qsizetype>(Text.size(), 1) >= 17 ? B : Q;
}

// The words of a header, a run of words that can't stay as they are (with
// the blanks between them) as encoded words: readers drop the blanks
// between two encoded words, and keep those between an encoded word and a
// plain one. Plain says which words may stay.
QByteArray EncodeWords(const QByteArrayList& Words, const std::function<bool(const QByteArray&)>& Plain)
{
    QByteArrayList Out;
    for (qsizetype i = 0; i < Words.size();) {
        if (Words[i].isEmpty() || Plain(Words[i])) {
            Out << Words[i++];
            continue;
        }
        // The run ends at the last word to encode before a plain one; empty
        // words (blanks side by side) between two such words belong to it.
        qsizetype End = i + 1;
        for (qsizetype k = i + 1; k < Words.size() && (Words[k].isEmpty() || !Plain(Words[k])); ++k)
            if (!Words[k].isEmpty()) End = k + 1;
        Out << EncodedWords(Words.mid(i, End - i).join(' ')).join(' ');
        i = End;
    }
    return Out.join(' ');
}

// Text of any language as the words of an unstructured header (a subject):
// as it is where it can be, else in encoded words.
QByteArray EncodeText(const QString& Text)
{
    const QByteArrayList Words = Text.toUtf8().split(' ');
    return EncodeWords(Words, IsPlainWord);
}

// A display name: as it is, or quoted when it holds specials, or in encoded
// words when it holds other than printable ASCII or looks encoded. Line
// breaks are blanks: no header holds them.
QByteArray EncodePhrase(const QString& Phrase)
{
    QString Text = Phrase;
    Text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray U = Text.trimmed().toUtf8();
    const QByteArrayList Words = U.split(' ');
    if (std::all_of(Words.cbegin(), Words.cend(), [](const QByteArray& W) { return W.isEmpty() || IsPlainWord(W); })) {
        if (std::all_of(U.cbegin(), U.cend(), [](char c) { return c == ' ' || IsAText(c); })) return U;
        QByteArray Quoted = U;
        Quoted.replace('\\', "\\\\").replace('"', "\\\"");
        const QByteArrayList QuotedWords = Quoted.split(' ');
        if (std::all_of(QuotedWords.cbegin(), QuotedWords.cend(), [](const QByteArray& W) { return W.size() < kLongestWord; }))
            return '"' + Quoted + '"';
    }
    // Blanks side by side are kept only inside an encoded word.
    if (U.contains("  ")) return EncodedWords(U).join(' ');
    return EncodeWords(Words, [](const QByteArray& W) { return IsPlainWord(W) && std::all_of(W.cbegin(), W.cend(), IsAText); });
}

// Address headers other than those the builder writes itself.
bool IsAddressHeader(const QByteArray& Name)
{
    static const QByteArrayList Names = {"reply-to", "sender", "resent-from", "resent-sender",
                                         "resent-to", "resent-cc", "resent-bcc"};
    return Names.contains(Name.toLower());
}

// RFC 5322's dot-atom: atoms of letters, digits and "!#$%&'*+-/=?^_`{|}~"
// joined by single dots.
bool IsDotAtom(const QByteArray& S)
{
    if (S.isEmpty() || S.startsWith('.') || S.endsWith('.') || S.contains("..")) return false;
    for (char c : S)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c && strchr(".!#$%&'*+-/=?^_`{|}~", c))))
            return false;
    return true;
}

// The address as a header writes it, in printable ASCII: a local part that is no
// dot-atom quoted, a domain in other than ASCII in its IDNA form. Empty when
// the address can't be written so: no "@", nothing on either side of it, a
// local part in other than ASCII (RFC 6532, which no reader without it
// accepts), or a domain that is no domain name.
QByteArray HeaderAddress(const QString& Address)
{
    const qsizetype At = Address.lastIndexOf(QLatin1Char('@'));
    if (At <= 0 || At + 1 >= Address.size()) return {};
    QByteArray Local = Address.left(At).toUtf8();
    for (char c : Local)
        if (uchar(c) < 0x20 || uchar(c) >= 0x7F) return {};
    const bool Quoted = Local.size() >= 2 && Local.startsWith('"') && Local.endsWith('"');
    if (!IsDotAtom(Local) && !Quoted) Local = '"' + Local.replace('\\', "\\\\").replace('"', "\\\"") + '"';
    const QString DomainText = Address.mid(At + 1);
    QByteArray Domain = DomainText.toUtf8();
    if (!IsAscii(Domain)) Domain = QUrl::toAce(DomainText);
    const bool Literal = Domain.startsWith('[') && Domain.endsWith(']') && IsAscii(Domain) && !Domain.contains(' ');
    if (!Literal && !IsDotAtom(Domain)) return {};
    // An address can't be folded: one longer than a line may be is no address a header can hold.
    if (Local.size() + 1 + Domain.size() > kLongestWord) return {};
    return Local + '@' + Domain;
}

// One mailbox of an address header; empty when there is neither name nor address.
QByteArray MailboxText(const QString& Name, const QString& Address)
{
    const QString N = Name.trimmed();
    const QString A = Address.trimmed();
    const QByteArray Written = HeaderAddress(A);
    if (!Written.isEmpty()) return N.isEmpty() ? Written : EncodePhrase(N) + " <" + Written + ">";
    // Nothing is lost: what the address holds is shown by the name of an empty group.
    const QString Shown = A.isEmpty() ? N : N.isEmpty() ? A : N + QStringLiteral(" <") + A + QLatin1Char('>');
    return Shown.isEmpty() ? QByteArray() : EncodePhrase(Shown) + " :;";
}

void AppendMailbox(QByteArrayList& Out, InternetAddress* A)
{
    if (INTERNET_ADDRESS_IS_GROUP(A)) {
        InternetAddressList* Members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(A));
        QByteArrayList Inner;
        for (int i = 0; Members && i < internet_address_list_length(Members); ++i)
            AppendMailbox(Inner, internet_address_list_get_address(Members, i));
        // A blank before the colon: an encoded word must end before it.
        Out << EncodePhrase(QString::fromUtf8(internet_address_get_name(A))) + " : " + Inner.join(", ") + ";";
        return;
    }
    const QByteArray Text = MailboxText(QString::fromUtf8(internet_address_get_name(A)),
                                        QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(A))));
    if (!Text.isEmpty()) Out << Text;
}

// "Name: a, b, c" folded between addresses where they fit a line.
QByteArray FoldList(const QByteArray& Name, QByteArrayList Items)
{
    for (qsizetype i = 0; i + 1 < Items.size(); ++i) Items[i] += ',';
    return FoldHeader(Name, Items);
}

} // namespace

// A parameter of a structured header ("; filename=..."). Short printable
// ASCII goes as a quoted string, unless readers would take part of it for
// an encoded word ("=?...?="): they decode those inside quotes too, and
// would read another name. Everything else is in RFC 2231 form, with
// continuations when long, cut only between characters: readers decode
// each section on its own.
QByteArray MimeParameter(const char* Name, const QString& Value)
{
    const QByteArray U = Value.toUtf8();
    const bool Printable = std::all_of(U.cbegin(), U.cend(), [](char c) { return uchar(c) >= 0x20 && uchar(c) < 0x7F; });
    if (Printable && U.size() <= 60 && !U.contains("=?")) {
        QByteArray Q = U;
        Q.replace('\\', "\\\\").replace('"', "\\\"");
        return QByteArray(";\r\n\t") + Name + "=\"" + Q + '"';
    }
    QByteArray Encoded;
    QList<qsizetype> Cuts; // where in Encoded a character begins
    for (char c : U) {
        const uchar b = uchar(c);
        if ((b & 0xC0) != 0x80) Cuts << Encoded.size();
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || (b && strchr("!#$&+-.^_`|~", b)))
            Encoded += c;
        else
            Encoded += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    }
    if (Encoded.size() <= 60) return QByteArray(";\r\n\t") + Name + "*=utf-8''" + Encoded;
    Cuts << Encoded.size();
    QByteArray Out;
    int Section = 0;
    for (qsizetype From = 0, k = 0; From < Encoded.size(); ++Section) {
        // As many whole characters as fit a section (one is at most twelve
        // bytes escaped).
        qsizetype To = From;
        while (k < Cuts.size() && Cuts[k] - From <= 60) To = Cuts[k++];
        Out += QByteArray(";\r\n\t") + Name + '*' + QByteArray::number(Section) + '*' + '=';
        if (Section == 0) Out += "utf-8''";
        Out += Encoded.mid(From, To - From);
        From = To;
    }
    return Out;
}

namespace {

// Collects a message's bytes and hands them to the device in large pieces,
// or keeps them all when there is no device. It also names the message's
// boundaries: from a seed taken from the message itself and a count, so the
// same message is always written the same way (a run on several threads
// writes exactly what a run on one writes) and no two boundaries of one
// message are alike. No other line of the message can start with "--": the
// bodies are Base64 and folded header lines start with a blank; an attached
// message carried as stored can, so a boundary its bytes hold is not taken.
class TOut {
public:
    TOut(QIODevice* Device, QByteArray& Buffer, quint64 Seed) : FDevice(Device), FBuffer(Buffer), FSeed(Seed) {}
    void Write(const char* P, qsizetype N)
    {
        FBuffer.append(P, N);
        if (FDevice && FBuffer.size() >= (1 << 20)) Flush();
    }
    void Write(const QByteArray& B) { Write(B.constData(), B.size()); }
    TOut& operator<<(const QByteArray& B)
    {
        Write(B);
        return *this;
    }
    TOut& operator<<(const char* S)
    {
        Write(S, qsizetype(std::strlen(S)));
        return *this;
    }
    void Flush()
    {
        if (!FDevice || FBuffer.isEmpty()) return;
        if (FDevice->write(FBuffer) != FBuffer.size())
            throw EMimeError(QStringLiteral("Can not write message: ") + FDevice->errorString());
        FBuffer.clear();
    }
    // Base64 of N bytes in lines of 76 characters, each ending with CR LF,
    // encoded straight into the buffer.
    void WriteBase64(const char* P, qsizetype N);
    QByteArray NewBoundary();
    QByteArray NextBoundary();
    // Answers whether a boundary is held by bytes the message carries as
    // they are; such a boundary is not given.
    void SetTaken(std::function<bool(const QByteArray& Boundary)> Taken) { FTaken = std::move(Taken); }

private:
    std::function<bool(const QByteArray&)> FTaken;
    QIODevice* FDevice;
    QByteArray& FBuffer;
    quint64 FSeed;
    quint64 FCount = 0;
};

namespace {

// The two Base64 characters of every 12 bits, so that three bytes take two
// look-ups instead of four.
struct TBase64Pairs {
    char Pair[4096][2];
    constexpr TBase64Pairs() : Pair()
    {
        constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 4096; ++i) {
            Pair[i][0] = Alphabet[i >> 6];
            Pair[i][1] = Alphabet[i & 63];
        }
    }
};
constexpr TBase64Pairs kBase64Pairs;

} // namespace

void TOut::WriteBase64(const char* P, qsizetype N)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Pieces of 57 input bytes make whole lines of 76 characters; a piece
    // of many lines at a time keeps a large input from doubling the buffer.
    constexpr qsizetype kLinesAtOnce = 1024;
    const uchar* In = reinterpret_cast<const uchar*>(P);
    while (N > 0) {
        const qsizetype Take = std::min<qsizetype>(N, 57 * kLinesAtOnce);
        const qsizetype Lines = (Take + 56) / 57;
        const qsizetype At = FBuffer.size();
        FBuffer.resize(At + (Take + 2) / 3 * 4 + Lines * 2);
        char* Out = FBuffer.data() + At;
        for (qsizetype Done = 0; Done < Take; Done += 57) {
            const qsizetype L = std::min<qsizetype>(57, Take - Done);
            const uchar* S = In + Done;
            qsizetype i = 0;
            for (; i + 3 <= L; i += 3) {
                const quint32 V = quint32(S[i]) << 16 | quint32(S[i + 1]) << 8 | S[i + 2];
                std::memcpy(Out, kBase64Pairs.Pair[V >> 12], 2);
                std::memcpy(Out + 2, kBase64Pairs.Pair[V & 4095], 2);
                Out += 4;
            }
            if (i < L) {
                const quint32 V = quint32(S[i]) << 16 | (i + 1 < L ? quint32(S[i + 1]) << 8 : 0);
                *Out++ = Alphabet[V >> 18];
                *Out++ = Alphabet[(V >> 12) & 63];
                *Out++ = i + 1 < L ? Alphabet[(V >> 6) & 63] : '=';
                *Out++ = '=';
            }
            *Out++ = '\r';
            *Out++ = '\n';
        }
        In += Take;
        N -= Take;
        if (FDevice && FBuffer.size() >= (1 << 20)) Flush();
    }
}

QByteArray TOut::NewBoundary()
{
    for (;;) {
        QByteArray B = NextBoundary();
        if (!FTaken || !FTaken(B)) return B;
    }
}

QByteArray TOut::NextBoundary()
{
    // Two rounds of a 64-bit mixer over the seed and the count.
    auto Mix = [](quint64 X) {
        X += 0x9E3779B97F4A7C15ull;
        X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
        X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
        return X ^ (X >> 31);
    };
    const quint64 A = Mix(FSeed + 2 * FCount);
    const quint64 B = Mix(FSeed + 2 * FCount + 1);
    ++FCount;
    char R[16];
    std::memcpy(R, &A, 8);
    std::memcpy(R + 8, &B, 8);
    return "=-" + QByteArray(R, sizeof R).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

void WriteBase64(TOut& Out, const QByteArray& Bytes)
{
    Out.WriteBase64(Bytes.constData(), Bytes.size());
}

void WriteBase64(TOut& Out, QIODevice& Source)
{
    Source.seek(0);
    // Whole pieces of 57 bytes, so that every line but the last is full.
    QByteArray Chunk(57 * 1024, Qt::Uninitialized);
    for (;;) {
        qint64 Got = 0;
        while (Got < Chunk.size()) {
            const qint64 n = Source.read(Chunk.data() + Got, Chunk.size() - Got);
            if (n <= 0) break;
            Got += n;
        }
        if (Got > 0) Out.WriteBase64(Chunk.constData(), Got);
        if (Got < Chunk.size()) break;
    }
}

} // namespace

struct TMimeBuilder::Impl {
    QList<QPair<QByteArray, QString>> Carried;
    QString Subject;
    bool HasSubject = false;
    QList<QPair<TMimeAddressKind, QByteArray>> Addresses; // each mailbox as written
    QDateTime Date;
    QString Text;
    QString Html;
    QString Calendar;
    QByteArray CalendarMethod;
    std::vector<TAttachment> Attachments;

    void Write(TOut& Out) const;
    quint64 Seed() const;
    void WriteHeaders(TOut& Out) const;
    void WriteAttachment(TOut& Out, const TAttachment& A, bool Inline) const;
    // Bytes carried as stored, here or in an attached message, hold Boundary.
    bool Holds(const QByteArray& Boundary) const;
    // The boundaries Out gives are held by no such bytes.
    void Guard(TOut& Out) const
    {
        Out.SetTaken([this](const QByteArray& B) { return Holds(B); });
    }
};

TMimeBuilder::TMimeBuilder()
    : d(std::make_unique<Impl>())
{
    MimeLibrary::Init();
}

TMimeBuilder::~TMimeBuilder() = default;

namespace {

// Lines "Name: value" with CR LF between them, names of printable ASCII
// other than those of a content, values of printable ASCII or UTF-8 without
// encoded words, line breaks, or blanks at either end: the parser reads
// such a value as it stands.
bool ReadPlainHeaderBlock(QByteArrayView Block, QList<QPair<QByteArray, QString>>& Out)
{
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (!Block.isEmpty()) {
        qsizetype End = Block.indexOf("\r\n");
        if (End < 0) End = Block.size();
        const QByteArrayView Line = Block.first(End);
        Block = Block.sliced(std::min(End + 2, Block.size()));
        const qsizetype Colon = Line.indexOf(':');
        if (Colon <= 0 || Colon + 2 >= Line.size() || Line[Colon + 1] != ' ') return false;
        for (const char c : Line.first(Colon))
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7F) return false;
        // The parser gives the headers of the content to the message's part.
        if (Line.first(Colon).toByteArray().toLower().startsWith("content-")) return false;
        const QByteArrayView Value = Line.sliced(Colon + 2);
        bool Ascii = true;
        for (const char c : Value) {
            if (uchar(c) < 0x20 || c == 0x7F) return false;
            if (uchar(c) >= 0x80) Ascii = false;
        }
        if (Value.front() == ' ' || Value.back() == ' ' || Value.contains("=?")) return false;
        QString Text;
        if (Ascii) {
            Text = QString::fromLatin1(Value);
        } else {
            Text = Utf8.decode(Value);
            if (Utf8.hasError()) return false;
        }
        Out.append({Line.first(Colon).toByteArray(), Text});
    }
    return true;
}

} // namespace

QList<QPair<QByteArray, QString>> ReadHeaderBlock(const QString& RawHeaders, bool Plain)
{
    QList<QPair<QByteArray, QString>> Out;
    if (RawHeaders.trimmed().isEmpty()) return Out;
    QByteArray Block = RawHeaders.toUtf8();
    while (Block.endsWith('\n') || Block.endsWith('\r')) Block.chop(1);
    if (Plain && ReadPlainHeaderBlock(Block, Out)) return Out;
    Out.clear();
    // The header block is read as a message of its own: folding, encoded
    // words and repeated names are read the way the parser reads mail.
    MimeLibrary::Init();
    Block += "\r\n\r\n";
    GRef<GMimeStream> S(g_mime_stream_mem_new_with_buffer(Block.constData(), size_t(Block.size())));
    GRef<GMimeParser> P(g_mime_parser_new_with_stream(S.get()));
    GRef<GMimeMessage> M(g_mime_parser_construct_message(P.get(), LooseOptions()));
    if (!M.get()) return Out;
    GMimeHeaderList* H = g_mime_object_get_header_list(GMIME_OBJECT(M.get()));
    const int N = g_mime_header_list_get_count(H);
    for (int i = 0; i < N; ++i) {
        GMimeHeader* Header = g_mime_header_list_get_header_at(H, i);
        const QByteArray Name(g_mime_header_get_name(Header));
        if (IsAddressHeader(Name)) {
            GChars Raw(g_mime_utils_header_unfold(g_mime_header_get_raw_value(Header)));
            Out.append({Name, QString::fromUtf8(Raw.Bytes()).trimmed()});
        } else {
            Out.append({Name, QString::fromUtf8(g_mime_header_get_value(Header))});
        }
    }
    return Out;
}

void TMimeBuilder::CarryHeaders(const QString& RawHeaders)
{
    for (auto& [Name, Value] : ReadHeaderBlock(RawHeaders))
        if (!Name.isEmpty() && !IsOwnHeader(Name)) d->Carried.append({Name, Value});
}

void TMimeBuilder::SetSubject(const QString& Subject)
{
    d->Subject = Subject;
    d->HasSubject = true;
}

void TMimeBuilder::AddAddresses(TMimeAddressKind Kind, const QList<TMimeAddress>& Addresses)
{
    for (const TMimeAddress& A : Addresses)
        if (const QByteArray Text = MailboxText(A.Name, A.Address); !Text.isEmpty()) d->Addresses.append({Kind, Text});
}

void TMimeBuilder::SetDate(const QDateTime& Date)
{
    d->Date = Date;
}

void TMimeBuilder::SetBodies(const QString& Text, const QString& Html)
{
    d->Text = Text;
    d->Html = Html;
}

void TMimeBuilder::SetCalendar(const QString& ICalendar, const QByteArray& Method)
{
    d->Calendar = ICalendar;
    d->CalendarMethod = Method;
}

void TMimeBuilder::AddAttachment(TAttachment Attachment)
{
    d->Attachments.push_back(std::move(Attachment));
}

void TMimeBuilder::Impl::WriteHeaders(TOut& Out) const
{
    static const std::pair<TMimeAddressKind, const char*> Kinds[] = {{TMimeAddressKind::From, "From"},
                                                                     {TMimeAddressKind::To, "To"},
                                                                     {TMimeAddressKind::Cc, "Cc"},
                                                                     {TMimeAddressKind::Bcc, "Bcc"}};
    for (const auto& [Kind, Name] : Kinds) {
        QByteArrayList Items;
        for (const auto& [K, Text] : Addresses)
            if (K == Kind) Items << Text;
        if (!Items.isEmpty()) Out << FoldList(Name, Items);
    }
    if (HasSubject) Out << FoldHeader("Subject", {EncodeText(Subject)});
    if (Date.isValid()) Out << "Date: " + Date.toString(Qt::RFC2822Date).toLatin1() + CRLF;
    for (const auto& [Name, Value] : Carried) {
        QByteArrayList Items;
        if (IsAddressHeader(Name)) {
            GRef<InternetAddressList> L(internet_address_list_parse(LooseOptions(), Value.toUtf8().constData()));
            for (int i = 0; L.get() && i < internet_address_list_length(L.get()); ++i)
                AppendMailbox(Items, internet_address_list_get_address(L.get(), i));
        }
        // A value that holds no address is kept as the text it is.
        Out << (Items.isEmpty() ? FoldHeader(Name, {EncodeText(Value)}) : FoldList(Name, Items));
    }
    Out << "MIME-Version: 1.0\r\n";
}

namespace {

void WriteTextPart(TOut& Out, const char* Subtype, const QString& Text, const QByteArray& Params = {})
{
    Out << QByteArray("Content-Type: text/") + Subtype + "; charset=utf-8" + Params
               + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    WriteBase64(Out, Text.toUtf8());
}

// The parts between the boundaries of a multipart, each written by its function.
template <typename F>
void WriteMultipart(TOut& Out, const char* Subtype, const QByteArray& Extra, const std::vector<F>& Parts)
{
    const QByteArray B = Out.NewBoundary();
    Out << QByteArray("Content-Type: multipart/") + Subtype + ";\r\n\tboundary=\"" + B + '"' + Extra + "\r\n\r\n";
    for (const F& Part : Parts) {
        Out << "--" + B + CRLF;
        Part(Out);
        Out << CRLF;
    }
    Out << "--" + B + "--\r\n";
}

} // namespace

namespace {

// What the bytes of a part written as they are need said of them: "7bit"
// (lines of ASCII up to 998 bytes, ended by CR LF), "8bit" (other bytes
// too) or "binary" (a zero byte, a bare CR or LF, a longer line).
class TTransferEncodingScan {
public:
    void Add(QByteArrayView Bytes)
    {
        for (const char C : Bytes) {
            const uchar B = uchar(C);
            if (FCr && B != '\n') FBinary = true;
            if (B == '\n') {
                if (!FCr) FBinary = true;
                FLine = 0;
            } else if (B != '\r' && ++FLine > 998) {
                FBinary = true;
            }
            FCr = B == '\r';
            if (B == 0) FBinary = true;
            if (B >= 0x80) FEightBit = true;
        }
    }
    QByteArray Encoding() const
    {
        return FBinary || FCr ? "binary" : FEightBit ? "8bit" : "7bit";
    }

private:
    bool FCr = false;
    bool FBinary = false;
    bool FEightBit = false;
    qsizetype FLine = 0;
};

// Calls Take with the bytes of an attachment in pieces, the last bytes of
// each piece repeated at the start of the next (Overlap), so that a text
// shorter than that is found whole in one piece.
void ReadStored(const TMimeBuilder::TAttachment& A, qsizetype Overlap, const std::function<void(QByteArrayView)>& Take)
{
    if (!A.File) {
        Take(A.Bytes);
        return;
    }
    A.File->seek(0);
    QByteArray Piece;
    while (!A.File->atEnd()) {
        const QByteArray Chunk = A.File->read(1 << 20);
        if (Chunk.isEmpty()) break;
        Piece = Piece.right(Overlap) + Chunk;
        Take(Piece);
    }
}

} // namespace

bool TMimeBuilder::Impl::Holds(const QByteArray& Boundary) const
{
    for (const TAttachment& A : Attachments) {
        if (A.Message && A.Message->d->Holds(Boundary)) return true;
        if (!A.Stored) continue;
        bool Found = false;
        ReadStored(A, Boundary.size(), [&](QByteArrayView Piece) { Found = Found || Piece.contains(Boundary); });
        if (Found) return true;
    }
    return false;
}

void TMimeBuilder::Impl::WriteAttachment(TOut& Out, const TAttachment& A, bool Inline) const
{
    if (A.Stored) {
        TTransferEncodingScan Scan;
        ReadStored(A, 0, [&Scan](QByteArrayView Piece) { Scan.Add(Piece); });
        Out << "Content-Type: message/rfc822" + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("name", A.FileName)) + CRLF;
        Out << "Content-Transfer-Encoding: " + Scan.Encoding() + CRLF;
        Out << "Content-Disposition: attachment" + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("filename", A.FileName))
                   + CRLF + CRLF;
        ReadStored(A, 0, [&Out](QByteArrayView Piece) { Out.Write(Piece.data(), Piece.size()); });
        return;
    }
    if (A.Message) {
        Out << "Content-Type: message/rfc822" + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("name", A.FileName)) + CRLF;
        Out << "Content-Disposition: attachment" + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("filename", A.FileName))
                   + CRLF + CRLF;
        A.Message->d->Write(Out);
        return;
    }
    QString Type = A.ContentType.trimmed().toLower();
    if (!IsMediaType(Type)) Type = QStringLiteral("application/octet-stream");
    Out << "Content-Type: " + Type.toLatin1() + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("name", A.FileName)) + CRLF;
    Out << "Content-Transfer-Encoding: base64\r\n";
    Out << QByteArray("Content-Disposition: ") + (Inline ? "inline" : "attachment")
               + (A.FileName.isEmpty() ? QByteArray() : MimeParameter("filename", A.FileName)) + CRLF;
    // Identifiers and locations are written as they are, within one line.
    auto Clean = [](const QString& S) {
        QByteArray B = S.toUtf8();
        B.replace('\r', ' ').replace('\n', ' ');
        return B.trimmed();
    };
    if (!A.ContentID.isEmpty()) Out << "Content-ID: <" + Clean(A.ContentID) + ">\r\n";
    if (!A.ContentLocation.isEmpty()) Out << "Content-Location: " + Clean(A.ContentLocation) + CRLF;
    Out << CRLF;
    if (A.File) WriteBase64(Out, *A.File);
    else WriteBase64(Out, A.Bytes);
}

void TMimeBuilder::Impl::Write(TOut& Out) const
{
    using TPart = std::function<void(TOut&)>;
    WriteHeaders(Out);
    // Attachments that the HTML shows by "cid:" go beside it; the rest after the body.
    std::vector<TPart> Related;
    std::vector<TPart> Mixed;
    for (const TAttachment& A : Attachments) {
        const bool Inline = !A.Message && !A.Stored && !Html.isEmpty() && !A.ContentID.isEmpty()
                            && Html.contains(QStringLiteral("cid:") + A.ContentID, Qt::CaseInsensitive);
        (Inline ? Related : Mixed).push_back([this, &A, Inline](TOut& O) { WriteAttachment(O, A, Inline); });
    }
    std::vector<TPart> Bodies;
    if (!Text.isEmpty() || Html.isEmpty()) Bodies.push_back([this](TOut& O) { WriteTextPart(O, "plain", Text); });
    if (!Html.isEmpty()) Bodies.push_back([this](TOut& O) { WriteTextPart(O, "html", Html); });
    if (!Calendar.isEmpty())
        Bodies.push_back([this](TOut& O) { WriteTextPart(O, "calendar", Calendar, "; method=" + CalendarMethod); });
    TPart Body = Bodies.size() == 1 ? Bodies.front() : [Bodies](TOut& O) { WriteMultipart(O, "alternative", {}, Bodies); };
    if (!Related.empty()) {
        const QByteArray Type = Bodies.size() == 1 ? "text/html" : "multipart/alternative";
        Related.insert(Related.begin(), Body);
        Body = [Related, Type](TOut& O) { WriteMultipart(O, "related", ";\r\n\ttype=\"" + Type + '"', Related); };
    }
    if (!Mixed.empty()) {
        Mixed.insert(Mixed.begin(), Body);
        Body = [Mixed](TOut& O) { WriteMultipart(O, "mixed", {}, Mixed); };
    }
    Body(Out);
}

quint64 TMimeBuilder::Impl::Seed() const
{
    // What tells messages apart: subject, date, the carried identifiers and
    // the sizes of the bodies and attachments. A hash of our own: Qt's
    // string hashes change from process to process.
    quint64 H = 14695981039346656037ull;
    auto Add = [&H](quint64 V) { H = (H ^ V) * 1099511628211ull; };
    auto AddText = [&Add](const QString& S) {
        for (QChar c : S) Add(c.unicode());
        Add(quint64(S.size()) << 32);
    };
    AddText(Subject);
    Add(quint64(Html.size()));
    Add(quint64(Text.size()));
    Add(quint64(Date.isValid() ? Date.toMSecsSinceEpoch() : 0));
    for (const auto& Header : Carried) AddText(Header.second);
    for (const TAttachment& A : Attachments) {
        AddText(A.FileName);
        Add(quint64(A.Bytes.size()));
    }
    return H;
}

void TMimeBuilder::Write(QIODevice& Target) const
{
    QByteArray Buffer;
    TOut Out(&Target, Buffer, d->Seed());
    d->Guard(Out);
    d->Write(Out);
    Out.Flush();
}

QByteArray TMimeBuilder::ToBytes() const
{
    QByteArray Buffer;
    AppendTo(Buffer);
    return Buffer;
}

qint64 TMimeBuilder::ContentSize() const
{
    qint64 N = (d->Text.size() + d->Html.size() + d->Calendar.size()) * 3;
    for (const TAttachment& A : d->Attachments) N += A.Message ? A.Message->ContentSize() : A.Bytes.size();
    return N;
}

void TMimeBuilder::AppendTo(QByteArray& Buffer) const
{
    TOut Out(nullptr, Buffer, d->Seed());
    d->Guard(Out);
    d->Write(Out);
}
