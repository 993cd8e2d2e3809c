/*
 * Turns a phone message backup into an HTML table in one pass over its lines. A BEGIN:VCARD line
 * opens a record, its fields are gathered up to END:VBOD or END:VMSG, and a row follows even when
 * a field is missing or the file ends early.
 */
#include "Converter/HTML/VMsg.h"

#include "Common/xFileUtil.h"
#include "Converter/HTML/TextBytes.h"

#include <QStringList>

namespace {

bool StartsText(const QString& Line, QLatin1StringView Prefix)
{
    return Line.startsWith(Prefix, Qt::CaseInsensitive);
}

QString TrimEquals(const QString& S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S[B] == u'=') ++B;
    while (E > B && S[E - 1] == u'=') --E;
    return S.mid(B, E - B);
}

} // namespace

void VMsgToHTML(const QString& VMsgFile, const QString& HTMLFile)
{
    const QStringList Lines = SplitTextLines(DecodeTextBytes(ReadFileBytes(VMsgFile, 0)));
    QStringList Out{QStringLiteral("<table>")};
    const qsizetype N = Lines.size();
    qsizetype i = 0;
    while (i < N) {
        if (Lines[i] != QLatin1String("BEGIN:VCARD")) {
            ++i;
            continue;
        }
        // Fresh for each record, so a missing field leaves an empty cell instead of the previous
        // message's value.
        QString Tel, Date, Text;
        for (; i < N; ++i) {
            const QString& Line = Lines[i];
            if (StartsText(Line, QLatin1StringView("TEL:"))) Tel = Line.mid(4);
            else if (StartsText(Line, QLatin1StringView("Date:"))) Date = Line.mid(5);
            else if (StartsText(Line, QLatin1StringView("Subject;"))) {
                // The text starts after the first ":" and runs on through the next lines until one
                // begins with "END:". Pieces are joined without a break, so "Hel=" and "lo" become
                // "Hello".
                Text = TrimEquals(Line.mid(Line.indexOf(u':') + 1));
                while (i + 1 < N && !StartsText(Lines[i + 1], QLatin1StringView("END:"))) Text += TrimEquals(Lines[++i]);
            } else if (StartsText(Line.left(8), QLatin1StringView("END:VBOD")) || StartsText(Line.left(8), QLatin1StringView("END:VMSG"))) {
                // The break skips the loop's own step, so the end line is passed here.
                ++i;
                break;
            }
        }
        // The texts are plain text: "<" or "&" in a message must not become markup.
        Out << QStringLiteral("<TR><TD>") + Date.toHtmlEscaped() + QStringLiteral("</TD><TD>") + Tel.toHtmlEscaped()
                   + QStringLiteral("</TD><TD>") + Text.toHtmlEscaped() + QStringLiteral("</TD></TR>");
    }
    Out << QStringLiteral("</table>");
    SaveTextFile(Out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), HTMLFile, false);
}
