#pragma once
// The base of the program's own modal dialogs (options, filters, the
// command-line help): one look for all of them, translated texts and a font
// scaled to the screen.

#include <QDialog>

class QWidget;

// Passes a form's window title and the texts of its labels, buttons, group
// boxes and tabs through the translation function.
void TranslateForm(QWidget* Form);

// The dialog font's pixel height for a screen of Dpi dots per inch: 13 at 96.
int DialogFontPixels(int Dpi);

class TCommonDialog : public QDialog {
    Q_OBJECT

public:
    explicit TCommonDialog(QWidget* Parent = nullptr);

protected:
    // Translates the form and scales its font; descendants call it once
    // their controls exist.
    void FormCreate();
};
