// Unicode text and workbooks from the HTML-viewer task's sources.
#include "Common/Exceptions.h"
#include "Converter/HTML/HTMRichText.h"
#include "OfficeFixtures.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// Bytes is a whole file: its first two bytes, the byte order mark, are dropped unchecked, so a
// caller tests for them itself. A line break at the very end would show as one more, empty line.
QStringList Utf16Lines(const QByteArray& Bytes)
{
    QStringDecoder D(QStringConverter::Utf16LE);
    return QString(D.decode(Bytes.mid(2))).split(QStringLiteral("\r\n"));
}

// The cells of the first sheet as rows of texts.
QList<QStringList> SheetRows(const QString& FileName)
{
    // String cells hold only an index into this table, so its entries are gathered first, in file
    // order. Entities stay as written in the XML.
    const QString Shared = QString::fromUtf8(ZipMember(FileName, QStringLiteral("xl/sharedStrings.xml")));
    QStringList Strings;
    static const QRegularExpression Si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto M = Si.globalMatch(Shared); M.hasNext();) Strings << M.next().captured(1);
    const QString Sheet = QString::fromUtf8(ZipMember(FileName, QStringLiteral("xl/worksheets/sheet1.xml")));
    QList<QStringList> Rows;
    static const QRegularExpression Row(QStringLiteral("<row r=\"(\\d+)\"[^>]*>(.*?)</row>"));
    static const QRegularExpression Cell(QStringLiteral("<c r=\"([A-Z]+)\\d+\"[^>]*t=\"s\"[^>]*><v>(\\d+)</v></c>"));
    for (auto M = Row.globalMatch(Sheet); M.hasNext();) {
        // The row's own number sets its place: if row 4 follows row 2, two lists are added, index
        // 2 stays empty and the cells go into the last.
        const auto R = M.next();
        while (Rows.size() < R.captured(1).toInt()) Rows << QStringList();
        // An index outside the table gives an empty text, which fails the comparison instead of
        // stopping the program.
        for (auto C = Cell.globalMatch(R.captured(2)); C.hasNext();) Rows.last() << Strings.value(C.next().captured(2).toInt());
    }
    return Rows;
}

} // namespace

TEST(HTMUnicodeText, Utf16LinesOf80Characters)
{
    QTemporaryDir Dir;
    const QString Dest = Dir.path() + QStringLiteral("/out.txt");
    QString Long;
    for (int i = 0; i < 40; ++i) Long += QStringLiteral("word%1 ").arg(i);
    // The literal is split before the "e" because a hex escape would otherwise take it as one more
    // digit.
    const QByteArray Html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; Charset=UTF-8\">"
                            "<script>hidden()</script><style>p{}</style></head><body><p>Gr\xc3\xbc\xc3\x9f" "e</p><p>" +
                            Long.toUtf8() + "</p><img src=\"http://example.invalid/a.png\"></body></html>";
    HTMExportUnicodeText(Html, Dest);
    const QByteArray Bytes = ReadAll(Dest);
    ASSERT_TRUE(Bytes.startsWith("\xff\xfe"));
    const QStringList Lines = Utf16Lines(Bytes);
    EXPECT_EQ(Lines.value(0), QStringLiteral("Grüße"));
    EXPECT_FALSE(Lines.join(u' ').contains(QStringLiteral("hidden")));
    // The long paragraph is wrapped at blanks into lines of at most 80.
    QStringList Words;
    for (int i = 1; i < Lines.size(); ++i) {
        EXPECT_LE(Lines[i].size(), 80) << Lines[i].toStdString();
        Words += Lines[i].split(u' ', Qt::SkipEmptyParts);
    }
    // The paragraph has 269 characters without its last blank, so it needs at least four lines of
    // 80, after the first line with the greeting.
    EXPECT_GT(Lines.size(), 4);
    // Equal words in equal order show that wrapping loses or cuts none, and that the picture adds
    // no text.
    EXPECT_EQ(Words.join(u' '), Long.trimmed());
}

TEST(HTMUnicodeText, WordLongerThanALineIsCut)
{
    QTemporaryDir Dir;
    const QString Dest = Dir.path() + QStringLiteral("/out.txt");
    HTMExportUnicodeText("<p>" + QByteArray(170, 'x') + "</p>", Dest);
    const QStringList Lines = Utf16Lines(ReadAll(Dest));
    // 170 characters make lines of 80, 80 and 10.
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[0].size(), 80);
    EXPECT_EQ(Lines[2].size(), 10);
}

TEST(HTMTextToWorkbook, OneRowPerLineOneCellPerWord)
{
    QTemporaryDir Dir;
    const QString Source = Dir.path() + QStringLiteral("/in.txt");
    const QString Dest = Dir.path() + QStringLiteral("/out.xlsx");
    // Bars, blanks and tabs all part words here; a run of them counts once, and a leading one
    // makes no empty cell.
    WriteAll(Source, "one|two  three\n\tlead\t\ttab |x\n\nGr\xc3\xbc\xc3\x9f" "e <&>\n");
    HTMTextToWorkbook(Source, Dest);
    const QList<QStringList> Rows = SheetRows(Dest);
    // The empty third line keeps its row, while the line break at the end adds none.
    ASSERT_EQ(Rows.size(), 4);
    EXPECT_EQ(Rows[0], (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(Rows[1], (QStringList{QStringLiteral("lead"), QStringLiteral("tab"), QStringLiteral("x")}));
    EXPECT_TRUE(Rows[2].isEmpty());
    EXPECT_EQ(Rows[3], (QStringList{QStringLiteral("Grüße"), QStringLiteral("&lt;&amp;&gt;")}));
}

TEST(HTMTextToWorkbook, MissingSourceWritesNothing)
{
    QTemporaryDir Dir;
    const QString Dest = Dir.path() + QStringLiteral("/out.xlsx");
    EXPECT_THROW(HTMTextToWorkbook(Dir.path() + QStringLiteral("/none.txt"), Dest), EFileNotFound);
    // Hidden files are listed too, so a leftover temporary file would also fail the test.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
