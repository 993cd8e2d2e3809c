// Outputs as other programs read them: Word documents without form controls
// (which Word opens as active content), links that never name the program's
// temporary folder, template content in no output, attachment names that
// Python's mail parser reads back as the archive holds them. The program is
// run on an archive of those cases (other_readers.py writes it) and its
// outputs are read by unzip, pdftotext, qpdf and Python.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The helper script lies beside the HTML checker.
const QString kScript = QFileInfo(QStringLiteral(WENDLORE_CHECK_HTML)).absolutePath() + QStringLiteral("/other_readers.py");

// What a tool printed on standard output, and its exit code.
QString ToolOutput(const QString& Program, const QStringList& Args, int* Code = nullptr)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    const bool Done = P.waitForFinished(300000);
    if (Code) *Code = Done && P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    return QString::fromUtf8(P.readAll());
}

class OtherReaders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = std::make_unique<QTemporaryDir>();
        int Code = 0;
        const QString Printed = ToolOutput(QStringLiteral("python3"), {kScript, QStringLiteral("write"), Archive()}, &Code);
        ASSERT_EQ(Code, 0) << Printed.toStdString();
    }
    static void TearDownTestSuite()
    {
        FDir.reset();
        FRuns.clear();
    }

    static QString Archive() { return FDir->filePath(QStringLiteral("readers.olm")); }

    // The folder of a run to Type (More on its command line), made once.
    static QString Converted(const QString& Type, const QStringList& More = {})
    {
        const QString Key = Type + More.join(u' ');
        if (const auto It = FRuns.constFind(Key); It != FRuns.constEnd()) return It.value();
        const QString Out = FDir->filePath(QStringLiteral("run%1").arg(FRuns.size()));
        QString Output;
        const int Code = RunScripted(QStringList{QStringLiteral("root"), Out + u'/', QStringLiteral("-olm"), Archive(),
                                                 QStringLiteral("-c"), Type}
                                         + More,
                                     FDir->path(), Output);
        EXPECT_EQ(Code, 0) << Type.toStdString() << ": " << Output.toStdString();
        FRuns.insert(Key, Out);
        return Out;
    }

    // The one file of a run whose name ends with Ending.
    static QString OneFile(const QString& Folder, const QString& Ending)
    {
        const QStringList Files = QDir(Folder).entryList({u'*' + Ending}, QDir::Files);
        return Files.size() == 1 ? Folder + u'/' + Files[0] : QString();
    }

    static QString Read(const QString& FileName)
    {
        QFile F(FileName);
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }

    static QString DocxPart(const QString& Docx, const QString& Part)
    {
        return ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), Docx, Part});
    }

    static QString DocxText(const QString& Docx)
    {
        return DocxPart(Docx, QStringLiteral("word/document.xml")).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    }

    static QString PdfText(const QString& Pdf) { return ToolOutput(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")}); }

private:
    static inline std::unique_ptr<QTemporaryDir> FDir;
    static inline QHash<QString, QString> FRuns;
};

} // namespace

TEST_F(OtherReaders, WordDocumentsHoldNoFormControls)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    const QString Combined = Converted(QStringLiteral("DOC"), {QStringLiteral("-combine")});
    for (const QString& Docx : {OneFile(Converted(QStringLiteral("DOC")), QStringLiteral("Form fields.docx")),
                                OneFile(Combined, QStringLiteral(".docx"))}) {
        ASSERT_FALSE(Docx.isEmpty());
        const QStringList Parts = ToolOutput(QStringLiteral("zipinfo"), {QStringLiteral("-1"), Docx}).split(u'\n');
        ASSERT_TRUE(Parts.contains(QStringLiteral("word/document.xml"))) << Parts.join(u' ').toStdString();
        EXPECT_EQ(Parts.filter(QStringLiteral("activeX"), Qt::CaseInsensitive), QStringList()) << Docx.toStdString();
        const QString Document = DocxPart(Docx, QStringLiteral("word/document.xml"));
        EXPECT_FALSE(Document.contains(QLatin1String("w:control"))) << Docx.toStdString();
        EXPECT_FALSE(Document.contains(QLatin1String("classid"), Qt::CaseInsensitive)) << Docx.toStdString();
        // Each control is the text it showed: a value, a label, the chosen
        // option (the first when none is chosen), a text area's text.
        const QString Text = DocxText(Docx);
        for (const char* Shown : {"Order form, first line.", "Quay seven", "Send the order", "Submit it", "\u2612",
                                  "South pier", "First choice", "Notes kept", "Loose value", "Labelled option",
                                  "Order form, last line."})
            EXPECT_TRUE(Text.contains(QString::fromUtf8(Shown))) << Shown << " in " << Docx.toStdString();
        for (const char* Hidden : {"Hidden value", "Secret word", "North pier", "Second choice"})
            EXPECT_FALSE(Text.contains(QString::fromUtf8(Hidden))) << Hidden << " in " << Docx.toStdString();
    }
}

TEST_F(OtherReaders, RelativeLinksNeverNameTheTemporaryFolder)
{
    // Word documents: the office program read such a link beside the file it
    // was given, in the program's temporary folder. The link goes, its text
    // stays; absolute links and jumps within the message stay.
    if (TOfficeSession::Available()) {
        const QString Docx = OneFile(Converted(QStringLiteral("DOC")), QStringLiteral("Relative links.docx"));
        const QString Links = DocxPart(Docx, QStringLiteral("word/_rels/document.xml.rels"));
        const QString Document = DocxPart(Docx, QStringLiteral("word/document.xml"));
        EXPECT_TRUE(Links.contains(QLatin1String("Target=\"https://harbour.example/abs\""))) << Links.toStdString();
        EXPECT_TRUE(Document.contains(QLatin1String("w:anchor=\"top\""))) << Document.toStdString();
        for (const QString& Xml : {Links, Document})
            for (const char* Gone : {"wendlore-", "relative-page", "page.html", "other-page", "tmp/"})
                EXPECT_FALSE(Xml.contains(QLatin1String(Gone))) << Gone;
        const QString Text = DocxText(Docx);
        for (const char* Kept : {"Relative page", "Nested page", "File page", "Empty target", "Top of message"})
            EXPECT_TRUE(Text.contains(QLatin1String(Kept))) << Kept;
        const QString Rtf = Read(OneFile(Converted(QStringLiteral("RTF")), QStringLiteral("Relative links.rtf")));
        ASSERT_FALSE(Rtf.isEmpty());
        EXPECT_FALSE(Rtf.contains(QLatin1String("wendlore-")));
        EXPECT_TRUE(Rtf.contains(QLatin1String("Relative page")));
    }
    // HTML and PDF output lose such links too, keeping their text: they
    // would open a file beside the document.
    const QString Html = Read(OneFile(Converted(QStringLiteral("HTML")), QStringLiteral("Relative links.html")));
    EXPECT_TRUE(Html.contains(QLatin1String("<a>Relative page</a>"))) << Html.toStdString();
    const QString Pdf = OneFile(Converted(QStringLiteral("PDF")), QStringLiteral("Relative links.pdf"));
    const QString Plain = Pdf + QStringLiteral(".qdf");
    ToolOutput(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, Plain});
    const QString Objects = Read(Plain);
    EXPECT_FALSE(Objects.contains(QLatin1String("relative-page"))) << Pdf.toStdString();
    EXPECT_TRUE(PdfText(Pdf).contains(QLatin1String("Relative page"))) << Pdf.toStdString();
    EXPECT_FALSE(Objects.contains(QLatin1String("wendlore-")));
}

TEST_F(OtherReaders, TemplateContentIsInNoOutput)
{
    struct TOutput {
        const char* Type;
        const char* Ending;
        bool Office;
    };
    const TOutput Outputs[] = {{"TEXT", "Template.txt", false}, {"PDF", "Template.pdf", false},
                               {"DOC", "Template.docx", true}, {"RTF", "Template.rtf", true}};
    for (const TOutput& O : Outputs) {
        if (O.Office && !TOfficeSession::Available()) continue;
        const QString File = OneFile(Converted(QString::fromLatin1(O.Type)), QString::fromUtf8(O.Ending));
        ASSERT_FALSE(File.isEmpty()) << O.Type;
        const QString Text = File.endsWith(QLatin1String(".pdf"))    ? PdfText(File)
                             : File.endsWith(QLatin1String(".docx")) ? DocxText(File)
                                                                      : Read(File);
        for (const char* Shown : {"Template, first line.", "Template, last line."})
            EXPECT_TRUE(Text.contains(QLatin1String(Shown))) << Shown << " in " << File.toStdString();
        for (const char* Hidden : {"Template in head", "Hidden template text", "Nested template text", "After nested"})
            EXPECT_FALSE(Text.contains(QLatin1String(Hidden))) << Hidden << " in " << File.toStdString();
    }
}

TEST_F(OtherReaders, AttachmentNamesReadBackFromEml)
{
    int Code = 0;
    const QString Printed =
        ToolOutput(QStringLiteral("python3"), {kScript, QStringLiteral("eml"), Converted(QStringLiteral("EML"))}, &Code);
    EXPECT_EQ(Code, 0) << Printed.toStdString();
}
