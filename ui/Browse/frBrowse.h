#pragma once
// The frames under every view of the main window. TCommonFrame hooks a frame
// to the message bus for language changes and the conversion notice;
// TBrowseFrame is the base of the views a conversion takes its items from:
// filling a file list, settings, the filter, check marks kept in step
// between views ("file.checked"), the delayed focused-file event, the
// folder-changed event, and a busy indicator shown only after a second.

#include "Common/Exceptions.h"
#include "Common/TObject.h"
#include "Common/XMLIni.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QEvent;
class QKeySequence;
class QLineEdit;
class QMenu;
class QToolBar;
class TCustomProperties;
class TFileList;
class TFilterProperties;
#include "ui/Forms/xInfiniteProgress.h"
class TxmlNode;

// EAbort, a step the user cancelled: ends what was started without a
// message. One class with the wizard's silent refusal.
#include "Converter/Core/Wizard/WizardMan.h"

enum TConverterNotify { cnStartConvert, cnStopConvert };

// The record of "file.checked": 1 a file, 2 a folder, 3 a message of a mail
// list, 4 a folder of the mail tree. The bus frees it after delivery with
// DisposeCheckFileData, which also frees FData (a std::malloc block) unless
// the record is of type 4.
struct TCheckFileData {
    int FType = 1;
    QString FFileName;
    void* FData = nullptr;
    bool FChecked = false;
    QString FUID;
    static TCheckFileData* Create(int iType, const QString& FileName, const QString& UID, void* Data, bool Checked);
};
void DisposeCheckFileData(void* Data);

// The record of "file.check.request": a subscriber lists the checked entries
// of Folder.
struct TCheckListData {
    struct TEntry {
        int Type = 1;
        QString FileName;
    };
    QString Folder;
    std::vector<TEntry> List;
};

class TCommonFrame : public QWidget, public TObject {
    Q_OBJECT
public:
    explicit TCommonFrame(QWidget* Parent = nullptr);
    ~TCommonFrame() override;
    // "frame.notify": a conversion is about to start (0) or ended (1).
    virtual void Notify(TConverterNotify Event) {}
    // "language.change".
    virtual void Translate() {}
};

enum TBrowseOptionType { boOrder = 1, boNoCheck = 2 };

class TBrowseFrame : public TCommonFrame {
    Q_OBJECT
public:
    explicit TBrowseFrame(QWidget* Parent = nullptr);
    ~TBrowseFrame() override;

    bool Active() const { return FActive; }
    virtual void ActiveChanged(bool Active) { FActive = Active; }
    // The frame's edit menu; null when it has none.
    virtual QMenu* EditSubitems() { return nullptr; }
    virtual QWidget* ActiveControl() = 0;
    // Adds the checked items to a conversion's file list.
    virtual void PopulateList(TFileList& List) = 0;
    virtual void PopulateListEx(TCustomProperties* Properties);
    virtual void Save(IXMLIni& Ini) {}
    virtual void Load(IXMLIni& Ini) {}
    virtual void FilterChanged(TFilterProperties* Filter) {}
    virtual void CheckFile(const QString& FileName, bool bCheck) {}
    // Reads the options ("order", "nocheck") of the definition's browse node.
    virtual void Init(const TxmlNode* Node);

    int Options() const { return FOptions; }
    void SetOptions(int Value) { FOptions = Value; }

    std::function<void(TBrowseFrame* Sender, const QString& FileName)> OnFileChange;
    std::function<void(TBrowseFrame* Sender, const QString& FileName, bool bChecked)> OnFileCheckChanged;
    std::function<void(TBrowseFrame* Sender, const QString& Folder)> OnFolderChange;

    // The busy indicator, shown while the nesting is open for a second.
    void BeginBusy();
    void EndBusy();
    bool BusyShown() const { return FProcess != nullptr; }
    const QString& FocusedFileName() const { return FFileName; }
    bool IgnoringChecks() const { return FIgnoreCheck; }
    // The search box's hint in the interface language.
    void Translate() override;

protected:
    void DoFileCheckChanged(const QString& FileName, const QString& UID, bool Checked);
    // Reports the focused file after 500 ms (at once with Immediate); a new
    // name within that time replaces the previous one.
    void SetFocusedFile(const QString& FileName, bool Immediate);
    // OnFolderChange, delivered from the event loop after the caller returned.
    void DoFolderChanged(const QString& Folder);
    // Builds (once) a menu of the toolbar's commands.
    QMenu* BuildEditItems(QToolBar* Toolbar);
    void PumpMessages();
    // Checks the entries of Folder that a subscriber of "file.check.request" lists.
    void RequestCheckedFiles(const QString& Folder);
public:
    // Ctrl with the wheel: publishes "gui.font.size" one point up or down
    // from Current, within 8 to 24. True when the event was such a wheel.
    static bool HandleZoomWheel(QEvent* Event, int Current);

protected:
    // The search box at the right end of a bottom toolbar; typing restarts
    // the 400 ms timer "SearchTimer", whose end runs Refilter.
    QLineEdit* AddSearchBox(QToolBar* Toolbar, const std::function<void()>& Refilter);
    // Action runs on Keys wherever the focus is in the frame ("Check All" on
    // Ctrl+A), the list and the search box included, not only when it is on
    // the toolbar that shows the action.
    void AddFrameShortcut(QAction* Action, const QKeySequence& Keys);
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Runs Work with the frame's own check messages ignored.
    void WithIgnoreCheck(const std::function<void()>& Work);

    QTimer tmFocus;

private:
    void FileCheckedHandler(TObject* Sender, const QString& Subject, void* Data);
    void ShowBusy();

    bool FActive = false;
    QString FFileName;
    QMenu* FEditItems = nullptr;
    QLineEdit* FSearchBox = nullptr;
    int FProcessCounter = 0;
    QPointer<TxInfiniteProgress> FProcess;
    QElapsedTimer FProcessTick;
    bool FIgnoreCheck = false;
    int FOptions = 0;
};
