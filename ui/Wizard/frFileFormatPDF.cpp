/*
 * Shows the split size of the PDF options as an editable text and reads it back. Load formats the
 * bytes with SplitSizeText, and Save parses the text with SplitSizeFromText. The event filter uses
 * the same pair to tidy the text when the edit loses focus. The "<" of the placeholder marks "no
 * limit" in both directions, so a translation has to keep it.
 */
#include "ui/Wizard/frFileFormatPDF.h"

#include "Common/xUtils.h"
#include "Converter/Core/Formats/PDF/PDFFileProp.h"
#include "Converter/Core/cmTranslate.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString NoLimit = N_("<no limit>");

bool IsBareNumber(const QString& Text)
{
    static const QRegularExpression Bare(QStringLiteral("^[0-9 ,.]+$"));
    return Bare.match(Text).hasMatch();
}

} // namespace

QString SplitSizeText(qint64 Size)
{
    if (Size <= 0) return Translate(NoLimit);
    // 524288 bytes show as "512". The English locale groups digits, so 1048575 rounds to "1,024";
    // IsBareNumber accepts the comma for that reason.
    if (Size < 1024 * 1024) return QLocale(QLocale::English).toString(qRound64(double(Size) / 1024));
    return FormatFileSize(Size, true);
}

qint64 SplitSizeFromText(const QString& Text)
{
    const QString T = Text.trimmed();
    if (T.isEmpty() || T.contains(QLatin1Char('<'))) return 0;
    const qint64 V = StrToFileSize(T);
    // "512" has no unit and is multiplied to 524288; a text with a unit contains letters, fails
    // IsBareNumber and is taken as bytes already.
    return IsBareNumber(T) ? V * 1024 : V;
}

TFileFormatPDFFrame::TFileFormatPDFFrame(QWidget* Parent) : TCommonFileFormatFrame(Parent)
{
    setObjectName(QStringLiteral("FileFormatPDFFrame"));
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    auto* bv1 = new QFrame(this);
    bv1->setObjectName(QStringLiteral("bv1"));
    bv1->setFrameShape(QFrame::HLine);
    bv1->setStyleSheet(QStringLiteral("color: #d0d0d0"));
    Root->addWidget(bv1);
    auto* Row = new QHBoxLayout;
    Row->addWidget(new QLabel(N_("Limit file size to:"), this));
    edFileSize = new QLineEdit(this);
    edFileSize->setObjectName(QStringLiteral("edFileSize"));
    edFileSize->setAlignment(Qt::AlignRight);
    edFileSize->setMaximumWidth(120);
    edFileSize->installEventFilter(this);
    Row->addWidget(edFileSize);
    Row->addWidget(new QLabel(N_("Kb"), this));
    Row->addStretch(1);
    Root->addLayout(Row);
}

void TFileFormatPDFFrame::ShowSize(qint64 Size)
{
    edFileSize->setText(SplitSizeText(Size));
    edFileSize->setStyleSheet(Size <= 0 ? QStringLiteral("color: gray") : QString());
}

bool TFileFormatPDFFrame::eventFilter(QObject* Watched, QEvent* E)
{
    if (Watched == edFileSize) {
        // The placeholder goes away on entry so that the user types into an empty edit; leaving it
        // empty brings the placeholder back through ShowSize(0).
        if (E->type() == QEvent::FocusIn && edFileSize->text().contains(QLatin1Char('<'))) {
            edFileSize->clear();
            edFileSize->setStyleSheet(QString());
        } else if (E->type() == QEvent::FocusOut) {
            ShowSize(SplitSizeFromText(edFileSize->text()));
        }
    }
    return TCommonFileFormatFrame::eventFilter(Watched, E);
}

void TFileFormatPDFFrame::Load()
{
    // The cast yields null before Open or for options of another format, and the edit then stays
    // as it is.
    if (auto* P = dynamic_cast<TPDFFileProperties*>(FProperties)) ShowSize(P->SplitSize());
}

void TFileFormatPDFFrame::Save()
{
    if (auto* P = dynamic_cast<TPDFFileProperties*>(FProperties)) P->SetSplitSize(SplitSizeFromText(edFileSize->text()));
}
