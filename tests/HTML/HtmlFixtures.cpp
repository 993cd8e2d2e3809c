#include "HtmlFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

std::unique_ptr<THTMLConvertProperties> PdfOptions()
{
    auto P = std::make_unique<THTMLConvertProperties>();
    P->SetConvertType(htPDF);
    P->Paper()->SetSize(papA4);
    P->Paper()->SetOptions(TPaperOptions{ppoFitToPage, ppoAutosize});
    return P;
}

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

TToolRun RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess P;
    P.start(Program, Arguments);
    if (!P.waitForFinished(60000)) return {};
    return {P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0,
            QString::fromUtf8(P.readAllStandardOutput() + P.readAllStandardError())};
}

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
    return M.hasMatch() ? QSizeF(M.captured(1).toDouble(), M.captured(2).toDouble()) : QSizeF();
}

int PdfPages(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdfinfo"), {File});
    const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(R.Output);
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

QString PdfStructure(const QString& File)
{
    QProcess P;
    P.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), File,
                                     QStringLiteral("-")});
    P.waitForFinished(60000);
    return QString::fromLatin1(P.readAllStandardOutput());
}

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
        const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
        if (Info.Pages.isEmpty() || Colon < 0) continue;
        Info.Pages.last().insert(Line.left(Colon).trimmed(), Line.mid(Colon + 1).trimmed());
    }
    return Info;
}

bool ImageHasColor(const QImage& Image, const QColor& Color, const QRect& Area)
{
    const QRect R = Area.isEmpty() ? Image.rect() : Area.intersected(Image.rect());
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x) {
            const QColor C = Image.pixelColor(x, y);
            if (qAbs(C.red() - Color.red()) < 8 && qAbs(C.green() - Color.green()) < 8 && qAbs(C.blue() - Color.blue()) < 8)
                return true;
        }
    return false;
}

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

void TPdfRenderTest::SetUp()
{
    Options = PdfOptions();
    Task = std::make_unique<ThclHTMPDFTask>(Options.get());
    Task->SetOnGetStrings([this](const QString&, QStringList& L) { L = QStringList{Html}; });
}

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
