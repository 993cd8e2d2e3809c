#pragma once
// Small text-scanning kit: a cursor over a string that hands out runs of
// characters by class, and helpers for words separated by delimiter sets.
// Positions are 1-based throughout.

#include "Common/CharSet.h"
#include "Common/TObject.h"

#include <QString>
#include <QStringList>

class QXmlStreamWriter;

class TToken : public TObject {
public:
    TToken(const QString& ASource, const CharSet& ABlanks);

    // Cursor: the position of the next character to read; Size + 1 is the end.
    int N = 1;
    // Length of the source.
    int L = 0;
    // Where the last piece handed out began.
    int LastN = 1;
    // Output that the Copy operations append to.
    QString Dest;
    // Line end used by SkipToEOL.
    QString tkEOL;
    // Blank (delimiter) characters.
    CharSet Blanks;

    int Position() const { return N; }
    void SetPosition(int Value) { N = Value; }
    int Size() const { return L; }
    const QString& Source() const { return FSource; }
    // Restarts the scanner over a new text.
    void SetSource(const QString& Value);

    // (Not "EOF": the C library defines that name as a macro.)
    bool BOF() const { return N <= L; }
    bool Eof() const { return N > L; }
    void First() { N = 1; }
    void Last() { N = L; }
    void Prior() { N = LastN; }

    // The character under the cursor; #0 outside the text.
    QChar CurrentChar() const;
    QChar SkipChar();

    QString SkipBlanks(QChar BreakSymbol = QChar(0));
    QString CopyBlanks();
    QString SkipToken();
    QString CopyToken();
    QString SkipWord();
    QString SkipSymbol(int Length);
    QString CopySymbol();
    QString SkipSpace();
    QString CopySpace();
    QString SkipDigit();

    QString SkipToToken(const QString& Token, bool& FindToken, bool IncludeToken);
    QString SkipToToken(const QString& Token, bool IncludeToken);
    // As SkipToToken, ignoring the case of A..Z / a..z.
    QString SkipToTokenInsensitive(const QString& Token, bool& FindToken, bool IncludeToken);
    QString CopyToToken(const QString& Token, bool& FindToken, bool IncludeToken);
    QString CopyToToken(const QString& Token, bool IncludeToken);

    QString SkipToEOL();
    QString CopyToEOL();
    QString SkipToEOF();
    QString CopyToEOF();

    // The last piece (LastN up to the cursor), appended to Dest.
    QString CopyLast();
    QString CopyLast(const QString& SPrior);
    void CopyDest(const QString& ADest);

    QString PriorToken();
    bool PriorToToken(const QString& Token, bool IncludeToken);
    void SkipHTMLTags();

private:
    QString FSource;

    QChar CharAt(int Pos) const;
    // The characters at positions From..To, clamped to the text.
    QString Piece(int From, int To) const;
    QString Copied(const QString& S);
    QString SkipToTokenImpl(const QString& Token, bool& FindToken, bool IncludeToken,
                            Qt::CaseSensitivity Cs);
};

// A word is a maximal run of characters outside Delims.
int WordPosition(const QString& S, int N, const CharSet& Delims);
int WordCount(const QString& S, const CharSet& Delims);
QString ExtractWord(const QString& S, int N, const CharSet& Delims);
void TrimWordDelims(QString& S, const CharSet& Delims);
// Position of Word in S as a whole word between delimiters (or the text's
// ends); -1 when there is none.
int FindWholeWord(const QString& S, const QString& Word, const CharSet& Delims);
// The same, ignoring the case of A..Z.
int FindWholeWordText(const QString& S, const QString& Word, const CharSet& Delims);

QString ReplaceAll(const QString& S, const QString& SubStr, const QString& NewStr);
// Equal when the case of A..Z is ignored.
bool EqualText(const QString& A, const QString& B);
bool TextInArray(const QString& S, const QStringList& Items);
QChar LastChar(const QString& S);
QString RightChars(const QString& S, int Count);
QString TrimChars(const QString& S, const CharSet& Chars);
QString RepeatChar(QChar Ch, int Count);
// Text without the characters XML 1.0 can't hold: controls other than tab,
// line feed and carriage return (NUL among them), U+FFFE, U+FFFF, and a
// surrogate without its pair.
QString LeaveOutNonXmlChars(const QString& Text);
// Text written as the element Name by a stream writer, those characters
// left out (the writer would write them as they are).
void WriteXmlTextElement(QXmlStreamWriter& W, const QString& Name, const QString& Text);
// Align: 0 appends, 1 prepends, 2 centres (the odd character goes in front).
void PadString(QString& S, QChar Ch, int Len, int Align);
