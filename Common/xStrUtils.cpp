/*
 * Cuts a text into tokens on demand. The parser's read position rests on the start of a token or
 * at the end of the text, because delimiters are skipped in the constructor and again after each
 * token; that is why Eof is a plain comparison. Enumerators of one parser share this position, so
 * a second loop goes on where the first stopped.
 */
#include "Common/xStrUtils.h"

TStringParserEnumerator::TStringParserEnumerator(std::shared_ptr<IStringParser> AOwner)
    : FOwner(std::move(AOwner))
{
}

bool TStringParserEnumerator::MoveNext()
{
    FValid = FOwner && !FOwner->Eof();
    FCurrent = FValid ? FOwner->Next() : QString();
    return FValid;
}

TStringParserEnumerator& TStringParserEnumerator::operator++()
{
    MoveNext();
    return *this;
}

TStringParser::TStringParser(const QString& S, const CharSet& Delimiters)
    : FText(S), FDelimiters(Delimiters)
{
    // With ";, " as delimiters, ";a, b" yields "a" and "b", and a text of delimiters alone is at
    // its end at once.
    SkipDelimiters();
}

void TStringParser::SkipDelimiters()
{
    while (FCurrent < FText.size() && FDelimiters.Contains(FText[FCurrent])) ++FCurrent;
}

QString TStringParser::Next()
{
    const qsizetype Start = FCurrent;
    while (FCurrent < FText.size() && !FDelimiters.Contains(FText[FCurrent])) ++FCurrent;
    const QString Token = FText.mid(Start, FCurrent - Start);
    SkipDelimiters();
    return Token;
}

bool TStringParser::Eof() const
{
    return FCurrent >= FText.size();
}

TStringParserEnumerator TStringParser::GetEnumerator()
{
    // shared_from_this needs a parser already held by a shared_ptr, as ParseTokens makes it.
    return TStringParserEnumerator(shared_from_this());
}

std::shared_ptr<IStringParser> ParseTokens(const QString& Text, const CharSet& Delimiters)
{
    return std::make_shared<TStringParser>(Text, Delimiters);
}

std::shared_ptr<IStringParser> ParseTokens(const QString& Text, const QString& Delimiters)
{
    CharSet Set;
    for (QChar c : Delimiters) Set.Include(char16_t(c.unicode() & 0xFF));
    return ParseTokens(Text, Set);
}

std::shared_ptr<IStringParser> ParseTokens(const QString& Text, QChar Delimiter)
{
    CharSet Set;
    Set.Include(char16_t(Delimiter.unicode() & 0xFF));
    return ParseTokens(Text, Set);
}
