#pragma once
// The main window of mail products: a folder tree on the left whose check
// marks follow the folders (a checked folder is converted whole), the
// preview panel, the "Filter" command on the convert toolbar, the list font
// size (zoom) shared by the tree and the lists.

#include "Converter/Mail/MailIntf.h"
#include "ui/Main/SubMain.h"

#include <QTreeWidget>

#include <vector>

class TMailBrowseFrame;

class TMailMainForm : public TSubMainForm {
    Q_OBJECT
public:
    explicit TMailMainForm(QWidget* Parent = nullptr);
    ~TMailMainForm() override;

    // ---- What descendants give ----
    // Whether the folder of a node holds items of its own.
    virtual bool FolderHasItems(QTreeWidgetItem* Node) = 0;
    virtual QString FolderCaption(QTreeWidgetItem* Node) = 0;
    // Adds every item of a checked folder to a conversion's file list.
    virtual void AddFolderItems(TFileList& List, const QString& FolderPath, QTreeWidgetItem* Node) = 0;
    // The mail list of the active page, when it is one.
    virtual TMailBrowseFrame* MailBrowseFrame();
    // Every mail list of the window (one per page).
    virtual std::vector<TMailBrowseFrame*> MailFrames();
    // The folder a tree node stands for, as the "file.checked" data of type 4.
    virtual void* NodeData(QTreeWidgetItem* Node) = 0;

    QWidget* InfoFrame() override { return FInfoFrame; }
    QString FocusedPath() override;
    bool StartConversion(TxmlNode* ConvertNode, const TPropertiesClass* Class = nullptr) override;
    bool PrepareProperties(TCustomProperties* Properties, TxmlNode* ConvertNode) override;
    // The messages checked in every list, of every folder shown; without
    // any, the focused one of the active list.
    void PopulateSelection(TCustomProperties* Properties) override;
    // The items of the focused tree folder: the window's archives are its
    // own, not found by path.
    bool AddFocusedFolderItems(TFileList& List) override;
    void SaveDesktop(IXMLIni& Ini) override;
    void LoadDesktop(IXMLIni& Ini) override;

    // The captions from the node up to the top, each made a safe file name,
    // joined by "\" and ended by one: "Inbox\Work\".
    QString FolderPath(QTreeWidgetItem* Node);
    QTreeWidget* Tree() const { return FTree; }
    // The height of the tree's rows at its font size (text "Aq" + 6, at least 22).
    int DefaultNodeHeight() const { return FDefaultNodeHeight; }
    QAction* FilterItem() const { return miMailFilter; }
    // Runs the advanced filter dialog on the active mail list.
    void MailFilterClick();
    // Shows a message in the preview panel (none clears it).
    void ShowMessage(const IMailMessagePtr& Msg);

protected:
    void AfterBuildConvertToolbar() override;
    void TranslateTexts() override;
    // Applies a check mark the user set on a node to its children, its
    // parents and the other views.
    void TreeChecked(QTreeWidgetItem* Node);
    void SetTreeFontSize(int Size);
    // The tree's font size in points, as the zoom shows it.
    int TreeFontSize() const;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

    // The folder column as wide as its deepest caption (at least the
    // tree's width), so that the tree scrolls sideways instead of cutting them.
    void FitTreeColumn();
    // The start window stays away (an archive was opened for the user).
    void SkipStartForm() { FStartShown = true; }

    QTreeWidget* FTree;
    QWidget* FInfoFrame = nullptr;
    bool FUseTreeCheckboxes = true;
    int FDefaultNodeHeight = 22;

private:
    void PublishFolderCheck(QTreeWidgetItem* Node);
    void FileCheckedHandler(TObject* Sender, const QString& Subject, void* Data);
    bool AnyChecked() const;

    QAction* miMailFilter = nullptr;
    bool FIgnoreCheck = false;
    bool FStartShown = false;
    bool FTreeFitPending = false;
};
