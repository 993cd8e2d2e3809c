#pragma once
// Printing the checked items: an ordinary conversion of the selection into
// one combined PDF in a private temporary file, shown page by page in the
// print preview window and printed from there through Qt's print support
// (CUPS). A change of paper, orientation, margins or printer makes the PDF
// again. The settings are kept under "desktop\print".

#include "ui/Preview/NicePreview.h"

#include <QDialog>
#include <QPdfDocument>
#include <QPrinter>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;
class TCustomProperties;
class TPrintProperties;
class TPrintSettingsFrame;

// The page numbers (1-based) that a range text such as "1-3, 5, 8-" names
// in a document of PageCount pages, in the order written; numbers outside
// the document and parts that are no range are left out.
QList<int> ParsePageRanges(const QString& Text, int PageCount);

class TPrintPreviewFrame : public QWidget {
    Q_OBJECT

public:
    explicit TPrintPreviewFrame(QPrinter* Printer, QWidget* Parent = nullptr);
    ~TPrintPreviewFrame() override;

    // Shows the PDF file; raises OnAdjustSettings with its first page's size.
    void Open(const QString& PDFFileName);
    void Close();
    // Prints the pages the properties name to Printer.
    void DoPrint(const TPrintProperties& Properties, QPrinter& Printer);
    // The page numbers (1-based) that DoPrint prints.
    QList<int> PagesToPrint(const TPrintProperties& Properties) const;
    // 1-based; clamped to the document.
    void GoToPage(int N);
    int PageCount() const { return FPdf.pageCount(); }

    TNicePreview* View = nullptr;
    QToolButton* miPrev = nullptr;
    QToolButton* miNext = nullptr;
    QLineEdit* edPage = nullptr;
    QLabel* liPages = nullptr;
    QLabel* liZoom = nullptr;
    QToolButton* miZoomOut = nullptr;
    QToolButton* miZoomIn = nullptr;
    QToolButton* miZoomToFit = nullptr;
    QSlider* tbZoom = nullptr;
    QMenu* pmView = nullptr;

    void miZoomInClick();
    void miZoomOutClick();
    void miZoomToFitClick();

signals:
    void OnPrintRequest();
    // The size of the document's first page in points.
    void OnAdjustSettings(const QSizeF& PagePoints);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QImage PageRequest(int Page);
    void UpdateNavigation();
    void UpdateZoomBar();

    QPrinter* FPrinter;
    QPdfDocument FPdf;
    QString FFileName;
    QAction* FPageUp = nullptr;
    QAction* FPageDown = nullptr;
};

class TPrintForm : public QDialog {
    Q_OBJECT

public:
    explicit TPrintForm(QWidget* Parent = nullptr);
    ~TPrintForm() override;

    // Sets the window up for the job of SourceProperties (its file list is
    // the selection) and makes the first PDF; false, after telling the user,
    // when there is no printer.
    bool Prepare(TCustomProperties* SourceProperties);
    // Prepare, then the window, modal.
    void Open(TCustomProperties* SourceProperties);
    // Makes the PDF again from the current settings.
    void Rebuild();
    void PrintAndClose();

    TPrintProperties* Properties() const { return FProperties.get(); }
    QPrinter& Printer() { return FPrinter; }
    const QString& TempFileName() const { return FTempFileName; }

    TPrintSettingsFrame* PrintSettingsFrame = nullptr;
    TPrintPreviewFrame* PrintPreviewFrame = nullptr;

private:
    void AdjustSettings(const QSizeF& PagePoints);
    void RemoveTempFile();

    QPrinter FPrinter;
    std::unique_ptr<TPrintProperties> FProperties;
    TCustomProperties* FSourceProperties = nullptr;
    QString FTempFileName;
    bool FSettingsChanged = false;
};

// Shows the print preview window for the job of SourceProperties. Called by
// the main window's print command with the checked items in the file list.
void ShowPrintForm(TCustomProperties* SourceProperties);
