// What a PDF run does to the finished files: headers and footers in their
// place with their page, encryption of every strength with the document
// information, combined runs with bookmarks and a contents page whose entries
// link to their pages, signatures and XPS packages; and the bookmark tree of
// joined documents. Every file is checked by the validators.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include "Common/xLogFile.h"
#include "Converter/Mail/PDFBookmarkTree.h"
#include "Platform/Pdf/PdfDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace mailfakes;

namespace {

// A piece of text of a page as poppler places it (pixels at 108 dpi from the
// top left) and the page a link over it goes to (0 none).
struct TPlaced {
    // Holds the raw inner markup of the element first, because the link target is read from it;
    // PlacedText then strips the tags, so callers see plain characters.
    QString Text;
    int Top = 0, Left = 0, Width = 0;
    int LinkPage = 0;
};

// Width and Height stay 0 when the page element is not found in the tool's output, so checks that
// divide by them or compare with them depend on a successful run of pdftohtml.
struct TPlacedPage {
    int Width = 0, Height = 0;
    std::vector<TPlaced> Texts;
    // The first text holding Part.
    const TPlaced* Find(const QString& Part) const
    {
        // The pointer returned leads into Texts, so it is valid only while this page object lives
        // and its vector is not changed. Matching is by substring: "Foot 1" would also be found in
        // "Foot 12".
        for (const TPlaced& T : Texts)
            if (T.Text.contains(Part)) return &T;
        // A null result means no single piece of text holds Part; text that poppler splits over
        // two elements is not joined for the search.
        return nullptr;
    }
};

// Runs pdftohtml in XML mode with the same page as first and last, then picks the page size and
// the text elements out of the output with regular expressions. Reading one page at a time means
// positions never need to be told apart by page.
TPlacedPage PlacedText(const QString& File, int Page, const QString& Password = QString())
{
    QStringList Args{QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"), QStringLiteral("-f"),
                     QString::number(Page), QStringLiteral("-l"), QString::number(Page)};
    // The option is added only for a real password, so that files without encryption are read with
    // a plain command line.
    if (!Password.isEmpty()) Args << QStringLiteral("-upw") << Password;
    const QString Xml = RunTool(QStringLiteral("pdftohtml"), Args << File).Output;
    TPlacedPage R;
    const QRegularExpressionMatch P = QRegularExpression(QStringLiteral("<page [^>]*height=\"(\\d+)\" width=\"(\\d+)\"")).match(Xml);
    // The pattern has height before width, hence capture 1 goes to Height and capture 2 to Width.
    // Without a match both captures are empty and toInt gives 0.
    R.Height = P.captured(1).toInt();
    R.Width = P.captured(2).toInt();
    static const QRegularExpression Text(
        QStringLiteral("<text top=\"(-?\\d+)\" left=\"(-?\\d+)\" width=\"(\\d+)\"[^>]*>(.*?)</text>"));
    // The lazy group in the pattern ends each match at the nearest closing text tag; a greedy one
    // would swallow the neighbouring elements on the same line. Top and left accept a minus sign
    // because text may start outside the page.
    for (auto It = Text.globalMatch(Xml); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        // The captures are given in the order of the fields: text, top, left, width. LinkPage is
        // left at its default 0 until a link is found.
        TPlaced T{M.captured(4), M.captured(1).toInt(), M.captured(2).toInt(), M.captured(3).toInt()};
        // This must come before the tags are removed, since the target stands in the anchor's
        // href. A target such as "out.html#3" gives page 3; an address without a number after "#"
        // does not match and leaves 0.
        const QRegularExpressionMatch Link = QRegularExpression(QStringLiteral("href=\"[^\"#]*#(\\d+)\"")).match(T.Text);
        if (Link.hasMatch()) T.LinkPage = Link.captured(1).toInt();
        // Tags inside the text, such as bold or anchors, would otherwise split a caption and make
        // Find miss it.
        T.Text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        R.Texts.push_back(T);
    }
    return R;
}

// The outline tree as "title -> page" lines, two blanks of indent per level.
QStringList Outlines(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), File});
    QStringList L;
    // The lambda calls itself for the kids, which needs a named std::function captured by
    // reference; an auto lambda could not refer to itself this way.
    std::function<void(const QJsonArray&, int)> Walk = [&](const QJsonArray& A, int Depth) {
        for (const QJsonValue& V : A) {
            const QJsonObject O = V.toObject();
            // Depth 0 gives no indent and depth 1 two blanks, so a kid reads "  Ferry schedule ->
            // 2". The exact blanks matter, as the tests compare whole lists of lines.
            L << QString(Depth * 2, QLatin1Char(' ')) + O[QStringLiteral("title")].toString() + QStringLiteral(" -> ")
                     + QString::number(O[QStringLiteral("destpageposfrom1")].toInt());
            // A missing or empty "kids" turns into an empty array, which ends the recursion. Kids
            // are listed directly after their parent, so the lines keep the order of the outline.
            Walk(O[QStringLiteral("kids")].toArray(), Depth + 1);
        }
    };
    // Output that is not valid JSON yields an empty document and so an empty list, which then
    // fails the comparison in the calling test instead of stopping here.
    Walk(QJsonDocument::fromJson(R.Output.toUtf8()).object()[QStringLiteral("outlines")].toArray(), 0);
    return L;
}

// Returns qpdf's report as text, with the permissions and the revision as the given password opens
// them. The callers search it for fixed phrases, so they depend on qpdf's wording.
QString Encryption(const QString& File, const QString& Password)
{
    return RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + Password, File}).Output;
}

// A PNG picture of Size x Size pixels that hardly compresses.
QByteArray NoisePng(int Size)
{
    QImage Noise(Size, Size, QImage::Format_RGB32);
    // The fixed seed makes the same picture in each run, so file sizes do not vary from run to
    // run.
    quint32 Seed = 7;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) Noise.setPixel(x, y, (Seed = Seed * 1664525u + 1013904223u) >> 8);
    QByteArray Png;
    QBuffer B(&Png);
    B.open(QIODevice::WriteOnly);
    Noise.save(&B, "PNG");
    return Png;
}

// Lines of Lines() that fill a page and a half of A4.
constexpr int LongLines = 90;

// A body of Count short lines (about 45 fill a page of A4).
QString Lines(int Count, const QString& Word = QStringLiteral("Line"))
{
    QString H;
    for (int i = 0; i < Count; ++i) H += QStringLiteral("<p style=\"margin:0;font-size:16px\">%1 %2</p>").arg(Word).arg(i);
    return H;
}

} // namespace

// Runs a message of several pages once per header position and measures where poppler places
// header and footer on each page. The footer stays centred throughout, so only the header's
// horizontal place differs between the cases.
TEST(PdfPost, HeadersAndFootersStandInTheirPlaceWithTheirPage)
{
    const struct {
        TCommentPosition Position;
        double From, To; // where the header's middle may be, as a share of the page width
    } Cases[] = {{cpLeft, 0, 0.25}, {cpCenter, 0.45, 0.55}, {cpRight, 0.75, 1}};
    for (const auto& C : Cases) {
        PdfRun R;
        TPageTitle& T = *R.P->Title();
        // Both macros are expected to be filled in per page: on page 1 of a file with two pages
        // the text becomes "Head 1 of 2".
        T.Header().SetText(QStringLiteral("Head [page] of [pages]"));
        T.Header().SetPosition(C.Position);
        T.Header().SetVisible(true);
        T.Footer().SetText(QStringLiteral("Foot [page]"));
        T.Footer().SetPosition(cpCenter);
        T.Footer().SetVisible(true);
        R.Add(Mail(QStringLiteral("Long"), Lines(LongLines)));
        ASSERT_TRUE(R.Execute());
        const QString F = R.File(QStringLiteral("Long.pdf"));
        ASSERT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
        const int Pages = PdfPages(F);
        // With a single page the loop below could not show that the page number moves on, so the
        // body has to run over.
        ASSERT_GE(Pages, 2);
        for (int Page = 1; Page <= Pages; ++Page) {
            const TPlacedPage Placed = PlacedText(F, Page);
            const TPlaced* Head = Placed.Find(QStringLiteral("Head %1 of %2").arg(Page).arg(Pages));
            const TPlaced* Foot = Placed.Find(QStringLiteral("Foot %1").arg(Page));
            ASSERT_TRUE(Head && Foot) << "page " << Page << " position " << C.Position;
            // The header has to start in the top tenth and the footer in the bottom tenth. For a
            // page 1263 pixels high, integer division gives limits of 126 and 1136.
            EXPECT_LT(Head->Top, Placed.Height / 10);
            EXPECT_GT(Foot->Top, Placed.Height * 9 / 10);
            // Dividing by 2.0 keeps the arithmetic in floating point; integers would give 0 for
            // the share. Left 400 and Width 100 on a page 900 wide give 450 / 900 = 0.5, which is
            // in the range for the centre.
            const double Middle = (Head->Left + Head->Width / 2.0) / Placed.Width;
            EXPECT_GE(Middle, C.From) << C.Position;
            EXPECT_LE(Middle, C.To) << C.Position;
        }
        // The header stands above the message and hides none of it.
        EXPECT_TRUE(PdfText(F).contains(QStringLiteral("Line 0 ")));
    }
}

TEST(PdfPost, HeadersInOtherScriptsShowTheirCharacters)
{
    // Whatever font the options name (one without the script, or none set
    // up), the characters of the header are in the PDF's text.
    for (const bool Setup : {false, true}) {
        PdfRun R;
        TPageTitle& T = *R.P->Title();
        T.Header().SetText(QStringLiteral("渡轮时刻表 第[page]页 — Расписание"));
        T.Header().SetVisible(true);
        // The name is set only in the second round. The first leaves the font as it comes and
        // marks it as not set up, so both ways of choosing a font are covered.
        if (Setup) T.Header().Font().SetName(QStringLiteral("Liberation Serif"));
        T.Header().Font().SetIsSetup(Setup);
        R.Add(Mail(QStringLiteral("Ferry"), QStringLiteral("<p>Body</p>")));
        ASSERT_TRUE(R.Execute());
        // The expected text has the macro filled in directly between two Chinese characters, so
        // the test also shows that no blanks are needed around it.
        const QString Text = PdfPageText(R.File(QStringLiteral("Ferry.pdf")), 1);
        EXPECT_TRUE(Text.contains(QStringLiteral("渡轮时刻表 第1页 — Расписание"))) << Setup << Text.toStdString();
    }
}

// Exports one message per strength and reads it back with independent tools: qpdf for revision and
// permissions, pdftotext for the closed door and pdfinfo for title and author. The Header flag
// alternates, so both ways of writing the encrypted file are used.
TEST(PdfPost, EncryptionOfEveryStrengthOpensWithItsPasswordsAndKeepsTheInformation)
{
    const struct {
        TPDFEncryptionStrength Strength;
        bool Header; // headers take the road of a full rewrite, else the file is only encrypted
        // The text looked for in qpdf's report. It is the revision of the security handler, which
        // differs for each strength and so tells the four apart.
        const char* Revision;
    } Cases[] = {{es40, false, "R = 2"}, {es128RC, true, "R = 3"}, {es128AES, false, "R = 4"}, {es256AES, true, "R = 6"}};
    for (const auto& C : Cases) {
        PdfRun R;
        TPDFFileProperties& Pdf = *R.P->PDF();
        Pdf.Info().Title = QStringLiteral("Harbour mail");
        Pdf.Info().Author = QStringLiteral("Odile Ferrand");
        TPDFEncryptProperties& E = Pdf.Encrypt();
        E.IsEncrypt = true;
        E.Strength = C.Strength;
        E.SetUserPassword(QStringLiteral("reader"));
        // The two passwords differ on purpose: qpdf names the owner password as such only when it
        // is the one supplied, which is checked below with "keeper".
        E.SetOwnerPassword(QStringLiteral("keeper"));
        // Printing is the one right granted. The checks below therefore want low resolution
        // printing allowed, and extracting and modifying refused.
        E.UserPermissions = TPDFUserPermissions{eupPrint};
        R.P->Title()->Header().SetText(C.Header ? QStringLiteral("STAMPED [page]") : QString());
        // The footer is emptied in all cases, so that the header alone decides which road the file
        // takes.
        R.P->Title()->Footer().SetText(QString());
        R.Add(Mail(QStringLiteral("Locked"), QStringLiteral("<p>SECRET BODY</p>")));
        ASSERT_TRUE(R.Execute());
        const QString F = R.File(QStringLiteral("Locked.pdf"));
        EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=reader"), F}).Ok);
        const QString Shown = Encryption(F, QStringLiteral("reader"));
        EXPECT_TRUE(Shown.contains(QLatin1String(C.Revision))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(QStringLiteral("print low resolution: allowed"))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(QStringLiteral("extract for any purpose: not allowed"))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(QStringLiteral("modify other: not allowed"))) << Shown.toStdString();
        EXPECT_TRUE(Encryption(F, QStringLiteral("keeper")).contains(QStringLiteral("Supplied password is owner password")));
        EXPECT_FALSE(RunTool(QStringLiteral("pdftotext"), {F, QStringLiteral("-")}).Ok) << "opened without a password";
        const QString Text = PdfPageText(F, 1, QStringLiteral("reader"));
        EXPECT_TRUE(Text.contains(QStringLiteral("SECRET BODY")));
        // Compares in both directions: the stamp has to be there with a header, and must be absent
        // when the header text was empty.
        EXPECT_EQ(Text.contains(QStringLiteral("STAMPED 1")), C.Header);
        const QString Info = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), QStringLiteral("reader"), F}).Output;
        EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Title:\\s+Harbour mail")))) << Info.toStdString();
        EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Odile Ferrand")))) << Info.toStdString();
    }
}

// Joins three messages from two folders into one file and checks bookmarks, contents entries,
// links and stamped page numbers against the same computed start pages.
TEST(PdfPost, CombinedRunHasBookmarksByFolderAndAContentsPageLinkedToThem)
{
    const struct {
        bool AddOddPage;
        // How many pages come before the first message. The contents fill one page here, and with
        // AddOddPage a second one follows, so the messages start on page 3 instead of 2.
        int ContentPages;
    } Cases[] = {{false, 1}, {true, 2}};
    for (const auto& C : Cases) {
        PdfRun R;
        R.P->SetCombineFiles(true);
        R.P->TOC()->SetVisible(true);
        R.P->TOC()->SetAddOddPage(C.AddOddPage);
        R.P->Title()->Header().SetText(QStringLiteral("Page [page]"));
        R.Add(Mail(QStringLiteral("Ferry schedule"), Lines(LongLines, QStringLiteral("Ferry"))));
        R.Add(Mail(QStringLiteral("Lantern photo"), QStringLiteral("<p>LANTERN</p>")));
        // The folder is named for this message alone; the other two are expected under "Inbox", as
        // the outline below shows.
        R.Add(Mail(QStringLiteral("Tide tables"), QStringLiteral("<p>TIDES</p>")), QStringLiteral("Sent Items"));
        ASSERT_TRUE(R.Execute());
        ASSERT_EQ(R.Pdfs(), QStringList{QStringLiteral("all.pdf")});
        const QString F = R.File(QStringLiteral("all.pdf"));
        ASSERT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
        const int N = C.ContentPages;
        // The last two messages take one page each, hence the 2. A file of 6 pages with N = 2
        // gives Long = 2, so the messages start on pages 3, 5 and 6.
        const int Long = PdfPages(F) - N - 2; // the pages of the first message
        // A first message of at least two pages makes the later start pages differ from a plain
        // count of messages.
        ASSERT_GE(Long, 2);
        // Each message's bookmark under its folder, at the page it starts on.
        EXPECT_EQ(Outlines(F), (QStringList{QStringLiteral("Table of Contents -> 1"),
                                            QStringLiteral("Inbox -> %1").arg(N + 1),
                                            QStringLiteral("  Ferry schedule -> %1").arg(N + 1),
                                            QStringLiteral("  Lantern photo -> %1").arg(N + Long + 1),
                                            QStringLiteral("Sent Items -> %1").arg(N + Long + 2),
                                            QStringLiteral("  Tide tables -> %1").arg(N + Long + 2)}));
        // The contents page lists them with their pages, each a link there.
        const TPlacedPage Contents = PlacedText(F, 1);
        ASSERT_TRUE(Contents.Find(QStringLiteral("Table of Contents")));
        const struct {
            const char* Caption;
            int Page;
        } Entries[] = {{"Inbox", N + 1}, {"Ferry schedule", N + 1}, {"Lantern photo", N + Long + 1}, {"Tide tables", N + Long + 2}};
        // Each entry must stand lower than the one before it, which proves the order of the list
        // and not just its content. Starting at 0 makes the first comparison hold for text below
        // the page's upper edge.
        int LastTop = 0;
        for (const auto& E : Entries) {
            const TPlaced* T = Contents.Find(QLatin1String(E.Caption));
            ASSERT_TRUE(T) << E.Caption;
            EXPECT_GT(T->Top, LastTop) << E.Caption;
            LastTop = T->Top;
            EXPECT_EQ(T->LinkPage, E.Page) << E.Caption;
            // The page number stands on the entry's line, at the right.
            bool Numbered = false;
            // The number is a text element of its own, so it is searched for separately: within 5
            // pixels of the caption's height, as the two may sit slightly apart, and in the right
            // quarter of the page.
            for (const TPlaced& X : Contents.Texts)
                Numbered |= X.Text == QString::number(E.Page) && std::abs(X.Top - T->Top) < 5 && X.Left > Contents.Width * 3 / 4;
            EXPECT_TRUE(Numbered) << E.Caption;
        }
        // The messages' pages follow, stamped with their page in the whole.
        EXPECT_TRUE(PdfPageText(F, N + 1).contains(QStringLiteral("Ferry 0")));
        EXPECT_TRUE(PdfPageText(F, N + Long + 2).contains(QStringLiteral("TIDES")));
        // The stamp counts the contents pages too: with N = 2 and Long = 2 the last message bears
        // "Page 6", not "Page 1".
        EXPECT_TRUE(PdfPageText(F, N + Long + 2).contains(QStringLiteral("Page %1").arg(N + Long + 2)));
    }
}

TEST(PdfPost, SignedOutputsVerifyPlainEncryptedAndSplit)
{
    // The directory is deleted with this object. It is declared outside the loop because all the
    // runs read the key file from it.
    QTemporaryDir Keys;
    const QString Pfx = MakePfx(Keys.path(), QStringLiteral("pfx-secret"));
    const struct {
        bool Encrypt;
        // Zero turns splitting off. With 20000 a single page already exceeds the limit, so the
        // parts cannot hold more than one page.
        qint64 SplitSize; // each page is larger
    } Cases[] = {{false, 0}, {true, 0}, {false, 20000}};
    for (const auto& C : Cases) {
        PdfRun R;
        TPDFFileProperties& Pdf = *R.P->PDF();
        Pdf.Sign().PFXFile = Pfx;
        Pdf.Sign().PFXPassword = QStringLiteral("pfx-secret");
        Pdf.Sign().Reason = QStringLiteral("Archive export");
        if (C.Encrypt) {
            Pdf.Encrypt().SetUserPassword(QStringLiteral("reader"));
            Pdf.Encrypt().SetOwnerPassword(QStringLiteral("keeper"));
        }
        Pdf.SetSplitSize(C.SplitSize);
        // A picture that hardly compresses on each page makes each larger than the split size.
        R.P->SetAttach(TAttachOptions{aotEmbedImages});
        const QString Img = QStringLiteral("<img src=\"cid:noise@x\" width=300 height=300>");
        // One picture stands before the text and one after it, so the first and the last page both
        // carry one.
        auto M = Mail(QStringLiteral("Signed"), Img + Lines(LongLines) + Img);
        // The ID has to equal the name after "cid:" in the image source, or the picture is not
        // found as an embedded one and the pages stay small.
        M->AddAttach(QStringLiteral("noise.png"), NoisePng(300), QStringLiteral("image/png"))->ID = QStringLiteral("noise@x");
        R.Add(M);
        // Drops the test's own reference before the run, so M must not be used from here on.
        M.reset();
        ASSERT_TRUE(R.Execute());
        const QStringList Files = R.Pdfs();
        if (C.SplitSize == 0) EXPECT_EQ(Files, QStringList{QStringLiteral("Signed.pdf")});
        else {
            // One part per page, named by its pages.
            ASSERT_GE(Files.size(), 2);
            // The part's first and last page are the same, so both places in the name take the
            // same number: "Signed 1-1.pdf", "Signed 2-2.pdf" and so on.
            for (int i = 0; i < Files.size(); ++i)
                EXPECT_TRUE(Files.contains(QStringLiteral("Signed %1-%1.pdf").arg(i + 1))) << Files.join(QLatin1Char(',')).toStdString();
        }
        for (const QString& Name : R.Pdfs()) {
            QStringList Args;
            if (C.Encrypt) Args << QStringLiteral("-upw") << QStringLiteral("reader");
            // Each part is verified by itself, as splitting yields separate documents that need
            // their own signatures. The argument list is built anew for each file, since the file
            // name is appended to it.
            const TToolRun Sig = RunTool(QStringLiteral("pdfsig"), Args << R.File(Name));
            EXPECT_TRUE(Sig.Output.contains(QStringLiteral("Signature is Valid"))) << Name.toStdString() << Sig.Output.toStdString();
            // Asks more than a valid signature: the signed range has to cover the whole file.
            // Anything appended after signing, such as encryption or view settings, would break
            // this, so signing has to be the last write.
            EXPECT_TRUE(Sig.Output.contains(QStringLiteral("Total document signed"))) << Sig.Output.toStdString();
        }
    }
}

TEST(PdfPost, XpsRunWritesPackagesThatShowEveryPage)
{
    PdfRun R(mctXPS);
    R.P->Title()->Header().SetText(QStringLiteral("Page [page]"));
    R.Add(Mail(QStringLiteral("Short"), QStringLiteral("<p>ONE PAGE</p>")));
    R.Add(Mail(QStringLiteral("Long"), Lines(LongLines)));
    ASSERT_TRUE(R.Execute());
    // The list is in the order of names, not in the order the messages were added, so "Long" comes
    // first.
    EXPECT_EQ(R.Files(), (QStringList{QStringLiteral("Long.xps"), QStringLiteral("Short.xps")}));
    for (const char* Name : {"Short", "Long"}) {
        const QString Back = R.File(QLatin1String(Name) + QStringLiteral(".back.pdf"));
        // The package is converted back to PDF, which proves that another reader can open it and
        // lets the PDF helpers count and measure its pages.
        ASSERT_TRUE(RunTool(QStringLiteral("xpstopdf"), {R.File(QLatin1String(Name) + QStringLiteral(".xps")), Back}).Ok);
        if (QLatin1String(Name) == QLatin1String("Short")) EXPECT_EQ(PdfPages(Back), 1);
        else EXPECT_GE(PdfPages(Back), 2);
        // A4 is 595 points wide; the tolerance of 2 allows for rounding on the way through two
        // formats.
        EXPECT_NEAR(PdfPageSize(Back).width(), 595, 2);
    }
}

// ---- The bookmark tree of joined documents ----------------------------------

namespace {

// Owns the directory of the test's files. Paths returned by Make are valid only as long as this
// object lives.
struct BookmarkFiles {
    QTemporaryDir Dir;
    // A file of Pages pages with the outlines given.
    QString Make(const QString& Name, int Pages, const std::vector<TxPDFOutline>& Own = {})
    {
        const QString F = Dir.filePath(Name);
        // Names may hold folders, as in "A/x/y/a.pdf", and these have to exist before the file can
        // be written.
        QDir().mkpath(QFileInfo(F).path());
        MakePdf(F, Pages);
        // Outlines are added in a second step, by loading the finished file and saving it under
        // its own name. Files without any keep the state in which MakePdf left them.
        if (!Own.empty()) {
            TPdfDocument D;
            EXPECT_TRUE(D.LoadFromFile(F));
            D.SetOutlines(Own);
            EXPECT_TRUE(D.SaveToFile(F));
        }
        return F;
    }
};

// An overload for the tree in memory, with the same line format as Outlines. The node passed in is
// not printed itself, only its kids, so the root leaves no line.
QStringList Lines(const TPDFBookmarkTree::TNode& N, int Depth = 0)
{
    QStringList L;
    for (const auto& K : N.Kids) {
        L << QString(Depth * 2, QLatin1Char(' ')) + K->Bookmark.Caption + QStringLiteral(" -> ") + QString::number(K->Bookmark.Page);
        L << Lines(*K, Depth + 1);
    }
    return L;
}

} // namespace

// Adds the same three files under different settings and compares the whole tree. The page numbers
// come from the lengths: 2, 3 and 1 pages make the files start on 1, 3 and 6.
TEST(PdfBookmarkTree, BookmarksFollowTheJoinedPagesFoldersAndOwnOutlines)
{
    BookmarkFiles B;
    // The page is counted inside the file that holds the outline. Page 2 of b, which starts on
    // page 3 of the whole, becomes 3 + 2 - 1 = 4.
    const TxPDFOutline Chapter{QStringLiteral("Chapter"), 2, 0, {}};
    const struct {
        const char* Name;
        TBookmarkType Type;
        TFileBookmarks Kinds;
        QStringList Want;
    } Cases[] = {
        {"by file", btFile, {}, {"a -> 1", "b -> 3", "c -> 6"}},
        {"folders", btFile, {fbtFolders}, {"x -> 1", "  y -> 1", "    a -> 1", "  b -> 3", "z -> 6", "  c -> 6"}},
        // b's single outline bears its name and has kids: it takes b's place;
        // c's only outline says nothing more than c's bookmark.
        {"own outlines", btFile, {fbtPDFBookmarks}, {"a -> 1", "B -> 3", "  Chapter -> 4", "c -> 6"}},
        {"no file names", btFile, {fbtPDFBookmarks, fbtNoFileName}, {"B -> 3", "  Chapter -> 4"}},
    };
    const QString A = B.Make(QStringLiteral("A/x/y/a.pdf"), 2);
    const QString Bf = B.Make(QStringLiteral("A/x/b.pdf"), 3, {TxPDFOutline{QStringLiteral("B"), 1, 0, {Chapter}}});
    const QString Cf = B.Make(QStringLiteral("A/z/c.pdf"), 1, {TxPDFOutline{QStringLiteral("Only"), 1, 0, {}}});
    for (const auto& C : Cases) {
        TPDFBookmarkProperties Props;
        Props.SetBType(C.Type);
        Props.SetFileBookmarks(C.Kinds);
        // Folder bookmarks are taken relative to this base, which is why "A" itself is not in the
        // tree while "x", "y" and "z" are.
        TPDFBookmarkTree Tree(&Props, B.Dir.filePath(QStringLiteral("A/")));
        // The order of adding fixes the page numbers, since each file starts after the pages added
        // so far.
        for (const QString& F : {A, Bf, Cf}) EXPECT_TRUE(Tree.Add(F));
        EXPECT_EQ(Lines(Tree.Root()), C.Want) << C.Name;
        // The sum of the three files, 2 + 3 + 1. It is the same for all the cases, because the
        // choice of bookmarks does not change the count of pages.
        EXPECT_EQ(Tree.LastPage(), 6);
    }
}

TEST(PdfBookmarkTree, AFileThatCannotBeReadIsReportedAndCountsNoPages)
{
    BookmarkFiles B;
    const QString Good = B.Make(QStringLiteral("good.pdf"), 2);
    const QString Bad = B.Dir.filePath(QStringLiteral("bad.pdf"));
    QFile F(Bad);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // The header makes it look like a PDF, but no objects or cross-reference table follow, so it
    // has to fail while being loaded and not for a missing file.
    F.write("%PDF-1.4\nnot really\n");
    F.close();
    TPDFBookmarkProperties Props;
    Props.SetBType(btFile);
    Props.SetFileBookmarks({});
    TPDFBookmarkTree Tree(&Props, QString());
    QStringList Errors;
    Tree.SetOnError([&](TObject*, const QString& File, const QString& Error) { Errors << File + QStringLiteral(": ") + Error; });
    // The bad file goes first on purpose: had it counted a page, the good one would not start on
    // page 1 below.
    EXPECT_FALSE(Tree.Add(Bad));
    EXPECT_TRUE(Tree.Add(Good));
    EXPECT_EQ(Lines(Tree.Root()), QStringList{QStringLiteral("good -> 1")});
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(Bad));
}

// ---- Joining files ----------------------------------------------------------

namespace {

// The smallest task that can be created, needed because CombinePDF takes one to report through.
// Its Convert does no work.
struct JoinTask : TCustomTask {
    using TCustomTask::TCustomTask;
    TConvertResult Convert(const QString&, const QString&, PCustomInfo) override { return crOK; }
};

// Keeps the join reports the task raises.
struct ReportController : ITaskController {
    void AskOverwrite(TObject*, QString&, TConvertResult&) override {}
    void FileNotFound(TObject*, QString&, TConvertResult&) override {}
    void CustomEvent(TObject*, int Type, void* Data, TConvertResult&) override
    {
        // Data may be cast only for this type of event. The report is copied, so the test does not
        // depend on how long the sender keeps it.
        if (Type == guiPDFMerge) Reports.push_back(*static_cast<TGUIPDFMergeData*>(Data));
    }
    std::vector<TGUIPDFMergeData> Reports;
};

} // namespace

// Joins good and broken files onto an existing destination. The rule shown by the rows: the
// destination is replaced when the first file could be joined; otherwise it stays as it was, and
// whatever was joined goes to a file beside it.
TEST(PdfCombine, WholeAndPartialJoinsReplaceTheDestinationOnlyWhenTheyMay)
{
    const struct {
        const char* Name;
        QStringList Kinds; // "good" (2 pages, then 1), "bad"
        TConvertResult Result;
        int DestPages;  // the destination afterwards (1: its old content)
        // The name is the destination's with "~" appended. In "first failed" the two good files
        // have 2 + 1 = 3 pages and land there, while the old single page stays.
        int TildePages; // the joined rest left beside it (0: none)
        QStringList Outlines;
        // The names passed to OnMergeFailed. The list is empty in "none joined" too: with nothing
        // joined there is no partial result to report, though the outcome is crSkip.
        QStringList Failed;
    } Cases[] = {
        {"all joined", {"good", "good"}, crOK, 3, 0, {"A -> 1", "B -> 3"}, {}},
        {"middle failed", {"good", "bad", "good"}, crSkip, 3, 0, {}, {"B"}},
        {"first failed", {"bad", "good", "good"}, crSkip, 1, 3, {}, {"A"}},
        {"none joined", {"bad", "bad"}, crSkip, 1, 0, {}, {}},
    };
    for (const auto& C : Cases) {
        QTemporaryDir Dir;
        const QString Dest = Dir.filePath(QStringLiteral("out.pdf"));
        // One page with a known text, so the checks can tell an untouched destination from a
        // replaced one by both page count and content.
        MakePdf(Dest, 1, QSizeF(595, 842), 0, {QStringLiteral("OLD CONTENT")});
        QStringList Files, Names;
        int Pages = 2;
        for (const QString& K : C.Kinds) {
            const QString F = Dir.filePath(QStringLiteral("in%1.pdf").arg(Files.size()));
            if (K == QLatin1String("good")) {
                MakePdf(F, Pages);
                // The first good file has two pages and later ones have one, so two good files
                // always make 3 and swapped ones would move the second bookmark.
                Pages = 1;
            } else {
                QFile Bad(F);
                ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
                Bad.write("%PDF-1.4\nbroken\n");
            }
            Files << F;
            // Files already holds the new entry, hence the minus 1: the first file gives 'A' + 1 -
            // 1, the letter A.
            Names << QString(QChar(char16_t(u'A' + Files.size() - 1)));
        }
        TMailProperties P;
        JoinTask Task(&P);
        auto Controller = std::make_shared<ReportController>();
        Task.SetController(Controller);
        // The options get pointers to the local lists, so Files and Names must outlive the call to
        // CombinePDF.
        TPDFCombineOptions O = InitPDFCombineOptions(false, &Files, TFileBookmarks{}, &Names);
        O.ShowReport = true;
        QStringList Failed;
        O.OnMergeFailed = [&](const QString& F, const QString&, const QString& D) {
            EXPECT_EQ(D, Dest);
            // Turns the path back into the letter of the file. An unknown path has index -1, for
            // which value gives an empty string, and the comparison with the expected names then
            // fails.
            Failed << Names.value(Files.indexOf(F));
        };
        EXPECT_EQ(CombinePDF(Task, Dest, O), C.Result) << C.Name;
        EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Dest}).Ok) << C.Name;
        EXPECT_EQ(PdfPages(Dest), C.DestPages) << C.Name;
        // The old text must be there exactly when the destination kept its one page.
        EXPECT_EQ(PdfText(Dest).contains(QStringLiteral("OLD CONTENT")), C.DestPages == 1) << C.Name;
        EXPECT_EQ(QFileInfo::exists(Dest + QLatin1Char('~')), C.TildePages > 0) << C.Name;
        if (C.TildePages) EXPECT_EQ(PdfPages(Dest + QLatin1Char('~')), C.TildePages) << C.Name;
        // Checked for the whole join alone, so the empty outline lists of the other rows are not
        // an expectation.
        if (C.Result == crOK) EXPECT_EQ(Outlines(Dest), C.Outlines) << C.Name;
        EXPECT_EQ(Failed, C.Failed) << C.Name;
        // A partial join is reported once, every file with its status.
        const bool Partial = !C.Failed.isEmpty();
        // The flag becomes 0 or 1, so a whole join and a join with no result must raise no report.
        ASSERT_EQ(Controller->Reports.size(), size_t(Partial)) << C.Name;
        if (Partial) {
            const TGUIPDFMergeChunk& R = Controller->Reports[0].Data.at(0);
            EXPECT_EQ(R.Files.split(QStringLiteral("\r\n")), Names) << C.Name;
            // Each row that gets here has exactly one broken file, so the joined count is one less
            // than the input: 2 of 3.
            EXPECT_EQ(R.MergeFileCount, int(C.Kinds.size() - 1)) << C.Name;
            // The status text is expected to hold the word once per joined file, which ties the
            // text to the number beside it.
            EXPECT_EQ(R.Status.count(QStringLiteral("successfully")), R.MergeFileCount) << C.Name;
        }
    }
}

TEST(PdfCombine, OneFileIsMovedOntoTheDestination)
{
    QTemporaryDir Dir;
    const QString Dest = Dir.filePath(QStringLiteral("sub/out.pdf"));
    const QString Only = Dir.filePath(QStringLiteral("only.pdf"));
    // The folder "sub" is not created here, so the call has to make it before the file can be
    // moved.
    MakePdf(Only, 2);
    TMailProperties P;
    JoinTask Task(&P);
    // The order matters. The first round moves the file to the destination; the second names that
    // destination as its own source and has to leave it in place, with its pages intact.
    for (const QString& Entry : {Only, Dest}) {
        QStringList Files{Entry};
        const TPDFCombineOptions O = InitPDFCombineOptions(false, &Files, TFileBookmarks{}, nullptr);
        EXPECT_EQ(CombinePDF(Task, Dest, O), crOK);
        EXPECT_FALSE(QFileInfo::exists(Only));
        EXPECT_EQ(PdfPages(Dest), 2);
        // The destination leaves the list it was in.
        EXPECT_EQ(Files.contains(Dest), false);
    }
}

TEST(PdfPost, AttachedMessagesFollowTheirParentEachWithItsBookmark)
{
    PdfRun R;
    R.P->SetAttach(TAttachOptions{aotInfo, aotConvertMsg});
    auto M = Mail(QStringLiteral("Parent"), QStringLiteral("<p>PARENT BODY</p>"));
    for (const char* Name : {"first", "second"}) {
        auto Inner = Mail(QStringLiteral("Inner %1").arg(QLatin1String(Name)), QStringLiteral("<p>INNER %1</p>").arg(QLatin1String(Name)));
        // The content is empty because the attached message is handed over as an object through
        // Message.
        M->AddAttach(QLatin1String(Name) + QStringLiteral(".eml"), QByteArray(), QStringLiteral("message/rfc822"))->Message = Inner;
    }
    R.Add(M);
    M.reset();
    ASSERT_TRUE(R.Execute());
    ASSERT_EQ(R.Pdfs(), QStringList{QStringLiteral("Parent.pdf")});
    const QString F = R.File(QStringLiteral("Parent.pdf"));
    // Parent and attached messages are one page each, and each starts on a new page.
    ASSERT_EQ(PdfPages(F), 3);
    EXPECT_TRUE(PdfPageText(F, 3).contains(QStringLiteral("INNER second")));
    // The attached messages stand at the same level as their parent, so none of the lines is
    // indented.
    EXPECT_EQ(Outlines(F), (QStringList{QStringLiteral("Parent -> 1"), QStringLiteral("Inner first -> 2"),
                                        QStringLiteral("Inner second -> 3")}));
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok);
}

// The PDF of a run of the message "With files", "schedule.txt" and
// "tides.csv" (of Tides) attached, as Attach says; checked by qpdf (empty
// when the run or the check fails).
static QString RunWithFiles(PdfRun& R, const TAttachOptions& Attach, const QByteArray& Tides)
{
    R.P->SetAttach(Attach);
    auto M = Mail(QStringLiteral("With files"), QStringLiteral("<p>SEE ATTACHED</p>"));
    M->AddAttach(QStringLiteral("schedule.txt"), QByteArray("07:10 and 09:40\n"), QStringLiteral("text/plain"));
    M->AddAttach(QStringLiteral("tides.csv"), Tides, QStringLiteral("text/csv"));
    R.Add(M);
    M.reset();
    const QString F = R.File(QStringLiteral("With files.pdf"));
    // The check by qpdf is skipped when the run fails. An empty result stands for either failure,
    // because gtest's ASSERT macros cannot be used in a function that returns a value; the callers
    // assert on it.
    return R.Execute() && RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), F}).Ok ? F : QString();
}

TEST(PdfPost, AttachmentsAreEmbeddedAndTheHeaderLinksOpenThem)
{
    const struct {
        TAttachOptions Attach;
        bool Linked; // the header links to the saved files: the links open the embedded ones instead
    } Cases[] = {{TAttachOptions{aotAttachPDF, aotInfo}, false}, {TAttachOptions{aotAttachPDF, aotInfo, aotSave}, true}};
    for (const auto& C : Cases) {
        PdfRun R;
        const QString F = RunWithFiles(R, C.Attach, QByteArray("06:12,18:40\n"));
        ASSERT_FALSE(F.isEmpty());
        const QString Structure = PdfStructure(F);
        EXPECT_EQ(Structure.count(QStringLiteral("/Type /EmbeddedFile")), 2);
        EXPECT_TRUE(Structure.contains(QStringLiteral("07:10 and 09:40")));
        // With saved files the header has links, and these are expected as file attachment
        // annotations, one per file. Without aotSave there is no link to replace.
        EXPECT_EQ(Structure.count(QStringLiteral("/Subtype /FileAttachment")), C.Linked ? 2 : 0);
        EXPECT_FALSE(Structure.contains(QStringLiteral("file://"))) << "a link to the file beside the document stays";
        // Files no link opens are in the document's list of attachments.
        const QString Listed = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--list-attachments"), F}).Output;
        // qpdf writes one line with an arrow per listed attachment, so counting arrows counts
        // files. The two cases are exclusive: a file is reached either by its annotation or
        // through the list.
        EXPECT_EQ(Listed.count(QStringLiteral(" -> ")), C.Linked ? 0 : 2) << Listed.toStdString();
        if (!C.Linked)
            EXPECT_EQ(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-attachment=schedule.txt"), F}).Output,
                      QStringLiteral("07:10 and 09:40\n"));
    }
}

// On the road that embeds the attachments, a header link to a file that
// was not embedded (an attachment without content) goes too: no link of
// the document points into the reader's disk.
TEST(PdfPost, AHeaderLinkToAFileNotEmbeddedGoes)
{
    PdfRun R;
    // "tides.csv" without content: nothing to embed.
    const QString F = RunWithFiles(R, TAttachOptions{aotAttachPDF, aotInfo, aotSave}, QByteArray());
    ASSERT_FALSE(F.isEmpty());
    const QString Structure = PdfStructure(F);
    // Of the two attachments only "schedule.txt" has content, so one embedded file and one
    // annotation remain.
    EXPECT_EQ(Structure.count(QStringLiteral("/Type /EmbeddedFile")), 1);
    EXPECT_EQ(Structure.count(QStringLiteral("/Subtype /FileAttachment")), 1);
    EXPECT_FALSE(Structure.contains(QStringLiteral("file:"), Qt::CaseInsensitive));
    // The name has to survive as text even though its link is gone.
    EXPECT_TRUE(PdfText(F).contains(QStringLiteral("tides.csv")));
}

// Links of a message's body to files ("file:", however it is written) keep
// their text and lose their target in PDF and XPS: they would lead into the
// reader's own disk. Web links stay.
TEST(PdfPost, BodyLinksToFilesAreTextAlone)
{
    // The same kind of target in five spellings: plain, with a leading blank and capitals, with a
    // character reference for the "e", with "%66" for the "f", and inside an SVG drawing. A plain
    // comparison with "file:" would miss some of them.
    const QString Body = QStringLiteral(
        "<p><a href=\"file:///etc/passwd\">Local secrets</a> <a href=\" FILE:/home/mira/notes\">Home notes</a> "
        "<a href=\"fil&#x65;:///c:/x\">Drive notes</a> <a href=\"%66ile:///srv/x\">Escaped notes</a> "
        "<svg width=\"200\" height=\"30\"><a xlink:href=\"file:///etc/hosts\"><text x=\"4\" y=\"20\">Drawn notes</text></a></svg> "
        "<a href=\"https://harbour.example/tides\">Tide table</a></p>");
    for (const TMailConvertType Type : {mctPDF, mctXPS}) {
        PdfRun R(Type);
        R.Add(Mail(QStringLiteral("Links"), Body));
        ASSERT_TRUE(R.Execute());
        QString Links, Text;
        if (Type == mctPDF) {
            const QString F = R.File(QStringLiteral("Links.pdf"));
            Links = PdfStructure(F);
            Text = PdfText(F);
        } else {
            const QString F = R.File(QStringLiteral("Links.xps"));
            // An XPS package is a ZIP archive, and the links of a page stand in its page part, so
            // that one member is searched.
            Links = ZipMember(F, QStringLiteral("Documents/1/Pages/1.fpage"));
            Text = XpsText(F);
        }
        const std::string T = MailConvertTypeExt(Type).toStdString();
        // The first letter is left out of the search so that a target kept as "%66ile:" is caught
        // as well.
        EXPECT_FALSE(Links.contains(QStringLiteral("ile:"), Qt::CaseInsensitive)) << T;
        EXPECT_TRUE(Links.contains(QStringLiteral("https://harbour.example/tides"))) << T;
        for (const char* Want : {"Local secrets", "Home notes", "Drive notes", "Escaped notes", "Drawn notes", "Tide table"})
            EXPECT_TRUE(Text.contains(QString::fromUtf8(Want))) << T << ": " << Want;
    }
}

// Sets layout and mode before the run and reads them from the finished file's objects as qpdf's
// JSON shows them. The rows cover a full rewrite, an appended change and an encrypted file.
TEST(PdfPost, ViewSettingsTheRendererCannotWriteAreWrittenAfterwards)
{
    const struct {
        TPDFPageLayout Layout;
        TPDFPageMode Mode;
        bool Header; // a full rewrite, else the settings are appended to the file
        bool Encrypt;
        const char* WantLayout;
        const char* WantMode;
    } Cases[] = {
        {plTwoPagesOddLeft, ppmNormalView, false, false, "/TwoPageLeft", "/UseNone"},
        {plSinglePage, ppmShowAttachments, true, false, "/SinglePage", "/UseAttachments"},
        {plTwoPagesOddRight, ppmShowOptionalContent, false, true, "/TwoPageRight", "/UseOC"},
    };
    for (const auto& C : Cases) {
        PdfRun R;
        R.P->PDF()->View().PageLayout = C.Layout;
        R.P->PDF()->View().PageMode = C.Mode;
        R.P->Title()->Header().SetText(C.Header ? QStringLiteral("Page [page]") : QString());
        R.P->Title()->Footer().SetText(QString());
        // A user password is all this case sets to ask for encryption; IsEncrypt is not touched,
        // and the last check expects the file to be encrypted.
        if (C.Encrypt) R.P->PDF()->Encrypt().SetUserPassword(QStringLiteral("reader"));
        R.Add(Mail(QStringLiteral("Viewed"), QStringLiteral("<p>BODY</p>")));
        ASSERT_TRUE(R.Execute());
        const QString F = R.File(QStringLiteral("Viewed.pdf"));
        QStringList Args{QStringLiteral("--json"), QStringLiteral("--json-key=qpdf")};
        if (C.Encrypt) Args << QStringLiteral("--password=reader");
        ASSERT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=reader"), F}).Ok);
        const QString Json = RunTool(QStringLiteral("qpdf"), Args << F).Output;
        EXPECT_TRUE(Json.contains(QStringLiteral("\"/PageLayout\": \"%1\"").arg(QLatin1String(C.WantLayout)))) << C.WantLayout;
        EXPECT_TRUE(Json.contains(QStringLiteral("\"/PageMode\": \"%1\"").arg(QLatin1String(C.WantMode)))) << C.WantMode;
        // Compares both ways: the password is reported for the encrypted case and must not appear
        // for the others.
        EXPECT_EQ(Encryption(F, QStringLiteral("reader")).contains(QStringLiteral("User password = reader")), C.Encrypt);
    }
}

TEST(PdfPost, APageMacroInTheFileNameBecomesTheFirstPage)
{
    PdfRun R;
    // The number after the colon is the count of digits, so page 1 becomes "01" in the file name.
    R.P->SetFileNameTemplate(QStringLiteral("[subject] p[page:2]"));
    R.P->Title()->Header().SetText(QStringLiteral("Page [page]"));
    R.Add(Mail(QStringLiteral("Ferry"), QStringLiteral("<p>BODY</p>")));
    ASSERT_TRUE(R.Execute());
    EXPECT_EQ(R.Pdfs(), QStringList{QStringLiteral("Ferry p01.pdf")});
}
