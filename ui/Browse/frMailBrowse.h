#pragma once
// The browse frame of a mail list: a file view tree over a mail store with
// check commands, a search box, the advanced filter, a header menu that
// shows and hides columns, the shared list font size, and the focused
// message reported to the preview. A conversion takes one file-list entry
// per checked message.

#include "Converter/Mail/MailIntf.h"
#include "ui/Browse/FileViewTree.h"
#include "ui/Browse/MailDataStore.h"
#include "ui/Browse/MailFilterProp.h"
#include "ui/Browse/frBrowse.h"

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;

class TMailBrowseFrame : public TBrowseFrame {
    Q_OBJECT
public:
    explicit TMailBrowseFrame(QWidget* Parent = nullptr);
    ~TMailBrowseFrame() override;

    // ---- What a descendant gives ----
    // The message of a row.
    virtual IMailMessagePtr GetMessage(int RecNo) = 0;
    // A new block (std::malloc) naming the row to the rest of the program.
    virtual void* GetListData(int RecNo) = 0;
    virtual bool MatchesSearch(int RecNo, const QString& Text);
    // Whether the row is the one another frame announced.
    virtual bool SameListData(int RecNo, const void* Data) { return false; }
    virtual QString CurrentFolder() = 0;
    // The row of the list shown that a block of GetListData names; 0 when
    // the message is not in it.
    virtual int ListDataRecNo(const void* Data);
    // A new block naming the same message as Data; null when the frame
    // can't copy its blocks (its checks are then not kept across folders).
    virtual void* CopyListData(const void* Data) { return nullptr; }
    // The folder a block's message lies in, as the tree knows it.
    virtual const void* ListDataFolder(const void* Data) { return nullptr; }
    // The folder part of the file-list names of the rows shown ("Inbox\Work\"),
    // so that a run can keep the folders; empty: named by the message alone.
    virtual QString EntryFolder() { return QString(); }

    TMailDataStore* Store() const { return FStore; }
    // Binds the store; the frame does not own it.
    void SetStore(TMailDataStore* Store);
    TFileViewTree* View() const { return FView; }
    TMailFilter& Filter() { return FFilter; }
    QLineEdit* SearchBox() const { return edSearch; }

    QWidget* ActiveControl() override;
    QMenu* EditSubitems() override;
    // The checked messages, hidden or not, else the focused row when the
    // list shows it.
    void PopulateList(TFileList& List) override;
    // Adds every checked message, whether the search or the filter hides it
    // or not: those of folders shown before, in the order they were left,
    // then the rows of the folder shown, in list order. Skip leaves out
    // messages (by their blocks) the caller has already. Answers how many
    // were added.
    int AddCheckedItems(TFileList& List, const std::function<bool(const void* Data)>& Skip = {});
    // The check marks of the folder shown are kept before the list shows
    // another folder, and given back when it shows the folder again.
    void KeepChecks();
    void RestoreChecks();
    // Checked messages of the folders not shown.
    int KeptCheckCount() const { return int(FKept.size()); }
    void Init(const TxmlNode* Node) override;
    void Save(IXMLIni& Ini) override;
    void Load(IXMLIni& Ini) override;
    void Notify(TConverterNotify Event) override;
    void Translate() override;

    // Hides the rows that fail the search text or the filter.
    void Refilter();
    void DisableCheckBoxes(bool bDisable);
    // The check commands.
    void CheckSelected(bool bCheck);
    void CheckAll(bool bCheck);
    // From the focused row (or the first) to Node, both included.
    void CheckToHere(PFileViewData Node);
    // From the row From (the first row shown when From is none or no row
    // shown) to Node, both included.
    void CheckToHere(PFileViewData Node, PFileViewData From);
    // Rows whose number (record number - 1) lies in From..To.
    void CheckRange(int From, int To, bool bCheck);
    void SetFontSize(int Size);
    int FontSize() const;
    // The file-list entry name of a row.
    QString EntryName(int RecNo) const;

    // The focused message changed (null when none).
    std::function<void(TMailBrowseFrame* Sender, const IMailMessagePtr& Msg)> OnMessageChanged;

    QAction* tiCheck;
    QAction* tiUncheck;
    QAction* tiCheckAll;
    QAction* tiUncheckAll;
    QAction* miCheckRange;

protected:
    // The focused row is one the list shows: a hidden one gives the focus
    // to the first row shown (none when every row is hidden).
    void FocusShownRow();
    void SetNodeCheck(PFileViewData Node, bool bCheck);
    void PublishCheck(PFileViewData Node);
    void RowUpdated(int RecNo);
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    TMailDataStore* FStore = nullptr;

private:
    void StoreUpdateHandler(TObject* Sender, const QString& Subject, void* Data);
    void FileCheckedHandler(TObject* Sender, const QString& Subject, void* Data);
    void FocusTimer();
    void RebuildHeaderMenu();
    // The row menu's "Check" (and Space, its key, on the focused row): the
    // selection (or Row alone, when it is not selected) checked when Row is
    // unchecked, else unchecked.
    void CheckFromMenu(PFileViewData Row);

    TFileViewTree* FView;
    QToolBar* tbSelect;
    QLineEdit* edSearch;
    QMenu* pmView;
    QMenu* pmHeader;
    QAction* miCheckToHere;
    // The row of the open row menu, and the row focused before it opened
    // (where its "Check to here" starts).
    PFileViewData FPopupNode = nullptr;
    PFileViewData FPopupFrom = nullptr;
    TMailFilter FFilter;
    QString FUpdateSubject;
    bool FChecksDisabled = false;
    int FSavedRowCount = 0;
    // The focus was taken from a hidden row and no row was shown to take it.
    bool FFocusLost = false;
    // A checked message of a folder not shown: its block (owned, std::free)
    // and its file-list name.
    struct TKeptCheck {
        void* Data;
        QString Name;
    };
    std::vector<TKeptCheck> FKept;
    void AddEntry(TFileList& List, const QString& Name, void* Data);
};
