#pragma once
// The left-hand panel of the print preview window: the printers with their
// state, the chosen printer's papers (drawn icons and size captions),
// orientation, copies and the pages to print, the page setup and printer
// dialogs, and the "Print" button. It keeps the window's printer and the
// print settings in step with its controls, raises OnChange when the layout
// changes (the window then makes its PDF again) and OnPrintRequest for
// "Print".

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;
class TPrintProperties;

struct TPaperInfo {
    QString Name;
    int Code = 0;   // the QPageSize id
    QSize Size;     // width and height in tenths of a millimetre
    // "21.59 cm x 27.94 cm" in a metric locale, "8.5 inch x 11 inch" else.
    QString SizeCaption() const;
    // Whether the locale measures in metric units; set by Init.
    static bool& Metric();
    static void Init();
};

struct TPrinterInfo {
    QString Name;
    int Status = 2; // the printer's state as a status word ("Error" until known)
    QList<TPaperInfo> Papers;
    void Fill(const QString& PrinterName);
    QString StatusCaption() const;
    static QString StatusCaption(int Status);
};

// What the frame knows of the system's printers: by default the printers of
// the print system (CUPS through Qt); tests put their own.
struct TPrinterSource {
    std::function<QStringList()> Names;
    // Fills Status and Papers of the printer; false when it can't be asked.
    std::function<bool(const QString& Name, TPrinterInfo& Info)> Fill;
};
TPrinterSource& PrinterSource();

// The status word of a printer as the print system (CUPS) describes it: its
// "printer-state" (3 idle, 4 processing, 5 stopped) and its
// "printer-state-reasons" ("media-empty-error", "toner-low-warning", ...).
// A reason that stops the printer comes before the state, the state before
// a warning; unknown reasons are passed over.
int CupsPrinterStatus(int State, const QStringList& Reasons);

class TPrintSettingsFrame : public QWidget {
    Q_OBJECT

public:
    // Printer is the window's printer, which the frame sets up.
    explicit TPrintSettingsFrame(QPrinter* Printer, QWidget* Parent = nullptr);

    // Fills the printer list; false when there is no printer.
    bool Open(TPrintProperties* Properties);
    // Selects paper and orientation after the print paper was set from a new PDF.
    void LoadPaper();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }

    const TPrinterInfo& PrinterInfo() const { return FPrinterInfo; }
    void SelectPrinter(const QString& Name);
    // Paper item Index of the chosen printer, as a click on it.
    void SelectPaper(int Index);
    void SelectOrientation(bool Landscape);

    QToolButton* btnPrinter = nullptr;
    QToolButton* btnPaperSize = nullptr;
    QToolButton* btnPaperOrientation = nullptr;
    QToolButton* btnPages = nullptr;
    QPushButton* btnPrint = nullptr;
    QSpinBox* edCopies = nullptr;
    QLineEdit* edtPrintPages = nullptr;
    QLabel* lblPageSetup = nullptr;
    QMenu* pmPrinter = nullptr;
    QMenu* pmPaperSize = nullptr;
    QMenu* pmPages = nullptr;
    QAction* miPrintAllPages = nullptr;
    QAction* miPrintSelection = nullptr;
    QAction* miPrinCurrentPage = nullptr;
    QAction* miPortrait = nullptr;
    QAction* miLandscape = nullptr;

signals:
    void OnChange();
    void OnPrintRequest();

private:
    void FillPrinters();
    void FillPapers();
    void ReadPrinterSettings();
    void ApplySettings();
    // An orientation the user chose is not turned by the paper's automatic
    // rotation.
    void KeepChosenOrientation();
    void miPagesClick(QAction* Item);
    void edtPrintPagesChange(const QString& Text);
    void edCopiesChange(int Value);
    void lblPageSetupClick();
    void lblPrinterPropsClick();
    void btnPrintClick();
    QAction* CheckedPaper() const;
    // The paper item of that size (tenths of a millimetre, either way
    // round, within a millimetre); null when there is none.
    QAction* PaperOfSize(const QSize& Tenths) const;

    QPrinter* FPrinter;
    TPrintProperties* FProperties = nullptr;
    TPrinterInfo FPrinterInfo;
    int FUpdateCount = 0;
    bool FHoldChange = false;
    QActionGroup* FPrinterGroup = nullptr;
    QActionGroup* FPaperGroup = nullptr;
};
