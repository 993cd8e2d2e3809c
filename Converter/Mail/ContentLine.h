#pragma once
// The content lines of vCard and vCalendar text, read by TvCard, TIdVCard and
// TvCalendar:
//
//   [group "."] name *(";" parameter) ":" value
//
// A long line is folded onto following lines that begin with a blank or a
// tab; parameter values may be quoted ("a;b:c"); text values escape "\",
// ",", ";" and line breaks with a backslash; vCard 2.1 and vCalendar 1.0
// values may be quoted-printable, with soft line breaks ending in "=", and
// base64 data runs on over folded lines. The readers make different things of
// a line on purpose (each is as lenient as the files it meets); the grammar
// they share is here, once.

#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace ContentLine {

// Text split into lines at CR LF, CR or LF. A line break at the very end
// starts no further line, so an empty text gives no line.
QStringList SplitLines(const QString& Text);

// Whether a line continues the one before it: it begins with a blank or a tab.
bool IsFolded(const QString& Line);

// Blanks and control characters (codes up to 32) taken off both ends, or off
// the start only.
QString TrimControls(const QString& s);
QString TrimLeftControls(const QString& s);

// The position of the first ":" outside double quotes (the end of a line's
// name and parameters); -1 when there is none.
qsizetype FindColon(const QString& s);
// The position of the first Separator outside double quotes and not escaped
// by a backslash; -1 when there is none.
qsizetype FindUnescaped(const QString& s, QChar Separator);

// Backslash escapes undone: "\\", "\," and "\;" give the character, "\n" and
// "\N" give LineBreak; any other backslash stays.
QString Unescape(const QString& s, const QString& LineBreak);
// The text split at the separators no backslash escapes, each piece
// unescaped.
QStringList SplitEscaped(const QString& s, QChar Separator, const QString& LineBreak);

// The quoted-printable of vCalendar lines: "=" <-> "=3D", CR <-> "=0D",
// LF <-> "=0A", and nothing else.
QString EncodeSimpleQP(const QString& s);
QString DecodeSimpleQP(const QString& s);
// A quoted-printable value decoded in the CHARSET that its name and
// parameters (Header) give; without one, or with an unknown one, as UTF-8
// when the bytes are, else in the legacy code page.
QString DecodeQuotedPrintable(const QString& Header, const QString& Value);

// The value of the parameter Name (ignoring case) in a line's parameter
// text ("TZID=\"Zone: A\";VALUE=DATE-TIME"), without its double quotes;
// empty when the parameter is not there.
QString ParamValue(const QString& Params, const QString& Name);
// The zone that ends a date-time value: "Z" is UTC; "+hh", "+hhmm" and
// "+hh:mm" (or "-") are that offset from it. Invalid for any other text.
QTimeZone ZoneOfSuffix(const QString& Suffix);

} // namespace ContentLine

// One content line taken apart. The name ends at the first ";" or ":"; when
// a ";" comes first, the parameters run from it to the first ":" outside
// double quotes, and a line without that ":" is all name and value.
struct TContentLine {
    // As written, a group prefix included: "item1.EMAIL" matches no plain
    // property name, so a grouped property is passed over.
    QString Name;
    QString Params; // the parameter text, quotes and all; empty when none
    QString Value;  // as written: not unescaped or decoded

    static TContentLine Parse(const QString& Line);
};

// The lines of a text in order, with what belongs to the current line taken
// from the following ones: folded lines, quoted-printable soft line breaks,
// base64 data.
class TContentLineReader {
public:
    explicit TContentLineReader(QStringList Lines) : FLines(std::move(Lines)) {}

    bool AtEnd() const { return FPos >= FLines.size(); }
    // The next line; the reader must not be at its end.
    const QString& Next() { return FLines.at(FPos++); }
    // Whether the line after the current one is folded onto it.
    bool NextIsFolded() const { return !AtEnd() && ContentLine::IsFolded(FLines.at(FPos)); }

    // Unfolding: the folded lines after the current one, each trimmed,
    // joined without separator (the fold's blank belongs to the fold).
    QString TakeFolded();
    // The same lines one by one, as base64 data runs on.
    QStringList TakeFoldedLines();
    // A quoted-printable value with its soft line breaks undone: while the
    // next line holds no ":" it is part of the value; the value's final "="
    // goes and the line is added without its leading blanks and controls.
    QString TakeSoftBreaks(QString Value);

private:
    QStringList FLines;
    qsizetype FPos = 0;
};
