// The Word outputs of a run: messages whose only body is RTF, HTML files
// through the text converters, and combined runs joined into one document.
#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HTMTask.h"
#include "Converter/HTML/WordConvert.h"
#include "Converter/Mail/MailTaskOther.h"
#include "Converter/Mail/RTFHelper.h"
#include "MailRun.h"
#include "MailTaskFakes.h"
#include "OfficeFixtures.h"
#include "Platform/Office/OfficeSession.h"
#include "TestPaths.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString DocxText(const QString& FileName) { return XmlText(ZipMember(FileName, QStringLiteral("word/document.xml"))); }

class OfficeRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    }
};

// A run of the rendered-output task, each file named by its message's subject.
struct WordRun : MailRun {
    explicit WordRun(TMailConvertType Type) : MailRun(Type)
    {
        if (!ConverterManager().GetTask(Type))
            ConverterManager().SetTask(Type, TaskClassOf<TMailTaskOther>(QStringLiteral("TMailTaskOther")));
        P->SetFileNameTemplate(QStringLiteral("[subject]"));
    }
    void Add(const QString& Subject, const QString& Html, const QString& Rtf = QString())
    {
        auto M = std::make_shared<mailfakes::Message>();
        M->FSubject = Subject;
        M->FSender = std::make_shared<mailfakes::Recipient>(QStringLiteral("Odile Ferrand"), QStringLiteral("odile@harbour.example"));
        M->FHTML = Html;
        M->FRTF = Rtf;
        MailRun::Add(QStringLiteral("root\\Inbox\\") + QString::number(P->List().Count()), M);
    }
};

// An RTF body as a reader of .msg files keeps it: its bytes one to a character.
const QString kRtfBody = QString::fromLatin1("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
                                             "\\f0 Harbour dues paid in caf\\'e9 \xe9 cash\\par}");

// An RTF body whose HYPERLINK fields lead everywhere, as a mail program
// writes them (the instruction in groups of its own, backslashes doubled
// once for the field and once for RTF), and those of its targets that stay
// live, as every output writes them; the other fields keep their text.
const QString kRtfLinks = QString::fromLatin1(R"rtf({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}
\f0{\*\bkmkstart top}{\*\bkmkend top}Links of the harbour\par
{\field{\*\fldinst{HYPERLINK "http://links.example/plain"}}{\fldrslt{\ul Web page}}}\par
{\field{\*\fldinst{HYPERLINK "HTTPS://Links.Example/Capital"}}{\fldrslt{\ul Capital page}}}\par
{\field{\*\fldinst{ HYPER}{LINK  "https://links.example/doc" \\l "part"}{\*\datafield 00d0c9ea79f9bace}}{\fldrslt{\ul Split place}}}\par
{\field{\*\fldinst{HYPERLINK "mailto:keeper@links.example"}}{\fldrslt{\ul Mail address}}}\par
{\field{\*\fldinst{HYPERLINK "ftp://links.example/file.txt"}}{\fldrslt{\ul Transfer file}}}\par
{\field{\*\fldinst{HYPERLINK "https://links.example/caf\'e9"}}{\fldrslt{\ul Accented page}}}\par
{\field{\*\fldinst{HYPERLINK \\l "top"}}{\fldrslt{\ul Jump up}}}\par
{\field{\*\fldinst{HYPERLINK "javascript:alert(1)"}}{\fldrslt{\ul Script address}}}\par
{\field{\*\fldinst{HYPERLINK "vbscript:msgbox(1)"}}{\fldrslt{\ul Basic address}}}\par
{\field{\*\fldinst{HYPERLINK "java\'73cript:alert(2)"}}{\fldrslt{\ul Escaped script}}}\par
{\field{\*\fldinst{HYPERLINK "data:text/html,<b>x</b>"}}{\fldrslt{\ul Data address}}}\par
{\field{\*\fldinst{HYPERLINK "file:///etc/passwd"}}{\fldrslt{\ul Local file}}}\par
{\field{\*\fldinst{HYPERLINK "\\\\\\\\server\\\\share\\\\x.exe"}}{\fldrslt{\ul Share path}}}\par
{\field{\*\fldinst{HYPERLINK "payload.exe"}}{\fldrslt{\ul Relative file}}}\par
})rtf");
const QStringList kRtfLive{QStringLiteral("http://links.example/plain"), QStringLiteral("https://links.example/Capital"),
                           QStringLiteral("https://links.example/doc#part"), QStringLiteral("mailto:keeper@links.example"),
                           QStringLiteral("ftp://links.example/file.txt"), QStringLiteral("https://links.example/caf%C3%A9")};
const char* const kRtfLinkTexts[] = {"Web page",      "Capital page",   "Split place",    "Mail address",
                                     "Transfer file", "Accented page",  "Jump up",        "Script address",
                                     "Basic address", "Escaped script", "Data address",   "Local file",
                                     "Share path",    "Relative file"};

// The live links check_links.py reads in File as Kind ("rtf", "docx", or
// "office": as the office program reads it): each target of kRtfLive, and
// no other but jumps within the document.
void ExpectRtfLinks(const QString& Kind, const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_CHECK_LINKS), Kind, File});
    // The office program's reading takes a while on a busy machine.
    ASSERT_TRUE(P.waitForFinished(600000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
        << Kind.toStdString() << ": " << P.readAllStandardError().toStdString();
    const QStringList Links = QString::fromUtf8(P.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& Want : kRtfLive)
        EXPECT_TRUE(Links.contains(Want)) << Kind.toStdString() << ": " << Want.toStdString() << " in " << Links.join(u' ').toStdString();
    for (const QString& Link : Links)
        EXPECT_TRUE(kRtfLive.contains(Link) || Link.startsWith(u'#')) << Kind.toStdString() << ": " << Link.toStdString() << " is live";
}

} // namespace

TEST_F(OfficeRoadTest, AnRtfOnlyMessageIsRealRtfAndARealWordDocument)
{
    WordRun Rtf(mctRTF);
    Rtf.Add(QStringLiteral("Dues"), QString(), kRtfBody);
    ASSERT_TRUE(Rtf.Execute());
    // Exactly the body's bytes.
    EXPECT_EQ(ReadAll(Rtf.File(QStringLiteral("Dues.rtf"))), kRtfBody.toLatin1());

    WordRun Doc(mctDOC);
    Doc.Add(QStringLiteral("Dues"), QString(), kRtfBody);
    ASSERT_TRUE(Doc.Execute());
    EXPECT_EQ(Doc.Files(), QStringList{QStringLiteral("Dues.docx")});
    const QString Docx = Doc.File(QStringLiteral("Dues.docx"));
    ASSERT_TRUE(IsZipPackage(Docx));
    EXPECT_TRUE(DocxText(Docx).contains(QStringLiteral("Harbour dues paid in caf\u00e9 \u00e9 cash"))) << DocxText(Docx).toStdString();
}

TEST_F(OfficeRoadTest, ACombinedDocRunIsOneWordDocumentOfAllItsMessages)
{
    WordRun R(mctDOC);
    R.P->SetCombineFiles(true);
    R.Add(QStringLiteral("First note"), QStringLiteral("<p>Ferries leave at seven.</p>"));
    R.Add(QStringLiteral("Second note"), QStringLiteral("<p>Tides turn at noon.</p>"));
    const QString All = R.File(QStringLiteral("all.docx"));
    R.P->SetDestination(All);
    ASSERT_TRUE(R.Execute());
    EXPECT_EQ(R.Files(), QStringList{QStringLiteral("all.docx")});
    ASSERT_TRUE(IsZipPackage(All));
    const QString Text = DocxText(All);
    const qsizetype First = Text.indexOf(QStringLiteral("Ferries leave at seven."));
    EXPECT_GE(First, 0) << Text.toStdString();
    EXPECT_GT(Text.indexOf(QStringLiteral("Tides turn at noon.")), First);
}

TEST_F(OfficeRoadTest, HtmlFilesToDocThroughTheTextConvertersAndJoined)
{
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.htm")), B = Dir.filePath(QStringLiteral("b.htm"));
    WriteAll(A, "<html><body><p>Alpha harbour page</p></body></html>");
    WriteAll(B, "<html><body><p>Beta harbour page</p><page></body></html>");

    // One file: a Word document of its text.
    THTMLConvertProperties One;
    One.SetConvertType(htDOC);
    {
        THTMTask Task(&One);
        ASSERT_EQ(Task.Convert(A, Dir.filePath(QStringLiteral("a.docx")), nullptr), crOK);
    }
    ASSERT_TRUE(IsZipPackage(Dir.filePath(QStringLiteral("a.docx"))));
    EXPECT_TRUE(DocxText(Dir.filePath(QStringLiteral("a.docx"))).contains(QStringLiteral("Alpha harbour page")));

    // A combined run of both (the second asks for page breaks: the viewer
    // road), joined after the last into one document with a contents list.
    for (const THTMLConvertType Type : {htDOC, htRTF}) {
        THTMLConvertProperties P;
        P.SetConvertType(Type);
        P.SetCombineFiles(true);
        P.List().Add(A);
        P.List().Add(B);
        const QString All = Dir.filePath(Type == htDOC ? QStringLiteral("all.docx") : QStringLiteral("all.rtf"));
        P.SetDestination(All);
        THTMTask Task(&P);
        ASSERT_NE(Task.CombineFiles(), nullptr);
        QStringList Parts;
        for (int i = 0; i < 2; ++i) {
            const QString Part = Dir.filePath(QStringLiteral("part%1.%2").arg(i).arg(Type == htDOC ? "docx" : "rtf"));
            ASSERT_EQ(Task.DoConvert(P.List().GetPath(i), Part, nullptr), crOK);
            // Parts stay RTF until they are joined.
            if (i == 0) EXPECT_TRUE(ReadAll(Part).startsWith("{\\rtf1"));
            Parts << Part;
        }
        for (const QString& Part : Parts) EXPECT_FALSE(QFileInfo::exists(Part)) << Part.toStdString();
        const QString Text = Type == htDOC ? DocxText(All) : QString::fromLatin1(ReadAll(All));
        EXPECT_EQ(IsZipPackage(All), Type == htDOC);
        const qsizetype Alpha = Text.indexOf(QStringLiteral("Alpha harbour page"));
        EXPECT_GE(Alpha, 0) << Text.left(2000).toStdString();
        EXPECT_GT(Text.indexOf(QStringLiteral("Beta harbour page")), Alpha);
    }
}

// A message whose only body is RTF: its RTF and the Word document made from
// it link only to the web and mail, read by a reader of each format and by
// the office program itself; every link's text stays.
TEST_F(OfficeRoadTest, AnRtfOnlyMessageLinksOnlyToTheWeb)
{
    WordRun Rtf(mctRTF);
    Rtf.Add(QStringLiteral("Links"), QString(), kRtfLinks);
    ASSERT_TRUE(Rtf.Execute());
    const QString RtfFile = Rtf.File(QStringLiteral("Links.rtf"));
    ExpectRtfLinks(QStringLiteral("rtf"), RtfFile);
    ExpectRtfLinks(QStringLiteral("office"), RtfFile);
    const QString RtfText = RtfToText(QString::fromLatin1(ReadAll(RtfFile)));
    for (const char* Text : kRtfLinkTexts) EXPECT_TRUE(RtfText.contains(QLatin1String(Text))) << Text;

    WordRun Doc(mctDOC);
    Doc.Add(QStringLiteral("Links"), QString(), kRtfLinks);
    ASSERT_TRUE(Doc.Execute());
    const QString Docx = Doc.File(QStringLiteral("Links.docx"));
    ASSERT_TRUE(IsZipPackage(Docx));
    ExpectRtfLinks(QStringLiteral("docx"), Docx);
    ExpectRtfLinks(QStringLiteral("office"), Docx);
    const QString DocText = DocxText(Docx);
    for (const char* Text : kRtfLinkTexts) EXPECT_TRUE(DocText.contains(QLatin1String(Text))) << Text;
}
