// The content-line grammar shared by the vCard and vCalendar readers: lines,
// folding, names, parameters, quotes, escapes, quoted-printable, base64 runs.

#include "Converter/Mail/ContentLine.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest prints a std::string as readable text, and it compares directly with the plain
// literals in the reader tests.
std::string Show(const QString& s)
{
    return s.toStdString();
}

// The "|" makes an empty piece visible and fixes the order: A:1, an empty line and B:2 show as
// [A:1||B:2].
std::string Show(const QStringList& l)
{
    return Show(u'[' + l.join(QStringLiteral("|")) + u']');
}

} // namespace

TEST(ContentLine, SplitsAtEveryKindOfLineBreak)
{
    // A closing break opens no new line. "\r\n" is one break, but a lone \r is a break of its own:
    // in "A:1\r\r\nB" the first \r ends A:1 and the \r\n ends an empty line.
    struct TCase { QString Text; QStringList Lines; };
    const TCase cases[] = {
        {QStringLiteral("A:1\r\nB:2\r\n"), {QStringLiteral("A:1"), QStringLiteral("B:2")}},
        {QStringLiteral("A:1\nB:2"), {QStringLiteral("A:1"), QStringLiteral("B:2")}},
        {QStringLiteral("A:1\rB:2\r"), {QStringLiteral("A:1"), QStringLiteral("B:2")}},
        {QStringLiteral("A:1\r\n\r\nB:2\n\n"), {QStringLiteral("A:1"), QString(), QStringLiteral("B:2"), QString()}},
        {QStringLiteral("A:1\r\r\nB"), {QStringLiteral("A:1"), QString(), QStringLiteral("B")}},
        {QString(), {}},
        {QStringLiteral("\n"), {QString()}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(ContentLine::SplitLines(c.Text)), Show(c.Lines)) << Show(c.Text);
}

TEST(ContentLine, TakesNameParametersAndValueApart)
{
    // Parameters end at the first colon outside quotes and keep their quotes. In X;P="a:b the
    // quote never closes, so its colon does not count: Params stays empty and everything after the
    // ";" becomes the value.
    struct TCase { QString Line; QString Name, Params, Value; };
    const TCase cases[] = {
        {QStringLiteral("FN:Anna Berg"), QStringLiteral("FN"), {}, QStringLiteral("Anna Berg")},
        // 2.1 parameters without names, and the 3.0 form with them.
        {QStringLiteral("TEL;WORK;VOICE:+1 555"), QStringLiteral("TEL"), QStringLiteral("WORK;VOICE"), QStringLiteral("+1 555")},
        {QStringLiteral("TEL;TYPE=WORK,VOICE:+1 555"), QStringLiteral("TEL"), QStringLiteral("TYPE=WORK,VOICE"), QStringLiteral("+1 555")},
        // A quoted parameter value holds ";" and ":" without ending anything.
        {QStringLiteral("DTSTART;TZID=\"Zone: a;b\":20240305T090702"), QStringLiteral("DTSTART"),
         QStringLiteral("TZID=\"Zone: a;b\""), QStringLiteral("20240305T090702")},
        {QStringLiteral("ADR;LABEL=\"1 Main St\\nTown\";TYPE=HOME:;;1 Main St;Town"), QStringLiteral("ADR"),
         QStringLiteral("LABEL=\"1 Main St\\nTown\";TYPE=HOME"), QStringLiteral(";;1 Main St;Town")},
        // A ":" before any ";" ends the name: the semicolons belong to the value.
        {QStringLiteral("N:Berg;Anna;;;"), QStringLiteral("N"), {}, QStringLiteral("Berg;Anna;;;")},
        {QStringLiteral("URL:http://example.com/a;b"), QStringLiteral("URL"), {}, QStringLiteral("http://example.com/a;b")},
        // A group prefix stays part of the name.
        {QStringLiteral("item1.EMAIL;TYPE=INTERNET:anna@example.com"), QStringLiteral("item1.EMAIL"),
         QStringLiteral("TYPE=INTERNET"), QStringLiteral("anna@example.com")},
        {QStringLiteral("NOTE:"), QStringLiteral("NOTE"), {}, {}},
        {QStringLiteral("NOTE;LANGUAGE=en:"), QStringLiteral("NOTE"), QStringLiteral("LANGUAGE=en"), {}},
        // No colon: a name, or a name and its value after the ";".
        {QStringLiteral("BEGINVCARD"), QStringLiteral("BEGINVCARD"), {}, {}},
        {QStringLiteral("NOTE;no colon"), QStringLiteral("NOTE"), {}, QStringLiteral("no colon")},
        {QStringLiteral("X;P=\"a:b"), QStringLiteral("X"), {}, QStringLiteral("P=\"a:b")},
        {QString(), {}, {}, {}},
    };
    for (const TCase& c : cases) {
        const TContentLine l = TContentLine::Parse(c.Line);
        EXPECT_EQ(Show(l.Name), Show(c.Name)) << Show(c.Line);
        EXPECT_EQ(Show(l.Params), Show(c.Params)) << Show(c.Line);
        EXPECT_EQ(Show(l.Value), Show(c.Value)) << Show(c.Line);
    }
}

TEST(ContentLine, FindsSeparatorsOutsideQuotesAndEscapes)
{
    // Colon and Unescaped are zero-based indexes, -1 for no match. In P="x;y:z";Q:v the quotes
    // hide the ";" at 4 and the ":" at 6, which leaves 9 and 11. In a\;b;c the escaped ";" at 2 is
    // passed over and 4 is found.
    struct TCase { QString Text; QChar Separator; qsizetype Colon, Unescaped; };
    const TCase cases[] = {
        {QStringLiteral("a;b:c"), u';', 3, 1},
        {QStringLiteral("P=\"x;y:z\";Q:v"), u';', 11, 9},
        {QStringLiteral("a\\;b;c"), u';', -1, 4},
        // A backslash escapes nothing before the value starts.
        {QStringLiteral("a\\:b"), u':', 2, -1},
        {QStringLiteral("\"open:"), u':', -1, -1},
    };
    for (const TCase& c : cases) {
        // The backslash counts for FindUnescaped but not for FindColon: in a\:b the first gives -1
        // and the second 2, for the same ":".
        EXPECT_EQ(ContentLine::FindColon(c.Text), c.Colon) << Show(c.Text);
        EXPECT_EQ(ContentLine::FindUnescaped(c.Text, c.Separator), c.Unescaped) << Show(c.Text);
    }
}

TEST(ContentLine, UndoesEscapes)
{
    const QString crlf = QStringLiteral("\r\n");
    struct TCase { QString Text, Plain; };
    // Escapes are read in pairs from the left: in c:\\temp\\new the backslash before the n is used
    // up by the one in front of it, so no line break arises. An unknown escape or a backslash at
    // the end stays as it is.
    const TCase cases[] = {
        {QStringLiteral("one\\ntwo\\Nthree"), QStringLiteral("one\r\ntwo\r\nthree")},
        {QStringLiteral("a\\,b\\;c\\\\d"), QStringLiteral("a,b;c\\d")},
        {QStringLiteral("c:\\\\temp\\\\new"), QStringLiteral("c:\\temp\\new")},
        {QStringLiteral("\\x and \\"), QStringLiteral("\\x and \\")},
        {QString(), QString()},
    };
    for (const TCase& c : cases) EXPECT_EQ(Show(ContentLine::Unescape(c.Text, crlf)), Show(c.Plain)) << Show(c.Text);

    // Separators must be judged before the text is unescaped. In a\\;b the first backslash escapes
    // the second, so the ";" still separates; unescaped first, the text would be a\;b and the ";"
    // would look escaped. A separator at the end gives an empty last piece.
    struct TSplit { QString Text; QChar Separator; QStringList Pieces; };
    const TSplit splits[] = {
        {QStringLiteral("Doe\\;Smith;Jane;;Dr."), u';',
         {QStringLiteral("Doe;Smith"), QStringLiteral("Jane"), QString(), QStringLiteral("Dr.")}},
        {QStringLiteral("a\\\\;b"), u';', {QStringLiteral("a\\"), QStringLiteral("b")}},
        {QStringLiteral("red,dark\\, blue,"), u',', {QStringLiteral("red"), QStringLiteral("dark, blue"), QString()}},
        {QStringLiteral("line\\none"), u';', {QStringLiteral("line\r\none")}},
        {QString(), u';', {QString()}},
    };
    for (const TSplit& c : splits)
        EXPECT_EQ(Show(ContentLine::SplitEscaped(c.Text, c.Separator, crlf)), Show(c.Pieces)) << Show(c.Text);
}

TEST(ContentLine, DecodesQuotedPrintable)
{
    // The header's parameters give the charset, in capitals or small letters. Without one, C3 B6
    // is read as UTF-8, while a lone F6 is not valid UTF-8 and is taken as a single-byte
    // character; both give the same letter.
    struct TCase { QString Header, Value, Text; };
    const TCase cases[] = {
        {QStringLiteral("FN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-5"), QStringLiteral("=BF=E0=D8=D2=D5=E2"),
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {QStringLiteral("FN;charset=iso-8859-1;QUOTED-PRINTABLE"), QStringLiteral("J=F6rg"), QStringLiteral("J\u00f6rg")},
        {QStringLiteral("FN;ENCODING=QUOTED-PRINTABLE"), QStringLiteral("J=C3=B6rg =3D x"), QStringLiteral("J\u00f6rg = x")},
        {QStringLiteral("FN;ENCODING=QUOTED-PRINTABLE"), QStringLiteral("J=F6rg"), QStringLiteral("J\u00f6rg")},
        {QStringLiteral("NOTE;QUOTED-PRINTABLE"), QStringLiteral("a=0D=0Ab"), QStringLiteral("a\r\nb")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(ContentLine::DecodeQuotedPrintable(c.Header, c.Value)), Show(c.Text)) << Show(c.Value);

    // The simple form of calendar lines: three escapes, both ways.
    const QString text = QStringLiteral("a=b\r\nc=3D");
    // The "=" itself must be escaped too: the literal =3D in the text travels as =3D3D and would
    // otherwise come back as a bare "=".
    EXPECT_EQ(Show(ContentLine::EncodeSimpleQP(text)), "a=3Db=0D=0Ac=3D3D");
    EXPECT_EQ(Show(ContentLine::DecodeSimpleQP(ContentLine::EncodeSimpleQP(text))), Show(text));
    // Other codes are left alone, and the hex digits must be capitals: =0a stays as written,
    // although =0A is decoded.
    EXPECT_EQ(Show(ContentLine::DecodeSimpleQP(QStringLiteral("=41=0a"))), "=41=0a");
}

TEST(ContentLineReader, UnfoldsLinesThatBeginWithABlankOrATab)
{
    // Next hands out one line, and TakeFolded then consumes the continuation lines behind it. They
    // are trimmed at both ends and joined without a blank, so " two" and "\t three " give
    // twothree.
    TContentLineReader r({QStringLiteral("DESCRIPTION:one"), QStringLiteral(" two"), QStringLiteral("\t three "),
                          QStringLiteral("SUMMARY:x"), QStringLiteral("  ")});
    EXPECT_EQ(Show(r.Next()), "DESCRIPTION:one");
    EXPECT_TRUE(r.NextIsFolded());
    EXPECT_EQ(Show(r.TakeFolded()), "twothree");
    EXPECT_EQ(Show(r.Next()), "SUMMARY:x");
    // The line of two blanks adds no text but is still consumed; otherwise AtEnd would be false
    // below.
    EXPECT_EQ(Show(r.TakeFolded()), "");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.NextIsFolded());
    EXPECT_EQ(Show(r.TakeFolded()), "");
}

TEST(ContentLineReader, TakesBase64DataLineByLine)
{
    TContentLineReader r({QStringLiteral("PHOTO;ENCODING=BASE64;TYPE=JPEG:"), QStringLiteral(" /9j/4AAQ"),
                          QStringLiteral("\tSkZJRg=="), QStringLiteral(" "), QStringLiteral(""), QStringLiteral("END:VCARD")});
    r.Next();
    // Where TakeFolded joins the lines, this keeps them apart. The line of one blank gives an
    // empty entry and does not end the data.
    EXPECT_EQ(Show(r.TakeFoldedLines()), Show(QStringList{QStringLiteral("/9j/4AAQ"), QStringLiteral("SkZJRg=="), QString()}));
    // The empty line ends the data: it does not begin with a blank.
    EXPECT_EQ(Show(r.Next()), "");
    EXPECT_EQ(Show(r.Next()), "END:VCARD");
}

TEST(ContentLineReader, JoinsQuotedPrintableSoftLineBreaks)
{
    TContentLineReader r({QStringLiteral("NOTE;ENCODING=QUOTED-PRINTABLE:first=20="), QStringLiteral("  second="),
                          QStringLiteral("third"), QStringLiteral("TEL:1"), QStringLiteral("FN;QUOTED-PRINTABLE:last=")});
    r.Next();
    // The caller passes the value of the current line and the reader supplies what follows. A
    // closing "=" is dropped and the next line appended without its leading blanks; "second=" ends
    // in "=" again, so third is joined as well. The =20 stays encoded here.
    EXPECT_EQ(Show(r.TakeSoftBreaks(QStringLiteral("first=20="))), "first=20secondthird");
    EXPECT_EQ(Show(r.Next()), "TEL:1");
    // A line holding a ":" starts a new property, and the last line has no continuation.
    EXPECT_EQ(Show(r.TakeSoftBreaks(QStringLiteral("1"))), "1");
    r.Next();
    // With nothing left to join, the closing "=" is kept.
    EXPECT_EQ(Show(r.TakeSoftBreaks(QStringLiteral("last="))), "last=");
}
