/*
 * Turns a set of conversion properties into a temporary PDF, shows it page by page and prints the
 * chosen pages as pictures. The form holds the printer and the print settings; a changed setting
 * makes Rebuild close the old PDF, run the converter into a new one and open it in the preview
 * frame. On opening, the frame reports the first page's size back, and the form takes it over as
 * the paper of the settings. Calls of Rebuild while it runs do nothing, so this cannot start it
 * again.
 */
#include "ui/Print/fmPrint.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/CommentProp.h"
#include "Converter/Core/PaperProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Forms/cmForm.h"
#include "ui/Print/PrintProp.h"
#include "ui/Print/frPrintSettings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pages go to the printer as pictures of this resolution at most.
constexpr int kMaxPrintDpi = 300;
const QString kSettingsKey = QStringLiteral("\\desktop\\print");

// The page header and footer of a printed page lie inside the margins the
// user set, as everything printed does (a printer need not reach the
// paper's edges): the header's text starts at the top margin, the footer's
// ends at the bottom margin, one at the left or the right keeps to that
// margin, and the pages of the messages keep clear of both, half a line
// away.
void PlaceTitlesInsideMargins(TCustomProperties& Source, PaperProp::TPaperProperties& Paper)
{
    auto* Title = dynamic_cast<TPageTitle*>(Source.FindProperty(QStringLiteral("Title")));
    if (!Title) return;
    // Font measures in points: a device of 72 dots per inch.
    QImage Points(1, 1, QImage::Format_RGB32);
    // 72 dots per inch are 72 / 0.0254, rounded to 2835 dots per metre; one pixel of the font
    // measures is then one point.
    Points.setDotsPerMeterX(qRound(72 / 0.0254));
    Points.setDotsPerMeterY(qRound(72 / 0.0254));
    for (const bool Header : {true, false}) {
        TCommentProperties& C = Header ? Title->Header() : Title->Footer();
        // A title that prints nothing takes no room: its side keeps the margin the user set.
        if (!C.Visible() || C.Text().isEmpty()) continue;
        QFont F(C.Font().Name());
        F.setPointSizeF(C.Font().Size());
        F.setBold(C.Font().Style().Contains(fsBold));
        F.setItalic(C.Font().Style().Contains(fsItalic));
        const QFontMetricsF M(F, &Points);
        const TPaperMargin Side = Header ? pmTop : pmBottom;
        const double Margin = Paper.GetMargin(Side, puPoints);
        // The stamp's place is its baseline from the paper's edge, and its
        // distance from the side it keeps to, in the comment's unit (a 96th
        // of the margin given in inches).
        C.Margins.Y = float((Margin + (Header ? M.ascent() : M.descent())) / 96);
        if (C.Position() != cpCenter) C.Margins.X = float(Paper.GetMargin(C.Position() == cpLeft ? pmLeft : pmRight, puPoints) / 96);
        Paper.SetMargin(TPaperMargins{Side}, puPoints, Margin + M.height() * 1.5);
    }
}

} // namespace

// Gives one-based page numbers in the order typed, repeats included. With 10 pages, "2-4, 7; 9-"
// gives 2, 3, 4, 7, 9, 10, and "-3" gives 1, 2, 3. Parts that are neither a number nor a range are
// skipped.
QList<int> ParsePageRanges(const QString& Text, int PageCount)
{
    QList<int> Pages;
    static const QRegularExpression Separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression Range(QStringLiteral("^(\\d*)-(\\d*)$"));
    for (const QString& Part : Text.split(Separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch M = Range.match(Part);
        int From, To;
        if (M.hasMatch()) {
            // A lone "-" matches with both ends empty; without this it would mean all pages.
            if (M.captured(1).isEmpty() && M.captured(2).isEmpty()) continue;
            From = M.captured(1).isEmpty() ? 1 : M.captured(1).toInt();
            To = M.captured(2).isEmpty() ? PageCount : M.captured(2).toInt();
        } else {
            bool Ok = false;
            From = To = Part.toInt(&Ok);
            if (!Ok) continue;
        }
        // Only pages that exist are added: of 10 pages "8-20" gives 8, 9, 10, while "0", "12" and
        // a reversed "5-3" give none.
        for (int p = std::max(From, 1); p <= std::min(To, PageCount); ++p) Pages << p;
    }
    return Pages;
}

// ---------------------------------------------------------------------------

TPrintPreviewFrame::TPrintPreviewFrame(QPrinter* Printer, QWidget* Parent) : QWidget(Parent), FPrinter(Printer)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    View = new TNicePreview(this);
    // The view asks for a page's picture through this callback, with a zero-based index.
    View->OnPageRequest = [this](int Page) { return PageRequest(Page); };
    connect(View, &TNicePreview::Changed, this, &TPrintPreviewFrame::UpdateNavigation);
    L->addWidget(View, 1);

    auto* Bar = new QWidget(this);
    auto* B = new QHBoxLayout(Bar);
    B->setContentsMargins(4, 2, 4, 2);
    auto Button = [Bar, B](QStyle::StandardPixmap Icon, const QString& Tip) {
        auto* T = new QToolButton(Bar);
        T->setIcon(Bar->style()->standardIcon(Icon));
        T->setToolTip(Tip);
        T->setAutoRaise(true);
        B->addWidget(T);
        return T;
    };
    miPrev = Button(QStyle::SP_ArrowLeft, Translate(QStringLiteral("Previous page")));
    edPage = new QLineEdit(Bar);
    edPage->setFixedWidth(48);
    edPage->setAlignment(Qt::AlignRight);
    edPage->setValidator(new QIntValidator(1, 1000000, edPage));
    B->addWidget(edPage);
    liPages = new QLabel(QStringLiteral("/ 1"), Bar);
    B->addWidget(liPages);
    miNext = Button(QStyle::SP_ArrowRight, Translate(QStringLiteral("Next page")));
    B->addStretch();
    liZoom = new QLabel(Bar);
    B->addWidget(liZoom);
    miZoomOut = new QToolButton(Bar);
    miZoomOut->setText(QStringLiteral("-"));
    miZoomOut->setAutoRaise(true);
    B->addWidget(miZoomOut);
    tbZoom = new QSlider(Qt::Horizontal, Bar);
    tbZoom->setFixedWidth(160);
    tbZoom->setRange(1, 49);
    B->addWidget(tbZoom);
    miZoomIn = new QToolButton(Bar);
    miZoomIn->setText(QStringLiteral("+"));
    miZoomIn->setAutoRaise(true);
    B->addWidget(miZoomIn);
    miZoomToFit = Button(QStyle::SP_TitleBarNormalButton, Translate(QStringLiteral("Whole page")));
    L->addWidget(Bar);

    // PageIndex is zero-based and GoToPage one-based: with page 5 shown the index is 4, so 4 is
    // the page before and 4 + 2 = 6 the one after.
    connect(miPrev, &QToolButton::clicked, this, [this] { GoToPage(View->PageIndex()); });
    connect(miNext, &QToolButton::clicked, this, [this] { GoToPage(View->PageIndex() + 2); });
    connect(edPage, &QLineEdit::returnPressed, this, [this] { GoToPage(edPage->text().toInt()); });
    connect(miZoomIn, &QToolButton::clicked, this, &TPrintPreviewFrame::miZoomInClick);
    connect(miZoomOut, &QToolButton::clicked, this, &TPrintPreviewFrame::miZoomOutClick);
    connect(miZoomToFit, &QToolButton::clicked, this, &TPrintPreviewFrame::miZoomToFitClick);
    // The slider counts in tenths: position 15 is a magnification of 1.5, shown as 150%. This runs
    // for the user's moves only, as UpdateZoomBar blocks the slider's signals.
    connect(tbZoom, &QSlider::valueChanged, this, [this](int Position) {
        View->SetLastZoom(zmCustom);
        View->SetMagnification(Position / 10.0);
        UpdateZoomBar();
    });

    pmView = new QMenu(this);
    pmView->addAction(Translate(QStringLiteral("Print")), this, &TPrintPreviewFrame::OnPrintRequest);
    pmView->addSeparator();
    FPageUp = pmView->addAction(Translate(QStringLiteral("Previous page")), this, [this] { GoToPage(View->PageIndex()); });
    FPageDown = pmView->addAction(Translate(QStringLiteral("Next page")), this, [this] { GoToPage(View->PageIndex() + 2); });
    pmView->addAction(Translate(QStringLiteral("Up")), this, [this] { View->Scroll(-View->LargeChange()); });
    pmView->addAction(Translate(QStringLiteral("Down")), this, [this] { View->Scroll(View->LargeChange()); });
    pmView->addSeparator();
    pmView->addAction(Translate(QStringLiteral("Close")), this, [this] {
        if (QWidget* W = window()) W->close();
    });
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmView->popup(View->mapToGlobal(P)); });
    // Comes last because it uses the buttons, the zoom bar and the two page actions of the menu,
    // which must all exist by now.
    UpdateNavigation();
}

TPrintPreviewFrame::~TPrintPreviewFrame()
{
    // The view is a child widget, deleted only after this frame's own members are gone; without
    // its callback it can no longer ask for pages from them.
    View->OnPageRequest = nullptr;
}

// Loads a PDF in place of the shown one and goes to its first page, fitted whole. A file that
// cannot be loaded has no pages: the view stays empty and the label reads "/ 0".
void TPrintPreviewFrame::Open(const QString& PDFFileName)
{
    FFileName = PDFFileName;
    FPdf.close();
    FPdf.load(PDFFileName);
    View->BeginUpdate();
    View->Clear();
    const int Count = FPdf.pageCount();
    if (Count > 0) {
        // The slot runs inside this emit, so whatever it changes on the printer is done before the
        // layout is read below.
        emit OnAdjustSettings(FPdf.pagePointSize(0));
        const QPageLayout Layout = FPrinter->pageLayout();
        View->ReadPrinterConfig(&Layout);
    }
    for (int i = 0; i < Count; ++i) View->AddPage();
    View->EndUpdate();
    liPages->setText(QStringLiteral("/ ") + QString::number(Count));
    GoToPage(1);
    miZoomToFitClick();
    tbZoom->setMinimum(1);
}

void TPrintPreviewFrame::Close()
{
    FPdf.close();
    View->Clear();
}

// Renders one page for the view; an index outside the document gives a null image.
QImage TPrintPreviewFrame::PageRequest(int Page)
{
    if (Page < 0 || Page >= FPdf.pageCount()) return {};
    const QSizeF Points = FPdf.pagePointSize(Page);
    const double Dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // At the size the view draws it (no larger than twice the screen size).
    const double Scale = std::clamp(View->Magnification(), 0.25, 2.0);
    // Page sizes are in points, 72 to the inch. A page of 595 x 842 points at 96 dpi and
    // magnification 1 becomes 793 x 1123 pixels; at magnification 5 the scale stays 2 and the view
    // has to enlarge the picture.
    const QSize Pixels((Points * Dpi / 72 * Scale).toSize());
    return FPdf.render(Page, Pixels);
}

// Resolves the chosen interval to one-based page numbers; the list is empty when there is no
// document or the typed ranges match no page.
QList<int> TPrintPreviewFrame::PagesToPrint(const TPrintProperties& Properties) const
{
    const int Count = FPdf.pageCount();
    switch (Properties.Interval()) {
    case piCurrentPage: return Count > 0 ? QList<int>{std::clamp(View->PageIndex() + 1, 1, Count)} : QList<int>{};
    case piSelectedPages: return ParsePageRanges(Properties.SelectedPages(), Count);
    case piAllPages: break;
    }
    QList<int> All;
    for (int p = 1; p <= Count; ++p) All << p;
    return All;
}

void TPrintPreviewFrame::DoPrint(const TPrintProperties& Properties, QPrinter& Printer)
{
    const QList<int> Pages = PagesToPrint(Properties);
    if (Pages.isEmpty()) return;
    // The resolution has to be set before the painter begins, since a printer ignores changes
    // while it is printing. A lower resolution is left as it is.
    if (Printer.resolution() > kMaxPrintDpi) Printer.setResolution(kMaxPrintDpi);
    Printer.setDocName(QFileInfo(FFileName).completeBaseName());
    // Puts the origin at the paper's corner instead of the printable area's, to match the full
    // paper rectangle used below.
    Printer.setFullPage(true);
    QPainter P;
    if (!P.begin(&Printer)) {
        ShowMessageBox(this, QMessageBox::Warning, Translate(QStringLiteral("The printer could not be started")));
        return;
    }
    bool First = true;
    for (int Page : Pages) {
        // A new page is started between pages only; begin has already opened the first one, and a
        // call after the last would add a blank sheet.
        if (!First) Printer.newPage();
        First = false;
        // The page fills the paper: the PDF already has the paper's margins.
        // Its picture is laid on white first: what the PDF leaves unpainted
        // (outside the box the messages fill) is clear in it, and a clear
        // picture's half-clear edges print as a grey frame.
        const QRect Paper(QPoint(0, 0), Printer.pageLayout().fullRectPixels(Printer.resolution()).size());
        QImage Picture(Paper.size(), QImage::Format_RGB32);
        Picture.fill(Qt::white);
        // The temporary painter ends with this statement, so Picture is no longer being painted on
        // when it is drawn to the printer. The document counts pages from 0, hence Page - 1.
        QPainter(&Picture).drawImage(0, 0, FPdf.render(Page - 1, Paper.size()));
        P.drawImage(Paper, Picture);
    }
    P.end();
}

// Takes a one-based number and moves one out of range to the nearest page: 99 of 10 pages goes to
// page 10.
void TPrintPreviewFrame::GoToPage(int N)
{
    // Without pages the upper bound would be 0, below the lower one, which std::clamp does not
    // allow.
    if (FPdf.pageCount() == 0) return;
    View->SetPageIndex(std::clamp(N, 1, FPdf.pageCount()) - 1);
}

// Brings the buttons, the menu actions, the page field and the zoom bar in line with the view;
// runs on each Changed of the view.
void TPrintPreviewFrame::UpdateNavigation()
{
    const int Index = View->PageIndex(), Count = View->PageCount();
    miNext->setEnabled(Index < Count - 1);
    miPrev->setEnabled(Index > 0);
    FPageDown->setEnabled(miNext->isEnabled());
    FPageUp->setEnabled(miPrev->isEnabled());
    edPage->setText(Count > 0 ? QString::number(Index + 1) : QString());
    UpdateZoomBar();
}

void TPrintPreviewFrame::UpdateZoomBar()
{
    // Without the block, setValue would come back through valueChanged and round the zoom: a
    // fitted 1.234 sets the slider to 12, which would then set the magnification to 1.2 and make
    // it a custom zoom.
    const QSignalBlocker Block(tbZoom);
    tbZoom->setValue(qRound(View->Magnification() * 10));
    liZoom->setText(QString::number(qRound(View->Magnification() * 100)) + QLatin1Char('%'));
}

void TPrintPreviewFrame::miZoomInClick()
{
    // The buttons move by 0.1 within 0.1 to 5.0, and mark the zoom as custom as the slider does.
    View->SetLastZoom(zmCustom);
    View->SetMagnification(std::min(View->Magnification() + 0.1, 5.0));
    UpdateZoomBar();
}

void TPrintPreviewFrame::miZoomOutClick()
{
    View->SetLastZoom(zmCustom);
    View->SetMagnification(std::max(View->Magnification() - 0.1, 0.1));
    UpdateZoomBar();
}

void TPrintPreviewFrame::miZoomToFitClick()
{
    View->ViewWholePage();
    UpdateZoomBar();
}

void TPrintPreviewFrame::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // A new maximum can push the slider's value down; with its signals blocked this does not
    // change the zoom.
    const QSignalBlocker Block(tbZoom);
    tbZoom->setMaximum(std::max(tbZoom->minimum() + 1, qRound((View->Magnification() - 0.1) * 20)));
    UpdateZoomBar();
}

// ---------------------------------------------------------------------------

TPrintForm::TPrintForm(QWidget* Parent) : QDialog(Parent), FPrinter(QPrinter::HighResolution)
{
    setWindowTitle(Translate(QStringLiteral("Print preview")));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(940, 693);
    FProperties = std::make_unique<TPrintProperties>();
    // Saved settings replace the defaults; without project data, or when the key cannot be opened,
    // the defaults stay.
    if (TProjectData* P = ProjectData())
        if (const auto& Ini = P->DesktopIni(); Ini && Ini->OpenKey(kSettingsKey, false)) FProperties->LoadFromIni(*Ini);

    auto* L = new QHBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    // Both frames work on the form's one printer through a plain pointer, so what the settings
    // frame sets on it holds for preview and printing.
    PrintSettingsFrame = new TPrintSettingsFrame(&FPrinter, this);
    L->addWidget(PrintSettingsFrame);
    PrintPreviewFrame = new TPrintPreviewFrame(&FPrinter, this);
    L->addWidget(PrintPreviewFrame, 1);
    PrintPreviewFrame->View->setFocus();
}

TPrintForm::~TPrintForm()
{
    // The document lets go of the PDF before the file is deleted.
    PrintPreviewFrame->Close();
    RemoveTempFile();
    // The settings are kept however the window was closed, printed or not.
    if (TProjectData* P = ProjectData())
        if (const auto& Ini = P->DesktopIni(); Ini && Ini->OpenKey(kSettingsKey, true)) {
            FProperties->SaveToIni(*Ini);
            Ini->Flush();
        }
}

void TPrintForm::RemoveTempFile()
{
    if (!FTempFileName.isEmpty()) QFile::remove(FTempFileName);
    FTempFileName.clear();
}

// Readies the window without showing it; false, after a message, when there is no printer or the
// settings frame does not open. SourceProperties is not owned and must outlive the form's use of
// it.
bool TPrintForm::Prepare(TCustomProperties* SourceProperties)
{
    FSourceProperties = SourceProperties;
    if (!TPrintProperties::PrinterAvailable() || !PrintSettingsFrame->Open(FProperties.get())) {
        ShowProjectMessage(Translate(QStringLiteral("No printers installed")), mtInformation);
        return false;
    }
    // Connected after the settings frame has opened, so that on a first call its signals while
    // opening start no conversion before the Rebuild below. UniqueConnection keeps a repeated call
    // from connecting twice, which would print or rebuild twice.
    connect(PrintSettingsFrame, &TPrintSettingsFrame::OnPrintRequest, this, &TPrintForm::PrintAndClose, Qt::UniqueConnection);
    connect(PrintPreviewFrame, &TPrintPreviewFrame::OnPrintRequest, this, &TPrintForm::PrintAndClose, Qt::UniqueConnection);
    connect(PrintPreviewFrame, &TPrintPreviewFrame::OnAdjustSettings, this, &TPrintForm::AdjustSettings, Qt::UniqueConnection);
    connect(PrintSettingsFrame, &TPrintSettingsFrame::OnChange, this, &TPrintForm::Rebuild, Qt::UniqueConnection);
    Rebuild();
    return true;
}

void TPrintForm::Open(TCustomProperties* SourceProperties)
{
    if (!Prepare(SourceProperties)) return;
    showMaximized();
    exec();
}

// Converts the source anew with the present settings and shows the result. It writes the combining
// of files, the paper, the title places and the destination into the caller's properties.
void TPrintForm::Rebuild()
{
    // Opening the new PDF ends in AdjustSettings, which reloads the paper in the settings frame; a
    // change signalled from there, or by anything else meanwhile, is dropped here rather than
    // queued. The guard below clears the flag on every way out.
    if (FSettingsChanged || !FSourceProperties) return;
    FSettingsChanged = true;
    const auto Done = qScopeGuard([this] { FSettingsChanged = false; });
    PrintPreviewFrame->Close();
    RemoveTempFile();
    // The preview opens a single file, so the output has to be one.
    FSourceProperties->SetCombineFiles(true);
    if (auto* Paper = dynamic_cast<PaperProp::TPaperProperties*>(FSourceProperties->FindProperty(QStringLiteral("Paper")))) {
        // Starts again from the user's paper on each run, so the room for header and footer is not
        // added to the last run's. The widening goes to the source's paper, not to the settings
        // that are saved.
        Paper->Assign(*FProperties->Paper());
        PlaceTitlesInsideMargins(*FSourceProperties, *Paper);
    }
    // A name of our own in the process's private folder; the converter
    // writes the file anew.
    FTempFileName = GetTempFileNameEx(QStringLiteral("pdf"));
    QFile::remove(FTempFileName);
    FSourceProperties->SetDestination(FTempFileName);
    // Without a converter class there is no file, and the preview opens with no pages.
    if (ConverterClass()) {
        std::unique_ptr<TCustomConverter> C = ConverterClass().Create(FSourceProperties);
        C->SetController(std::make_shared<TGUITaskController>(C.get()));
        C->Execute();
    }
    PrintPreviewFrame->Open(FTempFileName);
}

// Takes the paper size from the finished PDF, in points, so that the settings show the paper the
// pages really have.
void TPrintForm::AdjustSettings(const QSizeF& PagePoints)
{
    FProperties->Paper()->InitFromPaperSize(PagePoints.width(), PagePoints.height(), puPoints);
    PrintSettingsFrame->LoadPaper();
}

void TPrintForm::PrintAndClose()
{
    PrintPreviewFrame->DoPrint(*FProperties, FPrinter);
    accept();
}

// Blocks until the window is closed; the form's destructor then deletes the temporary PDF and
// saves the settings.
void ShowPrintForm(TCustomProperties* SourceProperties)
{
    TPrintForm F(QApplication::activeWindow());
    F.Open(SourceProperties);
}
