#pragma once
// The conversion wizard: a modal form that walks the pages of the
// definition's "wizard" element that apply to the options object. Pages are
// created when first shown and kept; the page list is worked out again
// after every page change, so pages appear and vanish as options change.

#include "Converter/Core/Wizard/WizardExec.h"
#include "Converter/Core/Wizard/WizardPages.h"
#include "ui/Wizard/cmWizardFrame.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class QStackedWidget;
class QWidget;

// The page list on the left: one row per page, pages of a group
// ("Group\Name") under a header row, only the current group opened.
class TxWizardBox : public QWidget {
    Q_OBJECT

public:
    explicit TxWizardBox(QWidget* Parent = nullptr);

    struct TLine {
        QString Text;                 // the caption, "Group\Name" for grouped pages
        const TxmlNode* Node = nullptr;
        bool Header = false;
    };
    // Replaces the lines, inserting group headers; the row of Selected (when
    // it is still listed) stays selected, else none.
    void SetPages(const std::vector<TWizardPageLine>& Pages, const TxmlNode* Selected);
    const std::vector<TLine>& Lines() const { return FPages; }
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Index);
    const TxmlNode* SelectedNode() const;
    // The rows shown (index into Lines()) and their texts as drawn.
    std::vector<int> VisibleRows() const;
    QString RowText(int Line) const;
    // The line at a point; -1 when none.
    int LineAt(const QPoint& P) const;

    // Asked before the selection moves to another line; false refuses.
    std::function<bool(int NewLine)> OnChanging;
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;

private:
    QString GroupOf(int Line) const;

    std::vector<TLine> FPages;
    int FPageIndex = -1;
};

class TCustomWizard : public QDialog, public ICustomWizard {
    Q_OBJECT

public:
    explicit TCustomWizard(QWidget* Parent = nullptr);
    ~TCustomWizard() override;

    void Build(const TxmlNode* XML, const TxmlNode* ExtWizProp) override;
    bool Execute(TCustomProperties* Properties) override;

    TCustomProperties* Properties() const { return FProperties; }
    bool Executing() const { return FExecuting; }
    // Works the page list out again; creates the first page when none exists.
    void BuildFrameList();
    const TxmlNode* CurrentPage() const;
    TCommonWizardFrame* CurrentFrame() const;
    void EnableButton(TWizardButton Btn, bool bEnable);
    virtual void SetButtons();
    int IndexOfFrame(const TCommonWizardFrame* Frame) const;
    // Activates the page of Node, creating it first when needed.
    void ShowPage(const TxmlNode* Node);
    TxWizardBox* PageBox() const { return FPageBox; }
    QPushButton* Button(TWizardButton Btn) const;
    // The page made for Node; null when it was not created yet.
    TCommonWizardFrame* FrameOf(const TxmlNode* Node) const;

    void bnNextClick();
    void bnBackClick();
    void bnFinishClick();

protected:
    virtual TCommonWizardFrame* CreatePage(const TxmlNode* PageNode);
    virtual void AfterPageChange() {}
    virtual const TxmlNode* NextPage() const;
    virtual void FillPageList();
    virtual QString GetCaption() const;

private:
    struct TTab {
        TCommonWizardFrame* Frame;
        const TxmlNode* Node;
    };
    void Activate(const TTab& Tab);
    // Saves the current page; false (after showing any error that is not a
    // silent refusal) when it refused.
    bool SaveCurrent();
    bool IsLastRow() const;
    void OpenHelp();

    TCustomProperties* FProperties = nullptr;
    bool FExecuting = false;
    bool FNoPages = false;
    TxWizardBox* FPageBox;
    QStackedWidget* pg;
    QPushButton* bnBack;
    QPushButton* bnNext;
    QPushButton* bnCancel;
    QPushButton* bnFinish;
    const TxmlNode* FWizardRoot = nullptr;
    const TxmlNode* FExtWizProp = nullptr;
    std::vector<TTab> FTabs;
    std::vector<TWizardPageLine> FPageLines;
};

// The web page of a wizard page's context help; the host can be changed.
QString& WizardHelpHost();
QString WizardHelpURL(const QString& Product, const QString& Frame);

// Makes TCustomWizard the default wizard form and the command line's wizard.
void RegisterWizardForm();
