/*
 * Fills the side panel of a print window with printers, papers, orientation, copies and page
 * choice, and keeps three things in step: the panel's controls, a QPrinter and a TPrintProperties.
 * ReadPrinterSettings carries the printer's state into the controls, LoadPaper carries the
 * properties' paper into them, and ApplySettings writes the controls back to both and raises
 * OnChange. FUpdateCount stops ApplySettings altogether, while FHoldChange lets it write but keeps
 * it from raising OnChange. Printer names, papers and status come through the replaceable
 * functions of PrinterSource, and paper sizes are held in tenths of a millimetre. Open has to run
 * first, since the handlers need FProperties.
 */
#include "ui/Print/frPrintSettings.h"

#include "Converter/Core/cmTranslate.h"
#include "ui/Print/PrintProp.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cups/cups.h>

#include <array>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Papers and printers

bool& TPaperInfo::Metric()
{
    // One value shared by all papers. It is handed out by reference, so Init or other code can
    // assign to it, and it stays metric until that happens.
    static bool M = true;
    return M;
}

void TPaperInfo::Init()
{
    // Only the plain metric system gives centimetres; both the US and the UK variant of Qt's
    // imperial systems give inches.
    Metric() = QLocale::system().measurementSystem() == QLocale::MetricSystem;
}

// Sizes are in tenths of a millimetre, so 100 of them make a centimetre and 254 an inch. A4, 2100
// x 2970, becomes "21 cm x 29.7 cm".
QString TPaperInfo::SizeCaption() const
{
    const bool M = Metric();
    const QString Unit = Translate(M ? QStringLiteral("cm") : QStringLiteral("inch"));
    const double Divisor = M ? 100 : 254;
    // The window's numbers: the user's, or the window language's (UseLanguage).
    const QChar Point = QLocale().decimalPoint().at(0);
    auto Text = [&](int Tenths) {
        double V = Tenths / Divisor;
        // A second decimal of 9 is taken for a size just short of a round one and lifted by 0.01.
        // Letter's width of 2159 gives 21.59 cm, which is shown as 21.6.
        if (qRound64(V * 100) % 10 == 9) V += 0.01;
        // Two decimals are always written, so there is a point at which the removal of zeros
        // stops: "10.00" becomes "10." and then "10", never "1".
        QString S = QString::number(V, 'f', 2);
        while (S.endsWith(QLatin1Char('0'))) S.chop(1);
        if (S.endsWith(QLatin1Char('.'))) S.chop(1);
        // The point is replaced last, because the trimming above looks for a full stop, whatever
        // the language uses.
        return S.replace(QLatin1Char('.'), Point);
    };
    return QStringLiteral("%1 %2 x %3 %4").arg(Text(Size.width()), Unit, Text(Size.height()), Unit);
}

QString TPrinterInfo::StatusCaption(int Status)
{
    // The numbers are single bits, but the lookup below compares whole values. A combination such
    // as 3 matches no entry and gives an empty caption.
    static const std::pair<int, const char*> Texts[] = {
        {0, QT_TRANSLATE_NOOP("default", "Ready")},
        {1, QT_TRANSLATE_NOOP("default", "Paused")},
        {2, QT_TRANSLATE_NOOP("default", "Error")},
        {4, QT_TRANSLATE_NOOP("default", "Pending deletion")},
        {8, QT_TRANSLATE_NOOP("default", "Paper jam")},
        {16, QT_TRANSLATE_NOOP("default", "Paper out")},
        {32, QT_TRANSLATE_NOOP("default", "Manual feed")},
        {64, QT_TRANSLATE_NOOP("default", "Paper problem")},
        {128, QT_TRANSLATE_NOOP("default", "Offline")},
        {256, QT_TRANSLATE_NOOP("default", "I/O active")},
        {512, QT_TRANSLATE_NOOP("default", "Busy")},
        {1024, QT_TRANSLATE_NOOP("default", "Printing")},
        {2048, QT_TRANSLATE_NOOP("default", "Bin full")},
        {4096, QT_TRANSLATE_NOOP("default", "Not available")},
        {8192, QT_TRANSLATE_NOOP("default", "Waiting")},
        {16384, QT_TRANSLATE_NOOP("default", "Processing")},
        {32768, QT_TRANSLATE_NOOP("default", "Initializing")},
        {65536, QT_TRANSLATE_NOOP("default", "Warming up")},
        {131072, QT_TRANSLATE_NOOP("default", "Toner low")},
        {262144, QT_TRANSLATE_NOOP("default", "No toner")},
        {524288, QT_TRANSLATE_NOOP("default", "Page print")},
        {1048576, QT_TRANSLATE_NOOP("default", "User intervention")},
        {2097152, QT_TRANSLATE_NOOP("default", "Out of memory")},
        {4194304, QT_TRANSLATE_NOOP("default", "Door open")},
    };
    for (const auto& [Value, Text] : Texts)
        if (Value == Status) return Translate(QString::fromLatin1(Text));
    return {};
}

QString TPrinterInfo::StatusCaption() const
{
    return StatusCaption(Status);
}

// Name is stored even when the source fails, and SelectPrinter relies on it: it compares against
// this name to tell whether the printer has already been read.
void TPrinterInfo::Fill(const QString& PrinterName)
{
    Name = PrinterName;
    Papers.clear();
    // Error is the starting value, so it stands when there is no Fill function or when the
    // function sets no status.
    Status = 2;
    if (PrinterSource().Fill && !PrinterSource().Fill(PrinterName, *this)) {
        // The function may have written a status or some papers before it gave up, so both are set
        // back.
        Status = 2;
        Papers.clear();
    }
}

// Turns a CUPS state (3 idle, 4 processing, 5 stopped) and its reasons into one status number.
// Stopping reasons win over the state, and the state wins over low toner, which is therefore told
// only for a printer that is neither printing nor stopped. State 5 with "toner-low-warning" and
// "media-empty-error" gives 16, paper out.
int CupsPrinterStatus(int State, const QStringList& Reasons)
{
    enum : int {
        Ready = 0, Paused = 1, Error = 2, PaperJam = 8, PaperOut = 16, PaperProblem = 64, Offline = 128,
        Printing = 1024, BinFull = 2048, NotAvailable = 4096, TonerLow = 131072, NoToner = 262144,
        DoorOpen = 4194304
    };
    // Reasons in the order they are told: what stops the printer first.
    static const std::pair<const char*, int> Stopping[] = {
        {"media-jam", PaperJam},         {"door-open", DoorOpen},          {"cover-open", DoorOpen},
        {"interlock-open", DoorOpen},    {"media-empty", PaperOut},        {"media-needed", PaperOut},
        {"input-tray-missing", PaperProblem}, {"toner-empty", NoToner},    {"marker-supply-empty", NoToner},
        {"output-area-full", BinFull},   {"offline", Offline},             {"shutdown", NotAvailable},
        {"paused", Paused},              {"moving-to-paused", Paused},
    };
    static const std::pair<const char*, int> Warning[] = {{"toner-low", TonerLow}, {"marker-supply-low", TonerLow}};
    QStringList Bare;
    // R is a copy, so trimming it leaves the caller's list as it was. The severity ending is cut
    // off so that "media-jam-error" and "media-jam" meet the same table entry.
    for (QString R : Reasons) {
        R = R.trimmed();
        for (const char* Suffix : {"-error", "-warning", "-report"})
            if (R.endsWith(QLatin1String(Suffix))) R.chop(int(qstrlen(Suffix)));
        Bare << R;
    }
    // Searches in the table's order, not in the order the printer reported, so an earlier row wins
    // when several apply. The result for no match is -1 because 0 already means ready.
    auto First = [&Bare](const auto& Table) {
        for (const auto& [Reason, Status] : Table)
            if (Bare.contains(QLatin1String(Reason))) return Status;
        return -1;
    };
    if (const int S = First(Stopping); S >= 0) return S;
    if (State == 4) return Printing;
    if (State == 5) return Paused; // stopped by its owner
    if (const int S = First(Warning); S >= 0) return S;
    // A state other than 3, 4 or 5 is reported as an error unless one of the reasons above
    // explained it.
    return State == 3 ? Ready : Error;
}

namespace {

// The state of a printer as the print system tells it; false when it does
// not know the printer.
bool CupsState(const QString& Name, int& State, QStringList& Reasons)
{
    // The destination is a copy that belongs to the caller and has to be released with
    // cupsFreeDests. The option texts read from it live inside it, so they are converted before
    // that call.
    cups_dest_t* Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Name.toUtf8().constData(), nullptr);
    if (!Dest) return false;
    const char* StateText = cupsGetOption("printer-state", Dest->num_options, Dest->options);
    const char* ReasonsText = cupsGetOption("printer-state-reasons", Dest->num_options, Dest->options);
    State = StateText ? std::atoi(StateText) : 0;
    Reasons = QString::fromUtf8(ReasonsText ? ReasonsText : "").split(QLatin1Char(','), Qt::SkipEmptyParts);
    cupsFreeDests(1, Dest);
    // A missing or unreadable state counts as 0, which is no CUPS state. The caller then falls
    // back to what Qt knows about the printer.
    return State != 0;
}

} // namespace

// The functions are kept in one static object returned by reference, so assigning to its members
// changes where the whole panel gets its printers from. Both members may be empty; the callers
// test them before use.
TPrinterSource& PrinterSource()
{
    static TPrinterSource S{
        [] { return QPrinterInfo::availablePrinterNames(); },
        [](const QString& Name, TPrinterInfo& Info) {
            const QPrinterInfo P = QPrinterInfo::printerInfo(Name);
            // Returning false makes TPrinterInfo::Fill report an error status with no papers.
            if (P.isNull()) return false;
            int State = 0;
            QStringList Reasons;
            if (CupsState(Name, State, Reasons)) {
                Info.Status = CupsPrinterStatus(State, Reasons);
            } else {
                // Qt knows only idle, active and error, so this gives the coarse status without
                // reasons such as an empty tray.
                switch (P.state()) {
                case QPrinter::Idle: Info.Status = 0; break;
                case QPrinter::Active: Info.Status = 1024; break;
                default: Info.Status = 2; break;
                }
            }
            for (const QPageSize& S : P.supportedPageSizes()) {
                const QSizeF MM = S.size(QPageSize::Millimeter);
                // Rounded to tenths of a millimetre: A4's 210 x 297 mm is stored as 2100 x 2970.
                // The code is Qt's page size id, which ReadPrinterSettings compares first.
                Info.Papers.append({S.name(), int(S.id()), QSize(qRound(MM.width() * 10), qRound(MM.height() * 10))});
            }
            return true;
        }};
    return S;
}

namespace {

// A paper drawn in its proportions on a 32 x 32 icon.
QIcon PaperIcon(const QSize& Size, bool Landscape = false)
{
    QImage I(32, 32, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::white);
    const double W = Landscape ? Size.height() : Size.width(), H = Landscape ? Size.width() : Size.height();
    if (W > 0 && H > 0) {
        // The longer side is fitted to 28 pixels. For 210 x 297 the scale is 28 / 297, which gives
        // a sheet of about 19.8 x 28, set two pixels below the middle.
        const double Scale = std::min(28 / W, 28 / H);
        const QSizeF S(W * Scale, H * Scale);
        const QRectF R(QPointF((32 - S.width()) / 2, (32 - S.height()) / 2 + 2), S);
        QPainter P(&I);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        P.setBrush(Qt::white);
        P.drawRect(R);
    }
    return QIcon(QPixmap::fromImage(I));
}

// A click anywhere on the button opens the menu. The button does not take ownership of the menu,
// so the callers give the menu a parent of its own.
QToolButton* DropButton(QWidget* Parent, QMenu* Menu)
{
    auto* B = new QToolButton(Parent);
    B->setMenu(Menu);
    B->setPopupMode(QToolButton::InstantPopup);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    B->setIconSize(QSize(32, 32));
    return B;
}

QLabel* Link(QWidget* Parent, const QString& Text)
{
    // The text is escaped so that a translation containing "<" or "&" can't break the markup. The
    // "#" target leads nowhere; the click arrives through the label's linkActivated signal.
    auto* L = new QLabel(QStringLiteral("<a href=\"#\">") + Text.toHtmlEscaped() + QStringLiteral("</a>"), Parent);
    L->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return L;
}

QLabel* Heading(QWidget* Parent, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    QFont F = L->font();
    F.setBold(true);
    F.setPointSizeF(F.pointSizeF() * 1.2);
    L->setFont(F);
    return L;
}

// Checking an action does not change the button that opens its menu, so each place that checks a
// paper, an orientation or a page choice calls this as well.
void CopyToButton(QToolButton* B, QAction* A)
{
    B->setText(A->text());
    B->setIcon(A->icon());
}

// The system's page setup of a printer of the print system opens on that
// printer's default paper, whatever the printer is set to: its paper list
// is moved to the paper Size.
void ShowPaperInPageSetup(QPageSetupDialog& Dialog, const QPageSize& Size)
{
    auto* Papers = Dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    // The combo box is found by the object name it has inside Qt's own dialog. A platform dialog
    // without it is left as it opens.
    if (!Papers) return;
    for (int i = 0; i < Papers->count(); ++i)
        if (qvariant_cast<QPageSize>(Papers->itemData(i)).isEquivalentTo(Size)) {
            Papers->setCurrentIndex(i);
            return;
        }
}

// The paper and the orientation an accepted page setup shows chosen, read
// from the dialog itself: a printer that can't take the whole page layout
// keeps its paper and takes the orientation alone. Layout's where the dialog
// has no such controls.
QPageLayout ChosenInPageSetup(const QPageSetupDialog& Dialog, QPageLayout Layout)
{
    if (auto* Papers = Dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo")))
        if (const QPageSize Size = qvariant_cast<QPageSize>(Papers->currentData()); Size.isValid()) Layout.setPageSize(Size);
    if (auto* Landscape = Dialog.findChild<QRadioButton*>(QStringLiteral("landscape")))
        Layout.setOrientation(Landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return Layout;
}

// The margin boxes of the system's page setup (left, top, right, bottom)
// and the unit they show; empty when the dialog has no such controls.
struct TMarginBoxes {
    std::array<QDoubleSpinBox*, 4> Boxes{};
    QPageLayout::Unit Unit = QPageLayout::Millimeter;
    bool Found = false;
};

TMarginBoxes MarginBoxesOf(const QPageSetupDialog& Dialog)
{
    TMarginBoxes Out;
    static const char* const Names[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
    // All four boxes or nothing: one missing name returns the empty result with Found false, so
    // callers test Found before using the pointers. The order of Names is the order in which Boxes
    // is read elsewhere.
    for (int i = 0; i < 4; ++i)
        if (!(Out.Boxes[size_t(i)] = Dialog.findChild<QDoubleSpinBox*>(QLatin1String(Names[i])))) return {};
    if (auto* Units = Dialog.findChild<QComboBox*>(QStringLiteral("unitCombo")))
        if (const QVariant U = Units->currentData(); U.canConvert<QPageLayout::Unit>()) Out.Unit = U.value<QPageLayout::Unit>();
    Out.Found = true;
    return Out;
}

// Margins converted from one unit to another as Qt converts a page layout's.
QMarginsF ConvertMargins(const QMarginsF& Margins, QPageLayout::Unit From, QPageLayout::Unit To)
{
    QPageLayout L(QPageSize(QSizeF(10000, 10000), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(), From);
    // Margins of any size, taken as they are.
    L.setMode(QPageLayout::FullPageMode);
    L.setMargins(Margins);
    L.setUnits(To);
    return L.margins();
}

// The page setup opens on the form's margins (in millimetres) rather than
// on the printer's: a printer of the print system keeps its own when it
// can't take them.
void ShowMarginsInPageSetup(QPageSetupDialog& Dialog, const QMarginsF& Millimetres)
{
    const TMarginBoxes M = MarginBoxesOf(Dialog);
    if (!M.Found) return;
    // The boxes hold bare numbers in the unit the dialog shows, so the millimetres are converted
    // to that unit before they are set.
    const QMarginsF Shown = ConvertMargins(Millimetres, QPageLayout::Millimeter, M.Unit);
    const double Values[] = {Shown.left(), Shown.top(), Shown.right(), Shown.bottom()};
    for (size_t i = 0; i < 4; ++i) M.Boxes[i]->setValue(Values[i]);
}

// The margins (in millimetres) an accepted page setup shows, read from the
// dialog itself for the same reason; Fallback where it has no margin boxes.
QMarginsF ChosenMarginsInPageSetup(const QPageSetupDialog& Dialog, const QMarginsF& Fallback)
{
    const TMarginBoxes M = MarginBoxesOf(Dialog);
    if (!M.Found) return Fallback;
    return ConvertMargins(QMarginsF(M.Boxes[0]->value(), M.Boxes[1]->value(), M.Boxes[2]->value(), M.Boxes[3]->value()), M.Unit,
                          QPageLayout::Millimeter);
}

// A paper's size in tenths of a millimetre, as TPaperInfo holds it.
QSize TenthsOf(const QPageSize& Size)
{
    const QSizeF MM = Size.size(QPageSize::Millimeter);
    return QSize(qRound(MM.width() * 10), qRound(MM.height() * 10));
}

} // namespace

// ---------------------------------------------------------------------------

TPrintSettingsFrame::TPrintSettingsFrame(QPrinter* Printer, QWidget* Parent) : QWidget(Parent), FPrinter(Printer)
{
    TPaperInfo::Init();
    setFixedWidth(272);
    auto* L = new QVBoxLayout(this);

    L->addWidget(Heading(this, Translate(QStringLiteral("Print"))));
    auto* Row = new QHBoxLayout;
    btnPrint = new QPushButton(Translate(QStringLiteral("Print")), this);
    btnPrint->setDefault(true);
    connect(btnPrint, &QPushButton::clicked, this, &TPrintSettingsFrame::btnPrintClick);
    Row->addWidget(btnPrint);
    Row->addStretch();
    Row->addWidget(new QLabel(Translate(QStringLiteral("Copies:")), this));
    edCopies = new QSpinBox(this);
    edCopies->setRange(1, 32767);
    edCopies->setValue(1);
    Row->addWidget(edCopies);
    L->addLayout(Row);

    L->addWidget(Heading(this, Translate(QStringLiteral("Printer"))));
    pmPrinter = new QMenu(this);
    FPrinterGroup = new QActionGroup(this);
    btnPrinter = DropButton(this, pmPrinter);
    btnPrinter->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    L->addWidget(btnPrinter);
    QLabel* Props = Link(this, Translate(QStringLiteral("Printer properties")));
    connect(Props, &QLabel::linkActivated, this, &TPrintSettingsFrame::lblPrinterPropsClick);
    L->addWidget(Props, 0, Qt::AlignRight);

    L->addWidget(Heading(this, Translate(QStringLiteral("Settings"))));
    pmPages = new QMenu(this);
    auto* PagesGroup = new QActionGroup(this);
    // The tag is stored as the action's data and later cast to TPrintInterval: 0 for all pages, 1
    // for specific pages, 2 for the current page. The order of the actions, the captions and that
    // type must therefore agree.
    int Tag = 0;
    for (QAction** A : {&miPrintAllPages, &miPrintSelection, &miPrinCurrentPage}) {
        static const char* const Captions[] = {QT_TRANSLATE_NOOP("default", "Print all pages"),
                                               QT_TRANSLATE_NOOP("default", "Print specific pages"),
                                               QT_TRANSLATE_NOOP("default", "Print current page")};
        *A = pmPages->addAction(Translate(QString::fromLatin1(Captions[Tag])));
        (*A)->setCheckable(true);
        (*A)->setData(Tag++);
        PagesGroup->addAction(*A);
    }
    connect(pmPages, &QMenu::triggered, this, &TPrintSettingsFrame::miPagesClick);
    btnPages = DropButton(this, pmPages);
    L->addWidget(btnPages);
    auto* PagesRow = new QHBoxLayout;
    PagesRow->addWidget(new QLabel(Translate(QStringLiteral("Pages:")), this));
    edtPrintPages = new QLineEdit(this);
    edtPrintPages->setPlaceholderText(QStringLiteral("1-3, 5"));
    connect(edtPrintPages, &QLineEdit::textChanged, this, &TPrintSettingsFrame::edtPrintPagesChange);
    PagesRow->addWidget(edtPrintPages);
    L->addLayout(PagesRow);

    auto* pmPaperOrientation = new QMenu(this);
    auto* OrientationGroup = new QActionGroup(this);
    miPortrait = pmPaperOrientation->addAction(PaperIcon(QSize(210, 297)), Translate(QStringLiteral("Portrait")));
    miLandscape = pmPaperOrientation->addAction(PaperIcon(QSize(210, 297), true), Translate(QStringLiteral("Landscape")));
    for (QAction* A : {miPortrait, miLandscape}) {
        A->setCheckable(true);
        OrientationGroup->addAction(A);
    }
    connect(miPortrait, &QAction::triggered, this, [this] { SelectOrientation(false); });
    connect(miLandscape, &QAction::triggered, this, [this] { SelectOrientation(true); });
    btnPaperOrientation = DropButton(this, pmPaperOrientation);
    L->addWidget(btnPaperOrientation);

    pmPaperSize = new QMenu(this);
    FPaperGroup = new QActionGroup(this);
    btnPaperSize = DropButton(this, pmPaperSize);
    L->addWidget(btnPaperSize);
    lblPageSetup = Link(this, Translate(QStringLiteral("Page setup")));
    connect(lblPageSetup, &QLabel::linkActivated, this, &TPrintSettingsFrame::lblPageSetupClick);
    L->addWidget(lblPageSetup, 0, Qt::AlignRight);
    L->addStretch();

    // setChecked raises toggled but not triggered, so none of the handlers connected above run
    // here and the buttons have to be filled by hand.
    miPrintAllPages->setChecked(true);
    CopyToButton(btnPages, miPrintAllPages);
    miPortrait->setChecked(true);
    CopyToButton(btnPaperOrientation, miPortrait);
}

// Takes over Properties without owning it and returns false when no printer is listed. The saved
// printer name is set before FillPrinters, which reads the choice back from FPrinter.
bool TPrintSettingsFrame::Open(TPrintProperties* Properties)
{
    FProperties = Properties;
    edCopies->setValue(edCopies->minimum());
    edCopies->setValue(Properties->Copies());
    FPrinter->setCopyCount(Properties->Copies());
    // A printer set to write PDF is left alone; the name matters only for native output.
    if (!Properties->Printer().isEmpty() && FPrinter->outputFormat() == QPrinter::NativeFormat)
        FPrinter->setPrinterName(Properties->Printer());
    FillPrinters();
    const bool Found = !FPrinterGroup->actions().isEmpty();
    // Connected only once the copies have been loaded and a printer exists. The unique connection
    // keeps a repeated Open from adding the handler twice.
    if (Found) connect(edCopies, &QSpinBox::valueChanged, this, &TPrintSettingsFrame::edCopiesChange, Qt::UniqueConnection);
    return Found;
}

void TPrintSettingsFrame::FillPrinters()
{
    pmPrinter->clear();
    const QStringList Names = PrinterSource().Names ? PrinterSource().Names() : QStringList();
    // The action's text is the bare printer name, because SelectPrinter and ReadPrinterSettings
    // find a printer by comparing that text.
    for (const QString& Name : Names) {
        QAction* A = pmPrinter->addAction(Name);
        A->setCheckable(true);
        FPrinterGroup->addAction(A);
        connect(A, &QAction::triggered, this, [this, Name] { SelectPrinter(Name); });
    }
    if (!Names.isEmpty()) ReadPrinterSettings();
}

// Makes Name the current printer in the menu, in FPrinter and in the properties, then lists its
// papers. FillPapers calls ReadPrinterSettings, which calls back here; that ends because Fill has
// already stored the name and the comparison below returns.
void TPrintSettingsFrame::SelectPrinter(const QString& Name)
{
    for (QAction* A : FPrinterGroup->actions())
        if (A->text() == Name) A->setChecked(true);
    // Choosing the printer that is already current only checks its action again, so its papers are
    // not read anew.
    if (Name.isEmpty() || FPrinterInfo.Name == Name) return;
    FPrinterInfo.Fill(Name);
    btnPrinter->setText(Name + u'\n' + FPrinterInfo.StatusCaption());
    if (FPrinter->outputFormat() == QPrinter::NativeFormat) FPrinter->setPrinterName(Name);
    if (FProperties) FProperties->SetPrinter(Name);
    FillPapers();
}

void TPrintSettingsFrame::FillPapers()
{
    pmPaperSize->clear();
    for (QAction* A : FPaperGroup->actions()) FPaperGroup->removeAction(A);
    for (int i = 0; i < FPrinterInfo.Papers.size(); ++i) {
        const TPaperInfo& P = FPrinterInfo.Papers[i];
        QAction* A = pmPaperSize->addAction(PaperIcon(P.Size), P.Name + u'\n' + P.SizeCaption());
        A->setCheckable(true);
        // The data is the index into FPrinterInfo.Papers. It is valid only until the next Fill, so
        // the menu has to be rebuilt whenever that list changes.
        A->setData(i);
        FPaperGroup->addAction(A);
        connect(A, &QAction::triggered, this, [this, i] { SelectPaper(i); });
    }
    btnPaperSize->setEnabled(!FPrinterInfo.Papers.isEmpty());
    ReadPrinterSettings();
    // With no papers ReadPrinterSettings leaves the button as it was, so it would still show the
    // previous printer's paper. The text is therefore set after that call.
    if (FPrinterInfo.Papers.isEmpty()) {
        btnPaperSize->setText(Translate(QStringLiteral("No available paper sizes")));
        btnPaperSize->setIcon(QIcon());
    }
}

QAction* TPrintSettingsFrame::CheckedPaper() const
{
    return FPaperGroup->checkedAction();
}

// Sets the controls from FPrinter. The printer is the one FPrinter names, else the one already
// shown, else the first listed. If its paper is not offered, the first paper is checked and
// written back through ApplySettings, so that the panel and the printer agree.
void TPrintSettingsFrame::ReadPrinterSettings()
{
    bool Matched = false;
    BeginUpdate();
    const QString Current = FPrinter->outputFormat() == QPrinter::NativeFormat ? FPrinter->printerName() : QString();
    QString Chosen = FPrinterInfo.Name;
    for (QAction* A : FPrinterGroup->actions())
        if (!Current.isEmpty() && A->text().compare(Current, Qt::CaseInsensitive) == 0) Chosen = A->text();
    if (Chosen.isEmpty() && !FPrinterGroup->actions().isEmpty()) Chosen = FPrinterGroup->actions().first()->text();
    SelectPrinter(Chosen);
    // Read only after SelectPrinter, which may have rebuilt the paper menu and deleted the earlier
    // actions.
    const QList<QAction*> Papers = FPaperGroup->actions();
    const QPageSize Size = FPrinter->pageLayout().pageSize();
    QAction* Paper = nullptr;
    // Custom is skipped because it is one id shared by papers of different sizes; those are
    // matched by their size below.
    for (QAction* A : Papers)
        if (!Paper && FPrinterInfo.Papers[A->data().toInt()].Code == Size.id() && Size.id() != QPageSize::Custom) Paper = A;
    // A print system's own code need not be Qt's: then by its size.
    if (!Paper) Paper = PaperOfSize(TenthsOf(Size));
    if (Paper) {
        Paper->setChecked(true);
        CopyToButton(btnPaperSize, Paper);
        Matched = true;
    }
    if (!Matched && !Papers.isEmpty()) {
        Papers.first()->setChecked(true);
        CopyToButton(btnPaperSize, Papers.first());
    }
    QAction* O = FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? miLandscape : miPortrait;
    O->setChecked(true);
    CopyToButton(btnPaperOrientation, O);
    edCopies->setValue(FPrinter->copyCount());
    EndUpdate();
    // Called after EndUpdate, since ApplySettings does nothing while FUpdateCount is above 0. In a
    // nested call the outer update still holds it back, and the outer call then makes the same
    // test itself.
    if (!Matched && !Papers.isEmpty()) ApplySettings();
}

// Writes the controls to FPrinter and the properties. With no paper checked, the paper,
// orientation and copies are left alone and only the page choice is stored.
void TPrintSettingsFrame::ApplySettings()
{
    if (FUpdateCount > 0 || !FProperties) return;
    const bool Landscape = miLandscape->isChecked();
    if (QAction* A = CheckedPaper()) {
        const TPaperInfo& P = FPrinterInfo.Papers[A->data().toInt()];
        // By its size: the code is the print system's, not always one of Qt's.
        const QPageSize Size(QSizeF(P.Size.width() / 10.0, P.Size.height() / 10.0), QPageSize::Millimeter, P.Name,
                             QPageSize::FuzzyMatch);
        // The size given is the upright one, and the turn is set separately: A4 goes in as 210 x
        // 297 mm for landscape too.
        FPrinter->setPageSize(Size);
        FPrinter->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        FPrinter->setCopyCount(edCopies->value());
        // The chosen paper is the paper of the next PDF too.
        FProperties->Paper()->SetPaperSize(P.Size.width() / 10.0, P.Size.height() / 10.0, puMM);
        FProperties->Paper()->SetOrientation(Landscape ? poLandscape : poPortrait);
        FProperties->SetCopies(edCopies->value());
    }
    const int Interval = miPrintSelection->isChecked() ? 1 : miPrinCurrentPage->isChecked() ? 2 : 0;
    FProperties->SetInterval(TPrintInterval(Interval));
    if (Interval == 1) FProperties->SetSelectedPages(edtPrintPages->text());
    if (!FHoldChange) emit OnChange();
}

// The way back from ReadPrinterSettings: the paper and orientation of the properties are shown and
// then passed to the printer. When no listed paper is near, the first one is taken, and
// ApplySettings stores it in the properties as well.
void TPrintSettingsFrame::LoadPaper()
{
    if (!FProperties) return;
    BeginUpdate();
    PaperProp::TPaperProperties* Paper = FProperties->Paper();
    const QList<QAction*> Papers = FPaperGroup->actions();
    QAction* Found = PaperOfSize(QSize(qRound(Paper->Width(puMM) * 10), qRound(Paper->Height(puMM) * 10)));
    if (!Found && !Papers.isEmpty()) Found = Papers.first();
    if (Found) {
        Found->setChecked(true);
        CopyToButton(btnPaperSize, Found);
    }
    QAction* O = Paper->Orientation() == poLandscape ? miLandscape : miPortrait;
    O->setChecked(true);
    CopyToButton(btnPaperOrientation, O);
    EndUpdate();
    // The values came from the properties, so OnChange is not raised for them; the printer is
    // still brought up to date.
    FHoldChange = true;
    ApplySettings();
    FHoldChange = false;
}

QAction* TPrintSettingsFrame::PaperOfSize(const QSize& Tenths) const
{
    // Either way round: the paper's own size is its portrait size.
    auto Near = [](const QSize& A, const QSize& B) {
        // Up to 10 tenths, one millimetre, may differ on each side, which absorbs rounding. 2160 x
        // 2790 finds Letter at 2159 x 2794, while A4 at 2100 x 2970 is too far off. The first
        // match in the printer's order wins.
        return std::abs(A.width() - B.width()) <= 10 && std::abs(A.height() - B.height()) <= 10;
    };
    for (QAction* A : FPaperGroup->actions()) {
        const QSize S = FPrinterInfo.Papers[A->data().toInt()].Size;
        if (Near(S, Tenths) || Near(S, Tenths.transposed())) return A;
    }
    return nullptr;
}

void TPrintSettingsFrame::SelectPaper(int Index)
{
    for (QAction* A : FPaperGroup->actions())
        if (A->data().toInt() == Index) {
            A->setChecked(true);
            CopyToButton(btnPaperSize, A);
            ApplySettings();
            return;
        }
}

void TPrintSettingsFrame::SelectOrientation(bool Landscape)
{
    QAction* O = Landscape ? miLandscape : miPortrait;
    O->setChecked(true);
    CopyToButton(btnPaperOrientation, O);
    // Done before ApplySettings, so that whoever answers OnChange already finds the changed
    // options.
    KeepChosenOrientation();
    ApplySettings();
}

// Takes ppoAutoRotate out once the user has picked an orientation by hand. The options are
// fetched, changed and set back as a whole, so the others are kept.
void TPrintSettingsFrame::KeepChosenOrientation()
{
    if (!FProperties) return;
    TPaperOptions Options = FProperties->Paper()->Options();
    Options.Exclude(ppoAutoRotate);
    FProperties->Paper()->SetOptions(Options);
}

void TPrintSettingsFrame::miPagesClick(QAction* Item)
{
    CopyToButton(btnPages, Item);
    Item->setChecked(true);
    // OnChange is not raised, because the choice of pages affects what is printed and not the PDF
    // that is shown.
    if (FProperties) FProperties->SetInterval(TPrintInterval(Item->data().toInt()));
}

void TPrintSettingsFrame::edtPrintPagesChange(const QString& Text)
{
    // Typing a range switches to specific pages, and clearing the box, or leaving only spaces,
    // switches to all pages. The text itself is stored later, by btnPrintClick or ApplySettings.
    miPagesClick(Text.trimmed().isEmpty() ? miPrintAllPages : miPrintSelection);
}

void TPrintSettingsFrame::edCopiesChange(int Value)
{
    FPrinter->setCopyCount(Value);
    if (FProperties) FProperties->SetCopies(Value);
}

void TPrintSettingsFrame::lblPageSetupClick()
{
    if (!FProperties) return;
    PaperProp::TPaperProperties* Paper = FProperties->Paper();
    const QMarginsF Margins(Paper->GetMargin(pmLeft, puMM), Paper->GetMargin(pmTop, puMM), Paper->GetMargin(pmRight, puMM),
                            Paper->GetMargin(pmBottom, puMM));
    // The dialog starts from the form's paper and orientation, which the
    // printer holds, and from the form's margins, which it may refuse.
    FPrinter->setPageMargins(Margins, QPageLayout::Millimeter);
    QPageSetupDialog D(FPrinter, this);
    ShowPaperInPageSetup(D, FPrinter->pageLayout().pageSize());
    ShowMarginsInPageSetup(D, Margins);
    if (D.exec() != QDialog::Accepted) return;
    // The paper, the orientation and the margins are taken out of the dialog now, because
    // ReadPrinterSettings below may apply another paper to FPrinter and change its layout.
    const QPageLayout Chosen = ChosenInPageSetup(D, FPrinter->pageLayout());
    const QMarginsF M = ChosenMarginsInPageSetup(D, FPrinter->pageLayout().margins(QPageLayout::Millimeter));
    Paper->SetMargin(TPaperMargins{pmLeft}, puMM, M.left());
    Paper->SetMargin(TPaperMargins{pmTop}, puMM, M.top());
    Paper->SetMargin(TPaperMargins{pmRight}, puMM, M.right());
    Paper->SetMargin(TPaperMargins{pmBottom}, puMM, M.bottom());
    // The paper and the orientation it set become the form's, and those of
    // the next PDF: one rebuild, when the settings are applied.
    const bool WasLandscape = miLandscape->isChecked();
    // ReadPrinterSettings may call ApplySettings itself; holding the signal leaves the call at the
    // end as the only one that raises OnChange.
    FHoldChange = true;
    ReadPrinterSettings();
    FHoldChange = false;
    BeginUpdate();
    // When no listed paper is near the chosen size, the paper that ReadPrinterSettings checked
    // stays.
    if (QAction* A = PaperOfSize(TenthsOf(Chosen.pageSize()))) {
        A->setChecked(true);
        CopyToButton(btnPaperSize, A);
    }
    QAction* O = Chosen.orientation() == QPageLayout::Landscape ? miLandscape : miPortrait;
    O->setChecked(true);
    CopyToButton(btnPaperOrientation, O);
    EndUpdate();
    // Only a real change of orientation counts as the user's choice. Accepting the dialog for new
    // margins alone leaves ppoAutoRotate as it was.
    if (miLandscape->isChecked() != WasLandscape) KeepChosenOrientation();
    ApplySettings();
}

void TPrintSettingsFrame::lblPrinterPropsClick()
{
    QPrintDialog D(FPrinter, this);
    // The page range is chosen in this frame and ReadPrinterSettings takes none from the printer,
    // so the dialog does not offer these choices.
    D.setOption(QAbstractPrintDialog::PrintToFile, false);
    D.setOption(QAbstractPrintDialog::PrintSelection, false);
    D.setOption(QAbstractPrintDialog::PrintPageRange, false);
    D.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (D.exec() == QDialog::Accepted) ReadPrinterSettings();
}

void TPrintSettingsFrame::btnPrintClick()
{
    // Typing in the box sets only the interval, so the text is fetched here, before the signal,
    // for the receiver to find the current range in the properties.
    if (FProperties && FProperties->Interval() == piSelectedPages) FProperties->SetSelectedPages(edtPrintPages->text());
    emit OnPrintRequest();
}
