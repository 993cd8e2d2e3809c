// Conversions through the office program. They share one office process:
// the suite runs as one test program.
#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HTMRichText.h"
#include "Converter/HTML/MSConv.h"
#include "Converter/HTML/WordConvert.h"
#include "OfficeFixtures.h"
#include "Platform/Office/OfficeFiles.h"
#include "Platform/Office/OfficeHtml.h"
#include "Platform/Office/OfficeSession.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

WENDLORE_EXCEPTION(EAbortTest, Exception)

namespace {

const QByteArray kPng = MakePng(24, 12);

class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString& Name) const { return Dir.path() + u'/' + Name; }
    // An RTF part made by the office program from a little HTML.
    QString MakePart(const QString& Name, const QString& Body)
    {
        THTMLConvertProperties Prop;
        Prop.SetConvertType(IsFileExt(Name, QStringLiteral("docx")) ? htDOC : htRTF);
        HTMExportRichText(QStringLiteral("<html><body>") + Body + QStringLiteral("</body></html>"), Path(Name), Prop, {});
        return Path(Name);
    }
    QStringList FilesHere() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir Dir;
};

// The text of a DOCX file, or of a DOC file's 8-bit or UTF-16 runs.
QString DocxText(const QString& FileName) { return XmlText(ZipMember(FileName, QStringLiteral("word/document.xml"))); }

bool DocHolds(const QString& FileName, const QString& Word)
{
    const QByteArray Bytes = ReadAll(FileName);
    QByteArray Utf16;
    for (QChar C : Word) Utf16 += char(C.unicode()), Utf16 += '\0';
    return Bytes.contains(Word.toLatin1()) || Bytes.contains(Utf16);
}

bool InOrder(const QString& Text, const QStringList& Words)
{
    qsizetype At = 0;
    for (const QString& W : Words) {
        At = Text.indexOf(W, At);
        if (At < 0) return false;
        At += W.size();
    }
    return true;
}

} // namespace

// First, while the office program has not started: without it every Word
// output fails with a clear message and leaves nothing behind.
TEST_F(OfficeTest, WithoutTheOfficeProgramNothingIsWritten)
{
    const QString Program = TOfficeSession::Program();
    TOfficeSession::SetProgram(QString());
    auto Restore = qScopeGuard([&] { TOfficeSession::SetProgram(Program); });

    THTMLConvertProperties Prop;
    Prop.SetConvertType(htDOC);
    try {
        HTMExportRichText(QStringLiteral("<p>text</p>"), Path(QStringLiteral("a.doc")), Prop, {});
        FAIL() << "no error";
    } catch (const EOfficeError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("not installed"))) << E.Message().toStdString();
    }
    WriteAll(Path(QStringLiteral("part.rtf")), "{\\rtf1\\ansi part\\par}");
    EXPECT_THROW(MergeRTFFiles({Path(QStringLiteral("part.rtf"))}, Path(QStringLiteral("all.rtf")), nullptr, false, false, false),
                 EOfficeError);
    EXPECT_THROW(ConvertRTFToDocx(Path(QStringLiteral("part.rtf")), false, true), EOfficeError);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("part.rtf"))), QByteArray("{\\rtf1\\ansi part\\par}"));
    EXPECT_FALSE(WordConvertFile(Path(QStringLiteral("part.rtf")), Path(QStringLiteral("part.doc"))));
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    WriteAll(Path(QStringLiteral("page.html")), "<p>x</p>");
    try {
        ThreadMSConverters().ConvertToRTF(Path(QStringLiteral("page.html")), Out, QString(), {});
        FAIL() << "no error";
    } catch (const EMSConverterException& E) {
        EXPECT_EQ(E.Code(), quint32(msceCanNotLoad));
    }
    EXPECT_EQ(FilesHere(), (QStringList{QStringLiteral("page.html"), QStringLiteral("part.rtf")}));
    EXPECT_FALSE(TOfficeSession::Instance().Running());
}

TEST_F(OfficeTest, RichTextExportsCarryTextTableAndPictures)
{
    const QString Html = QStringLiteral(
        "<html><body><h1>Report Title</h1><p>Umlaut \u00fc here</p><img src=\"attach://1\" width=24 height=12>"
        "<img src=\"pic.bmp\"><img src=\"attach://99\"><table border=1><tr><td>cellone</td><td>celltwo</td></tr></table></body></html>");
    const auto Pictures = [](const QString& Reference, QByteArray& Data) {
        if (Reference == QLatin1String("attach://1")) Data = kPng;
        else if (Reference == QLatin1String("pic.bmp")) Data = "BM not a kind we carry";
        else if (Reference == QLatin1String("attach://99")) throw EListError(QStringLiteral("List index out of bounds (99)"));
        else return false;
        return true;
    };
    THTMLConvertProperties Prop;
    Prop.Paper()->SetSize(papA4);
    Prop.Paper()->SetOrientation(poLandscape);
    Prop.Paper()->SetMargin(TPaperMargins{pmLeft, pmTop, pmRight, pmBottom}, 1.0);

    Prop.SetConvertType(htRTF);
    const QList<TOfficePicture> LeftOut = HTMExportRichText(Html, Path(QStringLiteral("out.rtf")), Prop, Pictures);
    const QByteArray Rtf = ReadAll(Path(QStringLiteral("out.rtf")));
    ASSERT_TRUE(Rtf.startsWith("{\\rtf1"));
    EXPECT_EQ(Rtf.count("\\pngblip"), 1);
    EXPECT_TRUE(Rtf.contains("cellone") && Rtf.contains("celltwo") && Rtf.contains("Report Title"));
    EXPECT_TRUE(Rtf.contains("\\paperw16834") || Rtf.contains("\\paperw16838")) << "A4 landscape";
    EXPECT_TRUE(Rtf.contains("\\margl1440"));
    // The picture no decoder reads is left out and answered, the one whose
    // lookup failed left out and logged.
    ASSERT_EQ(LeftOut.size(), 1);
    EXPECT_EQ(LeftOut[0].Reference, QStringLiteral("pic.bmp"));
    EXPECT_EQ(LeftOut[0].LeftOut, QStringLiteral("it can not be read"));
    EXPECT_EQ(Prop.LogInfo[liDebug], 0);
    EXPECT_EQ(Prop.LogInfo[liWarning], 1);

    Prop.SetConvertType(htDOC);
    HTMExportRichText(Html, Path(QStringLiteral("out.doc")), Prop, Pictures);
    ASSERT_TRUE(IsZipPackage(Path(QStringLiteral("out.doc"))));
    EXPECT_TRUE(InOrder(DocxText(Path(QStringLiteral("out.doc"))),
                        {QStringLiteral("Report Title"), QStringLiteral("Umlaut \u00fc here"), QStringLiteral("cellone"),
                         QStringLiteral("celltwo")}));
    EXPECT_FALSE(ZipMember(Path(QStringLiteral("out.doc")), QStringLiteral("word/media/image1.png")).isEmpty());

    // The same document saved as a Word 97 file.
    ASSERT_TRUE(WordConvertFile(Path(QStringLiteral("out.rtf")), Path(QStringLiteral("word97.doc"))));
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("word97.doc"))).startsWith("\xd0\xcf\x11\xe0"));
    EXPECT_TRUE(DocHolds(Path(QStringLiteral("word97.doc")), QStringLiteral("celltwo")));
    EXPECT_FALSE(WordConvertFile(Path(QStringLiteral("out.rtf")), Path(QStringLiteral("x.xhtml"))));
    // Only finished files are left.
    for (const QString& F : FilesHere()) EXPECT_FALSE(F.startsWith(u'.')) << F.toStdString();
}

// A DOCX stores pictures of the same pixels once, under the first one's
// bytes, and every picture the office program can't read as the first of
// them: a picture showed another one's bytes. Those it can't read are taken
// out and named; pictures of the same pixels are one picture to a reader
// and all stay, each its own bytes or those of its twin. An RTF holds each
// picture whole: only those the office program can't read go.
TEST_F(OfficeTest, EveryPictureTheOfficeProgramReadsStays)
{
    const QByteArray Png = MakePng(24, 12);
    // The same pixels in other bytes: a text chunk after the header's.
    const QByteArray Note("\0\0\0\x05tEXtA\0b c\xc5\x4d\xd8\x0e", 17);
    const QByteArray Twin = Png.left(33) + Note + Png.mid(33);
    const QByteArray Jpeg = MakeJpeg(24, 12);
    // Cut after its frame header: the office program knows its size, no pixel.
    const QByteArray Cut = Jpeg.left(Jpeg.indexOf("\xff\xc0") + 40);
    const QList<std::pair<QString, QByteArray>> Shown{{QStringLiteral("first"), Png}, {QStringLiteral("twin"), Twin},
                                                      {QStringLiteral("first"), Png}, {QStringLiteral("cut"), Cut},
                                                      {QStringLiteral("photo"), Jpeg}};
    QByteArray Html = "<html><body>";
    for (const auto& [Name, Bytes] : Shown)
        Html += "<p>Line " + Name.toLatin1() + "</p><p><img name=\"" + Name.toLatin1() + "\" src=\"data:"
                + OfficePictureType(Bytes).toLatin1() + ";base64," + Bytes.toBase64() + "\"></p>";
    WriteAll(Path(QStringLiteral("shown.html")), Html + "</body></html>");

    const TOfficeLeftOut Docx = TOfficeSession::Instance().Convert(Path(QStringLiteral("shown.html")), TOfficeInput::HTML,
                                                                   Path(QStringLiteral("shown.docx")), TOfficeFormat::DOCX);
    EXPECT_EQ(Docx.Unreadable, QStringList{QStringLiteral("cut")});
    // Each drawing's name and the bytes of the part it shows.
    const QString Document = QString::fromUtf8(ZipMember(Path(QStringLiteral("shown.docx")), QStringLiteral("word/document.xml")));
    const QString Rels =
        QString::fromUtf8(ZipMember(Path(QStringLiteral("shown.docx")), QStringLiteral("word/_rels/document.xml.rels")));
    static const QRegularExpression Drawing(
        QStringLiteral(R"re(<w:drawing>.*?docPr id="\d+" name="([^"]*)".*?r:embed="([^"]+)")re"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList Names;
    for (auto It = Drawing.globalMatch(Document); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const QRegularExpressionMatch Target =
            QRegularExpression(QStringLiteral(R"re(Id="%1"[^>]*Target="([^"]+)")re").arg(M.captured(2))).match(Rels);
        ASSERT_TRUE(Target.hasMatch()) << M.captured(2).toStdString();
        Names << M.captured(1);
        const QByteArray Part = ZipMember(Path(QStringLiteral("shown.docx")), QStringLiteral("word/") + Target.captured(1));
        if (M.captured(1) == QLatin1String("twin")) EXPECT_TRUE(Part == Twin || Part == Png);
        else EXPECT_EQ(Part, M.captured(1) == QLatin1String("first") ? Png : Jpeg) << M.captured(1).toStdString();
    }
    EXPECT_EQ(Names, (QStringList{QStringLiteral("first"), QStringLiteral("twin"), QStringLiteral("first"),
                                  QStringLiteral("photo")}));
    EXPECT_TRUE(InOrder(DocxText(Path(QStringLiteral("shown.docx"))),
                        {QStringLiteral("Line first"), QStringLiteral("Line twin"), QStringLiteral("Line cut"),
                         QStringLiteral("Line photo")}));

    const TOfficeLeftOut Rtf = TOfficeSession::Instance().Convert(Path(QStringLiteral("shown.html")), TOfficeInput::HTML,
                                                                  Path(QStringLiteral("shown.rtf")), TOfficeFormat::RTF);
    EXPECT_EQ(Rtf.Unreadable, QStringList{QStringLiteral("cut")});
    const QByteArray RtfBytes = ReadAll(Path(QStringLiteral("shown.rtf")));
    EXPECT_EQ(RtfBytes.count("\\pngblip") + RtfBytes.count("\\jpegblip"), 4);
}

TEST_F(OfficeTest, MergeKeepsThePartsInOrderUnderTheirHeadings)
{
    const QString A = MakePart(QStringLiteral("a.rtf"), QStringLiteral("<h1>Alpha Head</h1><p>Alpha text</p>"));
    const QString B = MakePart(QStringLiteral("b.docx"), QStringLiteral("<p>Beta text</p>"));
    const QString C = MakePart(QStringLiteral("c.rtf"), QStringLiteral("<p>Gamma text</p>"));
    TFileList Names;
    for (const char* N : {"first.html", "second.html", "missing.html", "third.html"}) Names.Add(QString::fromLatin1(N));

    MergeRTFFiles({A, B, Path(QStringLiteral("missing.rtf")), C}, Path(QStringLiteral("all.docx")), &Names, true, true, true);
    const QString Docx = Path(QStringLiteral("all.docx"));
    const QString Text = DocxText(Docx);
    // The contents list first, then each part under its heading; a part
    // that can't be read leaves its heading.
    EXPECT_TRUE(InOrder(Text, {QStringLiteral("first.html"), QStringLiteral("Alpha Head"), QStringLiteral("second.html"),
                               QStringLiteral("first.html"), QStringLiteral("Alpha Head"), QStringLiteral("Alpha text"),
                               QStringLiteral("second.html"), QStringLiteral("Beta text"), QStringLiteral("missing.html"),
                               QStringLiteral("third.html"), QStringLiteral("Gamma text")}))
        << Text.toStdString();
    const QByteArray Xml = ZipMember(Docx, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(Xml.contains("TOC \\"));
    EXPECT_GE(Xml.count("<w:pageBreakBefore/>") + Xml.count("w:type=\"page\""), 4);

    // As RTF without page breaks or contents.
    MergeRTFFiles({A, B}, Path(QStringLiteral("all.rtf")), &Names, false, false, false);
    const QByteArray Rtf = ReadAll(Path(QStringLiteral("all.rtf")));
    EXPECT_TRUE(InOrder(QString::fromLatin1(Rtf), {QStringLiteral("first.html"), QStringLiteral("Alpha text"),
                                                   QStringLiteral("second.html"), QStringLiteral("Beta text")}));
    EXPECT_FALSE(Rtf.contains("\\pagebb"));
    EXPECT_FALSE(Rtf.contains("TOC"));
}

TEST_F(OfficeTest, RtfUnderAWordNameBecomesDocx)
{
    const QString Doc = Path(QStringLiteral("letter.doc"));
    WriteAll(Doc, "{\\rtf1\\ansi Page one\x0c Page two\\par}");
    ConvertRTFToDocx(Doc, true, true);
    ASSERT_TRUE(IsZipPackage(Doc));
    const QString Text = DocxText(Doc);
    EXPECT_TRUE(Text.contains(QStringLiteral("Page one")) && Text.contains(QStringLiteral("Page two"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(QChar(12)));

    // Files that are not RTF are left as they are.
    const QByteArray DocxBytes = ReadAll(Doc);
    ConvertRTFToDocx(Doc, true, true);
    EXPECT_EQ(ReadAll(Doc), DocxBytes);
    WriteAll(Path(QStringLiteral("plain.doc")), "{\\rt");
    ConvertRTFToDocx(Path(QStringLiteral("plain.doc")), false, true);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("plain.doc"))), QByteArray("{\\rt"));
}

// An RTF's links lead where they led in the DOCX made of it (the road of
// messages whose body is RTF and of the text converters): the office
// program wrote the targets with their escapes decoded, where a Word field
// read a quote or a blank as its own syntax, and left out user information.
TEST_F(OfficeTest, RtfLinksKeepTheirTargetsInDocx)
{
    QStringList Targets{QStringLiteral("https://h.example/q%22%20%22javascript:alert(1)"),
                        QStringLiteral("https://h.example/f#a%22%20%5Cl%20%22b"),
                        QStringLiteral("mailto:bob@h.example%22%20%22payload.exe"),
                        QStringLiteral("https://user.example@h.example/"),
                        QStringLiteral("https://h.example/caf%C3%A9?a=1&b=%3C%5C%3E")};
    QByteArray Rtf = "{\\rtf1\\ansi ";
    for (const QString& T : Targets) Rtf += "{\\field{\\*\\fldinst HYPERLINK \"" + T.toLatin1() + "\"}{\\fldrslt link}}\\par ";
    WriteAll(Path(QStringLiteral("links.rtf")), Rtf + '}');
    ConvertRTFFileToDocx(Path(QStringLiteral("links.rtf")), Path(QStringLiteral("links.docx")), false);
    QStringList Written;
    QXmlStreamReader Rels(ZipMember(Path(QStringLiteral("links.docx")), QStringLiteral("word/_rels/document.xml.rels")));
    while (!Rels.atEnd())
        if (Rels.readNext() == QXmlStreamReader::StartElement && Rels.attributes().value(QLatin1String("Type")).endsWith(u"/hyperlink"))
            Written << Rels.attributes().value(QLatin1String("Target")).toString();
    ASSERT_FALSE(Rels.hasError());
    Targets.sort();
    Written.sort();
    EXPECT_EQ(Written, Targets);
}

TEST_F(OfficeTest, TextConvertersImportHtmlWithItsOwnPicturesOnly)
{
    QDir().mkpath(Path(QStringLiteral("site/img")));
    WriteAll(Path(QStringLiteral("site/img/in.png")), kPng);
    WriteAll(Path(QStringLiteral("outside.png")), MakePng(7, 7));
    const QString Page = Path(QStringLiteral("site/page.htm"));
    WriteAll(Page, "<html><body><p>Converted page</p><img src=\"img/in.png\"><img src=\"../outside.png\"></body></html>");

    TMSConverters& Converters = ThreadMSConverters();
    ASSERT_NE(Converters.ImportConverters().Find(Page), nullptr);
    EXPECT_EQ(Converters.ImportConverters().Find(Page)->ConvClass(), QStringLiteral("HTML"));
    EXPECT_EQ(Converters.ImportConverters().Find(Path(QStringLiteral("x.txt"))), nullptr);

    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    QList<int> Percents;
    Converters.ConvertToRTF(Page, Out, QString(), [&](TObject*, int Percent) { Percents << Percent; });
    EXPECT_TRUE(Out.data().startsWith("{\\rtf1"));
    EXPECT_TRUE(Out.data().contains("Converted page"));
    EXPECT_EQ(Out.data().count("\\pngblip"), 1);
    EXPECT_EQ(Percents, (QList<int>{0, 100}));

    // A second conversion started while one runs is refused.
    quint32 Code = 0;
    QBuffer Other;
    Other.open(QIODevice::WriteOnly);
    EXPECT_THROW(Converters.ConvertToRTF(Page, Out, QString(),
                                         [&](TObject*, int) {
                                             try {
                                                 Converters.ConvertToRTF(Page, Other, QString(), {});
                                             } catch (const EMSConverterException& E) {
                                                 Code = E.Code();
                                             }
                                             throw EAbortTest(QStringLiteral("stop"));
                                         }),
                 EAbortTest);
    EXPECT_EQ(Code, quint32(msceBusy));

    // RTF back to a Word document by the export converters.
    QBuffer Rtf(&Out.buffer());
    Rtf.open(QIODevice::ReadOnly);
    Converters.ConvertFromRTF(Path(QStringLiteral("page.docx")), Rtf, QString(), {});
    EXPECT_TRUE(DocxText(Path(QStringLiteral("page.docx"))).contains(QStringLiteral("Converted page")));
}

namespace {

// The processes of this program's office session whose command line holds
// What ("soffice.bin", "office_helper.py").
QStringList SessionProcesses(const QString& What)
{
    const QString Mark = QStringLiteral("wendlore%1_").arg(::getpid());
    QStringList Pids;
    for (const QString& Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray Cmd = ReadAll(QStringLiteral("/proc/") + Pid + QStringLiteral("/cmdline"));
        if (QString::fromLocal8Bit(Cmd).contains(Mark) && QString::fromLocal8Bit(Cmd).contains(What)) Pids << Pid;
    }
    return Pids;
}

} // namespace

// What the office program writes is taken for whole only when it is: a
// copy of it cut anywhere (a disk that filled) is not, and the files it
// writes for a document are the document alone.
TEST_F(OfficeTest, ACutDocumentIsNeverTakenForWhole)
{
    // A picture of noise, which no compression makes small: the documents
    // are long enough for cuts at a few of their pages.
    QImage Noise(120, 120, QImage::Format_RGB32);
    QRandomGenerator Random(7);
    for (int y = 0; y < Noise.height(); ++y)
        for (int x = 0; x < Noise.width(); ++x) Noise.setPixel(x, y, Random.generate() | 0xFF000000u);
    QBuffer Png;
    Png.open(QIODevice::WriteOnly);
    Noise.save(&Png, "PNG");
    const auto Pictures = [&Png](const QString&, QByteArray& Data) {
        Data = Png.data();
        return true;
    };
    const QString Html =
        QStringLiteral("<html><body><h1>Cut</h1><p>{braces} and \\ back</p><img src=\"a.png\"></body></html>");
    const struct {
        const char* Name;
        TOfficeFormat Format;
    } Cases[] = {{"whole.docx", TOfficeFormat::DOCX}, {"whole.rtf", TOfficeFormat::RTF}, {"whole.doc", TOfficeFormat::DOC}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Whole = Path(QString::fromLatin1(C.Name));
        ConvertHtmlThroughOffice(Html, Pictures, Whole, C.Format, nullptr);
        EXPECT_EQ(OfficeDocumentFault(Whole, C.Format), QString());
        const QByteArray Bytes = ReadAll(Whole);
        ASSERT_GT(Bytes.size(), 8192);
        for (const qsizetype Cut : {qsizetype(4096), qsizetype(8192), Bytes.size() / 2, Bytes.size() - 1}) {
            WriteAll(Path(QStringLiteral("cut")), Bytes.left(Cut));
            EXPECT_NE(OfficeDocumentFault(Path(QStringLiteral("cut")), C.Format), QString()) << Cut;
        }
    }
    EXPECT_EQ(FilesHere(), (QStringList{QStringLiteral("cut"), QStringLiteral("whole.doc"), QStringLiteral("whole.docx"),
                                        QStringLiteral("whole.rtf")}));
    // Groups of RTF as the office program and our own writer write them.
    const struct {
        const char* Text;
        bool Whole;
    } Rtf[] = {{"{\\rtf1 a\\{b\\}c\\\\}", true},
               {"{\\rtf1 {\\b x}}\r\n", true},
               {"{\\rtf1 {\\pict\\bin3 }}}x}}", true},
               {"{\\rtf1 {\\b x}", false},
               {"{\\rtf1 x\\}", false},
               {"{\\rtf1 x} more", false},
               {"{\\rtf1 {\\pict\\bin30 }}}", false},
               {"text", false}};
    for (const auto& R : Rtf) {
        WriteAll(Path(QStringLiteral("part.rtf")), R.Text);
        EXPECT_EQ(OfficeDocumentFault(Path(QStringLiteral("part.rtf")), TOfficeFormat::RTF).isEmpty(), R.Whole) << R.Text;
    }
}

// The office program, or its helper, dies between conversions: the next
// conversion starts them again and succeeds.
TEST_F(OfficeTest, AConversionAfterTheOfficeProgramDiedStartsItAgain)
{
    MakePart(QStringLiteral("first.docx"), QStringLiteral("<p>First text</p>"));
    for (const QString& What : {QStringLiteral("soffice.bin"), QStringLiteral("office_helper.py")}) {
        const QStringList Pids = SessionProcesses(What);
        ASSERT_EQ(Pids.size(), 1) << What.toStdString();
        ASSERT_EQ(::kill(Pids[0].toInt(), SIGKILL), 0);
        const QString Name = QStringLiteral("after-") + QString(What).remove(u'.') + QStringLiteral(".docx");
        MakePart(Name, QStringLiteral("<p>Text after the kill</p>"));
        EXPECT_TRUE(DocxText(Path(Name)).contains(QStringLiteral("Text after the kill"))) << What.toStdString();
    }
}

// A document on which the office program dies fails alone: the document
// after it converts.
TEST_F(OfficeTest, ADocumentTheOfficeProgramDiesOnFailsAlone)
{
    // Given to the office program as it is, not cleaned first.
    const QString Fatal = Path(QStringLiteral("fatal.html"));
    WriteAll(Fatal, "<html><body><noscript><p>inside</p></noscript></body></html>");
    try {
        TOfficeSession::Instance().Convert(Fatal, TOfficeInput::HTML, Path(QStringLiteral("fatal.docx")),
                                           TOfficeFormat::DOCX);
    } catch (const EOfficeError&) {
        // The office program died on it twice; nothing is written.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("fatal.docx"))));
    }
    MakePart(QStringLiteral("next.docx"), QStringLiteral("<p>Next text</p>"));
    EXPECT_TRUE(DocxText(Path(QStringLiteral("next.docx"))).contains(QStringLiteral("Next text")));
}

// Last: the office program and its helper end with the session.
TEST_F(OfficeTest, StopLeavesNoProcessBehind)
{
    MakePart(QStringLiteral("p.rtf"), QStringLiteral("<p>x</p>"));
    ASSERT_TRUE(TOfficeSession::Instance().Running());
    TOfficeSession::Instance().Stop();
    EXPECT_FALSE(TOfficeSession::Instance().Running());
    // Its profile, home, temporary and runtime folders went with it.
    for (QDirIterator It(GetTempFolder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         It.hasNext();) {
        const QString F = It.next();
        EXPECT_FALSE(F.endsWith(QLatin1String("/profile")) || F.endsWith(QLatin1String("/dconf"))
                     || F.endsWith(QLatin1String("office_helper.py")))
            << F.toStdString();
    }
    const QString Mark = QStringLiteral("wendlore%1_").arg(::getpid());
    for (const QString& Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray Cmd = ReadAll(QStringLiteral("/proc/") + Pid + QStringLiteral("/cmdline"));
        EXPECT_FALSE(QString::fromLocal8Bit(Cmd).contains(Mark)) << Pid.toStdString() << " " << Cmd.constData();
    }
}
