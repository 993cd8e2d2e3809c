/*
 * Takes the lines of vCard and vCalendar text apart and undoes their escapes and encodings. Text
 * is first split into lines, which a reader then hands out one by one; each can be parsed into
 * name, parameters and raw value. The reader's position is its only state: the Take methods
 * consume the lines that continue the current one, so they belong right after the Next() that
 * returned it. Values stay encoded until the caller picks the decoder that fits.
 */
#include "Converter/Mail/ContentLine.h"

#include "Platform/Mime/MimeCharset.h"

#include <QRegularExpression>

namespace ContentLine {

QStringList SplitLines(const QString& Text)
{
    QString t = Text;
    // CR LF has to go first: replacing CR alone beforehand would turn each pair into two breaks
    // and add empty lines.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    // Only one empty piece is dropped, so "a\n\n" still gives "a" and an empty line. The split of
    // an empty text has one empty piece, so last() has something to look at.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool IsFolded(const QString& Line)
{
    return !Line.isEmpty() && (Line.at(0) == u' ' || Line.at(0) == u'\t');
}

QString TrimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

QString TrimLeftControls(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s.at(b).unicode() <= 32) ++b;
    return s.mid(b);
}

qsizetype FindColon(const QString& s)
{
    // A backslash escapes nothing here: it has no meaning in names and
    // parameters, and a value starts only after this colon.
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'"') quoted = !quoted;
        else if (s.at(i) == u':' && !quoted) return i;
    }
    return -1;
}

qsizetype FindUnescaped(const QString& s, QChar Separator)
{
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Skips the escaped character too, so an escaped quote doesn't open or close a quoted
        // part.
        if (c == u'\\') ++i;
        else if (c == u'"') quoted = !quoted;
        else if (c == Separator && !quoted) return i;
    }
    return -1;
}

QString Unescape(const QString& s, const QString& LineBreak)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s.at(i + 1);
            if (n == u'\\' || n == u',' || n == u';') { out += n; ++i; continue; }
            if (n == u'n' || n == u'N') { out += LineBreak; ++i; continue; }
        }
        out += c;
    }
    return out;
}

QStringList SplitEscaped(const QString& s, QChar Separator, const QString& LineBreak)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Splitting comes before unescaping, while escaped separators can still be told apart:
        // "a\;b;c" gives "a;b" and "c". Double quotes have no meaning here, unlike in
        // FindUnescaped.
        if (s.at(i) == u'\\') { ++i; continue; }
        if (s.at(i) == Separator) {
            parts << Unescape(s.mid(start, i - start), LineBreak);
            start = i + 1;
        }
    }
    parts << Unescape(s.mid(start), LineBreak);
    return parts;
}

QString EncodeSimpleQP(const QString& s)
{
    QString r = s;
    // "=" goes first, or the "=" of the codes added below would be encoded again.
    r.replace(u'=', QStringLiteral("=3D"));
    r.replace(u'\r', QStringLiteral("=0D"));
    r.replace(u'\n', QStringLiteral("=0A"));
    return r;
}

QString DecodeSimpleQP(const QString& s)
{
    QString r = s;
    r.replace(QStringLiteral("=0D"), QStringLiteral("\r"));
    r.replace(QStringLiteral("=0A"), QStringLiteral("\n"));
    // "=3D" comes last: the encoded form of a literal "=0D" is "=3D0D", which would otherwise end
    // up as a CR.
    r.replace(QStringLiteral("=3D"), QStringLiteral("="));
    return r;
}

QString DecodeQuotedPrintable(const QString& Header, const QString& Value)
{
    const qsizetype cs = Header.indexOf(QLatin1String("CHARSET="), 0, Qt::CaseInsensitive);
    const QByteArray charset = cs < 0 ? QByteArray() : Header.mid(cs + 8).section(u';', 0, 0).toLatin1();
    return MimeCharset::Decode(MimeCharset::DecodeQuotedPrintable(Value), charset);
}

QString ParamValue(const QString& Params, const QString& Name)
{
    QString Rest = Params;
    while (!Rest.isEmpty()) {
        const qsizetype Semi = FindUnescaped(Rest, u';');
        const QString Param = TrimControls(Semi < 0 ? Rest : Rest.left(Semi));
        Rest = Semi < 0 ? QString() : Rest.mid(Semi + 1);
        const qsizetype Eq = Param.indexOf(u'=');
        // A parameter without "=", such as a bare "WORK", is passed over; of several with the same
        // name the first wins.
        if (Eq < 0 || Param.left(Eq).trimmed().compare(Name, Qt::CaseInsensitive) != 0) continue;
        QString Value = Param.mid(Eq + 1).trimmed();
        if (Value.size() >= 2 && Value.startsWith(u'"') && Value.endsWith(u'"')) Value = Value.mid(1, Value.size() - 2);
        return Value;
    }
    return {};
}

QTimeZone ZoneOfSuffix(const QString& Suffix)
{
    const QString s = Suffix.trimmed();
    if (s.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) return QTimeZone::utc();
    static const QRegularExpression Offset(QStringLiteral("^([+-])(\\d{2})(?::?(\\d{2}))?$"));
    const QRegularExpressionMatch m = Offset.match(s);
    if (!m.hasMatch()) return {};
    const int Hours = m.captured(2).toInt(), Minutes = m.captured(3).toInt();
    if (Hours > 23 || Minutes > 59) return {};
    // "-0530" gives (5 * 60 + 30) * 60 = 19800, negated below; for "+05" the minutes' capture is
    // empty and counts as 0.
    const int Seconds = (Hours * 60 + Minutes) * 60;
    return QTimeZone(m.captured(1) == QLatin1String("-") ? -Seconds : Seconds);
}

} // namespace ContentLine

TContentLine TContentLine::Parse(const QString& Line)
{
    TContentLine l;
    const qsizetype semi = Line.indexOf(u';');
    const qsizetype colon = Line.indexOf(u':');
    // A ";" after the first colon belongs to the value: "ADR:a;b" has no parameters.
    if (colon >= 0 && (semi < 0 || colon < semi)) {
        l.Name = Line.left(colon);
        l.Value = Line.mid(colon + 1);
    } else if (semi >= 0) {
        l.Name = Line.left(semi);
        const QString rest = Line.mid(semi + 1);
        // Quoted colons are skipped: X;P="a:b":v gives the parameters P="a:b" and the value v.
        const qsizetype end = ContentLine::FindColon(rest);
        if (end >= 0) {
            l.Params = rest.left(end);
            l.Value = rest.mid(end + 1);
        } else {
            l.Value = rest;
        }
    } else {
        l.Name = Line;
    }
    return l;
}

QString TContentLineReader::TakeFolded()
{
    QString s;
    while (NextIsFolded()) s += Next().trimmed();
    return s;
}

QStringList TContentLineReader::TakeFoldedLines()
{
    QStringList lines;
    while (NextIsFolded()) lines << Next().trimmed();
    return lines;
}

QString TContentLineReader::TakeSoftBreaks(QString Value)
{
    // The colon alone decides, not a final "=" on the value, because a line with one is taken for
    // the next property. Empty lines are consumed as well and add nothing.
    while (!AtEnd() && !FLines.at(FPos).contains(u':')) {
        if (Value.endsWith(u'=')) Value.chop(1);
        Value += ContentLine::TrimLeftControls(Next());
    }
    return Value;
}
