#pragma once
// The program's options dialog: one tab per page that the definition's
// "options" element lists (a single "Log" page without one); on OK every
// page saves and the program-wide options go to the desktop settings.

#include "ui/Dialogs/cmDialog.h"

class IXMLIni;
class QTabWidget;
class TCommonOptionsFrame;
class TConverterOptions;
class TxmlNode;

// The options object the pages of the dialog being built edit.
TConverterOptions*& OptionsDialogTarget();

class TOptionsDialog : public TCommonDialog {
    Q_OBJECT

public:
    explicit TOptionsDialog(QWidget* Parent = nullptr);
    // Builds the tabs from the definition's first "options" element; the
    // pages edit Options.
    void BuildPages(const TxmlNode* Definition, TConverterOptions* Options);
    QTabWidget* Tabs() const { return tcMain; }
    // Saves every page and writes Options under the key "options" of Ini.
    void SaveAll(TConverterOptions* Options, IXMLIni* Ini);

    // Shows the dialog over the project's definition, options and settings;
    // true when confirmed with OK.
    static bool Run();
    static bool Run(const TxmlNode* Definition, TConverterOptions* Options, IXMLIni* Ini);

private:
    void AddPage(const QString& Frame, const QString& Caption);

    QTabWidget* tcMain;
};
