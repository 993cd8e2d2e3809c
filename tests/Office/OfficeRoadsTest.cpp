// The Word outputs of a run: messages whose only body is RTF, HTML files
// through the text converters, and combined runs joined into one document.
#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/HTMProp.h"
#include "Converter/HTML/HTMTask.h"
#include "Converter/HTML/WordConvert.h"
#include "Converter/Mail/MailTaskOther.h"
#include "MailRun.h"
#include "MailTaskFakes.h"
#include "OfficeFixtures.h"
#include "Platform/Office/OfficeSession.h"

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
