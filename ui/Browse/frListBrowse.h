#pragma once
// The file-list browse frame: a checkable list of the files (and, on
// request, the subfolders) of the current folder, with a search box, check
// commands, manual order, and the step that turns the check marks into the
// file list of a conversion (checked folders are enumerated, deepest first,
// in natural order).

#include "ui/Browse/FileViewTree.h"
#include "ui/Browse/frFileBrowse.h"
#include "ui/Forms/ProgressDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class TxmlNode;

// The extensions the definition's "filter" keeps out of a conversion
// ("item" elements whose "options" is "ignore").
class TFilterIgnore {
public:
    explicit TFilterIgnore(const TxmlNode* Filter);
    void AcceptFile(const QString& FileName, bool& bAccept) const;
    bool IsNull() const { return FIgnoreExt.isEmpty(); }

private:
    QSet<QString> FIgnoreExt;
};

// Shown while checked folders are enumerated, after half a second, with a
// busy indicator; the main window is disabled while it is up.
class TEnumerateFilesProgressDialog : public TPumpingProgressDialog {
    Q_OBJECT
public:
    TEnumerateFilesProgressDialog(TFileList& List, const QString& Caption, QWidget* MainForm = nullptr);
    ~TEnumerateFilesProgressDialog() override;
    // Points the enumerator's progress at ShowProgress, so that a cancel
    // also stops it before its next folder.
    void Open(IFileEnum& Enum);
    // Shows the folder and the count found; bCancel tells whether the user
    // cancelled. Pending events run at most every Interval ms.
    void ShowProgress(const QString& Folder, bool& bCancel, int Interval = 200);
    class TxInfiniteProgress* Progress() const { return FProgress; }
    // The wait before the dialog shows (ms); tests shorten it.
    static int& ShowDelay();

protected:
    void ShowDialog() override;

private:
    TFileList& FList;
    QWidget* pnProgress;
    class TxInfiniteProgress* FProgress = nullptr;
    QLabel* lbFolder;
    QLabel* lbFound;
};

class TListBrowseFrame : public TFileBrowseFrame {
    Q_OBJECT
public:
    explicit TListBrowseFrame(QWidget* Parent = nullptr);
    ~TListBrowseFrame() override;

    TFileViewTree* View() const { return FView; }
    QLineEdit* SearchBox() const { return edSearch; }

    QWidget* ActiveControl() override { return FView; }
    QMenu* EditSubitems() override;
    void PopulateList(TFileList& List) override;
    void Save(IXMLIni& Ini) override;
    void Load(IXMLIni& Ini) override;
    void FilterChanged(TFilterProperties* Filter) override;
    void CheckFile(const QString& FileName, bool bCheck) override;
    void Init(const TxmlNode* Node) override;
    void ShowList() override;
    void PrepareEnum(IFileEnum& Enum) override;
    void FolderChanged(const QString& Folder) override;
    void Locate(const QString& FileName) override;

    virtual void ItemDblClick() {}
    // Called after the list took a new font size.
    virtual void FontSizeChanged() {}
    void Translate() override;
    virtual bool MatchesSearch(int RecNo, const QString& Text);

    void CheckFiles(bool bCheck);
    void CheckSelected(bool bCheck);
    void Refilter();
    void RestoreLastSelection();
    void SetIncludeSubfolders(bool Value);
    bool IncludeSubfolders() const;
    // The definition's "filter" element used for the ignore list (the
    // project's by default).
    const TxmlNode* DefinitionFilter = nullptr;

    QAction* miIncludeSubfolders;
    QAction* miCheck;
    QAction* miUncheck;
    QAction* miCheckAll;
    QAction* miUncheckAll;
    QAction* miRestoreLast;
    QAction* miMoveUp;
    QAction* miMoveDown;
    // The search box's menu: "Clear", "Up", "Down".
    QMenu* pmSearch = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetNodeCheck(PFileViewData Node, Qt::CheckState State, bool Publish);
    void PublishCheck(PFileViewData Node);
    void AddRow(int RecNo, TFileList& List, QSet<QString>& Visited, std::unique_ptr<TFilterIgnore>& Ignore,
                std::unique_ptr<TEnumerateFilesProgressDialog>& Progress);
    void EnumFolder(const QString& Folder, TFileList& List, QSet<QString>& Visited, std::unique_ptr<TFilterIgnore>& Ignore,
                    std::unique_ptr<TEnumerateFilesProgressDialog>& Progress);
    void UpdateMoveButtons();
    void UpdateRestoreLast();
    void FocusChanged(PFileViewData Node);
    void DoubleClick(PFileViewData Node);
    bool StepFocus(bool bNext, bool bMove);

    TFileViewTree* FView;
    QToolBar* tbSelect;
    QLineEdit* edSearch;
    QMenu* pmOrder;
    QAction* miPmCheck = nullptr;
    PFileViewData FLastNode = nullptr;
    bool FItemsFiltered = false;
    bool FCanReorder = false;
    QSet<QString> FLastSelection;
    QString FLastSelectionFolder;
    bool FHasLastSelection = false;
};
