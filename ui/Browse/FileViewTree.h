#pragma once
// The list control of the browse views: a tree view bound to a record store
// (TDataStore). One column per field that may be shown, one node per
// visible row, optional group nodes (by the store's group field), an
// optional note at the end that some files are filtered, check boxes,
// natural-order sorting with folders first, and manual order by the store's
// "OrderID" field.

#include "Report/DataStore.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class QFileIconProvider;
class QMimeData;
class QPainter;

enum TFileItemRole { firGroup, firFile, firFilter };

// One node of the view.
struct TFileViewData {
    TFileItemRole Role = firFile;
    bool New = false;              // the row changed less than 3 days ago
    QString Text;                  // caption of a group or filter node
    int RecNo = 0;                 // file: the row; group: its owner id; filter: -1
    bool HasCheckBox = false;
    Qt::CheckState Check = Qt::Unchecked;
    bool Hidden = false;           // filtered out by a search or a filter
    TFileViewData* Parent = nullptr;
    int Row = 0;                   // position among the parent's children
    std::vector<std::unique_ptr<TFileViewData>> Children;
};
using PFileViewData = TFileViewData*;

// System icons by extension; folder icons are never cached.
class TFileIcons {
public:
    TFileIcons();
    ~TFileIcons();
    QIcon Get(const QString& FileName, bool bFolder);
    int CachedCount() const { return FIconHash.size(); }

private:
    QHash<QString, QIcon> FIconHash;
    std::unique_ptr<QFileIconProvider> FProvider;
};

class TFileViewModel;

class TFileViewTree : public QTreeView {
    Q_OBJECT
public:
    explicit TFileViewTree(QWidget* Parent = nullptr);
    ~TFileViewTree() override;

    TDataStore* Store() const { return FStore; }
    // Binds the store and rebuilds the columns.
    void SetStore(TDataStore* Value);
    // Adds nodes for the rows from StartRecNo on; 0 rebuilds the whole tree.
    void LoadData(int StartRecNo);
    // Refreshes the node of a row after the store changed it.
    PFileViewData UpdateRecord(int RecNo);
    // The first node in tree order (groups included) whose RecNo is RecNo.
    PFileViewData Find(int RecNo) const;
    // Swaps the node's row with the nearest row above or below in "OrderID".
    void Move(PFileViewData Node, bool bUp);
    // Puts the dragged nodes right after Target by renumbering "OrderID".
    void ProcessDragDrop(const std::vector<PFileViewData>& Dragged, PFileViewData Target);
    // The first column whose field is Field (letter case ignored); -1 when none.
    int ColByName(const QString& Field) const;
    // The least width of a column that shows dates whole (in bold too); 0
    // for other columns.
    int DateColumnWidth(int Column) const;
    QString ColumnField(int Column) const;
    int MainColumn() const { return FMainColumn; }
    // Saved widths were applied: no automatic fit at the next load.
    void ColumnsLoaded() { FNeedAutoFit = false; }
    // Re-sorts by the sort column.
    void Resort();
    // The column captions (the fields' labels, translated) are shown again:
    // the interface language changed.
    void HeaderTextsChanged();
    // Re-sorts once the events of this turn are done (many row updates, one sort).
    void ResortLater();

    // ---- Fonts and rows ----
    // The height of a row; the filter note has one such row per line.
    int DefaultNodeHeight() const { return FDefaultNodeHeight; }
    int NodeHeight(const TFileViewData* Node) const;
    // A new font size of the list and its header: rows and header take the
    // height of the text "Aq" + 6 (at least 22), column widths change in the
    // same ratio as the size.
    void SetFontSize(int Size);

    // ---- Manual order by dragging ----
    // Rows dragged within the view land after the row they are dropped on
    // (their "OrderID" renumbered); off, rows can't be dragged.
    void SetDragReorder(bool Value);
    bool DragReorder() const { return FDragReorder; }
    // A drop of Data at a point of the viewport: our own rows only; false
    // for anything else.
    bool DropRows(const QMimeData* Data, const QPoint& At);

    // ---- The main column ----
    // The header check box of the main column: checked, the column stays in
    // place while the list scrolls sideways.
    bool MainColumnFixed() const { return FMainFixed; }
    void SetMainColumnFixed(bool Value);
    // The focused column of the focused row.
    int FocusedColumn() const { return currentIndex().column(); }
    // Moves the focused column to the previous or next visible column that
    // shows something for the focused row.
    void MoveFocusedColumn(bool bRight);

    // ---- Nodes ----
    std::vector<PFileViewData> Nodes() const;    // every node in tree order
    PFileViewData NodeAt(const QModelIndex& Index) const;
    QModelIndex IndexOf(PFileViewData Node, int Column = 0) const;
    PFileViewData FocusedNode() const;
    void SetFocusedNode(PFileViewData Node);
    std::vector<PFileViewData> SelectedNodes() const;
    // Sets a node's check state; no OnChecked call.
    void SetCheckState(PFileViewData Node, Qt::CheckState State);
    void SetHidden(PFileViewData Node, bool Hidden);
    // Shows or removes the check boxes of every row.
    void SetCheckBoxes(bool Enabled);
    // The leaf before or after the node in tree order (hidden ones skipped).
    PFileViewData NextLeaf(PFileViewData Node, bool bUp) const;

    // ---- Settings ----
    QString EmptyCaption = QStringLiteral("<none>");
    bool IgnoreEmptyGroup = true;
    bool FilterVisible = false;
    bool CheckFolders = true;
    bool ShowIcons = true;
    bool CheckSupport = true;
    const QString& FilterCaption() const { return FFilterCaption; }
    void SetFilterCaption(const QString& Value);
    QString SortField() const;
    void SetSortField(const QString& Field);
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    void SortBy(int Column, Qt::SortOrder Order);

    // A Boolean cell whose value is true; without a handler nothing is drawn.
    std::function<void(QPainter& Painter, const QRect& Rect, const QString& Field)> OnPaintBoolean;
    // The user changed a node's check box.
    std::function<void(PFileViewData Node)> OnChecked;
    // Space on the focused row (a row with a check box); without it the
    // row's own check mark toggles.
    std::function<void(PFileViewData Node)> OnCheckKey;
    std::function<void(PFileViewData Node)> OnFocusChanged;
    std::function<void(PFileViewData Node)> OnDoubleClick;

    // Natural order of two texts: digit runs compared as numbers, letter case ignored.
    static int CompareLogical(const QString& A, const QString& B);

    QModelIndex indexAt(const QPoint& Point) const override;
    QRect visualRect(const QModelIndex& Index) const override;

protected:
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    friend class TFileViewModel;
    PFileViewData GroupNode(const QString& Key, int OwnerID);
    void AddFileNode(PFileViewData Parent, int RecNo);
    // Whether the row gets a check box (the store may refuse it).
    bool HasCheckBox(int RecNo) const;
    void ApplyHidden();
    void FitColumns();

    // What a node sorts by in a column.
    struct TSortKey {
        const TFileViewData* Node = nullptr;
        size_t Index = 0;
        QVariant Value;
        bool Folder = false;
        bool Text = false;
    };
    TSortKey SortKey(const TFileViewData* Node, int FieldIdx, int NameIdx, bool OrderCol) const;
    static int CompareKeys(const TSortKey& A, const TSortKey& B, bool OrderCol);
    QString NodeText(const TFileViewData* Node, int Column) const;
    friend class TFileViewHeader;
    // Rows of one height unless the filter note takes more lines.
    void UpdateRowHeights();
    // The rows of the drag (our own drag only), else empty.
    std::vector<PFileViewData> DraggedNodes(const QMimeData* Data) const;
    // The main column is drawn at the left edge while the list is scrolled.
    bool MainFrozen() const;
    // Rows whose owner is the row: the owner node's children again.
    void RebuildOwnerChildren(PFileViewData Node, int RecNo);
    // The focus left a column that shows nothing: to the left, else the main column.
    void FocusFilledColumn();

    TDataStore* FStore = nullptr;
    TFileViewModel* FModel = nullptr;
    QHash<QString, PFileViewData> FGroupHash;
    // File nodes by record number.
    QHash<int, PFileViewData> FNodeByRec;
    bool FResortPending = false;
    QStringList FColumnFields;
    int FMainColumn = 0;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QString FFilterCaption = QStringLiteral("<some files are filtered, double click to show them>");
    bool FNeedAutoFit = true;
    std::unique_ptr<TFileIcons> FIcons;
    int FDefaultNodeHeight = 22;
    bool FDragReorder = false;
    bool FMainFixed = false;
    // A column moved where it may not stand is being put back.
    bool FMovingBack = false;
};
