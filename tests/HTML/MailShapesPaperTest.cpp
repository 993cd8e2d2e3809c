// Real-shaped HTML mail (tools/make_olm.py's "shapes.olm": word-processor
// HTML with its own print rules and page break, a VML picture with its
// fallback, Apple-style HTML, right-to-left text, a letter of several
// pages) converted from the archive to PDF, XPS and TIFF on A4 and on
// Letter, read back by poppler, xpstopdf and tiffinfo: every page has the
// paper of the options, the header and the body share the first page, a
// message takes the pages the archive's manifest says and shows its
// pictures once, and the three formats have the same pages.

#include "HtmlFixtures.h"
#include "OlmFixtures.h"
#include "PdfRun.h"

#include "Converter/Mail/OLM/OLMMailMsg.h"
#include "Converter/Mail/OLM/OLMMsg.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

struct TShape {
    QString Subject;
    QString Marker;  // the first paragraph
    int Pages = 0;    // exactly, or 0
    int MinPages = 0; // at least, or 0
    int Pictures = 0;
};

QList<TShape> Shapes()
{
    QFile F(OlmFixture(QStringLiteral("shapes.json")));
    if (!F.open(QIODevice::ReadOnly)) return {};
    QList<TShape> L;
    for (const QJsonValue V : QJsonDocument::fromJson(F.readAll()).object().value(QStringLiteral("messages")).toArray()) {
        const QJsonObject M = V.toObject();
        L.append({M.value(QStringLiteral("subject")).toString(),
                  M.value(QStringLiteral("fragments")).toArray().first().toString(),
                  M.value(QStringLiteral("pages")).toInt(), M.value(QStringLiteral("min_pages")).toInt(),
                  M.value(QStringLiteral("pictures")).toInt()});
    }
    return L;
}

TOLMFolder* FindFolder(TOLMFolder* Folder, const QString& Caption)
{
    if (Folder->Caption() == Caption) return Folder;
    for (int i = 0; i < Folder->FolderCount(); ++i)
        if (TOLMFolder* F = FindFolder(Folder->GetFolder(i), Caption)) return F;
    return nullptr;
}

// Page sizes in points, as pdfinfo reads them.
QList<QSizeF> PdfPageSizes(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-l"), QStringLiteral("10000"), File});
    static const QRegularExpression Size(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    QList<QSizeF> L;
    for (auto It = Size.globalMatch(R.Output); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        L << QSizeF(M.captured(1).toDouble(), M.captured(2).toDouble());
    }
    return L;
}

QList<QSizeF> XpsPageSizes(const QString& File)
{
    const QString Back = File + QStringLiteral(".back.pdf");
    if (!RunTool(QStringLiteral("xpstopdf"), {File, Back}).Ok) return {};
    return PdfPageSizes(Back);
}

// Page sizes in points from the pixels and the resolution of each page.
QList<QSizeF> TiffPageSizes(const QString& File)
{
    static const QRegularExpression Dims(QStringLiteral("(\\d+) Image Length: (\\d+)"));
    QList<QSizeF> L;
    for (const QMap<QString, QString>& Page : TiffInfo(File).Pages) {
        const QRegularExpressionMatch M = Dims.match(Page.value(QStringLiteral("Image Width")));
        const double Dpi = Page.value(QStringLiteral("Resolution")).section(QLatin1Char(','), 0, 0).toDouble();
        if (M.hasMatch() && Dpi > 0)
            L << QSizeF(M.captured(1).toDouble() * 72 / Dpi, M.captured(2).toDouble() * 72 / Dpi);
    }
    return L;
}

int PdfPictures(const QString& File)
{
    const TToolRun R = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), File});
    return int(R.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 2;
}

std::string Sizes(const QList<QSizeF>& L)
{
    QStringList S;
    for (const QSizeF& Z : L) S << QStringLiteral("%1x%2").arg(Z.width()).arg(Z.height());
    return S.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(MailShapesPaper, EveryPageHasThePaperOfTheOptionsInEveryFormat)
{
    const QList<TShape> Expected = Shapes();
    ASSERT_EQ(Expected.size(), 7);
    TOLMFile Archive(OlmFixture(QStringLiteral("shapes.olm")));
    TOLMFolder* Inbox = FindFolder(Archive.Root(), QStringLiteral("Inbox"));
    ASSERT_NE(Inbox, nullptr);
    Inbox->Load();
    ASSERT_EQ(Inbox->ItemCount(), Expected.size());

    const struct {
        TPaperSize Size;
        QSizeF Points;
    } Papers[] = {{papA4, QSizeF(595.3, 841.9)}, {papLetter, QSizeF(612, 792)}};
    for (const auto& Paper : Papers) {
        SCOPED_TRACE(Paper.Size == papA4 ? "A4" : "Letter");
        // The pages of each message, by format.
        QMap<QString, QList<QSizeF>> Pages[3];
        const TMailConvertType Types[] = {mctPDF, mctXPS, mctTIFF};
        PdfRun* PdfOutput = nullptr;
        std::unique_ptr<PdfRun> Runs[3];
        for (int t = 0; t < 3; ++t) {
            Runs[t] = std::make_unique<PdfRun>(Types[t]);
            PdfRun& R = *Runs[t];
            R.P->Paper()->SetSize(Paper.Size);
            // Coarse pictures keep the test fast; the paper is the same.
            R.P->TIFF()->SetDPI(48);
            for (int i = 0; i < Inbox->ItemCount(); ++i) R.Add(CreateOLMMailMessage(Inbox, i));
            ASSERT_TRUE(R.Execute());
            ASSERT_EQ(R.Converted, Expected.size());
            for (const TShape& S : Expected) {
                const QString Ext = Types[t] == mctPDF ? QStringLiteral(".pdf") : Types[t] == mctXPS ? QStringLiteral(".xps") : QStringLiteral(".tiff");
                const QString F = R.File(S.Subject + Ext);
                Pages[t][S.Subject] = Types[t] == mctPDF ? PdfPageSizes(F) : Types[t] == mctXPS ? XpsPageSizes(F) : TiffPageSizes(F);
            }
            if (Types[t] == mctPDF) PdfOutput = &R;
        }
        for (const TShape& S : Expected) {
            SCOPED_TRACE(S.Subject.toStdString());
            const QList<QSizeF>& Pdf = Pages[0][S.Subject];
            ASSERT_FALSE(Pdf.isEmpty());
            for (const QSizeF& Page : Pdf) {
                EXPECT_NEAR(Page.width(), Paper.Points.width(), 1.5) << Sizes(Pdf);
                EXPECT_NEAR(Page.height(), Paper.Points.height(), 1.5) << Sizes(Pdf);
            }
            if (S.Pages) {
                EXPECT_EQ(Pdf.size(), S.Pages);
            } else {
                EXPECT_GE(Pdf.size(), S.MinPages);
            }
            const QString F = PdfOutput->File(S.Subject + QStringLiteral(".pdf"));
            EXPECT_EQ(PdfPictures(F), S.Pictures);
            // The body goes on right after the header, on the same page (the
            // text's direction marks aside, and the full stop, which moves
            // in a right-to-left paragraph).
            const QString First = PdfPageText(F, 1).remove(QRegularExpression(QStringLiteral("[\\x{200e}\\x{200f}\\x{202a}-\\x{202e}]")));
            EXPECT_TRUE(First.contains(S.Subject) && First.contains(QString(S.Marker).remove(QLatin1Char('.'))))
                << First.toStdString();
            for (int t = 1; t < 3; ++t) {
                const QList<QSizeF>& Other = Pages[t][S.Subject];
                ASSERT_EQ(Other.size(), Pdf.size()) << t << ": " << Sizes(Other);
                for (qsizetype p = 0; p < Pdf.size(); ++p) {
                    EXPECT_NEAR(Other[p].width(), Pdf[p].width(), 1.5) << t << ": " << Sizes(Other);
                    EXPECT_NEAR(Other[p].height(), Pdf[p].height(), 1.5) << t << ": " << Sizes(Other);
                }
            }
        }
    }
}
