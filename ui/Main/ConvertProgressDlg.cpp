/*
 * Shows how far a conversion has come and carries the user's cancel back to it. The working loop
 * calls Step with an index from 0; Step stores the state, refreshes the labels and the bar only
 * when Due allows it, and reports a cancel through its reference argument. StateText puts the same
 * state into one line, which OnState receives at each refresh.
 */
#include "ui/Main/ConvertProgressDlg.h"

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTranslate.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Returns a reference, so the delay can be changed. The constructor reads it, so a new value
// affects only dialogs created later.
int& TConvertProgressDialog::ShowDelay()
{
    static int Delay = 500;
    return Delay;
}

TConvertProgressDialog::TConvertProgressDialog(const TProgressProperties& Progress, QWidget* MainForm)
    : TPumpingProgressDialog(Translate(Progress.Caption), MainForm, ShowDelay()), FCaption(Translate(Progress.Caption))
{
    setObjectName(QStringLiteral("ConvertProgressDialog"));
    auto* L = new QVBoxLayout(this);
    L->addWidget(new QLabel(tr("Processing..."), this));
    lbItem = new QLabel(this);
    lbItem->setObjectName(QStringLiteral("lbItem"));
    // Long names are cut in the middle rather than widening the window.
    lbItem->setMinimumWidth(1);
    lbItem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    L->addWidget(lbItem);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    L->addWidget(lbCount);
    pbTotal = new QProgressBar(this);
    pbTotal->setObjectName(QStringLiteral("pbTotal"));
    pbTotal->setTextVisible(false);
    L->addWidget(pbTotal);
    L->addStretch();
    L->addWidget(btnCancel, 0, Qt::AlignRight);
    resize(451, 168);
}

QString TConvertProgressDialog::StateText() const
{
    // Without a count there is only the caption. Otherwise index 0 of 1200 reads "1 of 1,200"
    // after it in an English locale.
    if (FCount <= 0) return FCaption;
    return FCaption + QStringLiteral(": ") + tr("%1 of %2").arg(QLocale().toString(FCurrent + 1), QLocale().toString(FCount));
}

void TConvertProgressDialog::Step(int Current, int Count, const QString& Item, bool& Cancel)
{
    // Stored before the Due test, so StateText is right even for steps that are not drawn.
    FCurrent = Current;
    FCount = Count;
    if (Due(PumpInterval)) {
        lbItem->setText(lbItem->fontMetrics().elidedText(Item, Qt::ElideMiddle, std::max(1, lbItem->width())));
        lbCount->setText(tr("%1 of %2").arg(QLocale().toString(Current + 1), QLocale().toString(Count)));
        // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator instead.
        pbTotal->setRange(0, std::max(1, Count));
        // The bar counts finished items: on the last of 10 it stands at 9 while the label reads
        // 10.
        pbTotal->setValue(Current);
        if (OnState) OnState(StateText());
        Pump(PumpInterval);
    }
    // Outside the Due test, so a cancel is passed on at every step. A true already set by the
    // caller is kept.
    Cancel = Cancel || Cancelled();
}
