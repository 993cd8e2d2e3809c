/*
 * Builds a main window around the converters that the project definition names: command toolbar,
 * filter list, favourites, zoom bar and preview panel. The constructor makes the widgets,
 * FormCreate adds what depends on definition and settings, and the first show loads the desktop
 * state that closeEvent saves again. A command passes through RunDisabled to StartConversion,
 * which prepares the options and runs the wizard, and on to ExecuteConverter. The run stays on the
 * window's thread while events are still served, so FConverting bars a second start and
 * FCloseWhenDone puts off closing until the run is over.
 */
#include "ui/Main/SubMain.h"

#include "Common/FileList.h"
#include "Common/StopSignals.h"
#include "Common/TxmlNode.h"
#include "Common/XMLLog.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/CmdLineRun.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/pmReportProp.h"
#include "ui/Browse/frBrowse.h"
#include "ui/Forms/VantreckToolbar.h"
#include "ui/Forms/cmForm.h"
#include "Common/xUtils.h"
#include "ui/Help/GTLanguageList.h"
#include "ui/Help/dmHelp.h"
#include "ui/Main/ConvertProgressDlg.h"
#include "ui/Main/DesktopHooks.h"
#include "ui/Main/FavoriteItem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace {

const QString kDesktop = QStringLiteral("\\Desktop");
const QString kProperties = QStringLiteral("\\Desktop\\Properties");
const QString kFavorites = QStringLiteral("\\Favorites");

bool IsName(const TxmlNode* Node, const char* Name)
{
    return Node->Name().compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// A settings file that could not be read is told once, when it is first
// met: not again each time it is kept as it was.
void TellUnreadOnce(const QString& Text)
{
    // Lasts as long as the process and is keyed by the text itself, so two files with different
    // messages are each told once.
    static QSet<QString> Told;
    if (Text.isEmpty() || Told.contains(Text)) return;
    Told.insert(Text);
    ShowDesktopMessage(Text, mtWarning);
}

// Only a TXMLIni carries a read error. Another kind of settings object, or null, fails the cast
// and counts as read.
bool Unread(const IXMLIni* Ini)
{
    const auto* File = dynamic_cast<const TXMLIni*>(Ini);
    return File && !File->ReadError().isEmpty();
}

// Null when there is no project or its scheme is not loaded, so a result is not certain even for a
// name the definition holds.
TxmlNode* Definition(const char* Name)
{
    TProjectData* P = ProjectData();
    return P && P->SchemeXML() ? P->SchemeXML()->FindNode(QLatin1String(Name)) : nullptr;
}

// The picture of a filter entry by name: the list's own pictures, or the
// picture of a file type named by its extension; null when there is none.
QIcon FilterImage(const QString& Name)
{
    if (Name.isEmpty()) return {};
    if (Name == QLatin1String("any_file")) return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (Name == QLatin1String("unknown_file"))
        return QIcon::fromTheme(QStringLiteral("unknown"), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    // Only the extension is matched, so no such file needs to exist: "pdf" is looked up as
    // "x.pdf". An unknown extension yields the default type and then a null icon, which lets
    // BuildFilterList go on to its next choice.
    const QMimeType Type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + Name, QMimeDatabase::MatchExtension);
    if (Type.isDefault()) return {};
    const QIcon Icon = QIcon::fromTheme(Type.iconName());
    return Icon.isNull() ? QIcon::fromTheme(Type.genericIconName()) : Icon;
}

} // namespace

// Draws the icon instead of loading it: a white sheet with a coloured band that carries the
// format's name. A name outside the table gets the grey-blue band, so a new format in the
// definition needs no picture to be usable.
QIcon ConvertImage(const QString& Name)
{
    static const QHash<QString, QColor> Colors = {
        {QStringLiteral("PDF"), QColor(0xD9, 0x3F, 0x3F)},   {QStringLiteral("DOC"), QColor(0x2B, 0x5C, 0xB8)},
        {QStringLiteral("RTF"), QColor(0x3F, 0x7F, 0xBF)},   {QStringLiteral("XPS"), QColor(0x4A, 0x6F, 0x8A)},
        {QStringLiteral("HTML"), QColor(0xE0, 0x7B, 0x20)},  {QStringLiteral("TEXT"), QColor(0x70, 0x70, 0x70)},
        {QStringLiteral("TIFF"), QColor(0x8A, 0x4F, 0xB0)},  {QStringLiteral("JPG"), QColor(0x2E, 0x9E, 0x6A)},
        {QStringLiteral("PST"), QColor(0x1F, 0x6E, 0xA8)},   {QStringLiteral("EML"), QColor(0xC8, 0x9B, 0x1E)},
        {QStringLiteral("VCARD"), QColor(0x3C, 0x9C, 0x9C)},
    };
    const QString Key = Name.toUpper();
    const QColor Band = Colors.value(Key, QColor(0x60, 0x80, 0xA0));
    QPixmap Pix(32, 32);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    P.setBrush(Qt::white);
    P.drawRoundedRect(QRectF(5.5, 1.5, 21, 29), 2, 2);
    P.fillRect(QRectF(2, 16, 28, 11), Band);
    QFont F = P.font();
    // The band has room for four letters. A longer name gets smaller type and is cut below,
    // "REPORT" to "REPO", except VCARD, which is written as "VCF".
    F.setPixelSize(Key.size() > 4 ? 6 : 8);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRectF(2, 16, 28, 11), Qt::AlignCenter, Key == QLatin1String("VCARD") ? QStringLiteral("VCF") : Key.left(4));
    return QIcon(Pix);
}

TSubMainForm::TSubMainForm(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QApplication::applicationName());

    miFile = menuBar()->addMenu(QString());
    miContinueWork = miFile->addAction(QString(), this, [this] { RunDisabled([this] { ContinuePausedWork(); }); });
    // On the favourites bar too; here as well, since the bar shows only
    // once there is a favourite.
    miAddFavorite = miFile->addAction(QString(), this, [this] { AddFavoriteClick(); });
    miRefresh = miFile->addAction(QString());
    miRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    miFile->addSeparator();
    miOptions = miFile->addAction(QString(), this, [this] {
        if (DesktopHooks().ShowOptionsDialog) DesktopHooks().ShowOptionsDialog(this);
    });
    miOptions->setObjectName(QStringLiteral("miOptions"));
    // Visibility is settled here, so the hook has to be set before the window is made. The action
    // tests it again before calling it.
    miOptions->setVisible(bool(DesktopHooks().ShowOptionsDialog));
    miFile->addSeparator();
    miExit = miFile->addAction(QString(), this, &QWidget::close);
    miProcess = menuBar()->addMenu(QString());
    miHelp = menuBar()->addMenu(QString());

    tbConvert = new TVantreckToolbar(this);
    tbConvert->setObjectName(QStringLiteral("tbConvert"));
    addToolBar(Qt::TopToolBarArea, tbConvert);
    addToolBarBreak();
    FavoriteBar = new QToolBar(this);
    FavoriteBar->setObjectName(QStringLiteral("FavoriteBar"));
    FavoriteBar->setMovable(false);
    FavoriteBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FavoriteBar->addAction(miAddFavorite);
    FavoriteBar->addSeparator();
    FavoriteBar->setContextMenuPolicy(Qt::CustomContextMenu);
    addToolBar(Qt::TopToolBarArea, FavoriteBar);
    pmFav = new QMenu(this);
    miFavDelete = pmFav->addAction(QString(), this, [this] {
        if (FCurrentFavItem) DeleteFavorite(FCurrentFavItem);
    });
    // The pop-up opens over a favourite only.
    connect(FavoriteBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        if (auto* Item = dynamic_cast<TFavoriteItem*>(FavoriteBar->actionAt(At)))
            FavoriteMenu(Item)->popup(FavoriteBar->mapToGlobal(At));
    });
    // F4: the favourites bar as a menu at the mouse.
    pmFavorites = new QMenu(this);
    // Filled anew at each opening, because favourites come and go. The menu shares the bar's
    // actions without owning them, so clear() takes them off the menu and leaves the bar intact.
    connect(pmFavorites, &QMenu::aboutToShow, this, [this] {
        pmFavorites->clear();
        pmFavorites->addActions(FavoriteBar->actions());
    });
    miFavPopup = new QAction(this);
    miFavPopup->setShortcut(QKeySequence(Qt::Key_F4));
    connect(miFavPopup, &QAction::triggered, this, [this] { pmFavorites->popup(QCursor::pos()); });
    // The action stands in no menu or bar, and a shortcut works only for an action that belongs to
    // some widget; adding it to the window brings F4 to life.
    addAction(miFavPopup);
    UpdateFavorites();
    FilterBar = new QToolBar(this);
    FilterBar->setObjectName(QStringLiteral("FilterBar"));
    FilterBar->setMovable(false);
    lbFilter = new QLabel(FilterBar);
    FilterBar->addWidget(lbFilter);
    edFilter = new QComboBox(FilterBar);
    edFilter->setMinimumWidth(320);
    FilterBar->addWidget(edFilter);
    addToolBar(Qt::TopToolBarArea, FilterBar);
    connect(edFilter, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // The rows of edFilter and the entries of FFilterItems share their index. Qt reports -1
        // when no row is current, and a window may have no frame to filter.
        if (Index < 0 || size_t(Index) >= FFilterItems.size() || !BrowseFrame()) return;
        FFilter.FExtensions = FFilterItems[size_t(Index)]->Filter;
        UpdateFilter();
    });

    // The tree on the left; the lists and the preview panel, right of or
    // below them, share the rest.
    Splitter = new QSplitter(Qt::Horizontal, this);
    pnTree = new QWidget(Splitter);
    pnTree->setLayout(new QVBoxLayout);
    pnTree->layout()->setContentsMargins(0, 0, 0, 0);
    spInfo = new QSplitter(Qt::Horizontal, Splitter);
    spInfo->setObjectName(QStringLiteral("spInfo"));
    spInfo->setHandleWidth(5);
    spInfo->setChildrenCollapsible(false);
    pnMain = new QWidget(spInfo);
    auto* MainLayout = new QVBoxLayout(pnMain);
    MainLayout->setContentsMargins(0, 0, 0, 0);
    pgMain = new QTabWidget(pnMain);
    pgMain->setDocumentMode(true);
    MainLayout->addWidget(pgMain);
    pnInfo = new QWidget(spInfo);
    pnInfo->setLayout(new QVBoxLayout);
    pnInfo->layout()->setContentsMargins(0, 0, 0, 0);
    pnInfo->hide();
    // Stretch 0 keeps the tree and, further down, the preview panel at their size when the window
    // grows; the lists take the extra room.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    spInfo->setStretchFactor(0, 1);
    spInfo->setStretchFactor(1, 0);
    setCentralWidget(Splitter);
    connect(pgMain, &QTabWidget::currentChanged, this, &TSubMainForm::ActivePageChanged);

    // The zoom bar of the lists, in the status bar.
    auto* Zoom = new QWidget(this);
    auto* ZoomLayout = new QHBoxLayout(Zoom);
    ZoomLayout->setContentsMargins(4, 0, 4, 0);
    ZoomLayout->setSpacing(2);
    Zoom->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* ZoomOut = new QToolButton(Zoom);
    ZoomOut->setText(QStringLiteral("-"));
    auto* ZoomIn = new QToolButton(Zoom);
    ZoomIn->setText(QStringLiteral("+"));
    barZoom = new QSlider(Qt::Horizontal, Zoom);
    barZoom->setRange(70, 200);
    barZoom->setTickInterval(10);
    barZoom->setPageStep(10);
    barZoom->setSingleStep(10);
    barZoom->setValue(100);
    barZoom->setFixedWidth(140);
    ZoomLayout->addWidget(ZoomOut);
    ZoomLayout->addWidget(barZoom);
    ZoomLayout->addWidget(ZoomIn);
    statusBar()->addPermanentWidget(Zoom);
    BuildStatusLinks();
    // The buttons move by ten but stop at the ends of the range: from 195, plus leads to 200 and
    // not to 205.
    connect(ZoomOut, &QToolButton::clicked, this, [this] { barZoom->setValue(std::max(barZoom->minimum(), barZoom->value() - 10)); });
    connect(ZoomIn, &QToolButton::clicked, this, [this] { barZoom->setValue(std::min(barZoom->maximum(), barZoom->value() + 10)); });
    connect(barZoom, &QSlider::valueChanged, this, [this](int Position) {
        barZoom->setToolTip(QString::number(Position) + QLatin1Char('%'));
        if (barZoom->signalsBlocked()) return;
        // The font size sent is a whole number worked out from the initial size, not from the
        // current one, so rounding does not add up over several moves. An initial size of 9 at 120
        // percent is 10.8 and is sent as 11.
        if (IMessageBusEx* Bus = MessageBus())
            Bus->Publish(QStringLiteral("gui.font.size"), QVariant(int(std::lround(FInitFontSize * Position / 100.0))));
    });

    if (IMessageBusEx* Bus = MessageBus()) {
        // The record of "file.checked" and the block of a message it carries.
        Bus->Inscribe(QStringLiteral("file.checked"), DisposeCheckFileData);
        // The asker receives the address of FFilter and not a copy, so it reads the filter as it
        // stands, and the address holds only as long as this window.
        Bus->Subscribe(QStringLiteral("filter.request"), TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant& V) {
                           if (auto Out = VarToOutputValue(V)) Out->SetValue(ObjectToVariant(&FFilter));
                       }));
        Bus->Subscribe(QStringLiteral("language.change"),
                       TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) { LanguageChanged(); }));
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Made here but not shown: ExecuteConverter shows it for the length of a run. Without a
        // system tray the pointer stays unset, which is why its uses there are tested.
        FTrayInfo = new QSystemTrayIcon(windowIcon().isNull() ? ConvertImage(QStringLiteral("EML")) : windowIcon(), this);
        connect(FTrayInfo, &QSystemTrayIcon::activated, this, [this] {
            showNormal();
            activateWindow();
        });
    }
    WhenStopSignal(this, [this] { StopOnSignal(); });
}

void TSubMainForm::StopOnSignal()
{
    // Ctrl+C or SIGTERM: what is open waiting for an answer (a question,
    // the wizard) is closed as cancelled, a run under way stops as a
    // cancelled one, and the window closes then, without asking.
    RejectModalDialogs();
    if (FConverting) {
        // The run sits further down this thread's call stack, so the window can't close yet. The
        // flag makes RunDisabled close it once the work has returned, and keeps closeEvent from
        // asking in the meantime.
        FCloseWhenDone = true;
        for (TPumpingProgressDialog* D : findChildren<TPumpingProgressDialog*>()) D->Cancel();
        return;
    }
    // Goes through closeEvent, so the desktop settings are saved when a signal ends the program as
    // well.
    close();
}

TSubMainForm::~TSubMainForm()
{
    // The subscriptions were made with this window as their client, and their handlers capture it.
    // Left on the bus, they would call into a destroyed object.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
}

void TSubMainForm::FormCreate()
{
    // Meant to be called from the derived constructor, when virtual calls such as TranslateTexts
    // already reach the derived class. FCreated makes a second call do nothing.
    if (FCreated || ApplicationTerminated()) return;
    FCreated = true;
    // A report command over no report source could only fail later.
    if (XMLFileOrResourceExists(GetExeFolder() + QStringLiteral("Report.xml")) && !TPMReportProperties::CheckReportCorrect())
        throw Exception(QStringLiteral("ReportSource class not defined"));
    BuildConvertToolbar();
    BuildFilterList();
    if (TProjectData* P = ProjectData()) {
        IXMLIni& Ini = *P->DesktopIni();
        // Without a saved placement: 760 by 590, centred, maximised.
        QRect Default(0, 0, 760, 590);
        if (QScreen* S = QApplication::primaryScreen()) Default.moveCenter(S->availableGeometry().center());
        LoadFormPlacement(this, Default, Ini, true, kDesktop);
        // A first size for the tree. When the window is first shown, LoadDesktop divides the
        // splitter by the same saved value.
        if (Ini.OpenKey(kDesktop, false)) pnTree->resize(Ini.ReadInteger(QStringLiteral("TreeWidth"), pnTree->width()), pnTree->height());
    }
    LanguageAtStartUp();
    // The help menu comes after the language: its items and language list
    // are made in it.
    BuildHelpMenu();
    TranslateTexts();
    // The file is what ContinuePausedWork reads. It looks for the file again when the command is
    // used, as it may have gone since.
    miContinueWork->setEnabled(QFileInfo::exists(SettingsFolder() + QStringLiteral("Work.xml")));
}

// Looks for the language in the project's desktop settings first and in the registry file only
// when those name none. It does nothing when the result is empty or is the language already in
// use.
void TSubMainForm::LanguageAtStartUp()
{
    QString Language;
    if (TProjectData* P = ProjectData(); P && P->DesktopIni()->OpenKey(kDesktop, false))
        Language = P->DesktopIni()->ReadString(QStringLiteral("language"), QString());
    if (Language.isEmpty()) {
        TXMLIni Registry(TProjectData::RegistryFileName());
        // The window is not up yet, so a registry file that could not be read is only noted;
        // TellUnreadSettings shows the text after the first show.
        FRegistryUnread = SettingsNotWrittenText(&Registry);
        if (Registry.OpenKey(QStringLiteral("\\Software\\Dunmarrow"), false))
            Language = Registry.ReadString(QStringLiteral("language"), QString());
    }
    // Catalogues are chosen by two letters, so a stored "de-DE" is looked up as "de".
    Language = Language.left(2);
    if (Language.isEmpty() || Language.compare(CurrentLanguage(), Qt::CaseInsensitive) == 0) return;
    // A language without a catalogue leaves the interface as it is. The
    // frames made before (the lists, the preview) set their texts again on
    // the notice, as after a choice in the Language menu.
    if (!UseLanguage(Language)) return;
    // On the bus the notice also reaches this window, through the subscription made in the
    // constructor. The direct call stands in only where there is no bus, so the texts are rebuilt
    // once either way.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(QStringLiteral("language.change"), QVariant());
    else LanguageChanged();
}

void TSubMainForm::LanguageChanged()
{
    BuildFilterList();
    BuildHelpMenu();
    TranslateTexts();
}

void TSubMainForm::BuildHelpMenu()
{
    // The menu is built again at each language change, so the earlier items have to go first.
    miHelp->clear();
    if (DesktopHooks().BuildHelpMenu) DesktopHooks().BuildHelpMenu(miHelp);
    // Without the hook, or when it adds nothing, the title would open an empty menu, so it is
    // hidden.
    miHelp->menuAction()->setVisible(!miHelp->actions().isEmpty());
}

void TSubMainForm::TranslateTexts()
{
    miFile->setTitle(tr("&File"));
    miContinueWork->setText(tr("Continue paused work"));
    miRefresh->setText(tr("&Refresh"));
    miOptions->setText(tr("&Options"));
    miExit->setText(tr("E&xit"));
    miProcess->setTitle(tr("&Process"));
    miHelp->setTitle(tr("&Help"));
    lbFilter->setText(tr("Filter:") + QLatin1Char(' '));
    miAddFavorite->setText(tr("Add Favorite"));
    miFavDelete->setText(tr("Delete"));
    liSocialCaption->setText(tr("Contact us") + QStringLiteral("  "));
    const QString Links[] = {tr("E-mail"), tr("Facebook"), tr("Twitter"), tr("YouTube")};
    for (int i = 0; i < FSocialLinks.size(); ++i) FSocialLinks[i]->setText(Links[i]);
    // The label and the two commands exist only if BuildConvertToolbar had a reason to make them,
    // so each is tested.
    if (liConvert) liConvert->setText(QStringLiteral("  ") + tr("Convert to: "));
    if (miPrint) miPrint->setText(tr("Print"));
    if (miReport) miReport->setText(tr("Report"));
    // The commands of the definition, and their submenus.
    for (QAction* A : tbConvert->actions()) {
        // Names from the definition are data and go through Translate instead of tr. Print and
        // Report are converter items as well, but they are made without a node; they are passed
        // over here and were named above.
        if (auto* C = dynamic_cast<TConverterItem*>(A); C && C->Node())
            C->setText(::Translate(C->Node()->GetValues(QStringLiteral("name"))));
        if (QMenu* Sub = A->menu())
            for (QAction* S : Sub->actions())
                if (auto* C = dynamic_cast<TConverterItem*>(S); C && C->Node())
                    C->setText(::Translate(C->Node()->GetValues(QStringLiteral("name"))));
    }
}

// Turns the children of a definition node into commands, calling itself for submenus. A null Menu
// means the top level, whose entries go to the toolbar. The click handlers keep the node's
// address, so the definition must stay loaded as long as the commands exist.
void TSubMainForm::AddConvertItems(TxmlNode* Parent, QMenu* Menu)
{
    for (TxmlNode* Child : *Parent) {
        if (IsName(Child, "separator")) {
            if (Menu) Menu->addSeparator();
            else tbConvert->addSeparator();
            continue;
        }
        if (!IsName(Child, "convert")) continue;
        const QString Caption = ::Translate(Child->GetValues(QStringLiteral("name")));
        const QIcon Icon = ConvertImage(Child->GetValues(QStringLiteral("image")));
        bool HasSub = false;
        // One nested "convert" is enough to make the entry a submenu; other children, such as a
        // lone separator, leave it a plain command.
        for (TxmlNode* G : *Child) HasSub = HasSub || IsName(G, "convert");
        if (HasSub) {
            auto* Sub = new QMenu(Caption, this);
            Sub->setIcon(Icon);
            // An entry with nested converters and a value of its own is a command as well as a
            // menu; without a value it just opens.
            if (!Child->GetValues(QStringLiteral("value")).isEmpty())
                connect(Sub->menuAction(), &QAction::triggered, this, [this, Child] { ConvertItemClick(Child); });
            AddConvertItems(Child, Sub);
            if (Menu) Menu->addMenu(Sub);
            else tbConvert->addAction(Sub->menuAction());
            continue;
        }
        auto* Item = new TConverterItem(Caption, this, Child);
        Item->setIcon(Icon);
        connect(Item, &QAction::triggered, this, [this, Child] { ConvertItemClick(Child); });
        if (Menu) Menu->addAction(Item);
        else tbConvert->addAction(Item);
    }
}

void TSubMainForm::BuildConvertToolbar()
{
    TxmlNode* Converters = Definition("converters");
    // Without converters in the definition nothing more is built: Print, Report and the Process
    // menu entries are left out too.
    if (!Converters) return;
    miContinueWork->setVisible(Converters->GetValueBool(QStringLiteral("can_pause")));
    liConvert = new QLabel(tbConvert);
    tbConvert->addWidget(liConvert);
    AddConvertItems(Converters, nullptr);
    if (CanPrint()) {
        tbConvert->addSeparator();
        miPrint = new TConverterItem(tr("Print"), this);
        miPrint->setObjectName(QStringLiteral("miPrint"));
        miPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        connect(miPrint, &QAction::triggered, this, [this] { RunDisabled([this] { Print(); }); });
        tbConvert->addAction(miPrint);
    }
    if (XMLFileOrResourceExists(GetExeFolder() + QStringLiteral("Report.xml"))) {
        tbConvert->addSeparator();
        miReport = new TConverterItem(tr("Report"), this);
        miReport->setObjectName(QStringLiteral("miReport"));
        miReport->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
        connect(miReport, &QAction::triggered, this, [this] { RunDisabled([this] { StartReport(); }); });
        tbConvert->addAction(miReport);
    }
    // Whatever this step adds to the toolbar still counts for the single-command test and still
    // reaches the Process menu, because both come after it.
    AfterBuildConvertToolbar();
    // A single command is shown bold.
    QList<QAction*> Commands;
    // addWidget wraps the "Convert to" label in a QWidgetAction, which is no command. Leaving it
    // and the separators out makes the count right, and a submenu counts as one command.
    for (QAction* A : tbConvert->actions())
        if (!A->isSeparator() && !qobject_cast<QWidgetAction*>(A)) Commands << A;
    if (Commands.size() == 1) {
        QFont F = Commands.front()->font();
        F.setBold(true);
        Commands.front()->setFont(F);
    }
    // The Process menu holds the same commands.
    for (QAction* A : tbConvert->actions())
        if (A->isSeparator()) miProcess->addSeparator();
        else if (!qobject_cast<QWidgetAction*>(A)) miProcess->addAction(A);
}

void TSubMainForm::BuildFilterList()
{
    // The choice is kept by position: a rebuild after a language change changes the texts but
    // lists the same entries in the same order. On the first build the box is empty and this is
    // -1.
    const int Selected = edFilter->currentIndex();
    // Clearing and refilling the box would fire currentIndexChanged while FFilterItems is only
    // half rebuilt, and its handler reads both by the same index.
    edFilter->blockSignals(true);
    edFilter->clear();
    FFilterItems.clear();
    QStringList All;
    auto Add = [&](const QString& Text, const QString& Ext, const QIcon& Image) {
        auto Item = std::make_unique<TFileFilterItem>();
        Item->Filter = Ext;
        // The box stores a bare pointer to the entry, while FFilterItems owns it. That is why the
        // box is cleared before the entries are.
        edFilter->addItem(Image, Text, QVariant::fromValue(static_cast<void*>(Item.get())));
        FFilterItems.push_back(std::move(Item));
    };
    if (TxmlNode* Filter = Definition("filter")) {
        for (TxmlNode* Item : *Filter) {
            if (!IsName(Item, "item")) continue;
            const QString Ext = Item->GetValues(QStringLiteral("ext"));
            // Builds the masks shown to the user from the extension list: "eml;msg" becomes
            // "*.eml;*.msg".
            const QString Masks = QStringLiteral("*.") + QString(Ext).replace(QLatin1String(";"), QLatin1String(";*."));
            const QString Name = ::Translate(Item->GetValues(QStringLiteral("name")));
            // The entry's own picture, else its first extension's.
            QIcon Image = FilterImage(Item->GetValues(QStringLiteral("image")));
            if (Image.isNull()) Image = FilterImage(Ext.section(QLatin1Char(';'), 0, 0));
            if (Image.isNull()) Image = FilterImage(QStringLiteral("unknown_file"));
            Add(Name.isEmpty() ? Masks : Name + QStringLiteral(" (") + Masks + QLatin1Char(')'), Ext, Image);
            All << Ext;
        }
    }
    int Default = -1;
    // With a single entry, "All supported files" would repeat it, so the line is added from two
    // entries on. With three entries at 0 to 2 it gets index 3, which becomes the default, and
    // "All files" follows at 4.
    if (!All.isEmpty() && edFilter->count() > 1) {
        // The list has no picture of all supported files: the program's own.
        const QIcon App = QApplication::windowIcon().isNull() ? ConvertImage(QStringLiteral("EML")) : QApplication::windowIcon();
        Add(tr("All supported files"), All.join(QLatin1Char(';')), QIcon(App.pixmap(16, 16)));
        Default = edFilter->count() - 1;
    }
    Add(tr("All files") + QStringLiteral(" (*.*)"), QStringLiteral("*"), FilterImage(QStringLiteral("any_file")));
    // An earlier choice wins if the list still reaches that far, then "All supported files".
    // Without that line Default is -1, and the first row is taken.
    edFilter->setCurrentIndex(Selected >= 0 && Selected < edFilter->count() ? Selected : std::max(Default, 0));
    edFilter->blockSignals(false);
    // Set by hand because the signals were blocked. The index is valid, as "All files" gives the
    // list at least one row.
    FFilter.FExtensions = FFilterItems[size_t(edFilter->currentIndex())]->Filter;
}

void TSubMainForm::UpdateFilter()
{
    if (TBrowseFrame* F = BrowseFrame()) F->FilterChanged(&FFilter);
}

void TSubMainForm::BuildStatusLinks()
{
    auto* Links = new QWidget(this);
    auto* Layout = new QHBoxLayout(Links);
    Layout->setContentsMargins(8, 0, 4, 0);
    Layout->setSpacing(2);
    liSocialCaption = new QLabel(Links);
    Layout->addWidget(liSocialCaption);
    // TranslateTexts captions the buttons by position, so its list of captions has to keep this
    // order and length.
    const std::pair<const char*, TDataModuleHelp::TSocialLink> Items[] = {{"miSocialEMail", TDataModuleHelp::slEMail},
                                                                          {"miSocialFacebook", TDataModuleHelp::slFacebook},
                                                                          {"miSocialTwitter", TDataModuleHelp::slTwitter},
                                                                          {"miSocialYouTube", TDataModuleHelp::slYouTube}};
    for (const auto& [Name, Link] : Items) {
        auto* B = new QToolButton(Links);
        B->setObjectName(QLatin1String(Name));
        B->setAutoRaise(true);
        B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (Link == TDataModuleHelp::slEMail) B->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
        const QString URL = TDataModuleHelp::SocialURL(Link);
        B->setToolTip(URL);
        connect(B, &QToolButton::clicked, this, [this, URL] { OpenLink(URL); });
        Layout->addWidget(B);
        FSocialLinks << B;
    }
    statusBar()->addPermanentWidget(Links);
}

void TSubMainForm::OpenLink(const QString& URL)
{
    OpenWebLink(URL);
}

// ---------------------------------------------------------------------------
// Favourites

QList<TFavoriteItem*> TSubMainForm::Favorites() const
{
    // The bar itself serves as the list. Favourites are told from "Add Favorite" and the separator
    // by their type, and they come out in bar order, which gives the shortcuts their numbers.
    QList<TFavoriteItem*> Out;
    for (QAction* A : FavoriteBar->actions())
        if (auto* F = dynamic_cast<TFavoriteItem*>(A)) Out << F;
    return Out;
}

// Shows a node that already stands in the settings and writes nothing itself: AddFavoriteClick has
// just added the node, LoadFavorites has found it there. The item shares the node, so
// DeleteFavorite can later remove it from the settings.
TFavoriteItem* TSubMainForm::AddFavorite(const std::shared_ptr<IXMLNode>& Node)
{
    auto* Item = new TFavoriteItem(Node, this);
    // A caption is text, not a mnemonic.
    Item->setText(Node->GetValues(QStringLiteral("caption")).replace(QLatin1Char('&'), QLatin1String("&&")));
    Item->setToolTip(Node->GetValues(QStringLiteral("path")));
    Item->setIcon(QIcon::fromTheme(QStringLiteral("bookmarks"), style()->standardIcon(QStyle::SP_DirLinkIcon)));
    connect(Item, &QAction::triggered, this, [this, Item] { OpenFavorite(Item->Node); });
    FavoriteBar->addAction(Item);
    UpdateFavorites();
    return Item;
}

void TSubMainForm::UpdateFavorites()
{
    int N = 0;
    for (TFavoriteItem* F : Favorites()) {
        ++N;
        // The first nine get Alt+1 to Alt+9, Qt::Key_0 + 3 being the key 3; the tenth has none.
        // Numbering starts afresh after each change, so removing the second favourite moves the
        // third to Alt+2.
        F->setShortcut(N <= 9 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + N)) : QKeySequence());
    }
    FavoriteBar->setVisible(N > 0);
}

void TSubMainForm::AddFavoriteClick()
{
    TProjectData* P = ProjectData();
    if (!P || !P->DesktopIni()->OpenKey(kFavorites, true)) return;
    // The node is put into the settings before it is known to be wanted, because FillFavorite
    // needs one to fill. If it stays empty or repeats a favourite, it is removed again below.
    const std::shared_ptr<IXMLNode> Node = P->DesktopIni()->GetCurrent()->Add(QStringLiteral("favorite"));
    bool Keep = FillFavorite(*Node);
    // A place that is a favourite already is not added again.
    for (TFavoriteItem* F : Favorites()) {
        // Two favourites are the same when the attributes of the new one, apart from the caption,
        // have equal values in the old one. Equal "path" and "folder" under another caption are
        // thus still a repeat. Starting from Keep skips the comparison once the node is rejected.
        bool Same = Keep;
        for (int i = 0; Same && i < Node->GetAttr()->Count(); ++i) {
            const QString Name = Node->GetAttr()->GetName(i);
            Same = Name == QLatin1String("caption") || F->Node->GetValues(Name) == Node->GetValues(Name);
        }
        Keep = Keep && !Same;
    }
    if (!Keep) {
        Node->Remove();
        return;
    }
    AddFavorite(Node);
    // Written at once, so the favourite does not depend on the window closing in the ordinary way.
    P->DesktopIni()->Flush();
}

QMenu* TSubMainForm::FavoriteMenu(TFavoriteItem* Item)
{
    // One pop-up serves all favourites, and its Delete entry learns from this field which one was
    // meant, so the menu has to be fetched here before it is opened.
    FCurrentFavItem = Item;
    return pmFav;
}

void TSubMainForm::DeleteFavorite(TFavoriteItem* Item)
{
    // The pop-up's Delete entry would otherwise still hold the item after it has gone.
    if (FCurrentFavItem == Item) FCurrentFavItem = nullptr;
    FavoriteBar->removeAction(Item);
    Item->Node->Remove();
    // Deleted only when control is back in the event loop, so code further up the call stack can
    // still finish with the action.
    Item->deleteLater();
    UpdateFavorites();
    if (TProjectData* P = ProjectData()) P->DesktopIni()->Flush();
}

void TSubMainForm::LoadFavorites(IXMLIni& Ini)
{
    // Items from an earlier load go first, so loading again does not double the bar. Their nodes
    // are left alone, because the settings are read from and not changed here.
    for (TFavoriteItem* F : Favorites()) {
        FavoriteBar->removeAction(F);
        delete F;
    }
    // It may point to one of the items just deleted.
    FCurrentFavItem = nullptr;
    if (Ini.OpenKey(kFavorites, false))
        if (const std::shared_ptr<IXMLNode> Key = Ini.GetCurrent())
            for (int i = 0; i < Key->Count(); ++i)
                if (std::shared_ptr<IXMLNode> F = Key->GetNode(i); F && F->GetName().compare(QLatin1String("favorite"), Qt::CaseInsensitive) == 0)
                    AddFavorite(F);
    UpdateFavorites();
}

// Moves the slider to match a font size set elsewhere, without publishing a new size in return.
// The blocked handler would also have set the tooltip, so that is done here; it reads the value
// back because the slider limits it, 250 becoming 200.
void TSubMainForm::SetZoomPosition(int Position)
{
    barZoom->blockSignals(true);
    barZoom->setValue(Position);
    barZoom->setToolTip(QString::number(barZoom->value()) + QLatin1Char('%'));
    barZoom->blockSignals(false);
}

void TSubMainForm::ActivePageChanged(int Index)
{
    auto FrameOf = [this](int I) -> TBrowseFrame* {
        QWidget* W = I >= 0 ? pgMain->widget(I) : nullptr;
        return W ? W->findChild<TBrowseFrame*>() : nullptr;
    };
    if (TBrowseFrame* Old = FrameOf(FLastPage); Old && FLastPage != Index) Old->ActiveChanged(false);
    // The tab widget reports only the new index, so the page being left has to be remembered here.
    FLastPage = Index;
    if (TBrowseFrame* New = FrameOf(Index)) New->ActiveChanged(true);
}

void TSubMainForm::ConvertItemClick(TxmlNode* Node)
{
    RunDisabled([this, Node] { StartConversion(Node); });
}

void TSubMainForm::RunDisabled(const std::function<void()>& Work)
{
    // Events run during a run: no second start, and nothing that changes
    // what the run works on, until it is over.
    if (FConverting) return;
    // The work lets events run, so another command could arrive before it returns; this flag and
    // the disabled window turn it away.
    FConverting = true;
    CloseStartForm();
    setEnabled(false);
    // The window shows at once that it waits.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        Work();
    } catch (const std::exception& E) {
        ShowDesktopMessage(QString::fromUtf8(E.what()), mtError);
    }
    setEnabled(true);
    // Cleared before the queued close is handled, since closeEvent refuses to close as long as it
    // is set.
    FConverting = false;
    // The user chose to close the window while the work ran.
    if (FCloseWhenDone) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TSubMainForm::CloseStartForm()
{
    if (FStartForm) FStartForm->close();
}

// ---------------------------------------------------------------------------
// Conversion start

bool TSubMainForm::StartConversion(TxmlNode* ConvertNode, const TPropertiesClass* Class)
{
    const TPropertiesClass& Product = PropertiesClass();
    // A null class means the product's own options. Another class, such as the report's, takes the
    // "extra" branches below, which have their own preparation and destination check.
    if (!Class) Class = &Product;
    if (!*Class) throw EAssertionFailed(QStringLiteral("PropertiesClass not defined"));
    const bool IsProduct = Class->ClassName == Product.ClassName;
    // Each extra class keeps its options under its own key, for example
    // "\Desktop\Properties\TPMReportProperties", so a report does not overwrite the choices made
    // for a conversion.
    const QString Key = IsProduct ? kProperties : kProperties + QLatin1Char('\\') + Class->ClassName;
    TProjectData* Project = ProjectData();
    IXMLIni* Ini = Project ? Project->DesktopIni().get() : nullptr;

    std::unique_ptr<TCustomProperties> Props = Class->Create();
    const QString Type = ConvertNode ? ConvertNode->GetValues(QStringLiteral("value")) : QString();
    // Options saved by an earlier run are loaded together with the type that was clicked. With
    // nothing saved yet, just the type is set and the other options keep their defaults.
    if (Ini && Ini->OpenKey(Key, false)) Props->LoadRunSettings(*Ini, Type);
    else Props->SetConvertTypeStr(Type);
    // A log is written even if the user asked for none. ExecuteConverter removes it at the end of
    // a run unless LogPathCmd is set.
    const QString LogFolder = Project && Project->GlobalOptions() ? Project->GlobalOptions()->LogPath() : GetTempFolder();
    Props->SetLogFileName(GetUniqueNameByPattern(LogFolder + ProductId() + QStringLiteral(" ????.log")));
    Props->SetLogVerbosity(lvDetail);

    try {
        // Preparation can stop the start in three ways: by returning false, by EAbort, which ends
        // it without a message, or by an Exception, whose message is shown. In each case no start
        // notice has been published yet, so none has to be taken back.
        if (IsProduct ? !PrepareProperties(Props.get(), ConvertNode) : !PrepareExtraProperties(Props.get(), ConvertNode)) return false;
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& E) {
        ShowDesktopMessage(E.Message(), mtInformation);
        return false;
    }

    const QString WizardName = ConvertNode ? TProjectData::FindWizard(ConvertNode) : QString();
    // A converter marked "nofiles" in its options may run on an empty list. For the others the
    // browse frame's selection is taken only if preparation has left the list empty, as the
    // report's own preparation does not.
    const bool NoFiles = ConvertNode && ConvertNode->GetValues(QStringLiteral("options")).toLower().contains(QLatin1String("nofiles"));
    if (Props->List().Count() == 0 && !NoFiles) PopulateSelection(Props.get());
    if (Props->List().Count() == 0 && !NoFiles) {
        ShowDesktopMessage(tr("No files selected"), mtInformation);
        return false;
    }
    if (IsProduct) {
        if (!Props->InitDestination()) return false;
        if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(QStringLiteral("properties.init"), ObjectToVariant(Props.get()));
    } else if (!CheckExtraProperties(Props.get())) {
        return false;
    }

    IMessageBusEx* Bus = MessageBus();
    // The start notice needs its stop notice on every way out: after the run, after a cancelled
    // wizard, and in the catch-all block, which publishes it before passing the exception on.
    if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStartConvert)));
    bool Ran = false, Result = true;
    try {
        // Without a wizard the run takes the last options as they are.
        const bool Accepted = CmdLineProject().ExecuteWizard ? CmdLineProject().ExecuteWizard(WizardName, Props.get()) : true;
        if (Accepted) {
            // Saved once the wizard is accepted and before the run begins, so the choices are kept
            // even if the run fails or is cancelled. A cancelled wizard leaves the earlier ones.
            if (Ini && Ini->OpenKey(Key, true)) {
                Props->SaveRunSettings(*Ini);
                if (!Ini->Flush()) TellSettingsNotSaved(Ini);
            }
            Ran = true;
            Result = ExecuteConverter(ConvertNode, Props.get());
        }
    } catch (...) {
        if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStopConvert)));
        throw;
    }
    if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStopConvert)));
    // Called after a completed run and also when the wizard was cancelled, but not when the run
    // failed. A run cancelled midway counts as completed here, because ExecuteConverter returns
    // true for it.
    if (!Ran || Result) AfterStartConversion(Props.get());
    return Ran && Result;
}

bool TSubMainForm::ExecuteConverter(TxmlNode* ConvertNode, TCustomProperties* Properties)
{
    std::unique_ptr<TCustomConverter> Converter = CmdProjectCreateConverter(Properties);
    Converter->SetController(std::make_shared<TGUITaskController>(Converter.get()));
    Converter->Progress().Load(Properties->GetConvertTypeCmd(), Definition("converters"));
    {
        // The run stays on this thread; its progress lets the window's
        // events run, so that the windows paint and the run can be cancelled.
        TConvertProgressDialog Progress(Converter->Progress(), this);
        // The progress window lives in this inner block, so it has gone from the screen before any
        // message about the result is shown.
        if (FTrayInfo) {
            FTrayInfo->setToolTip(Progress.StateText());
            Progress.OnState = [this](const QString& Text) { FTrayInfo->setToolTip(Text); };
        }
        // Names for the progress window come from this list. A step whose number lies past the
        // last entry is shown without a name.
        TFileList& List = Properties->List();
        Converter->SetOnProgress([&](TObject*, int Current, int Count, bool& Cancel) {
            // Parts of the run on other threads report too; windows are this thread's.
            if (QThread::currentThread() != thread()) Cancel = Cancel || Progress.Cancelled();
            else Progress.Step(Current, Count, Current < List.Count() ? List.GetFile(Current) : QString(), Cancel);
        });
        if (FTrayInfo) FTrayInfo->show();
        try {
            Converter->Execute();
        } catch (const Exception& E) {
            if (FTrayInfo) FTrayInfo->hide();
            // A file that could not be made or read: told plainly, the window stays.
            ShowDesktopMessage(E.Message(), mtInformation);
            return false;
        } catch (...) {
            if (FTrayInfo) FTrayInfo->hide();
            throw;
        }
        if (FTrayInfo) FTrayInfo->hide();
        // The handler refers to Progress and List by reference, and Progress ends with this block
        // while the converter lives on, so the handler has to go first.
        Converter->SetOnProgress(nullptr);
        Converter->LogStopSignal();
        // The run's last entries and its closing: the window paints before
        // the run's own work after it.
        Progress.Pump(TConvertProgressDialog::PumpInterval);
    }
    // The run's XML log is whole once the run has ended: written now, not
    // when the options go after the user has closed a message about it.
    if (TXMLLog* X = Properties->XMLLog()) {
        try {
            X->Save();
        } catch (const Exception& E) {
            ShowDesktopMessage(E.Message(), mtWarning);
        }
    }
    // The destination is opened only if it is a file or folder, the options ask for it and
    // something was converted. After a cancelled run the message merely names the folder, and only
    // when it holds converted files.
    const bool FileDestination = Properties->PropertyOptions().Contains(potFileDestination);
    if (Converter->Cancelled()) {
        // Said as it is, and nothing is opened as if the work were complete;
        // a window closing on the user's word says nothing more.
        if (!FCloseWhenDone) {
            QString Text = tr("The run was cancelled: %1 of %2 items were converted.")
                               .arg(QLocale().toString(Converter->ConvertedCount()), QLocale().toString(Properties->List().Count()));
            if (FileDestination && Converter->ConvertedCount() > 0)
                Text += QLatin1Char('\n') + tr("The converted files are in:") + QLatin1Char('\n') +
                        QDir::toNativeSeparators(DestinationFolder(Properties->Destination()));
            ShowDesktopMessage(Text, mtInformation);
        }
    } else if (FileDestination && Properties->OpenDestination() && Converter->ConvertedCount() > 0) {
        OpenDestination(Properties->Destination());
    }
    // Runs that reach this point, cancelled ones included, drop their log when LogPathCmd is
    // empty. A run ended by an exception has left earlier, and its log stays on disk.
    TProjectData* Project = ProjectData();
    if (!Project || !Project->GlobalOptions() || Project->GlobalOptions()->LogPathCmd().isEmpty())
        QFile::remove(Properties->LogFileName());
    return true;
}

QString TSubMainForm::BuildCommandLine(TCustomProperties* Properties)
{
    TConverterCommandKeys* Keys = CmdProjectKeys();
    if (!Keys) return QString();
    // Stays alive until the method returns, so it covers the generation below. The result is the
    // focused path in quotes, a blank, and then the keys: "A" followed by the options.
    const TCommandKeysLoan Loan(*Keys, Properties);
    return QLatin1Char('"') + FocusedPath() + QStringLiteral("\" ") + Keys->GenerateCommandLine();
}

void TSubMainForm::PopulateSelection(TCustomProperties* Properties)
{
    if (TBrowseFrame* Frame = BrowseFrame()) Frame->PopulateListEx(Properties);
}

bool TSubMainForm::PrepareExtraProperties(TCustomProperties* Properties, TxmlNode*)
{
    if (auto* Report = dynamic_cast<TPMReportProperties*>(Properties)) {
        // The report lists every message of the focused folder. The report
        // source expands the folder's path; a window whose folders the
        // project can't find by path gives their messages itself.
        const QString Folder = FocusedPath();
        if (Folder.isEmpty()) {
            ShowDesktopMessage(tr("No files selected"), mtInformation);
            return false;
        }
        // A fresh options object serves as the carrier for the messages, since the report's own
        // list is to hold the folder path.
        if (PropertiesClass()) {
            std::unique_ptr<TCustomProperties> Items = PropertiesClass().Create();
            // False means the window adds nothing, and the report then works from the path alone.
            // True with an empty list stops the report, and true with entries hands them over as
            // its selection.
            if (AddFocusedFolderItems(Items->List())) {
                if (Items->List().Count() == 0) {
                    ShowDesktopMessage(tr("No files selected"), mtInformation);
                    return false;
                }
                Report->SetSelection(std::move(Items));
            }
        }
        // Added even when a selection was set: the list is then not empty, so StartConversion
        // neither asks the browse frame for files nor reports that none are selected.
        Properties->List().Add(Folder);
        Properties->List().FindBasePath();
        // "Report" with the format's extension in the destination folder the
        // options propose: an absolute name, shown on the wizard's file page.
        Properties->SetDestination(QString());
        Report->SetConvertType(Report->ConvertType());
    }
    return true;
}

bool TSubMainForm::CheckExtraProperties(TCustomProperties* Properties)
{
    // PrepareExtraProperties has already proposed the report's destination, so InitDestination is
    // left to the other classes.
    return dynamic_cast<TPMReportProperties*>(Properties) ? true : Properties->InitDestination();
}

QString TSubMainForm::ReportWizardName()
{
    const TxmlNode* Report = Definition("report");
    const QString Name = Report ? Report->GetValues(QStringLiteral("wizard")) : QString();
    // A definition without a report node, or one that names no wizard, falls back to "report".
    return Name.isEmpty() ? QStringLiteral("report") : Name;
}

bool TSubMainForm::CanPrint()
{
    if (!DesktopHooks().ShowPrintForm || !PropertiesClass()) return false;
    // Printing goes through the PDF type. Whether the product has it is found out by setting it on
    // a throwaway options object, which raises for a type it does not know.
    try {
        PropertiesClass().Create()->SetConvertTypeStr(QStringLiteral("PDF"));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TSubMainForm::Print()
{
    PrintFiles(PropertiesClass());
    raise();
    activateWindow();
}

void TSubMainForm::PrintFiles(const TPropertiesClass& Class)
{
    std::unique_ptr<TCustomProperties> Props = Class.Create();
    // Print options are new each time and are not saved, so printing leaves the settings of the
    // last conversion alone.
    Props->SetConvertTypeStr(QStringLiteral("pdf"));
    PopulateSelection(Props.get());
    if (Props->List().Count() == 0) ShowDesktopMessage(tr("Nothing to print"), mtInformation);
    else if (DesktopHooks().ShowPrintForm) DesktopHooks().ShowPrintForm(Props.get(), this);
}

void TSubMainForm::StartReport()
{
    // The report has no entry among the converters, so a node with the attributes of one is made
    // up here. It can live on the stack because StartConversion returns only when wizard and run
    // are over.
    TxmlNode Node(QStringLiteral("convert"));
    Node.SetValues(QStringLiteral("wizard"), ReportWizardName());
    Node.SetValues(QStringLiteral("progresstype"), QStringLiteral("single"));
    Node.SetValues(QStringLiteral("progress"), QStringLiteral("Build report"));
    // The class name differs from the product's, which is what makes StartConversion treat this as
    // an extra class with settings of its own.
    const TPropertiesClass Report{QStringLiteral("TPMReportProperties"), [] { return std::make_unique<TPMReportProperties>(); }};
    StartConversion(&Node, &Report);
}

TxmlNode* TSubMainForm::FindConvertNode(TCustomProperties* Properties)
{
    TxmlNode* Converters = Definition("converters");
    if (!Converters) return nullptr;
    // Compared without regard to case with the values of the top-level converters; null comes back
    // when none matches.
    const QString Type = Properties->GetConvertTypeCmd();
    for (TxmlNode* C : *Converters)
        if (IsName(C, "convert") && C->GetValues(QStringLiteral("value")).compare(Type, Qt::CaseInsensitive) == 0) return C;
    return nullptr;
}

void TSubMainForm::ContinuePausedWork()
{
    const QString FileName = SettingsFolder() + QStringLiteral("Work.xml");
    if (!QFileInfo::exists(FileName)) return;
    TXMLIni Work(FileName);
    // A file without this key holds no paused run, and the command ends without a message. Missing
    // files further down are reported, since by then there were options to continue with.
    if (!Work.OpenKey(QStringLiteral("\\Work\\Properties"), false)) return;
    std::unique_ptr<TCustomProperties> Props = PropertiesClass().Create();
    Props->SetDestination(Work.ReadString(QStringLiteral("destination"), QString()));
    Props->LoadFromIni(Work);
    int Files = 0;
    if (Work.OpenKey(QStringLiteral("\\Work\\Files"), false)) {
        // Read while the files key is open, but applied only after the names have been added.
        const QString Base = Work.ReadString(QStringLiteral("BasePath"), QString());
        if (std::shared_ptr<IXMLNode> Key = Work.GetCurrent())
            for (int i = 0; i < Key->Count(); ++i) {
                std::shared_ptr<IXMLNode> F = Key->GetNode(i);
                if (F->GetName().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) continue;
                Props->List().Add(F->GetValues(QStringLiteral("name")));
                // Counts the entries read from the file. The list's own count is tested as well,
                // since either one being zero leaves nothing to continue.
                ++Files;
            }
        if (!Base.isEmpty()) Props->List().SetBasePath(IncludeTrailingDelimiter(Base));
    }
    if (Files == 0 || Props->List().Count() == 0) {
        ShowDesktopMessage(tr("Can not continue paused work"), mtError);
        return;
    }
    TxmlNode* Node = FindConvertNode(Props.get());
    IMessageBusEx* Bus = MessageBus();
    // This way goes around StartConversion: the options were chosen before the pause, so no wizard
    // runs. The start and stop notices therefore have to be published here too, on failure as
    // well.
    if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStartConvert)));
    Props->SetLogFileName(GetUniqueNameByPattern(GetTempFolder() + QStringLiteral("??.log")));
    Props->SetLogVerbosity(lvDetail);
    try {
        ExecuteConverter(Node, Props.get());
    } catch (...) {
        if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStopConvert)));
        throw;
    }
    if (Bus) Bus->Publish(QStringLiteral("frame.notify"), QVariant(int(cnStopConvert)));
}

void TSubMainForm::OpenFolder(const QString& Path)
{
    // Where nothing on the desktop opens it, the user is told where it is.
    const QString Where = tr("The converted files are in:") + QLatin1Char('\n') + QDir::toNativeSeparators(Path);
    OpenWithDesktop(Path, [Where] { ShowDesktopMessage(Where, mtInformation); });
}

QString TSubMainForm::DestinationFolder(const QString& Destination)
{
    // The path of an existing file gives its folder, "/home/u/out.pdf" giving "/home/u". A folder,
    // or a path where nothing exists, is returned as it stands.
    const QFileInfo Info(Destination);
    return Info.isFile() ? Info.absolutePath() : Destination;
}

void TSubMainForm::OpenDestination(const QString& Destination)
{
    // A file is shown selected by the file manager; where none answers, its
    // folder is opened.
    const QFileInfo Info(Destination);
    if (Info.isFile() && ShowInFileManager(Info.absoluteFilePath())) return;
    OpenFolder(DestinationFolder(Destination));
}

// ---------------------------------------------------------------------------
// Settings

void TSubMainForm::TellSettingsNotSaved(const IXMLIni* Ini)
{
    // The disk refused the settings file: the user learns that the choices
    // just made are not kept, the earlier file stays.
    const QString Text = SettingsNotWrittenText(Ini);
    // A file that could not be read would bring the same message at each save, so it is told once;
    // a failed write is told each time. An empty text means nothing went wrong, and both branches
    // then stay silent.
    if (Unread(Ini)) TellUnreadOnce(Text);
    else if (!Text.isEmpty()) ShowDesktopMessage(Text, mtWarning);
}

void TSubMainForm::TellUnreadSettings()
{
    // The desktop settings are asked now, while the registry's text was kept by LanguageAtStartUp.
    // TellUnreadOnce ignores an empty text, so neither needs a test of its own.
    if (TProjectData* P = ProjectData(); P && Unread(P->DesktopIni().get()))
        TellUnreadOnce(SettingsNotWrittenText(P->DesktopIni().get()));
    TellUnreadOnce(FRegistryUnread);
}

void TSubMainForm::SaveDesktop(IXMLIni& Ini)
{
    SaveFormPlacement(this, Ini, kDesktop);
    if (Ini.OpenKey(kDesktop, true)) {
        Ini.WriteInteger(QStringLiteral("TreeWidth"), pnTree->width());
        Ini.WriteString(QStringLiteral("DefaultFolder"), DefaultFolder());
        Ini.WriteString(QStringLiteral("language"), CurrentLanguage());
        Ini.WriteBool(QStringLiteral("ShowInterview"), false);
    }
    if (TBrowseFrame* F = BrowseFrame()) F->Save(Ini);
    // The frame's Save receives the same settings object and may have moved it to another key, so
    // the desktop key is opened again before more is written.
    if (InfoFrame() && Ini.OpenKey(kDesktop, true)) {
        // Both sizes are kept in one value, width first, for example "300,220". LoadInfoLayout
        // uses the one that fits the layout.
        Ini.WriteString(QStringLiteral("Info"), QStringLiteral("%1,%2").arg(pnInfo->width()).arg(pnInfo->height()));
        if (FInfoLayoutToolbarFrame)
            Ini.WriteString(QStringLiteral("InfoAlign"), FInfoLayout == ilRight ? QStringLiteral("right") : QStringLiteral("bottom"));
    }
    Ini.Flush();
}

void TSubMainForm::LoadDesktop(IXMLIni& Ini)
{
    if (Ini.OpenKey(kDesktop, false)) {
        const int TreeWidth = Ini.ReadInteger(QStringLiteral("TreeWidth"), pnTree->width());
        QList<int> Sizes = Splitter->sizes();
        // With 1000 pixels in all and a saved tree width of 250, the panes become 250 and 750. The
        // right side is asked for at least 100 even if the saved width would leave less, and the
        // splitter then fits both into the room there is.
        if (Sizes.size() == 2) {
            const int Total = Sizes[0] + Sizes[1];
            Sizes[0] = TreeWidth;
            Sizes[1] = std::max(100, Total - TreeWidth);
            Splitter->setSizes(Sizes);
        }
    }
    LoadFavorites(Ini);
    if (TBrowseFrame* F = BrowseFrame()) F->Load(Ini);
}

void TSubMainForm::LoadInfoLayout(IXMLIni& Ini)
{
    if (!InfoFrame() || !Ini.OpenKey(kDesktop, false)) return;
    const QString Align = Ini.ReadString(QStringLiteral("InfoAlign"), QString());
    // The layout is switched before the size is applied, because SwitchInfoLayout sets a size of
    // its own, a third of the screen, that would replace the saved one.
    if (FInfoLayoutToolbarFrame) {
        if (Align.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0) SwitchInfoLayout(ilRight);
        else if (Align.compare(QLatin1String("bottom"), Qt::CaseInsensitive) == 0) SwitchInfoLayout(ilBottom);
    }
    // Each part that is missing, not a number or not above zero falls back to the panel's present
    // size: "300,x" gives a width of 300 and leaves the height as it is.
    const QStringList Parts = Ini.ReadString(QStringLiteral("Info"), QString()).split(QLatin1Char(','));
    bool Ok = false;
    const int Width = Parts.value(0).toInt(&Ok);
    const int W = Ok && Width > 0 ? Width : pnInfo->width();
    const int Height = Parts.value(1).toInt(&Ok);
    const int H = Ok && Height > 0 ? Height : pnInfo->height();
    SetInfoSize(FInfoLayout == ilRight ? W : H);
}

void TSubMainForm::SetInfoSize(int Size)
{
    QList<int> Sizes = spInfo->sizes();
    if (Sizes.size() != 2) return;
    int Total = Sizes[0] + Sizes[1];
    // Not laid out yet: the splitter will have the window's room.
    if (Total <= 0) Total = spInfo->orientation() == Qt::Horizontal ? width() - pnTree->width() : height();
    // Leaves the lists 50 pixels where possible. With 800 in all, a size of 300 gives 500 and 300,
    // and a size of 900 is cut to 750. In a very small window the upper limit is 1, which keeps
    // the range for clamp valid.
    Sizes[1] = std::clamp(Size, 1, std::max(1, Total - 50));
    Sizes[0] = std::max(1, Total - Sizes[1]);
    spInfo->setSizes(Sizes);
}

void TSubMainForm::SwitchInfoLayout(TInfoLayout Layout)
{
    FInfoLayout = Layout;
    const QScreen* S = screen() ? screen() : QApplication::primaryScreen();
    // The new size is a third of the screen along the split: on a 1920 by 1080 screen 640 wide at
    // the right, or 360 high at the bottom. The fixed size stands in when no screen is known.
    const QSize Room = S ? S->size() : QSize(1024, 768);
    spInfo->setOrientation(Layout == ilRight ? Qt::Horizontal : Qt::Vertical);
    SetInfoSize(Layout == ilRight ? Room.width() / 3 : Room.height() / 3);
    if (FInfoLayoutToolbarFrame) FInfoLayoutToolbarFrame->setProperty("Layout", int(Layout));
}

void TSubMainForm::CreateInfoLayoutToolbar()
{
    // Needs the preview frame and the hook, and is made once. Without it FInfoLayout is neither
    // saved nor loaded, as the user then has no means here to choose it.
    if (FInfoLayoutToolbarFrame || !InfoFrame() || !DesktopHooks().CreateInfoLayoutToolbar) return;
    FInfoLayoutToolbarFrame = DesktopHooks().CreateInfoLayoutToolbar(InfoFrame(), [this](int Layout) {
        SwitchInfoLayout(Layout == ilRight ? ilRight : ilBottom);
    });
    // The toolbar is told the present layout through a property; SwitchInfoLayout updates the same
    // one after each change.
    if (FInfoLayoutToolbarFrame) FInfoLayoutToolbarFrame->setProperty("Layout", int(FInfoLayout));
}

void TSubMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Qt sends this event at each show, also when the tray icon brings the window back. Loading
    // again would undo what the user has changed since, so it happens the first time only.
    if (FShown || ApplicationTerminated()) return;
    FShown = true;
    if (TProjectData* P = ProjectData()) LoadDesktop(*P->DesktopIni());
    // Over the window, once it shows; not first when it closes.
    QTimer::singleShot(0, this, &TSubMainForm::TellUnreadSettings);
}

bool TSubMainForm::AskCancelRun()
{
    // Over the progress window when it shows: the window itself is disabled.
    QWidget* Over = nullptr;
    for (TPumpingProgressDialog* D : findChildren<TPumpingProgressDialog*>())
        if (D->isVisible()) Over = D;
    // The box has its own event loop on top of the run, so the part of the run on this thread
    // stands still until the question is answered. "No" is the default, and Enter alone does not
    // cancel.
    QMessageBox Box(QMessageBox::Question, QApplication::applicationName(),
                    tr("A conversion is running. Cancel it and close the window?"),
                    QMessageBox::Yes | QMessageBox::No, Over);
    Box.setDefaultButton(QMessageBox::No);
    return Box.exec() == QMessageBox::Yes;
}

void TSubMainForm::closeEvent(QCloseEvent* Event)
{
    if (FConverting) {
        // The work runs inside this window's events: the window closes once
        // it has stopped, and only when the user wants it cancelled.
        Event->ignore();
        // Once the user has agreed to close, further attempts are ignored without asking again.
        if (FCloseWhenDone || !AskCancelRun()) return;
        FCloseWhenDone = true;
        // Cancelling only asks the run to stop. The window is closed by RunDisabled once the work
        // has returned to it.
        for (TPumpingProgressDialog* D : findChildren<TPumpingProgressDialog*>()) D->Cancel();
        return;
    }
    // From here on the window closes, so the request has been met. Were the flag kept, a later run
    // in the same window would close it at its end.
    FCloseWhenDone = false;
    // A failure to save is told but does not keep the window open: closing goes on after the
    // handler.
    try {
        if (TProjectData* P = ProjectData()) {
            SaveDesktop(*P->DesktopIni());
            TellSettingsNotSaved(P->DesktopIni().get());
        }
    } catch (const std::exception& E) {
        ShowDesktopMessage(QString::fromUtf8(E.what()), mtInformation);
    }
    QMainWindow::closeEvent(Event);
}
