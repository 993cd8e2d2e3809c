/*
 * Builds small inputs for conversion tests, runs outside programs on files, and turns what they
 * print or draw into values a test can compare. RunTool is the common path: the readers of PDF,
 * XPS and TIFF files hand it a command line and pick the output apart, while EMF records are
 * parsed here byte by byte. Pages drawn by pdftoppm pass through temporary folders into QImages,
 * which PageDifference and ImageHasColor measure. The programs are started by bare name, so they
 * must be on the search path. In TPdfRenderTest, SetUp makes the task that Render uses and so has
 * to run first.
 */
#include "HtmlFixtures.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QUrl>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>

std::unique_ptr<THTMLConvertProperties> PdfOptions()
{
    auto P = std::make_unique<THTMLConvertProperties>();
    P->SetConvertType(htPDF);
    P->Paper()->SetSize(papA4);
    P->Paper()->SetOptions(TPaperOptions{ppoFitToPage, ppoAutosize});
    return P;
}

// The buffer writes straight into Bytes, so no file is needed. A width or height of zero makes a
// null image, whose save fails and leaves the result empty.
QByteArray SolidPng(int Width, int Height, const QColor& Color)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Color);
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    Image.save(&B, "PNG");
    return Bytes;
}

// The picture is encoded once, before listening starts, and the same bytes answer each request
// whatever its path. No port is named, so the system picks a free one and Url reads it back.
TPictureServer::TPictureServer(const QColor& Color) : FPicture(SolidPng(90, 60, Color))
{
    FServer.listen(QHostAddress::LocalHost);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied here.
        while (QTcpSocket* S = FServer.nextPendingConnection()) {
            ++Connections;
            connect(S, &QTcpSocket::readyRead, S, [this, S] {
                const QByteArray Request = S->readAll();
                if (!Request.contains("\r\n\r\n")) return;
                // The second word of the request line is the path: "GET /a.png HTTP/1.1" records
                // "/a.png", with the slash that Url puts before its argument.
                Asked << QString::fromLatin1(Request.split(' ').value(1));
                S->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                         + QByteArray::number(FPicture.size()) + "\r\n\r\n" + FPicture);
                // Closing waits until the queued answer has been written; the disconnected signal
                // then frees the socket.
                S->disconnectFromHost();
            });
            connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
        }
    });
}

// Path goes in without a leading slash. The port is known only while the server listens, so the
// address can't be kept beyond the server's life.
QString TPictureServer::Url(const QString& Path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(FServer.serverPort()).arg(Path);
}

// Blocks until the program ends. One that can't be started, or that runs longer than 60 seconds,
// gives a default-made result with no output.
TToolRun RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess P;
    P.start(Program, Arguments);
    if (!P.waitForFinished(60000)) return {};
    // Both a normal exit and exit code 0 are needed for success. The error channel is appended
    // after the whole of standard output, so warnings end up at the end of the text that callers
    // parse.
    return {P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0,
            QString::fromUtf8(P.readAllStandardOutput() + P.readAllStandardError())};
}

void WriteTestFile(const QString& File, const QByteArray& Bytes)
{
    QFile F(File);
    // Comparing the count catches a short write as well as a failed open. EXPECT_TRUE records the
    // failure but lets the test go on.
    EXPECT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size()) << File.toStdString();
}

// The member has to be valid UTF-8. With an unknown member Python raises and exits with an error,
// so the expectation fails and the returned text is the traceback.
QString ZipMember(const QString& File, const QString& Name)
{
    static const QString Script = QStringLiteral(
        "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode('utf-8'))");
    const TToolRun R = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), Script, File, Name});
    EXPECT_TRUE(R.Ok) << Name.toStdString();
    return R.Output;
}

// Gives one line for each page of document 1, in page order: the number of Path and Glyphs
// elements, a blank, then the number of ImageBrush elements, as in "12 1".
QStringList XpsPageShapes(const QString& File)
{
    // Sorting by the last number in the name puts 10.fpage after 9.fpage, where a plain sort would
    // not. The character asked for after an element's name keeps longer names such as Path.Data
    // out of the count.
    static const QString Script = QStringLiteral(
        "import re, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "pages = [n for n in z.namelist() if re.fullmatch(r'Documents/1/Pages/\\d+\\.fpage', n)]\n"
        "for n in sorted(pages, key=lambda n: int(re.findall(r'\\d+', n)[-1])):\n"
        "    t = z.read(n).decode('utf-8')\n"
        "    print(len(re.findall(r'<(?:Path|Glyphs)[\\s/>]', t)), len(re.findall(r'<ImageBrush[\\s/>]', t)))\n");
    const TToolRun R = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), Script, File});
    EXPECT_TRUE(R.Ok) << R.Output.toStdString();
    return R.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Goes by way of a PDF, since pdftotext reads no XPS. A failed first step gives a null string; the
// temporary folder and the PDF in it vanish on return.
QString XpsText(const QString& File)
{
    QTemporaryDir Dir;
    const QString Back = Dir.filePath(QStringLiteral("back.pdf"));
    if (!RunTool(QStringLiteral("xpstopdf"), {File, Back}).Ok) return QString();
    return RunTool(QStringLiteral("pdftotext"), {Back, QStringLiteral("-")}).Output;
}

// A second, independent reading of the same kind of file as XpsText. The text goes to a file
// instead of standard output, so the program's messages can't mix with it.
QString XpsTextByMuPdf(const QString& File)
{
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("text.txt"));
    if (!RunTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"), QStringLiteral("-o"), Out, File}).Ok)
        return QString();
    QFile F(Out);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

QString TEmfContent::Text() const
{
    QStringList Lines;
    for (const TEmfText& T : Texts) Lines << T.Text;
    return Lines.join(QLatin1Char('\n'));
}

// Walks the records from the header on, counting each type and collecting texts with their place
// and font height in millimetres. Ok is set only after the walk ends properly; an early return
// hands back what was gathered so far without setting it.
TEmfContent ReadEmfContent(const QString& File)
{
    TEmfContent C;
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly)) return C;
    const QByteArray D = F.readAll();
    // Reads beyond the end give 0 instead of touching foreign memory, so a cut-off file needs no
    // check at each field. The value may lie at any alignment.
    auto U32 = [&](qsizetype At) { return At + 4 <= D.size() ? qFromLittleEndian<quint32>(D.constData() + At) : 0u; };
    auto I32 = [&](qsizetype At) { return qint32(U32(At)); };
    if (D.size() < 88 || U32(0) != 1 || U32(40) != 0x464D4520) return C;
    // The frame is in hundredths of a millimetre with both edges included, hence the 1 added: 0 to
    // 20999 is 21000 steps, or 210 mm.
    C.Frame = QSizeF((I32(32) - I32(24) + 1) / 100.0, (I32(36) - I32(28) + 1) / 100.0);
    // Device units to millimetres.
    const double PerMM = double(I32(72)) / std::max(1, I32(80));
    // The heights of the fonts made, by object, and of the one selected.
    QMap<quint32, double> Fonts;
    // Stays 0 until a font is selected, so texts before that carry no height.
    double Height = 0;
    for (qsizetype At = 0; At + 8 <= D.size();) {
        const quint32 Type = U32(At), Size = U32(At + 4);
        // A record is at least its type and size, 8 bytes. Without this check a size of 0 would
        // keep the loop on the same spot for ever, and a large one would lead past the data.
        if (Size < 8 || At + Size > D.size()) return C;
        ++C.Records[int(Type)];
        // The height may be negative in the file, where the sign only tells how it is measured, so
        // its amount is taken. With 1920 pixels on 480 mm there are 4 pixels to a millimetre, and
        // -16 becomes 4 mm.
        if (Type == 82 && Size >= 16) Fonts[U32(At + 8)] = std::abs(I32(At + 12)) / PerMM; // EXTCREATEFONTINDIRECTW
        // Pens and brushes are selected by the same record, so numbers that no font was made under
        // leave the height alone.
        if (Type == 37 && Size >= 12 && Fonts.contains(U32(At + 8))) Height = Fonts.value(U32(At + 8)); // SELECTOBJECT
        if (Type == 84) { // EXTTEXTOUTW
            const quint32 Count = U32(At + 44), Offset = U32(At + 48);
            // The offset counts from the start of the record and the length is in UTF-16 units: 5
            // units at offset 76 need 86 bytes. Widening to qsizetype keeps a huge count from
            // wrapping round and passing.
            if (Offset + 2 * qsizetype(Count) <= Size)
                C.Texts << TEmfText{QString::fromUtf16(reinterpret_cast<const char16_t*>(D.constData() + At + Offset), Count),
                                    QPointF(I32(At + 36) / PerMM, I32(At + 40) / PerMM), Height};
        }
        At += Size;
        if (Type == 14) break; // EOF
    }
    // Also reached when the data runs out exactly at a record's end without an EOF record.
    C.Ok = true;
    return C;
}

// Converts all files in one run and judges it by the results: each input must have its counterpart
// in Folder. Format serves both as the conversion's target and as the file extension, so it must
// be a bare extension such as "pdf". The profile folder is static, so later calls in the same
// process reuse it.
bool ConvertWithOffice(const QStringList& Files, const QString& Folder, const QString& Format)
{
    // The first start makes the profile: generous room on a busy machine.
    static QTemporaryDir Profile;
    QProcess P;
    P.start(QStringLiteral("soffice"), QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(Profile.path()).toString(),
                                                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                                   Format, QStringLiteral("--outdir"), Folder}
                                           + Files);
    if (!P.waitForFinished(900000)) {
        // Killing only asks for the end; the second wait lets the process go before its QProcess
        // is destroyed.
        P.kill();
        P.waitForFinished();
        return false;
    }
    for (const QString& F : Files)
        if (!QFileInfo::exists(QDir(Folder).filePath(QFileInfo(F).completeBaseName() + QLatin1Char('.') + Format))) return false;
    return true;
}

// Compares the first page of the office program's PDF with page Page of Reference, drawn at the
// scale the picture got. Returns the share of differing pixels, or 1 when either file can't be
// drawn.
double OfficePageDifference(const QString& OfficePdf, const QSizeF& FrameMM, const QString& Reference, int Page)
{
    // Where the drawing program put the picture: fitted within its paper's
    // margins, never enlarged, centred there.
    const QSizeF Paper = PdfPageSize(OfficePdf);
    const double Margin = 10 / 25.4 * 72;
    // All in points. An A4 frame, 595.3 by 841.9, on Letter paper has room for 555.3 by 735.3, so
    // the height decides and the scale is 0.873. The reference is then drawn at about 62.9 dots
    // per inch, and the picture starts at (46, 28).
    const QSizeF Frame = FrameMM / 25.4 * 72, Room(Paper.width() - 2 * Margin, Paper.height() - 2 * Margin);
    const double Scale = std::min({1.0, Room.width() / Frame.width(), Room.height() / Frame.height()});
    const QPointF At(Margin + (Room.width() - Frame.width() * Scale) / 2, Margin + (Room.height() - Frame.height() * Scale) / 2);
    const QList<QImage> Drawn = PdfPagePictures(OfficePdf);
    QTemporaryDir Dir;
    if (Drawn.isEmpty()
        || !RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                                                 QString::number(72 * Scale, 'f', 4), QStringLiteral("-f"), QString::number(Page),
                                                 QStringLiteral("-l"), QString::number(Page), QStringLiteral("-singlefile"),
                                                 Reference, Dir.filePath(QStringLiteral("page"))})
                .Ok)
        return 1;
    const QImage Want(Dir.filePath(QStringLiteral("page.png")));
    // The position is in points but used as pixels, which relies on PdfPagePictures drawing at 72
    // dots per inch by default. Cutting to the size of Want makes the two sizes agree for
    // PageDifference.
    const QImage Got = Drawn.front().copy(QRect(QPoint(int(std::lround(At.x())), int(std::lround(At.y()))), Want.size()));
    return PageDifference(Want, Got);
}

// Splits at everything that is no letter, digit or underscore in the Unicode sense: "don't stop"
// gives "don", "t", "stop". Use BlankWords where punctuation matters.
QStringList Words(const QString& Text)
{
    static const QRegularExpression Word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList Out;
    for (auto It = Word.globalMatch(Text); It.hasNext();) Out << It.next().captured();
    return Out;
}

// Splits only at white space, so "end, (2)" stays "end," and "(2)". The invisible direction marks
// are removed first, as they would make words that look the same compare unequal.
QStringList BlankWords(const QString& Text)
{
    static const QRegularExpression Direction(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return QString(Text).remove(Direction).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString ClustersHtml()
{
    QFile F(QStringLiteral(WENDLORE_TEST_DATA "/Text/clusters.html"));
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << F.fileName().toStdString();
    return QString::fromUtf8(F.readAll());
}

// Draws each page in grey, in page order; an empty list means that pdftoppm failed.
QList<QImage> PdfPagePictures(const QString& File, int Dpi)
{
    QTemporaryDir Dir;
    QList<QImage> Pages;
    if (!RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                                              QString::number(Dpi), File, Dir.filePath(QStringLiteral("page"))})
             .Ok)
        return Pages;
    QStringList Names = QDir(Dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files);
    // "page-2" before "page-10".
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        // The shorter name comes first, and names of equal length go by their digits, which is
        // numeric order with or without leading zeros.
        return A.size() != B.size() ? A.size() < B.size() : A < B;
    });
    for (const QString& N : Names) Pages << QImage(Dir.filePath(N)).convertToFormat(QImage::Format_Grayscale8);
    return Pages;
}

// Returns the share of A's pixels, from 0 to 1, that have no similar pixel in B at the same place
// or one step away. This forgives small shifts and smoothing at edges. The argument order matters:
// a one-pixel line found only in A counts, but one found only in B does not, since each white
// pixel of A still finds white beside it.
double PageDifference(const QImage& A, const QImage& B)
{
    // Sizes rounded the other way (a page of 793.33 units is 595 or 596
    // points) are compared where both are.
    if (A.isNull() || std::abs(A.width() - B.width()) > 1 || std::abs(A.height() - B.height()) > 1) return 1;
    const int W = std::min(A.width(), B.width()), H = std::min(A.height(), B.height());
    const QImage GA = A.convertToFormat(QImage::Format_Grayscale8), GB = B.convertToFormat(QImage::Format_Grayscale8);
    qint64 Differ = 0;
    for (int y = 0; y < H; ++y) {
        const uchar* Row = GA.constScanLine(y);
        for (int x = 0; x < W; ++x) {
            // Grey values up to 64 apart count as similar, and the search stops at the first such
            // neighbour. Neighbours outside the common area are skipped.
            bool Near = false;
            for (int dy = -1; dy <= 1 && !Near; ++dy) {
                if (y + dy < 0 || y + dy >= H) continue;
                const uchar* Other = GB.constScanLine(y + dy);
                for (int dx = -1; dx <= 1 && !Near; ++dx)
                    if (x + dx >= 0 && x + dx < W) Near = std::abs(int(Row[x]) - int(Other[x + dx])) <= 64;
            }
            if (!Near) ++Differ;
        }
    }
    // 50 unmatched pixels in an area of 100 by 100 give 0.005.
    return double(Differ) / (qint64(W) * H);
}

// Line breaks and the runs of blanks made by the layout mode shrink to single blanks, so expected
// text can be written on one line.
QString PdfText(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")});
    return R.Output.simplified();
}

QSizeF PdfPageSize(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdfinfo"), {File});
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(R.Output);
    // The size is in points; without a match it is an invalid QSizeF.
    return M.hasMatch() ? QSizeF(M.captured(1).toDouble(), M.captured(2).toDouble()) : QSizeF();
}

// Gives -1 when pdfinfo prints no page count, which keeps failure apart from a count of 0.
int PdfPages(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdfinfo"), {File});
    const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(R.Output);
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

// Rewrites the file with streams unpacked and object streams dissolved, so that its objects can be
// searched as text. Only standard output is taken, and Latin-1 maps each byte to one character, so
// binary parts survive the conversion.
QString PdfStructure(const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), File,
                                     QStringLiteral("-")});
    P.waitForFinished(60000);
    return QString::fromLatin1(P.readAllStandardOutput());
}

// Makes one map of fields for each directory in the file. An "Error" in the output counts as
// failure even when the program exits with 0.
TTiffInfo TiffInfo(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("tiffinfo"), {File});
    TTiffInfo Info;
    Info.Ok = R.Ok && !R.Output.contains(QLatin1String("Error"));
    for (const QString& Line : R.Output.split(QLatin1Char('\n'))) {
        if (Line.startsWith(QLatin1String("TIFF Directory"))) {
            Info.Pages.append(QMap<QString, QString>());
            continue;
        }
        // Splitting at the first colon turns "Compression Scheme: LZW" into a name and its value.
        // Lines before the first directory have no map to go to and are skipped; a name repeated
        // within a directory keeps its last value.
        const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
        if (Info.Pages.isEmpty() || Colon < 0) continue;
        Info.Pages.last().insert(Line.left(Colon).trimmed(), Line.mid(Colon + 1).trimmed());
    }
    return Info;
}

bool ImageHasColor(const QImage& Image, const QColor& Color, const QRect& Area)
{
    // An empty Area stands for the whole image. One that lies wholly outside leaves nothing to
    // scan, and the answer is false.
    const QRect R = Area.isEmpty() ? Image.rect() : Area.intersected(Image.rect());
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x) {
            const QColor C = Image.pixelColor(x, y);
            // Each channel may be off by up to 7, which absorbs rounding in rendering: red 248
            // still matches 255, 247 does not. Alpha is not compared.
            if (qAbs(C.red() - Color.red()) < 8 && qAbs(C.green() - Color.green()) < 8 && qAbs(C.blue() - Color.blue()) < 8)
                return true;
        }
    return false;
}

// Looks at the first page only, at 50 dots per inch, so the colour should fill an area of some
// size: thin strokes blend with their surroundings.
bool PdfPageHasColor(const QString& File, const QColor& Color)
{
    QTemporaryDir Dir;
    const QString Prefix = Dir.filePath(QStringLiteral("page"));
    if (!RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-singlefile"), File, Prefix})
             .Ok)
        return false;
    return ImageHasColor(QImage(Prefix + QStringLiteral(".png")), Color);
}

// Page counts from 1 and is given as both first and last page. The password is passed as the user
// password, and only when there is one.
QString PdfPageText(const QString& File, int Page, const QString& Password)
{
    QStringList Args{QStringLiteral("-f"), QString::number(Page), QStringLiteral("-l"), QString::number(Page)};
    if (!Password.isEmpty()) Args << QStringLiteral("-upw") << Password;
    const TToolRun R = RunTool(QStringLiteral("pdftotext"), Args << QStringLiteral("-layout") << File << QStringLiteral("-"));
    return R.Output.simplified();
}

// Gives the first box in the output's order, or a null rectangle when the word isn't found.
QRectF PdfWordBox(const QString& File, const QString& Word)
{
    return PdfWordBoxes(File, Word).value(0);
}

// Finds whole words only, on all pages, and the boxes don't tell which page they came from. The
// word is compared as it stands in the markup, so characters written there as entities have to be
// given that way.
QList<QRectF> PdfWordBoxes(const QString& File, const QString& Word)
{
    const TToolRun R = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), File, QStringLiteral("-")});
    static const QRegularExpression Box(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<QRectF> Boxes;
    for (auto It = Box.globalMatch(R.Output); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        if (M.captured(5) == Word)
            Boxes << QRectF(QPointF(M.captured(1).toDouble(), M.captured(2).toDouble()),
                            QPointF(M.captured(3).toDouble(), M.captured(4).toDouble()));
    }
    return Boxes;
}

void MakePdf(const QString& File, int Pages, const QSizeF& Size, int Noise, const QStringList& Texts)
{
    QPdfWriter W(File);
    // With 72 units to the inch and no margins, painter coordinates are points from the page's
    // corner. This is settled before the painter starts on the first page.
    W.setResolution(72);
    W.setPageMargins(QMarginsF());
    W.setPageSize(QPageSize(Size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter P(&W);
    quint32 Seed = 12345;
    for (int i = 1; i <= Pages; ++i) {
        // The painter already begins on a page, so only later ones are asked for.
        if (i > 1) W.newPage();
        P.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        // Pages beyond the end of Texts fall back to "Page 3" and the like.
        P.drawText(QPointF(72, 100), Texts.value(i - 1, QStringLiteral("Page %1").arg(i)));
        P.fillRect(QRectF(72, 400, 200, 40), Qt::red);
        if (Noise > 0) {
            QImage Image(Noise, Noise, QImage::Format_RGB32);
            for (int y = 0; y < Noise; ++y)
                for (int x = 0; x < Noise; ++x) {
                    // The multiplication wraps at 32 bits by design. The fixed start gives the
                    // same pixels on each run, and as the seed runs on from page to page the
                    // images differ. Such noise hardly compresses, so Noise controls how large the
                    // file gets.
                    Seed = Seed * 1103515245 + 12345;
                    Image.setPixel(x, y, Seed >> 8);
                }
            P.drawImage(QRectF(72, 150, 200, 200), Image);
        }
    }
    P.end();
}

void TPdfRenderTest::SetUp()
{
    Options = PdfOptions();
    Task = std::make_unique<ThclHTMPDFTask>(Options.get());
    // The handler reads Html when it is called, not now, so a test can set or change Html after
    // SetUp.
    Task->SetOnGetStrings([this](const QString&, QStringList& L) { L = QStringList{Html}; });
}

// Numbers its files out1.pdf, out2.pdf and so on, so an earlier result stays available for
// comparison. qpdf exits with a code other than 0 for warnings too, and RunTool counts that as
// failure. The path is returned even when an expectation failed.
QString TPdfRenderTest::Render()
{
    const QString Dest = Dir.filePath(QStringLiteral("out%1.pdf").arg(++Rendered));
    EXPECT_EQ(Task->Convert(QString(), Dest, nullptr), crOK);
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), Dest}).Ok);
    return Dest;
}

QString TPdfRenderTest::Lines(int Count)
{
    return TextLines(Count);
}

QString TextLines(int Count)
{
    QString H;
    for (int i = 0; i < Count; ++i) H += QStringLiteral("<p style=\"margin:0;font-size:16px\">Line %1</p>").arg(i);
    return H;
}

// A self-signed certificate with its key in a PKCS#12 file; Legacy uses the
// old algorithms of files exported by other systems.
QString MakePfx(const QString& Folder, const QString& Password, bool Legacy)
{
    const QString Key = Folder + QStringLiteral("/key.pem"), Cert = Folder + QStringLiteral("/cert.pem");
    // The two kinds have different names and can share a folder, while key.pem and cert.pem are
    // written anew by each call.
    const QString Pfx = Folder + (Legacy ? QStringLiteral("/legacy.pfx") : QStringLiteral("/cert.pfx"));
    // The key is left unencrypted so that the export below can read it without asking for a
    // password.
    EXPECT_TRUE(RunTool(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                                    Key, QStringLiteral("-out"), Cert, QStringLiteral("-days"), QStringLiteral("2"),
                                                    QStringLiteral("-subj"), QStringLiteral("/CN=Wendlore Test Signer")})
                    .Ok);
    QStringList Args{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), Key, QStringLiteral("-in"), Cert,
                     QStringLiteral("-out"), Pfx, QStringLiteral("-passout"), QStringLiteral("pass:") + Password};
    if (Legacy) Args << QStringLiteral("-legacy");
    EXPECT_TRUE(RunTool(QStringLiteral("openssl"), Args).Ok);
    return Pfx;
}
