// Message bodies wider than the paper (a table of fixed width, a row of
// cells that don't wrap, a division of fixed width) are on the page whole
// in every paged output: every word of them in the text other programs read
// from the PDF, XPS, EMF and DOC pages, and the far right of them (a red
// mark) on the pictures of TIFF and JPEG pages, shrunk to the page, which
// stays as the options give it.

#include "HtmlFixtures.h"
#include "PdfRun.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

using namespace mailfakes;

namespace {

const QColor kMark(192, 0, 0);

struct TWideBody {
    const char* Name;
    QString Html;
    bool operator==(const TWideBody& O) const { return Html == O.Html; }
};

QList<TWideBody> WideBodies()
{
    QString Table = QStringLiteral("<table width=\"900\" border=\"1\"><tr>");
    for (int i = 1; i <= 11; ++i)
        Table += QStringLiteral("<td%1>Berth A%2</td>")
                     .arg(i == 11 ? QStringLiteral(" style=\"background:#C00000;color:white\"") : QString())
                     .arg(i, 2, 10, QLatin1Char('0'));
    QString Row = QStringLiteral("<table border=\"1\"><tr>");
    for (int i = 1; i <= 12; ++i)
        Row += QStringLiteral("<td style=\"white-space:nowrap%1\">Quay Q%2 open</td>")
                   .arg(i == 12 ? QStringLiteral(";background:#C00000;color:white") : QString())
                   .arg(i, 2, 10, QLatin1Char('0'));
    QString Words;
    for (int i = 1; i <= 16; ++i) Words += QStringLiteral(" Tide W%1").arg(i, 2, 10, QLatin1Char('0'));
    return {
        {"Wide table", QStringLiteral("<p>Moorings this week:</p>") + Table + QStringLiteral("</tr></table><p>Signed Odile.</p>")},
        {"Nowrap cells", Row + QStringLiteral("</tr></table>")},
        {"Wide division",
         QStringLiteral("<div style=\"width:1000px;border-right:24px solid #C00000\">") + Words + QStringLiteral("</div>")},
    };
}

// The words of Html's text (its tags left out).
QSet<QString> WordsOf(const QString& Html)
{
    QString Text = Html;
    Text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    const QStringList L = Words(Text);
    return QSet<QString>(L.begin(), L.end());
}

QString Missing(const QSet<QString>& Want, const QString& Text)
{
    const QStringList Found = Words(Text);
    const QSet<QString> Have(Found.begin(), Found.end());
    QStringList Out = (Want - Have).values();
    Out.sort();
    return Out.join(QLatin1Char(' '));
}

} // namespace

TEST(WideBody, EveryWordIsOnThePageAndPicturesShowItsFarRight)
{
    const QList<TWideBody> Bodies = WideBodies();
    for (const TMailConvertType Type : {mctPDF, mctXPS, mctEMF, mctDOC, mctTIFF, mctJPEG}) {
        const std::string T = MailConvertTypeExt(Type).toStdString();
        PdfRun R(Type);
        // In colour, for the mark.
        if (Type == mctTIFF) R.P->TIFF()->SetCompression(ioTIFF_LZW);
        for (const TWideBody& B : Bodies) R.Add(Mail(QString::fromUtf8(B.Name), B.Html));
        ASSERT_TRUE(R.Execute()) << T;
        // Each message's text as another program reads it; the pictures.
        QTemporaryDir Back;
        for (const TWideBody& B : Bodies) {
            const QString Name = QString::fromUtf8(B.Name);
            QString Text;
            QList<QImage> Pictures;
            if (Type == mctPDF) {
                const QString F = R.File(Name + QStringLiteral(".pdf"));
                const QSizeF Size = PdfPageSize(F);
                EXPECT_NEAR(Size.width(), 595, 1) << T << B.Name;
                EXPECT_NEAR(Size.height(), 842, 1) << T << B.Name;
                Text = PdfText(F);
            } else if (Type == mctXPS) {
                Text = XpsText(R.File(Name + QStringLiteral(".xps")));
            } else if (Type == mctEMF || Type == mctDOC) {
                const QStringList Files = R.Files({Name + (Type == mctEMF ? QStringLiteral(".Page*.emf") : QStringLiteral(".docx"))});
                ASSERT_FALSE(Files.isEmpty()) << T << B.Name;
                QStringList Copies;
                for (const QString& F : Files) {
                    // Names of their own: the office program names its PDF by the file's.
                    Copies << QDir(Back.path()).filePath(
                        QStringLiteral("%1-%2.%3").arg(Bodies.indexOf(B)).arg(Copies.size()).arg(QFileInfo(F).suffix()));
                    ASSERT_TRUE(QFile::copy(R.File(F), Copies.back()));
                }
                ASSERT_TRUE(ConvertWithOffice(Copies, Back.path())) << T << B.Name;
                for (const QString& C : Copies)
                    Text += PdfText(QDir(Back.path()).filePath(QFileInfo(C).completeBaseName() + QStringLiteral(".pdf"))) + u' ';
            } else {
                const QString F = R.File(Name + (Type == mctTIFF ? QStringLiteral(".tiff") : QStringLiteral(".jpg")));
                const QImage Page(F);
                ASSERT_FALSE(Page.isNull()) << T << B.Name;
                if (Type == mctTIFF) {
                    EXPECT_LT(Page.width(), Page.height()) << T << B.Name;
                }
                EXPECT_TRUE(ImageHasColor(Page, kMark)) << T << " " << B.Name << ": its far right is cut off";
                continue;
            }
            EXPECT_EQ(Missing(WordsOf(B.Html), Text), QString()) << T << " " << B.Name << " misses words";
        }
    }
}
