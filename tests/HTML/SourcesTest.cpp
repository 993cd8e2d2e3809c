// Sources other than the mail road's callbacks: HTML files, internet
// shortcuts, zipped books, phone message backups, UTF-16 files; and how
// references are resolved against the source.
#include "Common/xFileUtil.h"
#include "Converter/Core/cmZipPack.h"
#include "Converter/HTML/HCL/hclHTMPDFTask.h"
#include "Converter/HTML/URLFile.h"
#include "Converter/HTML/VMsg.h"
#include "HtmlFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Makes the missing folders first, so tests can name nested paths. A failed ASSERT_TRUE leaves
// only this helper: the test is marked as failed but runs on.
void Write(const QString& File, const QByteArray& Bytes)
{
    QDir().mkpath(ExtractPathEx(File));
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

// Records what the preparation hands on, without laying anything out.
class TProbeTask : public ThclHTMPDFTask {
public:
    using ThclHTMPDFTask::ThclHTMPDFTask;
    // The text is read here, during the call, because a temporary copy is gone again once Convert
    // returns.
    void PrepareHTML(QString& Source, const QString& Headers) override
    {
        Prepared = Source;
        PreparedText = QString::fromUtf8(ReadFileBytes(Source, 0));
    }
    // Reports success without writing a file, so the destination given to Convert never comes into
    // being.
    TConvertResult ConvertHTML(const QString&, const QString&) override { return crOK; }
    // Sets the base directly, so ResolveURL can be tested without a source file or a conversion.
    void SetRoot(const QString& Root) { FURLRoot = Root; }
    QString Prepared;
    QString PreparedText;
};

// Each test has its own folder and its own options, so files, log counts and the chosen engine
// don't carry over.
class Sources : public ::testing::Test {
protected:
    void SetUp() override { Options = PdfOptions(); }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    QTemporaryDir Dir;
    std::unique_ptr<THTMLConvertProperties> Options;
};

} // namespace

TEST_F(Sources, InternetShortcutAddress)
{
    // The section name counts in any case, and blanks around key and value are dropped. A URL in
    // another section or before the first section is ignored, and a section without one gives an
    // empty string.
    const QList<std::pair<QByteArray, QString>> Cases{
        {"[InternetShortcut]\r\nURL=https://example.com/a?b=1\r\n", QStringLiteral("https://example.com/a?b=1")},
        {"[other]\nURL=http://wrong/\n[internetshortcut]\nIconIndex=0\n url = file:///x/page.html \n",
         QStringLiteral("file:///x/page.html")},
        {"[InternetShortcut]\nIconFile=x\n", QString()},
        {"URL=http://no-section/\n", QString()},
    };
    for (const auto& [Text, Url] : Cases) {
        Write(Path(QStringLiteral("link.url")), Text);
        EXPECT_EQ(ReadURLFile(Path(QStringLiteral("link.url"))), Url) << Text.toStdString();
    }
    // A missing file gives the same empty answer as a shortcut without an address, not an
    // exception.
    EXPECT_EQ(ReadURLFile(Path(QStringLiteral("missing.url"))), QString());
}

TEST_F(Sources, ShortcutWithoutAddressIsSkippedWithAWarning)
{
    Write(Path(QStringLiteral("empty.url")), "[InternetShortcut]\n");
    ThclHTMPDFTask Task(Options.get());
    // The source is skipped, not failed: the caller gets crSkip, one warning is counted and no
    // output file appears.
    EXPECT_EQ(Task.Convert(Path(QStringLiteral("empty.url")), Path(QStringLiteral("x.pdf")), nullptr), crSkip);
    EXPECT_EQ(Options->LogInfo[liWarning], 1);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.pdf"))));
}

TEST_F(Sources, ShortcutToALocalPageResolvesBesideTheShortcut)
{
    // The picture lies beside the shortcut and not beside the page in pages/, so red can show up
    // only if the reference is resolved from the folder of the shortcut.
    Write(Path(QStringLiteral("pages/page.html")), "<p>Shortcut page</p><img src=\"red.png\">");
    Write(Path(QStringLiteral("red.png")), SolidPng(90, 60, Qt::red));
    Write(Path(QStringLiteral("link.url")), "[InternetShortcut]\nURL=file://" + Path(QStringLiteral("pages/page.html")).toUtf8() + "\n");
    ThclHTMPDFTask Task(Options.get());
    const QString Pdf = Path(QStringLiteral("link.pdf"));
    // The expectations below read the PDF, so the test stops here if it was not made.
    ASSERT_EQ(Task.Convert(Path(QStringLiteral("link.url")), Pdf, nullptr), crOK);
    EXPECT_TRUE(PdfText(Pdf).contains(QStringLiteral("Shortcut page")));
    EXPECT_TRUE(PdfPageHasColor(Pdf, Qt::red));
}

TEST_F(Sources, ZippedBookIsUnpackedForTheConversionOnly)
{
    // The page names its picture by a relative path, so red appears only if the archive is
    // unpacked with its folder img/ in place.
    Write(Path(QStringLiteral("book/index.html")), "<p>Book</p><img src=\"img/red.png\">");
    Write(Path(QStringLiteral("book/img/red.png")), SolidPng(90, 60, Qt::red));
    const QString Book = Path(QStringLiteral("book.htmlz"));
    WriteZipArchive(Book, {Path(QStringLiteral("book/index.html")), Path(QStringLiteral("book/img/red.png"))},
                    Path(QStringLiteral("book/")));
    // The names in the temporary folder are compared before and after, so whatever the unpacking
    // leaves behind is found. This needs a folder in which nothing else comes or goes during the
    // test.
    const QStringList Before = QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ThclHTMPDFTask Task(Options.get());
    const QString Pdf = Path(QStringLiteral("book.pdf"));
    ASSERT_EQ(Task.Convert(Book, Pdf, nullptr), crOK);
    EXPECT_TRUE(PdfPageHasColor(Pdf, Qt::red));
    EXPECT_EQ(QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), Before);
    // Also when the conversion fails.
    EXPECT_ANY_THROW(Task.Convert(Book, Path(QStringLiteral("no/such/folder/x.pdf")), nullptr));
    // The target folder does not exist, so that conversion throws after it was given the book; the
    // unpacked files have to be gone on this way out too.
    EXPECT_EQ(QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), Before);
}

TEST_F(Sources, PhoneMessagesBecomeATable)
{
    // The first subject is quoted-printable and runs over two lines, where "=" at a line end means
    // that the text goes on; none of its "=" signs reach the result. The second is plain text with
    // characters that HTML reserves. One date has a time and the other has none.
    Write(Path(QStringLiteral("sms.vmsg")),
          "BEGIN:VMSG\r\nBEGIN:VCARD\r\nTEL:+4912345\r\nEND:VCARD\r\nBEGIN:VBODY\r\nDate:2021/03/04 10:11:12\r\n"
          "Subject;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Hello=\r\n=there=\r\nEND:VBODY\r\nEND:VMSG\r\n"
          "BEGIN:VMSG\r\nBEGIN:VCARD\r\nTEL:555\r\nEND:VCARD\r\nBEGIN:VBODY\r\nDate:2021/03/05\r\n"
          "Subject;CHARSET=UTF-8:1 < 2 & more\r\nEND:VBODY\r\nEND:VMSG\r\n");
    VMsgToHTML(Path(QStringLiteral("sms.vmsg")), Path(QStringLiteral("sms.html")));
    // Each message becomes one row of date, number and text, although the number comes first in
    // the source. The bytes are compared exactly, CRLF line ends included.
    EXPECT_EQ(ReadFileBytes(Path(QStringLiteral("sms.html")), 0),
              QByteArray("<table>\r\n<TR><TD>2021/03/04 10:11:12</TD><TD>+4912345</TD><TD>Hellothere</TD></TR>\r\n"
                         "<TR><TD>2021/03/05</TD><TD>555</TD><TD>1 &lt; 2 &amp; more</TD></TR>\r\n</table>\r\n"));
}

TEST_F(Sources, Utf16FilesAreCopiedToUtf8ForEveryEngine)
{
    const QString Utf16 = Path(QStringLiteral("wide.html"));
    // Eight characters of two bytes each, low byte first and without a byte order mark. The length
    // has to be given, since the text contains zero bytes.
    Write(Utf16, QByteArray("<\0p\0>\0\xE4\0<\0/\0p\0>\0", 16));
    const QString Bom = Path(QStringLiteral("bom.html"));
    // The same encoding with the mark FF FE in front: 2 bytes and three characters make 8.
    Write(Bom, QByteArray("\xFF\xFE<\0p\0>\0", 8));
    EXPECT_TRUE(TCustomHTMLTask::IsUnicodeFile(Utf16));
    // Only UTF-16 without a mark counts here; a file with the mark is passed on as it is, and a
    // missing file gives false.
    EXPECT_FALSE(TCustomHTMLTask::IsUnicodeFile(Bom));
    EXPECT_FALSE(TCustomHTMLTask::IsUnicodeFile(Path(QStringLiteral("missing.html"))));

    TProbeTask Task(Options.get());
    // The same task runs with each engine in turn, as the engine is taken from the shared options.
    for (THTMEngine Engine : {hteChrome, hteInternal, hteHCL}) {
        Options->SetEngine(Engine);
        Task.Convert(Utf16, Path(QStringLiteral("x.pdf")), nullptr);
        // Another path means that a copy was handed on. Its text shows that the bytes E4 00 became
        // "ä" in UTF-8, and the copy has to be deleted by the time Convert returns.
        EXPECT_NE(Task.Prepared, Utf16);
        EXPECT_EQ(Task.PreparedText, QStringLiteral("<p>ä</p>"));
        EXPECT_FALSE(QFile::exists(Task.Prepared));
        Task.Convert(Bom, Path(QStringLiteral("x.pdf")), nullptr);
        EXPECT_EQ(Task.Prepared, Bom);
    }
}

TEST_F(Sources, TheMailRoadHasNoBase)
{
    TProbeTask Task(Options.get());
    // An empty source stands for the mail road. There is no file to take a base from, so a
    // relative reference comes back unchanged.
    Task.Convert(QString(), Path(QStringLiteral("x.pdf")), nullptr);
    EXPECT_EQ(Task.Prepared, QString());
    EXPECT_EQ(Task.URLRoot(), QString());
    EXPECT_EQ(Task.ResolveURL(QStringLiteral("img/a.png"), false), QStringLiteral("img/a.png"));
}

TEST_F(Sources, ReferencesResolveAgainstTheSource)
{
    TProbeTask Task(Options.get());
    // Each case gives the base, the reference, the flag and the result. Backslashes become
    // slashes, ".." is worked out, and a reference with its own scheme ignores the base. A web
    // base without a final slash gets one. The blank in a local path stays, while the web case
    // with the flag set writes it as %20.
    const QList<std::tuple<QString, QString, bool, QString>> Cases{
        {QStringLiteral("/data/page/"), QStringLiteral("img/a b.png"), false, QStringLiteral("/data/page/img/a b.png")},
        {QStringLiteral("/data/page/"), QStringLiteral("img\\a.png"), false, QStringLiteral("/data/page/img/a.png")},
        {QStringLiteral("/data/page/"), QStringLiteral("../x.png"), false, QStringLiteral("/data/x.png")},
        {QStringLiteral("/data/page/"), QStringLiteral("file:///abs/y.png"), false, QStringLiteral("/abs/y.png")},
        {QStringLiteral("https://example.com"), QStringLiteral("img/a.png"), false, QStringLiteral("https://example.com/img/a.png")},
        {QStringLiteral("https://example.com"), QStringLiteral("/top.png"), false, QStringLiteral("https://example.com/top.png")},
        {QStringLiteral("https://example.com"), QStringLiteral("a b.png"), true, QStringLiteral("https://example.com/a%20b.png")},
        {QStringLiteral("https://example.com"), QStringLiteral("http://other.org/x"), false, QStringLiteral("http://other.org/x")},
    };
    for (const auto& [Root, Url, Keep, Expected] : Cases) {
        Task.SetRoot(Root);
        EXPECT_EQ(Task.ResolveURL(Url, Keep), Expected) << Url.toStdString();
    }
}
