#pragma once
// Splitting a text into tokens at a set of delimiter characters, handed out one
// by one or through a range-for loop:
//
//     for (const QString& Ext : ParseTokens(Exts, QStringLiteral(";, ")))
//
// A run of delimiters separates two tokens and never yields an empty one.

#include "Common/CharSet.h"

#include <QString>
#include <iterator>
#include <memory>

class IStringParser;

// Walks the tokens of a parser; also serves as the range-for iterator.
class TStringParserEnumerator {
public:
    explicit TStringParserEnumerator(std::shared_ptr<IStringParser> AOwner);
    // Fetches the next token as the current one; false when none is left.
    bool MoveNext();
    const QString& Current() const { return FCurrent; }

    // Range-for protocol.
    const QString& operator*() const { return FCurrent; }
    TStringParserEnumerator& operator++();
    bool operator!=(std::default_sentinel_t) const { return FValid; }

private:
    std::shared_ptr<IStringParser> FOwner;
    QString FCurrent;
    bool FValid = false;
};

class IStringParser {
public:
    virtual ~IStringParser() = default;
    // The next token; empty when none is left.
    virtual QString Next() = 0;
    // No token left. (Not "EOF": the C library defines that name as a macro.)
    virtual bool Eof() const = 0;
    virtual TStringParserEnumerator GetEnumerator() = 0;

    TStringParserEnumerator begin()
    {
        TStringParserEnumerator E = GetEnumerator();
        E.MoveNext();
        return E;
    }
    std::default_sentinel_t end() { return {}; }
};

// Made through ParseTokens (the enumerator shares ownership of the parser).
class TStringParser : public IStringParser, public std::enable_shared_from_this<TStringParser> {
public:
    TStringParser(const QString& S, const CharSet& Delimiters);
    QString Next() override;
    bool Eof() const override;
    TStringParserEnumerator GetEnumerator() override;

private:
    // The text is held by reference count (QString is implicitly shared), so a
    // temporary passed by the caller stays valid while the parser lives.
    QString FText;
    CharSet FDelimiters;
    qsizetype FCurrent = 0; // 0-based read position inside FText

    void SkipDelimiters();
};

std::shared_ptr<IStringParser> ParseTokens(const QString& Text, const CharSet& Delimiters);
// Each character of Delimiters is a delimiter (only the low 8 bits of its code count).
std::shared_ptr<IStringParser> ParseTokens(const QString& Text, const QString& Delimiters);
std::shared_ptr<IStringParser> ParseTokens(const QString& Text, QChar Delimiter);

// Range-for straight over the result of ParseTokens.
inline TStringParserEnumerator begin(const std::shared_ptr<IStringParser>& Parser) { return Parser->begin(); }
inline std::default_sentinel_t end(const std::shared_ptr<IStringParser>&) { return {}; }
