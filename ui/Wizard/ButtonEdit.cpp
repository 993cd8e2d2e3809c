/*
 * Joins a line edit, which takes the spare width, to a button whose clicks go out as
 * buttonClicked.
 */
#include "ui/Wizard/ButtonEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TButtonEdit::TButtonEdit(QWidget* Parent) : QWidget(Parent)
{
    auto* H = new QHBoxLayout(this);
    H->setContentsMargins(0, 0, 0, 0);
    H->setSpacing(2);
    FEdit = new QLineEdit(this);
    H->addWidget(FEdit, 1);
    FButton = new QToolButton(this);
    FButton->setText(QStringLiteral("..."));
    H->addWidget(FButton);
    // Focus given to the whole widget, by setFocus or a label's buddy, lands in the edit.
    setFocusProxy(FEdit);
    connect(FButton, &QToolButton::clicked, this, &TButtonEdit::buttonClicked);
}

QString TButtonEdit::text() const
{
    return FEdit->text();
}

void TButtonEdit::setText(const QString& Text)
{
    FEdit->setText(Text);
}
