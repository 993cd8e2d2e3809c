// XPS documents as other readers read them: MuPDF's mutool and libgxps's
// xpstopdf (its PDF read by pdftotext) get the text the PDF of the same
// message holds; fontTools reads every font part table by table.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Platform/Pdf/TrueTypeBuilder.h"
#include "Platform/Pdf/XpsWriter.h"
#include "TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>

using namespace mailfakes;

namespace {

// What mutool reads of an XPS document: its text, and what it warned of.
struct TMutoolRead {
    bool Ok = false;
    QString Text, Warnings;
};

TMutoolRead MutoolText(const QString& File)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("text.txt"));
    const TToolRun R = RunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                           QStringLiteral("-o"), Out, File});
    QFile F(Out);
    TMutoolRead Read{R.Ok && F.open(QIODevice::ReadOnly), QString(), R.Output};
    Read.Text = QString::fromUtf8(F.readAll());
    return Read;
}

// What fontTools reads of each font part of an XPS document (data/Xps/font_parts.py).
QJsonArray FontParts(const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_TEST_DATA "/Xps/font_parts.py"), File});
    if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
        ADD_FAILURE() << P.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(P.readAllStandardOutput()).array();
}

QByteArray StreamObject(const QByteArray& Data)
{
    return "<< /Length " + QByteArray::number(Data.size()) + " >>stream\n" + Data + "\nendstream";
}

// A TrueType program of one glyph (id 1): a square, or a triangle.
QByteArray OneGlyphFont(bool Square, const QByteArray& Family)
{
    std::vector<TTrueTypeGlyph> Glyphs(2);
    TTrueTypeOutline& O = Glyphs[1].Outline;
    O.MoveTo(100, 0);
    O.LineTo(900, 0);
    if (Square) O.LineTo(900, 800);
    O.LineTo(100, 800);
    O.Close();
    Glyphs[1].Advance = 1000;
    return BuildTrueTypeFont(Glyphs, 1000, Family);
}

// A composite font over the program of object Program, written in place
// (not an object of its own, so that it is read each time it is used).
QByteArray DirectFont(const QByteArray& Name, int Program, int ToUnicode)
{
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + Name + " /Encoding /Identity-H /ToUnicode "
           + QByteArray::number(ToUnicode) + " 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + Name
           + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [1 [1000]] /FontDescriptor << "
             "/Type /FontDescriptor /FontName /" + Name + " /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
             "/Descent -200 /CapHeight 800 /StemV 80 /FontFile2 " + QByteArray::number(Program) + " 0 R >> >>] >>";
}

// The text of an XPS document as each reader gets it, blanks made one.
struct TReadersText {
    QString Mutool, Gxps;
};

TReadersText ReadersText(const QString& File)
{
    const TMutoolRead Mutool = MutoolText(File);
    EXPECT_TRUE(Mutool.Ok) << Mutool.Warnings.toStdString();
    return {Mutool.Text.simplified(), XpsText(File).simplified()};
}

// The text of a PDF as pdftotext reads it, blanks made one.
QString PdfReadText(const QString& File)
{
    return RunTool(QStringLiteral("pdftotext"), {File, QStringLiteral("-")}).Output.simplified();
}

// A message run to PDF and to XPS: the two files.
std::pair<QString, QString> PdfAndXps(const QString& Html, QTemporaryDir& Keep, const std::function<void(TMailProperties&)>& Setup = {})
{
    QString Files[2];
    for (const TMailConvertType Type : {mctPDF, mctXPS}) {
        PdfRun R(Type);
        if (Setup) Setup(*R.P);
        R.Add(Mail(QStringLiteral("Text"), Html));
        EXPECT_TRUE(R.Execute());
        const QString Name = Type == mctPDF ? QStringLiteral("Text.pdf") : QStringLiteral("Text.xps");
        QString& Kept = Files[Type == mctPDF ? 0 : 1];
        Kept = Keep.filePath(Name);
        EXPECT_TRUE(QFile::copy(R.File(Name), Kept)) << Name.toStdString();
    }
    return {Files[0], Files[1]};
}

// The message of ClustersHtml run to PDF and to XPS once, with what
// pdftotext reads of the PDF and what both readers read of the XPS.
struct TClusters {
    QTemporaryDir Dir;
    QString Pdf;
    TReadersText Read;
    QString GxpsLines;  // what xpstopdf reads, line by line
};

const TClusters& Clusters()
{
    static const std::unique_ptr<TClusters> Made = [] {
        auto C = std::make_unique<TClusters>();
        const auto [Pdf, Xps] = PdfAndXps(ClustersHtml(), C->Dir);
        C->Pdf = PdfReadText(Pdf);
        C->Read = ReadersText(Xps);
        C->GxpsLines = XpsText(Xps);
        return C;
    }();
    return *Made;
}

// Text read by pdftotext with the marks that open a line put at its end. On
// a page of mostly left-to-right text poppler reads a line's characters from
// left to right and turns around what runs right to left; a mark is no
// right-to-left letter to it, so the last marks of a line's last Hebrew or
// Arabic word, its leftmost characters, come before the line.
QString MarksToLineEnds(const QString& Text)
{
    QStringList Lines;
    for (QString Line : Text.split(QLatin1Char('\n'))) {
        Line = BlankWords(Line).join(QLatin1Char(' '));
        qsizetype Marks = 0;
        while (Marks < Line.size() && Line.at(Marks).category() == QChar::Mark_NonSpacing) ++Marks;
        Lines << Line.mid(Marks) + Line.left(Marks);
    }
    return Lines.join(QLatin1Char('\n'));
}

// Text without its blanks and marks.
QString Letters(const QString& Text)
{
    QString Out;
    for (const QString& W : BlankWords(Text))
        for (const QChar C : W)
            if (C.category() != QChar::Mark_NonSpacing) Out += C;
    return Out;
}

bool RightToLeftWord(const QString& Word)
{
    return std::any_of(Word.begin(), Word.end(), [](QChar C) { return C.direction() == QChar::DirR || C.direction() == QChar::DirAL; });
}

// A link as a reader reads it: page, address, area in points.
struct TLink {
    int Page = 0;
    QString Address;
    QRectF Area;
};

// The links of lines "page address x0 y0 x1 y1" (data/Xps/*_links.*).
QList<TLink> ReadLinks(const QString& Lines)
{
    QList<TLink> Links;
    for (const QString& Line : Lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList F = Line.split(QLatin1Char(' '));
        if (F.size() != 6) continue;
        Links << TLink{F[0].toInt(), F[1], QRectF(QPointF(F[2].toDouble(), F[3].toDouble()), QPointF(F[4].toDouble(), F[5].toDouble()))};
    }
    return Links;
}

QList<TLink> MutoolLinks(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("mutool"), {QStringLiteral("run"), QStringLiteral(WENDLORE_TEST_DATA "/Xps/mutool_links.js"), File});
    EXPECT_TRUE(R.Ok) << R.Output.toStdString();
    return ReadLinks(R.Output);
}

QList<TLink> GxpsLinks(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_TEST_DATA "/Xps/gxps_links.py"), File});
    EXPECT_TRUE(R.Ok) << R.Output.toStdString();
    return ReadLinks(R.Output);
}

// Whether Links holds one to Address on Page over Area (within a point).
bool HasLink(const QList<TLink>& Links, int Page, const QString& Address, const QRectF& Area)
{
    auto Near = [](double A, double B) { return std::abs(A - B) <= 1; };
    return std::any_of(Links.begin(), Links.end(), [&](const TLink& L) {
        return L.Page == Page && L.Address == Address && Near(L.Area.left(), Area.left()) && Near(L.Area.top(), Area.top())
               && Near(L.Area.right(), Area.right()) && Near(L.Area.bottom(), Area.bottom());
    });
}

} // namespace

// The fonts of the page header and footer (stamped by our own PDF writer,
// which leaves out the tables PDF readers don't use) and of the body: each
// font part is a whole font, which fontTools reads table by table, and in
// which mutool finds a cmap; both readers get the stamped text.
TEST(XpsReaders, FontPartsAreWholeFonts)
{
    PdfRun R(mctXPS);
    R.P->Title()->Header().SetText(QStringLiteral("Harbour master, page [page]"));
    R.P->Title()->Footer().SetText(QStringLiteral("港务处 [page] / [pages]"));
    R.Add(Mail(QStringLiteral("Fonts"), QStringLiteral("<p>Berths and tides for the week.</p>")));
    ASSERT_TRUE(R.Execute());
    const QString File = R.File(QStringLiteral("Fonts.xps"));

    const QJsonArray Parts = FontParts(File);
    ASSERT_GE(Parts.size(), 3);
    const QStringList Required{QStringLiteral("cmap"), QStringLiteral("head"), QStringLiteral("hhea"), QStringLiteral("hmtx"),
                               QStringLiteral("maxp"), QStringLiteral("name"), QStringLiteral("OS/2"), QStringLiteral("post"),
                               QStringLiteral("glyf"), QStringLiteral("loca")};
    QString Characters;
    for (const QJsonValue& V : Parts) {
        const QJsonObject Part = V.toObject();
        const std::string Name = Part[QStringLiteral("part")].toString().toStdString();
        EXPECT_EQ(Part[QStringLiteral("error")].toString(), QString()) << Name;
        QStringList Tables;
        for (const QJsonValue& T : Part[QStringLiteral("tables")].toArray()) Tables << T.toString();
        for (const QString& T : Required) EXPECT_TRUE(Tables.contains(T)) << Name << " has no " << T.toStdString();
        Characters += Part[QStringLiteral("characters")].toString();
    }
    // The cmaps map the characters drawn.
    for (const QChar C : QStringLiteral("Hbr港务处/"))
        EXPECT_TRUE(Characters.contains(C)) << QString(C).toStdString();

    const TMutoolRead Mutool = MutoolText(File);
    ASSERT_TRUE(Mutool.Ok) << Mutool.Warnings.toStdString();
    EXPECT_FALSE(Mutool.Warnings.contains(QLatin1String("cmap"))) << Mutool.Warnings.toStdString();
    const QString Gxps = XpsText(File);
    for (const QString& Text : {Mutool.Text.simplified(), Gxps.simplified()}) {
        EXPECT_TRUE(Text.contains(QStringLiteral("Harbour master, page 1"))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("港务处 1 / 1"))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("Berths and tides for the week."))) << Text.toStdString();
    }
}

// Two fonts that are no objects of their own are read each time they are
// set; the second, read after the first was let go, keeps a part of its own.
TEST(XpsReaders, FontsReadAnewKeepTheirOwnParts)
{
    const QByteArray Map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
                           "endcodespacerange 1 beginbfchar <0001> <0041> endbfchar endcmap end end";
    const QByteArray Content = "BT /F1 24 Tf 72 700 Td <0001> Tj /F2 24 Tf <0001> Tj /F1 24 Tf <0001> Tj /F2 24 Tf <0001> Tj ET";
    const QByteArray Pdf = PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << "
                                  "/F1 " + DirectFont("Square", 5, 7) + " /F2 " + DirectFont("Triangle", 6, 7) + " >> >> >>",
                                  StreamObject(Content), StreamObject(OneGlyphFont(true, "Square")),
                                  StreamObject(OneGlyphFont(false, "Triangle")), StreamObject(Map)});
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("fonts.xps"));
    QStringList Warnings;
    ASSERT_TRUE(WriteXpsFromPdf(Pdf, File, Warnings));
    EXPECT_EQ(Warnings, QStringList());

    // The glyphs of each font in turn, each with the part of its own font.
    const QString Page = ZipMember(File, QStringLiteral("Documents/1/Pages/1.fpage"));
    static const QRegularExpression FontUri(QStringLiteral("<Glyphs [^>]*FontUri=\"([^\"]+)\""));
    QStringList Used;
    for (auto It = FontUri.globalMatch(Page); It.hasNext();) Used << It.next().captured(1);
    ASSERT_EQ(Used.size(), 4) << Page.toStdString();
    EXPECT_NE(Used[0], Used[1]);
    EXPECT_EQ(Used[0], Used[2]);
    EXPECT_EQ(Used[1], Used[3]);
    EXPECT_EQ(FontParts(File).size(), 2);
}

// Combining marks drawn as glyphs of their own (Thai, Devanagari) and a
// sign the font draws with two glyphs ("≠" as "=" and a slash): every glyph
// is in the cluster of its characters, so both readers get the text the
// PDF holds, each character once. A glyph drawn for several characters (a
// Devanagari conjunct) is written with the font's empty glyph for the
// characters more, so that MuPDF, which gives one character per glyph,
// gets them too.
TEST(XpsReaders, EveryCharacterIsInItsCluster)
{
    const QStringList Cases{QStringLiteral("สวัสดี ครับ"), QStringLiteral("หิมะตก ที่นี่"), QStringLiteral("हिंदी भाषा"),
                            QStringLiteral("a ≠ b"), QStringLiteral("हिन्दी")};
    QString Html;
    for (const QString& C : Cases) Html += QStringLiteral("<p>") + C + QStringLiteral("</p>");
    QTemporaryDir Dir;
    const auto [Pdf, Xps] = PdfAndXps(Html, Dir);
    // Without blanks: readers space a sign drawn over another their own way.
    auto Unspaced = [](QString Text) { return Text.remove(QLatin1Char(' ')); };
    const QString PdfText = Unspaced(PdfReadText(Pdf));
    const TReadersText Read = ReadersText(Xps);
    for (const QString& C : Cases) {
        ASSERT_TRUE(PdfText.contains(Unspaced(C))) << PdfText.toStdString();
        EXPECT_TRUE(Unspaced(Read.Gxps).contains(Unspaced(C))) << C.toStdString() << " in " << Read.Gxps.toStdString();
        EXPECT_TRUE(Unspaced(Read.Mutool).contains(Unspaced(C))) << C.toStdString() << " in " << Read.Mutool.toStdString();
    }
    EXPECT_FALSE(Read.Mutool.contains(QChar(0xFFFD))) << Read.Mutool.toStdString();
}

// Thai vowels and tone marks, Arabic vowel marks and Hebrew points are
// glyphs that stand for no character of their own, drawn back over their
// letter or above or below the baseline, some of them for a vowel drawn
// in two parts: each is in the cluster of its letter, so both readers give
// each word as it is written, each mark once (xpstopdf read "น้ำ�าท่วม",
// "กิ่่งไม้", "กำ ลังใจ", doubled Arabic letters and broken Hebrew words;
// mutool U+FFFD and Arabic words last letter first). pdftotext reads the
// marks of the PDF's right-to-left words its own way, before their letter:
// what the PDF holds of those words is their letters. (xpstopdf's PDF, read
// by pdftotext, has a line's last marks before the line: MarksToLineEnds.)
TEST(XpsReaders, MarksOfThaiArabicAndHebrewStayWithTheirLetters)
{
    const TClusters& C = Clusters();
    const QStringList Thai{QStringLiteral("สวัสดีครับ"), QStringLiteral("น้ำท่วม"), QStringLiteral("กิ่งไม้"),
                           QStringLiteral("กำลังใจ"), QStringLiteral("ทำงาน")};
    const QStringList RightToLeft{QStringLiteral("الدَّرْسَ"), QStringLiteral("مَدْرَسَةٌ"), QStringLiteral("كِتَابٌ"),
                                  QStringLiteral("שָׁלוֹם"), QStringLiteral("עוֹלָם")};
    const QStringList PdfWords = BlankWords(C.Pdf);
    for (const QString& W : Thai) ASSERT_TRUE(PdfWords.contains(W)) << W.toStdString() << " in " << C.Pdf.toStdString();
    for (const QString& W : RightToLeft) ASSERT_TRUE(Letters(C.Pdf).contains(Letters(W))) << W.toStdString();
    for (const auto& [Reader, Text] : {std::pair{"mutool", C.Read.Mutool}, std::pair{"xpstopdf", MarksToLineEnds(C.GxpsLines)}}) {
        const QStringList Read = BlankWords(Text);
        for (const QString& W : Thai + RightToLeft)
            EXPECT_TRUE(Read.contains(W)) << Reader << ": " << W.toStdString() << " in " << Text.toStdString();
        EXPECT_FALSE(Text.contains(QChar(0xFFFD))) << Reader << ": " << Text.toStdString();
    }
}

// MuPDF gives each glyph of a cluster the last character its map counts,
// and counts characters where the format counts UTF-16 code units: it lost
// letters of ligatures, Devanagari conjuncts, a letter and its accent drawn
// as one glyph and an emoji of three people, and the text after characters
// beyond the basic plane drifted ("oice", "caf́", "श्री" without its "श",
// one person, "𠀁 xtension"). Each character now has a glyph of its own (the
// font's empty glyph for characters more than the cluster's glyphs), and a
// character beyond the basic plane ends its Glyphs element: both readers
// find every word of the PDF that runs left to right, each as often.
TEST(XpsReaders, BothReadersFindEveryWordOfLigaturesAndClusters)
{
    const TClusters& C = Clusters();
    QStringList Expected;
    for (const QString& W : BlankWords(C.Pdf))
        if (!RightToLeftWord(W)) Expected << W;
    for (const QString& W : {QStringLiteral("office"), QStringLiteral("flight,"), QStringLiteral("title"), QStringLiteral("cafe\u0301"),
                             QStringLiteral("श्रीमान्"), QStringLiteral("क्षेत्र"), QStringLiteral("👨\u200D👩\u200D👧"),
                             QStringLiteral("𠀀𠀁𠀂"), QStringLiteral("extension"), QStringLiteral("several")})
        ASSERT_TRUE(Expected.contains(W)) << W.toStdString() << " in " << C.Pdf.toStdString();
    for (const auto& [Reader, Text] : {std::pair{"mutool", C.Read.Mutool}, std::pair{"xpstopdf", C.Read.Gxps}}) {
        QStringList Read = BlankWords(Text), Missing;
        for (const QString& W : Expected)
            if (!Read.removeOne(W)) Missing << W;
        EXPECT_EQ(Missing, QStringList()) << Reader << ": " << Text.toStdString();
    }
}

// A glyph the ToUnicode map leaves out (a space drawn at a line's end) has
// the character the font program's cmap gives it, as PDF readers take it:
// no reader gets a glyph without a character.
TEST(XpsReaders, AGlyphTheMapLeavesOutHasTheCharacterOfItsFont)
{
    QFile FontFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(FontFile.open(QIODevice::ReadOnly));
    const QByteArray Program = FontFile.readAll();
    const QRawFont Raw(Program, 1000);
    ASSERT_TRUE(Raw.isValid());
    // Glyph ids as codes (Identity-H over CIDToGIDMap Identity), each with
    // its width; the ToUnicode map names every glyph but the space's.
    QByteArray Widths, Map;
    int Mapped = 0;
    auto Codes = [&](const QString& Text) {
        QByteArray Hex;
        const QList<quint32> Glyphs = Raw.glyphIndexesForString(Text);
        const QList<QPointF> Advances = Raw.advancesForGlyphIndexes(Glyphs);
        for (qsizetype i = 0; i < Glyphs.size(); ++i) {
            const QByteArray Code = QByteArray::number(Glyphs[i], 16).rightJustified(4, '0');
            Hex += Code;
            Widths += QByteArray::number(Glyphs[i]) + " [" + QByteArray::number(qRound(Advances[i].x())) + "] ";
            if (Text[i] == QLatin1Char(' ')) continue;
            Map += '<' + Code + "> <" + QByteArray::number(Text[i].unicode(), 16).rightJustified(4, '0') + "> ";
            ++Mapped;
        }
        return '<' + Hex + '>';
    };
    const QByteArray Content = "BT /F1 24 Tf 72 700 Td " + Codes(QStringLiteral("Ready To ")) + " Tj 0 -30 Td "
                               + Codes(QStringLiteral("Beat the storm")) + " Tj ET";
    const QByteArray ToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> "
                                 "<FFFF> endcodespacerange " + QByteArray::number(Mapped) + " beginbfchar " + Map
                                 + "endbfchar endcmap end end";
    const QByteArray Pdf = PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         StreamObject(Content),
         "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /ToUnicode 7 0 R /DescendantFonts [<< "
         "/Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
         "/Supplement 0 >> /CIDToGIDMap /Identity /W [" + Widths + "] /FontDescriptor << /Type /FontDescriptor /FontName "
         "/DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 "
         "/StemV 80 /FontFile2 6 0 R >> >>] >>",
         StreamObject(Program), StreamObject(ToUnicode)});
    QTemporaryDir Dir;
    const QString PdfFile = Dir.filePath(QStringLiteral("space.pdf")), XpsFile = Dir.filePath(QStringLiteral("space.xps"));
    WriteTestFile(PdfFile, Pdf);
    QStringList Warnings;
    ASSERT_TRUE(WriteXpsFromPdf(Pdf, XpsFile, Warnings));
    EXPECT_EQ(Warnings, QStringList());

    const QString Expected = QStringLiteral("Ready To Beat the storm");
    ASSERT_EQ(PdfReadText(PdfFile), Expected);
    const TReadersText Read = ReadersText(XpsFile);
    EXPECT_EQ(Read.Mutool, Expected);
    EXPECT_EQ(Read.Gxps, Expected);
}

// Hebrew and Arabic, in a right-to-left paragraph and within left-to-right
// text: their runs carry BidiLevel 1 and their characters in the order of
// the text, so both readers get each word as it is written (they were read
// backwards, "תירבע" for "עברית").
TEST(XpsReaders, RightToLeftTextKeepsTheOrderOfItsWords)
{
    const QStringList RightToLeft{QStringLiteral("עברית"), QStringLiteral("שלום"), QStringLiteral("العربية"),
                                  QStringLiteral("مرحبا"), QStringLiteral("بالعالم")};
    const QString Html = QStringLiteral("<p>Greetings: עברית שלום and العربية</p>"
                                        "<p dir=\"rtl\">مرحبا بالعالم עברית שלום</p>");
    QTemporaryDir Dir;
    const auto [Pdf, Xps] = PdfAndXps(Html, Dir);
    const QStringList PdfWords = Words(PdfReadText(Pdf));
    const TReadersText Read = ReadersText(Xps);
    const QStringList MutoolWords = Words(Read.Mutool), GxpsWords = Words(Read.Gxps);
    for (const QString& W : RightToLeft) {
        ASSERT_TRUE(PdfWords.contains(W)) << W.toStdString();
        EXPECT_TRUE(MutoolWords.contains(W)) << W.toStdString() << " in " << Read.Mutool.toStdString();
        EXPECT_TRUE(GxpsWords.contains(W)) << W.toStdString() << " in " << Read.Gxps.toStdString();
    }
    for (const QString& W : {QStringLiteral("Greetings"), QStringLiteral("and")}) {
        EXPECT_TRUE(MutoolWords.contains(W)) << Read.Mutool.toStdString();
        EXPECT_TRUE(GxpsWords.contains(W)) << Read.Gxps.toStdString();
    }
    // The runs say their direction.
    const QString Page = ZipMember(Xps, QStringLiteral("Documents/1/Pages/1.fpage"));
    for (const QString& W : {QStringLiteral("עברית"), QStringLiteral("مرحبا")})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("<Glyphs [^>]*BidiLevel=\"1\"[^>]*UnicodeString=\"%1\"").arg(W))
                        .match(Page)
                        .hasMatch())
            << W.toStdString();
}

// Page footers whose text the footer's font lacks, stamped by our own PDF
// writer: the characters come from fallback fonts, and every glyph of the
// stamp maps to its characters, in the PDF (pdftotext) and in the XPS (both
// readers). Qt's PDF writer mapped glyphs back through the basic plane of
// a font's cmap only: an emoji had no text, and pdftotext lost the page
// numbers after it.
TEST(XpsReaders, StampedTextMapsEveryGlyph)
{
    struct TCase {
        QString Footer, Font, Expected;
    };
    const QList<TCase> Cases{{QStringLiteral("Harbour 🚢 [page] / [pages]"), QString(), QStringLiteral("Harbour 🚢 1 / 1")},
                             {QStringLiteral("页脚 [page] / [pages]"), QStringLiteral("Tahoma"), QStringLiteral("页脚 1 / 1")}};
    for (const TCase& C : Cases) {
        QTemporaryDir Dir;
        const auto [Pdf, Xps] = PdfAndXps(QStringLiteral("<p>Berths for the week.</p>"), Dir, [&](TMailProperties& P) {
            P.Title()->Footer().SetText(C.Footer);
            if (!C.Font.isEmpty()) P.Title()->Footer().Font().SetName(C.Font);  // as a settings file sets it
        });
        const std::string Case = C.Footer.toStdString();
        const QString PdfText = PdfReadText(Pdf);
        EXPECT_TRUE(PdfText.contains(C.Expected)) << Case << ": " << PdfText.toStdString();
        const TReadersText Read = ReadersText(Xps);
        EXPECT_TRUE(Read.Mutool.contains(C.Expected)) << Case << ": " << Read.Mutool.toStdString();
        EXPECT_TRUE(Read.Gxps.contains(C.Expected)) << Case << ": " << Read.Gxps.toStdString();
    }
}

// The links of the PDF (to web pages and mail addresses, in the message's
// header and in its body) are links of the XPS page over the same areas:
// MuPDF and libgxps read each. libgxps resolves every address against the
// folder of its page (it reads "http://a" as "/Documents/1/Pages/http:/a").
TEST(XpsReaders, LinksOfThePdfLeadTheSameWay)
{
    QTemporaryDir Dir;
    const auto [Pdf, Xps] = PdfAndXps(QStringLiteral("<p>Tides: <a href=\"http://harbour.example/tides?day=mon&amp;tide=high\">"
                                                     "the table</a>; write to <a href=\"mailto:odile@harbour.example\">Odile</a>.</p>"),
                                      Dir);
    const QList<TLink> Wanted = MutoolLinks(Pdf);
    QStringList Addresses;
    for (const TLink& L : Wanted) Addresses << L.Address;
    // The header's sender and recipient, and the body's two.
    ASSERT_EQ(Wanted.size(), 4) << Addresses.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(Addresses.contains(QStringLiteral("http://harbour.example/tides?day=mon&tide=high")));
    ASSERT_TRUE(Addresses.contains(QStringLiteral("mailto:mira@harbour.example")));

    const QList<TLink> Mutool = MutoolLinks(Xps), Gxps = GxpsLinks(Xps);
    EXPECT_EQ(Mutool.size(), Wanted.size());
    EXPECT_EQ(Gxps.size(), Wanted.size());
    for (const TLink& L : Wanted) {
        EXPECT_TRUE(HasLink(Mutool, L.Page, L.Address, L.Area)) << L.Address.toStdString();
        const QString Resolved = QStringLiteral("/Documents/1/Pages/") + QString(L.Address).replace(QStringLiteral("//"), QStringLiteral("/"));
        EXPECT_TRUE(HasLink(Gxps, L.Page, Resolved, L.Area)) << L.Address.toStdString();
    }
    // Nothing drawn changes: both readers get the text.
    const TReadersText Read = ReadersText(Xps);
    for (const QString& Text : {Read.Mutool, Read.Gxps}) EXPECT_TRUE(Text.contains(QStringLiteral("write to Odile."))) << Text.toStdString();
}

// A page XPS markup can't show (its text is in a font that is not
// embedded) is a picture of itself, and keeps its links.
TEST(XpsReaders, APageMadeAPictureKeepsItsLinks)
{
    const QByteArray Content = "BT /F1 24 Tf 72 720 Td (Chart) Tj ET 0.2 0.4 0.8 rg 72 600 200 100 re f";
    const QByteArray Pdf = PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font "
         "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Annots [<< /Type /Annot /Subtype /Link /Rect [72 600 272 700] /Border [0 0 0] /A << /S /URI "
         "/URI (http://harbour.example/chart) >> >>] >>",
         StreamObject(Content)});
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("picture.xps"));
    QStringList Warnings;
    ASSERT_TRUE(WriteXpsFromPdf(Pdf, File, Warnings));
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings[0].startsWith(QStringLiteral("Page 1 of the XPS document is a picture"))) << Warnings[0].toStdString();
    // 72..272 points across, 842 - 700 = 142 .. 242 down.
    const QRectF Area(QPointF(72, 142), QPointF(272, 242));
    EXPECT_TRUE(HasLink(MutoolLinks(File), 1, QStringLiteral("http://harbour.example/chart"), Area));
    EXPECT_TRUE(HasLink(GxpsLinks(File), 1, QStringLiteral("/Documents/1/Pages/http:/harbour.example/chart"), Area));
}
