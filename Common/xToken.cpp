/*
 * Provides a cursor over a text, followed by free functions for words, comparison, trimming and
 * padding. In TToken, N is the 1-based position of the next character, L the length, and LastN the
 * place where the latest forward step began; N greater than L means the end. The Skip methods move
 * N and return what they passed, while their Copy counterparts also append it to Dest, which
 * gathers the output. The free functions fold case for a to z only, and they too report positions
 * counted from 1.
 */
#include "Common/xToken.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Other letters keep their case, and one character stays one character, so positions found in a
// folded text also hold in the original.
inline char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

QString AsciiUpperStr(const QString& S)
{
    QString R = S;
    for (QChar& c : R) c = QChar(AsciiUpper(c.unicode()));
    return R;
}

bool IsSpaceChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\r' || u == u' ';
}

bool IsDigitChar(QChar c)
{
    const char16_t u = c.unicode();
    // Sign and point are accepted anywhere, so SkipDigit takes "12-3.4" as one run.
    return (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
}

// 0-based index of Token in S from index From, comparing A..Z without case.
qsizetype IndexOfAsciiInsensitive(const QString& S, const QString& Token, qsizetype From)
{
    const qsizetype n = S.size(), m = Token.size();
    if (m == 0) return -1;
    for (qsizetype i = std::max<qsizetype>(From, 0); i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && AsciiUpper(S[i + k].unicode()) == AsciiUpper(Token[k].unicode())) ++k;
        if (k == m) return i;
    }
    return -1;
}

} // namespace

TToken::TToken(const QString& ASource, const CharSet& ABlanks)
    : tkEOL(QStringLiteral("\r\n")), Blanks(ABlanks)
{
    SetSource(ASource);
}

void TToken::SetSource(const QString& Value)
{
    // Starting a new text also discards the output in Dest; Blanks and tkEOL are kept.
    FSource = Value;
    L = int(Value.size());
    N = 1;
    LastN = 1;
    Dest.clear();
}

QChar TToken::CharAt(int Pos) const
{
    // Positions outside the text give the null character, so the character at N can be asked for
    // at the end too.
    return (Pos >= 1 && Pos <= L) ? FSource[Pos - 1] : QChar(0);
}

QString TToken::Piece(int From, int To) const
{
    // Both ends are inclusive: 2 to 4 of "abcdef" is "bcd". A To below From gives an empty string,
    // which is what Piece(LastN, N - 1) relies on when a step passed nothing.
    From = std::max(From, 1);
    To = std::min(To, L);
    if (To < From) return QString();
    return FSource.mid(From - 1, To - From + 1);
}

QString TToken::Copied(const QString& S)
{
    Dest += S;
    return S;
}

QChar TToken::CurrentChar() const
{
    return CharAt(N);
}

QChar TToken::SkipChar()
{
    const QChar c = CurrentChar();
    LastN = N;
    ++N;
    return c;
}

QString TToken::SkipBlanks(QChar BreakSymbol)
{
    if (N < 1) N = 1;
    LastN = N;
    while (N <= L) {
        const QChar c = FSource[N - 1];
        if (!Blanks.Contains(c)) break;
        ++N;
        // The break symbol itself is still consumed, and it has an effect only if it belongs to
        // Blanks: with a line feed as the symbol, one call ends just behind the first line feed.
        if (c == BreakSymbol) break;
    }
    return Piece(LastN, N - 1);
}

QString TToken::CopyBlanks()
{
    return Copied(SkipBlanks(QChar(0)));
}

QString TToken::SkipToken()
{
    if (N < 1) N = 1;
    LastN = N;
    while (N <= L && !Blanks.Contains(FSource[N - 1])) ++N;
    return Piece(LastN, N - 1);
}

QString TToken::CopyToken()
{
    return Copied(SkipToken());
}

QString TToken::SkipWord()
{
    // SkipToken sets LastN again, so a later CopyLast copies the word without the blanks before
    // it.
    SkipBlanks(QChar(0));
    return SkipToken();
}

QString TToken::SkipSymbol(int Length)
{
    if (N > L) return QString();
    if (N < 1) N = 1;
    Length = std::max(Length, 0);
    LastN = N;
    // Near the end the piece is shorter than Length, yet N still moves by the full Length.
    const QString R = Piece(N, N + Length - 1);
    N += Length;
    return R;
}

QString TToken::CopySymbol()
{
    return Copied(SkipSymbol(1));
}

QString TToken::SkipSpace()
{
    if (N < 1) N = 1;
    LastN = N;
    while (N <= L && IsSpaceChar(FSource[N - 1])) ++N;
    return Piece(LastN, N - 1);
}

QString TToken::CopySpace()
{
    return Copied(SkipSpace());
}

QString TToken::SkipDigit()
{
    if (N < 1) N = 1;
    LastN = N;
    while (N <= L && IsDigitChar(FSource[N - 1])) ++N;
    return Piece(LastN, N - 1);
}

QString TToken::SkipToTokenImpl(const QString& Token, bool& FindToken, bool IncludeToken,
                                Qt::CaseSensitivity Cs)
{
    // Searching for ";" from the start of "ab;cd" returns "ab" and leaves N at 3, on the token;
    // with IncludeToken it returns "ab;" and N is 4.
    if (N < 1) N = 1;
    LastN = N;
    qsizetype At = -1;
    if (!Token.isEmpty() && N <= L) {
        At = Cs == Qt::CaseSensitive ? FSource.indexOf(Token, N - 1, Qt::CaseSensitive)
                                     : IndexOfAsciiInsensitive(FSource, Token, N - 1);
    }
    // An empty token counts as not found. The rest of the text is then returned and N goes to the
    // end, so a caller who needs to tell this apart must look at FindToken.
    if (At < 0) {
        FindToken = false;
        const QString R = Piece(N, L);
        N = L + 1;
        return R;
    }
    FindToken = true;
    const int TokenPos = int(At) + 1;
    const int Len = int(Token.size());
    const int Stop = IncludeToken ? TokenPos + Len : TokenPos;
    const QString R = Piece(N, Stop - 1);
    N = Stop;
    return R;
}

QString TToken::SkipToToken(const QString& Token, bool& FindToken, bool IncludeToken)
{
    return SkipToTokenImpl(Token, FindToken, IncludeToken, Qt::CaseSensitive);
}

QString TToken::SkipToToken(const QString& Token, bool IncludeToken)
{
    bool Found = false;
    return SkipToToken(Token, Found, IncludeToken);
}

QString TToken::SkipToTokenInsensitive(const QString& Token, bool& FindToken, bool IncludeToken)
{
    return SkipToTokenImpl(Token, FindToken, IncludeToken, Qt::CaseInsensitive);
}

QString TToken::CopyToToken(const QString& Token, bool& FindToken, bool IncludeToken)
{
    return Copied(SkipToToken(Token, FindToken, IncludeToken));
}

QString TToken::CopyToToken(const QString& Token, bool IncludeToken)
{
    return Copied(SkipToToken(Token, IncludeToken));
}

QString TToken::SkipToEOL()
{
    bool Found = false;
    const QString R = SkipToToken(tkEOL, Found, false);
    // The line break is passed but not returned, so CopyToEOL leaves it out of Dest. A last line
    // without a break already ends at L + 1.
    if (Found) N += int(tkEOL.size());
    return R;
}

QString TToken::CopyToEOL()
{
    return Copied(SkipToEOL());
}

QString TToken::SkipToEOF()
{
    if (N < 1) N = 1;
    LastN = N;
    const QString R = Piece(N, L);
    N = L + 1;
    return R;
}

QString TToken::CopyToEOF()
{
    return Copied(SkipToEOF());
}

QString TToken::CopyLast()
{
    // Takes the latest forward step once more, so a caller can skip, look at the result and only
    // then decide to copy it.
    return Copied(Piece(LastN, N - 1));
}

QString TToken::CopyLast(const QString& SPrior)
{
    Dest += SPrior;
    return CopyLast();
}

void TToken::CopyDest(const QString& ADest)
{
    Dest += ADest;
}

QString TToken::PriorToken()
{
    // The character at N belongs to the token here: in "ab cd" with N at 5 the result is "cd" and
    // N moves to the blank at 3. Called again on that blank it returns an empty string and does
    // not move, so the caller must step over blanks.
    int i = N;
    while (i >= 1 && !Blanks.Contains(CharAt(i))) --i;
    if (i == N) return QString();
    const QString R = Piece(i + 1, N);
    N = std::max(i, 0);
    return R;
}

bool TToken::PriorToToken(const QString& Token, bool IncludeToken)
{
    LastN = N;
    const int Len = int(Token.size());
    if (Len == 0) return false;
    // The token must lie wholly before N. In "a;b;c" with N at 5, ";" is found at 4: N becomes 4
    // with IncludeToken, else it stays 5 and a repeated call finds the same token. N is unchanged
    // on failure.
    for (int p = std::min(N - Len, L - Len + 1); p >= 1; --p) {
        if (QStringView(FSource).mid(p - 1, Len) == Token) {
            N = IncludeToken ? p : p + Len;
            return true;
        }
    }
    return false;
}

void TToken::SkipHTMLTags()
{
    SkipBlanks(QChar(0));
    while (CurrentChar() == u'<' && N <= L) {
        bool Found = false;
        SkipToToken(QStringLiteral(">"), Found, true);
        // A tag that is never closed has already taken N to the end.
        if (!Found) break;
        SkipBlanks(QChar(0));
    }
}

// ---------------------------------------------------------------------------

int WordPosition(const QString& S, int N, const CharSet& Delims)
{
    if (N < 1) N = 1;
    const int Len = int(S.size());
    int i = 0;
    int Count = 0;
    while (i < Len) {
        while (i < Len && Delims.Contains(S[i])) ++i;
        if (i >= Len) break;
        // With comma and blank as delimiters, word 2 of ", ab cd" starts at 6; 0 means there are
        // fewer words.
        if (++Count == N) return i + 1;
        while (i < Len && !Delims.Contains(S[i])) ++i;
    }
    return 0;
}

int WordCount(const QString& S, const CharSet& Delims)
{
    int Count = 0;
    bool InWord = false;
    for (QChar c : S) {
        if (Delims.Contains(c)) {
            InWord = false;
        } else if (!InWord) {
            // Counts the changes from delimiter to word, so a run of delimiters adds no empty
            // word.
            InWord = true;
            ++Count;
        }
    }
    return Count;
}

QString ExtractWord(const QString& S, int N, const CharSet& Delims)
{
    const int Start = WordPosition(S, N, Delims);
    if (Start == 0) return QString();
    int End = Start - 1;
    while (End < S.size() && !Delims.Contains(S[End])) ++End;
    return S.mid(Start - 1, End - (Start - 1));
}

void TrimWordDelims(QString& S, const CharSet& Delims)
{
    S = TrimChars(S, Delims);
}

static int FindWholeWordImpl(const QString& S, const QString& Word, const CharSet& Delims)
{
    // Failure is -1 here, whereas WordPosition reports it as 0.
    if (Word.isEmpty()) return -1;
    const qsizetype Len = S.size(), WLen = Word.size();
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = S.indexOf(Word, From, Qt::CaseSensitive);
        if (At < 0) return -1;
        const bool Before = At == 0 || Delims.Contains(S[At - 1]);
        const bool After = At + WLen >= Len || Delims.Contains(S[At + WLen]);
        if (Before && After) return int(At) + 1;
        // Goes on one character further after a hit inside a longer word: in "category cat" the
        // hit at 1 is refused and 10 is returned.
        From = At + 1;
    }
}

int FindWholeWord(const QString& S, const QString& Word, const CharSet& Delims)
{
    return FindWholeWordImpl(S, Word, Delims);
}

int FindWholeWordText(const QString& S, const QString& Word, const CharSet& Delims)
{
    return FindWholeWordImpl(AsciiUpperStr(S), AsciiUpperStr(Word), Delims);
}

QString ReplaceAll(const QString& S, const QString& SubStr, const QString& NewStr)
{
    // An empty SubStr would otherwise match between the characters.
    if (SubStr.isEmpty()) return S;
    QString R = S;
    return R.replace(SubStr, NewStr, Qt::CaseSensitive);
}

bool EqualText(const QString& A, const QString& B)
{
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (AsciiUpper(A[i].unicode()) != AsciiUpper(B[i].unicode())) return false;
    return true;
}

bool TextInArray(const QString& S, const QStringList& Items)
{
    return std::any_of(Items.begin(), Items.end(),
                       [&](const QString& Item) { return EqualText(S, Item); });
}

QChar LastChar(const QString& S)
{
    return S.isEmpty() ? QChar(0) : S.back();
}

QString RightChars(const QString& S, int Count)
{
    if (Count <= 0) return QString();
    return Count >= S.size() ? S : S.right(Count);
}

QString TrimChars(const QString& S, const CharSet& Chars)
{
    qsizetype First = 0, Last = S.size() - 1;
    while (First <= Last && Chars.Contains(S[First])) ++First;
    while (Last >= First && Chars.Contains(S[Last])) --Last;
    // If every character is trimmed, First is Last + 1 and the length is 0.
    return S.mid(First, Last - First + 1);
}

QString RepeatChar(QChar Ch, int Count)
{
    return Count <= 0 ? QString() : QString(Count, Ch);
}

QString LeaveOutNonXmlChars(const QString& Text)
{
    QString Out;
    Out.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        // A surrogate pair is kept as a unit and the loop steps over its second half; a half
        // without its partner is dropped, as XML does not allow it.
        if (c.isHighSurrogate()) {
            if (i + 1 < n && Text[i + 1].isLowSurrogate()) {
                Out += c;
                Out += Text[++i];
            }
            continue;
        }
        const bool Control = c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        if (!Control && !c.isLowSurrogate() && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) Out += c;
    }
    return Out;
}

void WriteXmlTextElement(QXmlStreamWriter& W, const QString& Name, const QString& Text)
{
    // The writer escapes markup characters, but escaping cannot make control characters valid in
    // XML 1.0, so they are removed first.
    W.writeTextElement(Name, LeaveOutNonXmlChars(Text));
}

void PadString(QString& S, QChar Ch, int Len, int Align)
{
    // A text that is already long enough is not cut.
    const int Missing = Len - int(S.size());
    if (Missing <= 0) return;
    switch (Align) {
    case 0:
        S += RepeatChar(Ch, Missing);
        break;
    case 1:
        S = RepeatChar(Ch, Missing) + S;
        break;
    case 2: {
        // When centring, the odd character goes in front: "abc" padded to 6 with "*" becomes
        // "**abc*".
        const int Behind = Missing / 2;
        S = RepeatChar(Ch, Missing - Behind) + S + RepeatChar(Ch, Behind);
        break;
    }
    default:
        break;
    }
}
