/*
 * Gives dialogs translated texts and a font sized for their screen. FormCreate does both and
 * reaches only the controls that exist when it runs, so it comes after they are built.
 */
#include "ui/Dialogs/cmDialog.h"

#include "Converter/Core/cmTranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>

void TranslateForm(QWidget* Form)
{
    if (!Form) return;
    if (!Form->windowTitle().isEmpty()) Form->setWindowTitle(Translate(Form->windowTitle()));
    // Only an explicit rich text format exempts a label; one left on automatic detection is still
    // translated.
    for (QLabel* L : Form->findChildren<QLabel*>())
        if (!L->text().isEmpty() && L->textFormat() != Qt::RichText) L->setText(Translate(L->text()));
    for (QAbstractButton* B : Form->findChildren<QAbstractButton*>())
        if (!B->text().isEmpty()) B->setText(Translate(B->text()));
    for (QGroupBox* G : Form->findChildren<QGroupBox*>())
        if (!G->title().isEmpty()) G->setTitle(Translate(G->title()));
    for (QTabWidget* T : Form->findChildren<QTabWidget*>())
        for (int i = 0; i < T->count(); ++i) T->setTabText(i, Translate(T->tabText(i)));
    for (QLineEdit* E : Form->findChildren<QLineEdit*>())
        if (!E->placeholderText().isEmpty()) E->setPlaceholderText(Translate(E->placeholderText()));
}

int DialogFontPixels(int Dpi)
{
    // Adding 48, half of 96, rounds to the nearest pixel: 120 dpi gives 1608 / 96 = 16, 144 dpi
    // gives 1920 / 96 = 20.
    return (13 * Dpi + 48) / 96;
}

TCommonDialog::TCommonDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("CommonDialog"));
    resize(362, 284);
}

void TCommonDialog::FormCreate()
{
    TranslateForm(this);
    const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
    QFont F = font();
    F.setPixelSize(DialogFontPixels(S ? qRound(S->logicalDotsPerInch()) : 96));
    setFont(F);
}
