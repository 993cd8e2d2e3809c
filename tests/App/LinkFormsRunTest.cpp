// One message holding every form of link target, two pictures named only
// from its styles, an attached message and a subject with characters XML
// can't hold (links.olm), converted once to each output type by the
// program itself and read back with readers that are not ours: links lead
// only to the web and mail, the pictures show, the attached message keeps
// its bytes, the workbook keeps every character.
#include "Platform/Office/OfficeSession.h"
#include "RunScripted.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kArchive = QStringLiteral(WENDLORE_OLM_FIXTURES "/links.olm");

// The targets the message links that stay live, as a browser reads them
// (blanks and control characters around them and breaks inside dropped,
// slashes after the scheme as the host's, scheme and host in lower case,
// what a URI can't hold percent-encoded): every output gives each the
// same target. Every other target of it (shares, relative paths, files,
// scripts, data) loses its link.
const QStringList kLive{QStringLiteral("http://links.example/plain"),   QStringLiteral("https://links.example/secure"),
                        QStringLiteral("mailto:keeper@links.example"),  QStringLiteral("ftp://links.example/file.txt"),
                        QStringLiteral("https://links.example/lead"),   QStringLiteral("https://links.example/trail"),
                        QStringLiteral("https://links.example/tab"),    QStringLiteral("https://links.example/break"),
                        QStringLiteral("mailto:blank@links.example"),   QStringLiteral("https://links.example/control"),
                        QStringLiteral("https://links.example/noslash"), QStringLiteral("http://links.example/bs"),
                        QStringLiteral("https://links.example/Capital"),
                        // A Word field read the quotes and blanks of these
                        // as its own syntax; the office road lost the ones
                        // with user information.
                        QStringLiteral("https://links.example/q%22%20%22javascript:alert(1)"),
                        QStringLiteral("https://links.example/frag#a%22%20%5Cl%20%22b"),
                        QStringLiteral("https://links.example/query?a=b%5Cc&d=%3Ce%3E"),
                        QStringLiteral("mailto:quote@links.example?subject=a%22%20%22b"),
                        QStringLiteral("https://good.links.example@other.links.example/"),
                        QStringLiteral("https://other.links.example%2F@good.links.example/"),
                        QStringLiteral("https://links.example/caf%C3%A9"),
                        QStringLiteral("https://links.example/picture%22%20%22javascript:alert(3)")};
// The header's own links to the sender and the recipients, some of whose
// addresses hold quotes, blanks, a backslash and characters outside ASCII.
const QStringList kHeaderLinks{QStringLiteral("mailto:odile@harbour.example%22%20%5Cl%20%22top"),
                               QStringLiteral("mailto:mira@harbour.example"), QStringLiteral("mailto:escape@harbour.example"),
                               QStringLiteral("mailto:bob@harbour.example%22%20%22payload.exe"),
                               QStringLiteral("mailto:zo%C3%AB%5Cdesk@b%C3%BCcher.example")};
// The texts of every link, which stay whether the link does or not.
const char* const kLinkTexts[] = {"Share path",    "Share address",  "Relative page", "Parent page",   "Local file",
                                  "Drive file",    "Script address", "Data address",  "Basic address", "Tabbed script",
                                  "Web page",      "Secure page",    "Mail address",  "Transfer file", "Leading blanks",
                                  "Trailing blanks", "Tab inside",   "Break inside",  "Blank mail",    "Control first",
                                  "No slashes",    "Backslashes",    "Capital page",  "Quoted switch", "Quoted fragment",
                                  "Backslash query", "Quoted mail",  "User information", "Escaped slash user",
                                  "Accented page", "Quoted jump"};

// "wendlore root Dest -olm links.olm -c Type" and More, settings below Home.
void Convert(const QString& Home, const QString& Dest, const QString& Type, const QStringList& More = {})
{
    QString Output;
    ASSERT_EQ(RunScripted(QStringList{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kArchive,
                                      QStringLiteral("-c"), Type} + More,
                          Home, Output),
              0)
        << Output.toStdString();
}

// What a program printed on standard output; Ok tells whether it ended well.
// The office program's reading takes a while on a busy machine.
QByteArray ToolOutput(const QString& Program, const QStringList& Args, bool* Ok = nullptr)
{
    QProcess P;
    P.start(Program, Args);
    const bool Done = P.waitForFinished(600000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    if (Ok) *Ok = Done;
    return P.readAllStandardOutput();
}

// The one file below Folder whose name ends with Ending.
QString OneFile(const QString& Folder, const QString& Ending)
{
    QStringList Found;
    for (QDirIterator It(Folder, QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
        if (const QString F = It.next(); F.endsWith(Ending)) Found << F;
    return Found.size() == 1 ? Found.front() : QString();
}

// The live links of Document, as check_links.py reads it as Kind: every
// output gives the same targets, those of the body and of the header, and
// no other (jumps within the document aside).
void ExpectLinks(const QString& Kind, const QString& Document)
{
    ASSERT_FALSE(Document.isEmpty()) << Kind.toStdString();
    bool Ok = false;
    const QStringList Links =
        QString::fromUtf8(ToolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral(WENDLORE_CHECK_LINKS), Kind, Document}, &Ok))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(Ok) << Kind.toStdString() << " could not read " << Document.toStdString();
    const std::string Where = Kind.toStdString() + " of " + QFileInfo(Document).fileName().toStdString();
    for (const QString& Want : kLive + kHeaderLinks)
        EXPECT_TRUE(Links.contains(Want)) << Where << ": " << Want.toStdString() << " in " << Links.join(u' ').toStdString();
    for (const QString& Link : Links)
        EXPECT_TRUE(kLive.contains(Link) || kHeaderLinks.contains(Link) || Link.startsWith(u'#'))
            << Where << ": " << Link.toStdString() << " is live";
}

QByteArray Read(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Converts the archive to Type into a folder of Dir's; Document is the one
// file there whose name ends with Ending.
void ConvertOne(const QTemporaryDir& Dir, const QString& Type, const QString& Ending, QString& Document)
{
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(Type.toLower());
    ASSERT_NO_FATAL_FAILURE(Convert(Dir.path(), Out + u'/', Type));
    Document = OneFile(Out, Ending);
    ASSERT_FALSE(Document.isEmpty()) << Type.toStdString();
}

// Every link's text is in Text, the link live or not.
void ExpectLinkTexts(const QString& Text)
{
    for (const char* Kept : kLinkTexts) EXPECT_TRUE(Text.contains(QLatin1String(Kept))) << Kept;
}

// The places of the message (LINK_PLACES of the generator), each named by
// a name no URI holds as it is, and jumped to.
const QStringList kPlaces{QStringLiteral("\u00fc-anchor"), QStringLiteral("\u03a9"), QStringLiteral("x%41y")};

// The jumps of Document read as Kind ("docx", "rtf", "office") lead to
// each place of the message by its name, as the document names its
// bookmark: a jump names a bookmark, not a URI.
void ExpectJumps(const QString& Kind, const QString& Document)
{
    bool Ok = false;
    const QStringList Jumps = QString::fromUtf8(ToolOutput(QStringLiteral("/usr/bin/python3"),
                                                           {QStringLiteral(WENDLORE_CHECK_LINKS), QStringLiteral("jumps"), Kind, Document}, &Ok))
                                  .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(Ok) << Kind.toStdString() << " could not read " << Document.toStdString();
    const std::string Where = Kind.toStdString() + " of " + QFileInfo(Document).fileName().toStdString();
    for (const QString& Place : kPlaces)
        EXPECT_TRUE(Jumps.contains(Place + QStringLiteral("\tplace"))) << Where << ": " << Place.toStdString() << " in\n"
                                                                      << Jumps.join(u'\n').toStdString();
}

// The sizes of the pictures the message shows from its styles.
const QSet<QString> kStylePictures{QStringLiteral("60x40"), QStringLiteral("90x30")};

} // namespace

TEST(LinkFormsRun, HtmlLinksOnlyToTheWebAndSavesStylePictures)
{
    QTemporaryDir Dir;
    QString Html;
    ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QStringLiteral("HTML"), QStringLiteral(".html"), Html));
    ExpectLinks(QStringLiteral("html"), Html);
    const QString Text = QString::fromUtf8(Read(Html));
    ExpectLinkTexts(Text);
    // The pictures the styles name are saved beside the document, and the
    // styles name the saved files.
    QSet<QString> Saved;
    for (const char* Name : {"tile.png", "band.png"}) {
        const QString File = OneFile(QFileInfo(Html).path(), QLatin1Char('/') + QLatin1String(Name));
        ASSERT_FALSE(File.isEmpty()) << Name;
        const QImage Picture(File);
        Saved << QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height());
        const QString Relative = QDir(QFileInfo(Html).path()).relativeFilePath(File);
        EXPECT_TRUE(Text.contains(QStringLiteral("url(") + QString(Relative).replace(u' ', QLatin1String("%20"))))
            << Relative.toStdString();
    }
    EXPECT_EQ(Saved, kStylePictures);
    EXPECT_FALSE(Text.contains(QLatin1String("url(cid:"), Qt::CaseInsensitive));
}

TEST(LinkFormsRun, PdfLinksOnlyToTheWebAndShowsStylePictures)
{
    QTemporaryDir Dir;
    QString Pdf;
    ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QStringLiteral("PDF"), QStringLiteral(".pdf"), Pdf));
    ExpectLinks(QStringLiteral("pdf"), Pdf);
    ExpectLinkTexts(QString::fromUtf8(ToolOutput(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")})));
    // pdfimages -list: "page num type width height ...", after two header lines.
    QSet<QString> Shown;
    const QStringList Lines = QString::fromUtf8(ToolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf}))
                                  .split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < Lines.size(); ++i) {
        const QStringList F = Lines[i].simplified().split(u' ');
        if (F.size() > 4) Shown << F[3] + u'x' + F[4];
    }
    for (const QString& Size : kStylePictures) EXPECT_TRUE(Shown.contains(Size)) << Size.toStdString();
}

TEST(LinkFormsRun, XpsLinksOnlyToTheWebAndShowsStylePictures)
{
    QTemporaryDir Dir;
    QString Xps;
    ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QStringLiteral("XPS"), QStringLiteral(".xps"), Xps));
    ExpectLinks(QStringLiteral("xps"), Xps);
    // The package's image parts, unpacked by unzip.
    const QString Parts = Dir.filePath(QStringLiteral("parts"));
    bool Ok = false;
    ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-q"), Xps, QStringLiteral("-d"), Parts}, &Ok);
    ASSERT_TRUE(Ok);
    QSet<QString> Shown;
    for (QDirIterator It(Parts, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) {
        const QString F = It.next();
        if (!F.contains(QLatin1String("/Resources/Images/"), Qt::CaseInsensitive)) continue;
        const QImage Picture(F);
        if (!Picture.isNull()) Shown << QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height());
    }
    for (const QString& Size : kStylePictures) EXPECT_TRUE(Shown.contains(Size)) << Size.toStdString();
}

// One document a message and one joined document of each Word format
// (their parts merged by the office program), read by a reader of the
// format and by the office program itself, which read a target with quotes
// or blanks as a field with switches. A jump to a place named by what no
// URI holds as it is ("ü", "%41") named the place as a URI, its
// escapes decoded or not, where the bookmark had its own name ("x%2541y" in
// a DOCX): it led nowhere.
TEST(LinkFormsRun, WordDocumentsLinkOnlyToTheWeb)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    QTemporaryDir Dir;
    for (const auto& [Type, Kind] : {std::pair{"DOC", "docx"}, std::pair{"RTF", "rtf"}}) {
        const QString Ending = QLatin1Char('.') + QLatin1String(Kind);
        QString Document;
        ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QLatin1String(Type), Ending, Document));
        const QString Combined = Dir.filePath(QStringLiteral("all") + Ending);
        ASSERT_NO_FATAL_FAILURE(Convert(Dir.path(), Combined, QLatin1String(Type), {QStringLiteral("-combine")}));
        for (const QString& File : {Document, Combined}) {
            ExpectLinks(QLatin1String(Kind), File);
            ExpectLinks(QStringLiteral("office"), File);
            ExpectJumps(QLatin1String(Kind), File);
            ExpectJumps(QStringLiteral("office"), File);
        }
    }
}

// The attached message is written into the EML file as the archive holds
// it: its own date, zone, boundary and bytes.
TEST(LinkFormsRun, EmlCarriesTheAttachedMessageAsStored)
{
    QTemporaryDir Dir;
    QString Eml;
    ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QStringLiteral("EML"), QStringLiteral(".eml"), Eml));
    const QByteArray Stored = ToolOutput(QStringLiteral("unzip"),
                                         {QStringLiteral("-p"), kArchive,
                                          QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/order")});
    ASSERT_GT(Stored.size(), 100);
    // Python's mail parser: the part of the attached message, its body
    // bytes between the boundaries, and the message it holds.
    const char* const Script = R"(
import email, email.policy, sys
raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.compat32)
for part in msg.walk():
    if part.get_content_type() == "message/rfc822":
        inner = part.get_payload(0)
        print(inner["Date"])
        print(inner.get_boundary())
        boundary = ("--" + msg.get_boundary()).encode()
        for chunk in raw.split(b"\r\n" + boundary):
            head, sep, body = chunk.partition(b"\r\n\r\n")
            if b"message/rfc822" in head:
                sys.stdout.flush()
                sys.stdout.buffer.write(body)
)";
    bool Ok = false;
    const QByteArray Read = ToolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(Script), Eml}, &Ok);
    ASSERT_TRUE(Ok);
    const QList<QByteArray> Lines = Read.split('\n');
    ASSERT_GE(Lines.size(), 3);
    EXPECT_EQ(Lines[0], "Tue, 02 Mar 2021 08:30:00 -0700");
    EXPECT_EQ(Lines[1], "lantern-boundary-7");
    EXPECT_EQ(Read.mid(Lines[0].size() + Lines[1].size() + 2), Stored);
}

// Characters XML can't hold are escaped as the workbook format allows
// ("_xHHHH_", a literal escape itself escaped), one workbook a message and
// combined, in the header's cells (subject, recipient, attachment) as in
// the body's, where a tag splits a literal escape too. Controls XML holds
// (DEL, U+0096) are kept there too (the layout left them out), and a
// reference "&#150;" is the en dash a browser shows. openpyxl opens the
// workbook and reads the escapes as written (it decodes none but
// "_x005F_"); the shared strings, read with an XML parser and decoded as
// the format defines, give the characters back.
TEST(LinkFormsRun, WorkbookKeepsCharactersXmlCannotHold)
{
    QTemporaryDir Dir;
    QString Book;
    ASSERT_NO_FATAL_FAILURE(ConvertOne(Dir, QStringLiteral("XLS"), QStringLiteral(".xlsx"), Book));
    const QString Combined = Dir.filePath(QStringLiteral("all.xlsx"));
    ASSERT_NO_FATAL_FAILURE(Convert(Dir.path(), Combined, QStringLiteral("XLS"), {QStringLiteral("-combine")}));
    const char* const Script = R"(
import openpyxl, re, sys, zipfile
import xml.etree.ElementTree as ET
book = openpyxl.load_workbook(sys.argv[1])
cells = [c.value for s in book.worksheets for row in s.iter_rows() for c in row if isinstance(c.value, str)]
print(any("ctrl_x0001_A_xFFFE_B" in v for v in cells))
ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
parts = zipfile.ZipFile(sys.argv[1])
# The shared strings and the cells' inline strings.
strings = [ET.fromstring(parts.read(n)) for n in parts.namelist()
           if n == "xl/sharedStrings.xml" or (n.startswith("xl/worksheets/") and n.endswith(".xml"))]
texts = ["".join(t.text or "" for t in si.iter(ns + "t")) for x in strings for si in x.iter() if si.tag in (ns + "si", ns + "is")]
decoded = [re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), t) for t in texts]
print(any("ctrl\x01A\ufffeB" in t for t in decoded))
for kept in ["Written _x0041_ stays", "Split _x0044_ stays", "_x0041_ subj", "_x0043_ Name", "_x0042_.txt"]:
    print(kept, any(kept in t for t in decoded))
for name, kept in [("rubout", "A\x7fB E\x7fF"), ("control", "C\x96D"), ("dash", "G\u2013H"), ("header", "Name R\x7fS T\x96U")]:
    print(name, any(kept in t for t in decoded))
)";
    for (const QString& File : {Book, Combined}) {
        bool Ok = false;
        const QByteArray Answer =
            ToolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(Script), File}, &Ok);
        ASSERT_TRUE(Ok) << File.toStdString();
        EXPECT_EQ(Answer, "True\nTrue\nWritten _x0041_ stays True\nSplit _x0044_ stays True\n_x0041_ subj True\n"
                          "_x0043_ Name True\n_x0042_.txt True\nrubout True\ncontrol True\ndash True\nheader True\n")
            << File.toStdString();
    }
}
