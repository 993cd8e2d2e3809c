#pragma once
// The converter main window: menu bar, the "Convert to:" toolbar and the
// Process menu built from the product definition, the file-type filter, the
// favourites bar, the zoom bar and the status bar's links to the maker, the
// tray icon shown during a run and the window's desktop
// settings, and the start of a conversion from a click (load the last
// options, take the selection from the active browse frame, run the wizard,
// save the options, run the converter with the dialog-based controller).
// What is browsed and previewed comes from the descendants.

#include "Common/XMLIni.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/dmProject.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;
class IXMLNode;
class TBrowseFrame;
class TCustomConverter;
class TCustomProperties;
class TConverterItem;
class TFavoriteItem;
class TFileList;
class TVantreckToolbar;
class TxmlNode;

// Where the preview panel stands: below the lists or right of them.
enum TInfoLayout { ilBottom, ilRight };

class TSubMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TSubMainForm(QWidget* Parent = nullptr);
    ~TSubMainForm() override;

    // ---- What descendants give ----
    virtual TBrowseFrame* BrowseFrame() = 0;
    virtual QWidget* InfoFrame() { return nullptr; }
    virtual QString FocusedPath() = 0;

    // ---- Conversion start ----
    // With no class given, the product's options class.
    virtual bool StartConversion(TxmlNode* ConvertNode, const TPropertiesClass* Class = nullptr);
    bool ExecuteConverter(TxmlNode* ConvertNode, TCustomProperties* Properties);
    virtual bool PrepareProperties(TCustomProperties* Properties, TxmlNode* ConvertNode) { return true; }
    // Fills the options' file list with what the user chose in the browse
    // frame (its checked items, else its focused one).
    virtual void PopulateSelection(TCustomProperties* Properties);
    // For a report: the focused folder (FocusedPath) as the file list's entry.
    virtual bool PrepareExtraProperties(TCustomProperties* Properties, TxmlNode* ConvertNode);
    // Adds every message of the focused folder to List; false when the
    // window leaves that to the folder's path.
    virtual bool AddFocusedFolderItems(TFileList& List) { return false; }
    virtual bool CheckExtraProperties(TCustomProperties* Properties);
    virtual void AfterStartConversion(TCustomProperties* Properties) {}
    virtual int ReportMode() { return 0; }
    virtual QString ReportWizardName();
    virtual bool CanPrint();
    virtual void Print();
    void PrintFiles(const TPropertiesClass& Class);
    void StartReport();
    void ContinuePausedWork();
    // Opens a folder (or shows a file's folder) with the desktop's file manager.
    virtual void OpenFolder(const QString& Path);
    void OpenDestination(const QString& Destination);
    // The folder a destination's files are in (a file's folder, else itself).
    static QString DestinationFolder(const QString& Destination);
    TxmlNode* FindConvertNode(TCustomProperties* Properties);

    // The command line of the options: the focused path in double quotes,
    // a blank and the keys the project's command keys make of Properties.
    virtual QString BuildCommandLine(TCustomProperties* Properties);

    // ---- Favourites: "favorite" elements of the desktop key "Favorites" ----
    // Puts a favourite on the favourites bar (shown while it holds one);
    // its click opens it.
    virtual TFavoriteItem* AddFavorite(const std::shared_ptr<IXMLNode>& Node);
    // Opens what a favourite names; nothing here.
    virtual void OpenFavorite(const std::shared_ptr<IXMLNode>& Node) {}
    // "Add Favorite": what the window shows now becomes a favourite (once).
    void AddFavoriteClick();
    // Removes a favourite from the bar and from the settings.
    void DeleteFavorite(TFavoriteItem* Item);
    // The favourites in bar order.
    QList<TFavoriteItem*> Favorites() const;
    QToolBar* FavoritesBar() const { return FavoriteBar; }
    // The favourites' pop-up menu ("Delete") over Item, as a right click opens it.
    QMenu* FavoriteMenu(TFavoriteItem* Item);
    // The status bar's links: "E-mail", "Facebook", "Twitter", "YouTube".
    QList<QToolButton*> StatusLinks() const { return FSocialLinks; }

    // ---- Settings ----
    virtual void SaveDesktop(IXMLIni& Ini);
    virtual void LoadDesktop(IXMLIni& Ini);
    // Warns the user when the last write of the settings file was refused;
    // a file that could not be read is told once only.
    static void TellSettingsNotSaved(const IXMLIni* Ini);
    // The preview's place and size ("InfoAlign", "Info" under "Desktop").
    void LoadInfoLayout(IXMLIni& Ini);
    virtual void UpdateFilter();
    TFilterProperties* Filter() { return &FFilter; }

    // ---- Parts of the window ----
    TVantreckToolbar* ConvertToolbar() const { return tbConvert; }
    QComboBox* FilterBox() const { return edFilter; }
    QTabWidget* Pages() const { return pgMain; }
    QWidget* TreePanel() const { return pnTree; }
    QWidget* InfoPanel() const { return pnInfo; }
    QSlider* ZoomBar() const { return barZoom; }
    QMenu* ProcessMenu() const { return miProcess; }
    QMenu* FileMenu() const { return miFile; }
    // The splitter between the lists and the preview panel.
    QSplitter* InfoSplitter() const { return spInfo; }
    // The preview layout toolbar, when there is one.
    QWidget* InfoLayoutToolbar() const { return FInfoLayoutToolbarFrame; }
    // Puts the preview right of the lists (a third of the screen's width) or
    // below them (a third of its height).
    void SwitchInfoLayout(TInfoLayout Layout);
    TInfoLayout InfoLayout() const { return FInfoLayout; }
    // Sets the zoom bar without announcing a font size.
    void SetZoomPosition(int Position);
    // Builds the window's parts from the definition; descendants call it
    // once their own parts exist.
    void FormCreate();
    // Whether the window is inside a conversion start (it is disabled meanwhile).
    bool Converting() const { return FConverting; }

    // "language.change": the filter list again (keeping its entry) and the
    // window's texts in the new language.
    virtual void LanguageChanged();

protected:
    virtual void AfterBuildConvertToolbar() {}
    // Fills a new favourite's element with what the window shows; false when
    // there is nothing to keep.
    virtual bool FillFavorite(IXMLNode& Node) { return false; }
    // Opens a web or mail link of the window.
    virtual void OpenLink(const QString& URL);
    // Sets the window's own texts in the interface language.
    virtual void TranslateTexts();
    // Docks the preview layout toolbar into the preview panel.
    void CreateInfoLayoutToolbar();
    // The click on a convert item: the window is disabled during the start.
    void ConvertItemClick(TxmlNode* Node);
    // Runs a start (conversion, report, print) with the window disabled;
    // a start asked for while one runs is ignored.
    void RunDisabled(const std::function<void()>& Work);
    // While work runs, asks whether to cancel it; the window closes when
    // it has stopped.
    void closeEvent(QCloseEvent* Event) override;
    // The question of a close while work runs: true to cancel it and close.
    virtual bool AskCancelRun();
    // A stop signal: closes the window as "yes" to that question does.
    void StopOnSignal();
    void showEvent(QShowEvent* Event) override;
    // The page of the tabs changed: the frames learn which one is active.
    void ActivePageChanged(int Index);
    // The start card over the window, while it shows. It goes when the user
    // opens an archive or starts work: it may never have had the focus to
    // lose (a message shown over the window as it opened took it).
    void SetStartForm(QWidget* Card) { FStartForm = Card; }
    void CloseStartForm();

    int FInitFontSize = 10;
    QAction* miReport = nullptr;
    QAction* miPrint = nullptr;
    QAction* miOptions = nullptr;
    QAction* miContinueWork = nullptr;
    QAction* miRefresh = nullptr;
    QMenu* miFile = nullptr;
    QMenu* miProcess = nullptr;
    QMenu* miHelp = nullptr;
    TVantreckToolbar* tbConvert = nullptr;
    QToolBar* FilterBar = nullptr;
    QComboBox* edFilter = nullptr;
    QLabel* liConvert = nullptr;
    QWidget* pnTree = nullptr;
    QWidget* pnMain = nullptr;
    QWidget* pnInfo = nullptr;
    QSplitter* Splitter = nullptr;
    QSplitter* spInfo = nullptr;
    QTabWidget* pgMain = nullptr;
    QSlider* barZoom = nullptr;

private:
    void BuildConvertToolbar();
    void AddConvertItems(TxmlNode* Parent, QMenu* Menu);
    void BuildFilterList();
    // The language saved on the desktop (else the family's registry file),
    // applied; "language.change" tells the window's parts.
    void LanguageAtStartUp();
    // Tells the settings files the window could not read, as it opens.
    void TellUnreadSettings();
    // The Help menu made again from the help module, in the language in force.
    void BuildHelpMenu();
    // The preview panel's extent along the splitter.
    void SetInfoSize(int Size);
    void BuildStatusLinks();
    void LoadFavorites(IXMLIni& Ini);
    // Alt+1 to Alt+9 for the first nine favourites; the bar shows while it holds any.
    void UpdateFavorites();

    TFilterProperties FFilter;
    QAction* miExit = nullptr;
    QLabel* lbFilter = nullptr;
    QToolBar* FavoriteBar = nullptr;
    QAction* miAddFavorite = nullptr;
    QAction* miFavPopup = nullptr;
    QMenu* pmFav = nullptr;
    QAction* miFavDelete = nullptr;
    QMenu* pmFavorites = nullptr;
    TFavoriteItem* FCurrentFavItem = nullptr;
    QLabel* liSocialCaption = nullptr;
    QList<QToolButton*> FSocialLinks;
    QWidget* FInfoLayoutToolbarFrame = nullptr;
    TInfoLayout FInfoLayout = ilRight;
    std::vector<std::unique_ptr<TFileFilterItem>> FFilterItems;
    QSystemTrayIcon* FTrayInfo = nullptr;
    int FLastPage = -1;
    bool FCreated = false;
    bool FShown = false;
    // Why the family's registry file could not be read; empty when it was.
    QString FRegistryUnread;
    bool FConverting = false;
    QPointer<QWidget> FStartForm;
    // The user asked to close while work ran: the window closes after it.
    bool FCloseWhenDone = false;
};

// A picture for a convert command: a page with the format's name on a band.
QIcon ConvertImage(const QString& Name);
