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

    TMailDataStore* Store() const { return FStore; }
    // Binds the store; the frame does not own it.
    void SetStore(TMailDataStore* Store);
    TFileViewTree* View() const { return FView; }
    TMailFilter& Filter() { return FFilter; }
    QLineEdit* SearchBox() const { return edSearch; }

    QWidget* ActiveControl() override;
    QMenu* EditSubitems() override;
    void PopulateList(TFileList& List) override;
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

    TFileViewTree* FView;
    QToolBar* tbSelect;
    QLineEdit* edSearch;
    QMenu* pmView;
    QMenu* pmHeader;
    QAction* miCheckToHere;
    PFileViewData FPopupNode = nullptr;
    TMailFilter FFilter;
    QString FUpdateSubject;
    bool FChecksDisabled = false;
    int FSavedRowCount = 0;
};
