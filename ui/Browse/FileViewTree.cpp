/*
 * Shows a data store as a tree of nodes with optional groups, check boxes, manual order and a main
 * column that can stay in place while the list scrolls. SetStore takes the columns from the store,
 * LoadData builds nodes from its records, and UpdateRecord follows a single change. Nodes hold a
 * record number and view state, while the cell texts are read from the store when the model is
 * asked. Resort reorders the nodes inside a layout change, after which ApplyHidden puts the hidden
 * rows back. Header, delegate and tree all ask MainFrozen where the main column is drawn.
 */
#include "ui/Browse/FileViewTree.h"

#include "Converter/Core/cmTranslate.h"

#include <QApplication>
#include <QCollator>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

// ---------------------------------------------------------------------------

TFileIcons::TFileIcons() : FProvider(std::make_unique<QFileIconProvider>()) {}
// Defined here because the unique_ptr needs the complete QFileIconProvider type to delete it.
TFileIcons::~TFileIcons() = default;

// Icons are kept per case-folded extension, so "a.TXT" and "b.txt" share one lookup, and the first
// file of an extension decides the icon for the later ones. A leading dot does not start an
// extension: ".profile" has its dot at 0 and shares the empty key with names that have no dot.
// Folders bypass the cache.
QIcon TFileIcons::Get(const QString& FileName, bool bFolder)
{
    if (bFolder) return FProvider->icon(QFileIconProvider::Folder);
    const QString Name = QFileInfo(FileName).fileName();
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Ext = Dot > 0 ? Name.mid(Dot).toCaseFolded() : QString();
    auto It = FIconHash.find(Ext);
    if (It != FIconHash.end()) return *It;
    const QFileInfo Info(FileName);
    const QIcon Icon = Info.exists() ? FProvider->icon(Info) : FProvider->icon(QFileIconProvider::File);
    FIconHash.insert(Ext, Icon);
    return Icon;
}

// ---------------------------------------------------------------------------

namespace {

bool RightAligned(const TField* F)
{
    return F && F->Alignment() == taRightJustify;
}

bool IsText(const TField* F)
{
    return F && (F->DataType() == ftWideString || F->DataType() == ftString);
}

} // namespace

// Each index carries its node's address in internalPointer, and Root stands for the invalid index.
// A node is owned by its parent's Children and stores its own position in Row. Whatever inserts,
// removes or reorders children must bring Row up to date, since IndexOf relies on it instead of
// searching.
class TFileViewModel : public QAbstractItemModel {
public:
    explicit TFileViewModel(TFileViewTree* Tree) : QAbstractItemModel(Tree), FTree(Tree) {}

    TFileViewData Root;

    // Runs Work as one rebuild. FResetting tells AddChild to leave out its insert signals, which
    // must not be sent inside a reset. When Work throws, the reset is still closed before the
    // exception goes on, or the views would stay stuck in it.
    void Reset(const std::function<void()>& Work)
    {
        beginResetModel();
        FResetting = true;
        try {
            Work();
        } catch (...) {
            FResetting = false;
            endResetModel();
            throw;
        }
        FResetting = false;
        endResetModel();
    }
    // Reorders nodes while selection, current row and expanded state stay with them. The
    // persistent indexes are remembered as node and column, and looked up again after Work. This
    // needs Work to keep every node alive at its address and to renumber Row.
    void Layout(const std::function<void()>& Work)
    {
        emit layoutAboutToBeChanged();
        // Taken after the signal, because views may create persistent indexes of their own in
        // answer to it.
        const QModelIndexList Old = persistentIndexList();
        std::vector<PFileViewData> Nodes;
        std::vector<int> Columns;
        for (const QModelIndex& I : Old) {
            Nodes.push_back(static_cast<PFileViewData>(I.internalPointer()));
            Columns.push_back(I.column());
        }
        Work();
        QModelIndexList New;
        for (size_t i = 0; i < Nodes.size(); ++i) New.append(IndexOf(Nodes[i], Columns[i]));
        changePersistentIndexList(Old, New);
        emit layoutChanged();
    }
    QModelIndex IndexOf(const TFileViewData* Node, int Column) const
    {
        if (!Node || Node == &Root || !Node->Parent) return QModelIndex();
        const auto& Siblings = Node->Parent->Children;
        // A node whose Row does not match its place, or one that has been taken out, yields an
        // invalid index rather than a wrong one.
        if (Node->Row < 0 || Node->Row >= int(Siblings.size()) || Siblings[size_t(Node->Row)].get() != Node) return QModelIndex();
        return createIndex(Node->Row, Column, const_cast<TFileViewData*>(Node));
    }
    void Changed(const TFileViewData* Node)
    {
        const QModelIndex A = IndexOf(Node, 0);
        if (A.isValid()) emit dataChanged(A, IndexOf(Node, columnCount() - 1));
    }
    // Adds a child at the end, telling the view (unless the whole model is
    // being rebuilt).
    PFileViewData AddChild(PFileViewData Parent, std::unique_ptr<TFileViewData> Node)
    {
        Node->Parent = Parent;
        const int Row = int(Parent->Children.size());
        Node->Row = Row;
        // During a reset the views read the whole model afterwards, so the child is simply
        // attached.
        if (FResetting) {
            Parent->Children.push_back(std::move(Node));
            return Parent->Children.back().get();
        }
        beginInsertRows(Parent == &Root ? QModelIndex() : IndexOf(Parent, 0), Row, Row);
        Parent->Children.push_back(std::move(Node));
        endInsertRows();
        return Parent->Children.back().get();
    }
    // Detaches an attached node and hands its ownership, with all its children, to the caller;
    // null when its parent does not list it. The lookup tables of the tree are not touched, so a
    // caller that destroys the node must also drop its entries there.
    std::unique_ptr<TFileViewData> TakeChild(PFileViewData Node)
    {
        PFileViewData Parent = Node->Parent;
        auto& S = Parent->Children;
        for (size_t i = 0; i < S.size(); ++i)
            if (S[i].get() == Node) {
                beginRemoveRows(Parent == &Root ? QModelIndex() : IndexOf(Parent, 0), int(i), int(i));
                auto Taken = std::move(S[i]);
                S.erase(S.begin() + long(i));
                // The siblings behind the gap move up by one before endRemoveRows, since views may
                // ask for indexes as soon as that signal arrives.
                for (size_t j = i; j < S.size(); ++j) S[j]->Row = int(j);
                endRemoveRows();
                Taken->Parent = nullptr;
                return Taken;
            }
        return nullptr;
    }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override
    {
        const TFileViewData* P = Parent.isValid() ? static_cast<PFileViewData>(Parent.internalPointer()) : &Root;
        if (Row < 0 || Row >= int(P->Children.size()) || Column < 0 || Column >= columnCount()) return QModelIndex();
        return createIndex(Row, Column, P->Children[size_t(Row)].get());
    }
    QModelIndex parent(const QModelIndex& Child) const override
    {
        if (!Child.isValid()) return QModelIndex();
        const auto* N = static_cast<PFileViewData>(Child.internalPointer());
        // A top-level node has Root as its parent, for which IndexOf answers the invalid index
        // that Qt expects. Parents are given in column 0, the one column that has children.
        return IndexOf(N->Parent, 0);
    }
    int rowCount(const QModelIndex& Parent) const override
    {
        if (Parent.isValid() && Parent.column() != 0) return 0;
        const TFileViewData* P = Parent.isValid() ? static_cast<PFileViewData>(Parent.internalPointer()) : &Root;
        return int(P->Children.size());
    }
    // Without a store there is still one column, so indexes for column 0 remain possible.
    int columnCount(const QModelIndex& = QModelIndex()) const override { return std::max<int>(1, int(FTree->FColumnFields.size())); }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || !FTree->FStore || Section >= FTree->FColumnFields.size()) return QVariant();
        const TField* F = FTree->FStore->FindField(FTree->FColumnFields[Section]);
        if (Role == Qt::DisplayRole && F) return Translate(F->DisplayName());
        if (Role == Qt::TextAlignmentRole && F) return int((RightAligned(F) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // The main column's header check box.
        if (Role == Qt::DecorationRole && Section == FTree->FMainColumn) return HeaderCheck(FTree->FMainFixed);
        return QVariant();
    }
    // Drawn by the application's style, so that it looks like the check boxes in the rows. The
    // pixmap is an ordinary decoration; the click on it is worked out by the header from the mouse
    // position.
    static QPixmap HeaderCheck(bool Checked)
    {
        QPixmap Pix(16, 16);
        Pix.fill(Qt::transparent);
        QPainter P(&Pix);
        QStyleOption O;
        O.rect = QRect(1, 1, 14, 14);
        O.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, &P);
        return Pix;
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override
    {
        if (!Index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const auto* N = static_cast<PFileViewData>(Index.internalPointer());
        if (N->HasCheckBox && Index.column() == FTree->FMainColumn) F |= Qt::ItemIsUserCheckable;
        // Rows get no drop flag, because the tree handles drops itself in its event overrides
        // instead of through the model.
        if (FTree->FDragReorder && N->RecNo > 0) F |= Qt::ItemIsDragEnabled;
        return F;
    }
    // A drag of rows names the view and the rows' records.
    static QString NodesMime() { return QStringLiteral("application/x-wendlore-fileview-rows"); }
    QStringList mimeTypes() const override { return {NodesMime()}; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QMimeData* mimeData(const QModelIndexList& Indexes) const override
    {
        QByteArray Bytes;
        QDataStream Out(&Bytes, QIODevice::WriteOnly);
        // The view's address serves as a mark that DraggedNodes compares with its own; it is not
        // followed as a pointer.
        Out << quint64(quintptr(FTree));
        QList<int> Seen;
        // The rows in tree order, each once.
        for (PFileViewData N : FTree->SelectedNodes())
            if (N->RecNo > 0 && !Seen.contains(N->RecNo)) Seen << N->RecNo;
        // Qt passes one index per cell, so a row appears here once for each column. Rows already
        // written from the selection are left out.
        for (const QModelIndex& I : Indexes)
            if (const auto* N = static_cast<PFileViewData>(I.internalPointer()); N && N->RecNo > 0 && !Seen.contains(N->RecNo))
                Seen << N->RecNo;
        Out << Seen;
        auto* Data = new QMimeData;
        Data->setData(NodesMime(), Bytes);
        return Data;
    }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        if (!Index.isValid()) return QVariant();
        const auto* N = static_cast<PFileViewData>(Index.internalPointer());
        TDataStore* S = FTree->FStore;
        switch (Role) {
        case Qt::DisplayRole:
            return FTree->NodeText(N, Index.column());
        case Qt::CheckStateRole:
            if (N->HasCheckBox && Index.column() == FTree->FMainColumn) return int(N->Check);
            return QVariant();
        case Qt::TextAlignmentRole: {
            const TField* F = S && Index.column() < FTree->FColumnFields.size() ? S->FindField(FTree->FColumnFields[Index.column()]) : nullptr;
            return int((RightAligned(F) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        case Qt::ForegroundRole:
            // The note is grey and files changed lately are blue. New is tested again for the font
            // below, which is why date columns are measured in bold.
            if (N->Role == firFilter) return QColor(Qt::gray);
            if (N->New) return QColor(75, 113, 166);
            return QVariant();
        case Qt::FontRole:
            if (N->New || N->Role == firGroup) {
                QFont F = FTree->font();
                F.setBold(true);
                return F;
            }
            return QVariant();
        case Qt::DecorationRole:
            if (FTree->ShowIcons && S && Index.column() == FTree->FMainColumn && N->Role != firFilter && N->RecNo > 0 &&
                S->HasField(QStringLiteral("FilePath")))
                return FTree->FIcons->Get(S->Value(N->RecNo, QStringLiteral("FilePath")).toString(), S->IsFolder(N->RecNo));
            return QVariant();
        default:
            return QVariant();
        }
    }
    // Takes ticks made in the view or by the Space key and reports them through OnChecked.
    // SetCheckState changes the same node field without that call, so code that sets marks does
    // not trigger the handler.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override
    {
        if (Role != Qt::CheckStateRole || !Index.isValid()) return false;
        auto* N = static_cast<PFileViewData>(Index.internalPointer());
        if (!N->HasCheckBox) return false;
        N->Check = Qt::CheckState(Value.toInt());
        Changed(N);
        if (FTree->OnChecked) FTree->OnChecked(N);
        return true;
    }

private:
    TFileViewTree* FTree;
    bool FResetting = false;
};

namespace {

// Draws Boolean cells through the tree's handler instead of as text.
class TFileViewDelegate : public QStyledItemDelegate {
public:
    explicit TFileViewDelegate(TFileViewTree* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}
    // Paints the selection itself, in a colour that depends on the focus, and then clears
    // State_Selected so that the base class neither paints its own highlight nor switches the text
    // colour. A Boolean cell of a file row is left to OnPaintBoolean, which is called for true
    // values; for false the cell stays empty.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem Opt = Option;
        if (Opt.state & QStyle::State_Selected) {
            const QColor Fill = FTree->hasFocus() ? QColor(204, 230, 255).lighter(105) : QColor(0xF0, 0xF0, 0xF0);
            Painter->fillRect(Opt.rect, Fill);
            Opt.state &= ~QStyle::State_Selected;
        }
        const PFileViewData N = FTree->NodeAt(Index);
        TDataStore* S = FTree->Store();
        const QString Field = FTree->ColumnField(Index.column());
        const TField* F = S ? S->FindField(Field) : nullptr;
        if (N && F && F->DataType() == ftBoolean && N->Role == firFile && N->RecNo > 0) {
            if (FTree->OnPaintBoolean && S->Value(N->RecNo, Field).toBool()) FTree->OnPaintBoolean(*Painter, Opt.rect, Field);
        } else {
            QStyledItemDelegate::paint(Painter, Opt, Index);
        }
        // The focused cell of the focused row.
        if (Index == FTree->currentIndex()) {
            const bool Focus = FTree->hasFocus();
            Painter->save();
            Painter->setPen(Focus ? QColor(85, 170, 255) : QColor(0x80, 0x80, 0x80));
            // Pulled in by one pixel because drawRect puts its right and bottom lines just outside
            // the given width and height.
            Painter->drawRect(Opt.rect.adjusted(0, 0, -1, -1));
            Painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QSize Base = QStyledItemDelegate::sizeHint(Option, Index);
        const PFileViewData N = FTree->NodeAt(Index);
        // Gives the height of a several-line note; with uniform row heights the view does not ask
        // for every row.
        return QSize(Base.width(), N ? FTree->NodeHeight(N) : FTree->DefaultNodeHeight());
    }

private:
    TFileViewTree* FTree;
};

} // namespace

// ---------------------------------------------------------------------------

// The header: a click on the main column's check box fixes the column; the
// fixed column's caption stays at the left edge while the list scrolls.
// The other captions can be dragged to a new order; the main column's can't.
class TFileViewHeader : public QHeaderView {
public:
    explicit TFileViewHeader(TFileViewTree* Tree) : QHeaderView(Qt::Horizontal, Tree), FTree(Tree) {}

protected:
    // The first 24 pixels of the main caption act as its check box; a left click there switches
    // the fixed state and goes no further. Any other press on that caption reaches the base class
    // with moving switched off, so it can still sort but not drag the column.
    void mousePressEvent(QMouseEvent* Event) override
    {
        const int Main = FTree->FMainColumn;
        // A frozen caption is painted at 0 although its section has scrolled away. The section
        // found under the mouse may then be another one, so the test below does not insist on Main
        // in that case.
        const int Left = FTree->MainFrozen() ? 0 : sectionViewportPosition(Main);
        const int X = int(Event->position().x()) - Left;
        if (Event->button() == Qt::LeftButton && logicalIndexAt(Event->position().toPoint()) >= 0 && X >= 0 && X < 24
            && (FTree->MainFrozen() || logicalIndexAt(Event->position().toPoint()) == Main)) {
            FTree->SetMainColumnFixed(!FTree->FMainFixed);
            Event->accept();
            return;
        }
        // The main column can't be dragged (where it is drawn fixed included).
        const bool OnMain = logicalIndexAt(Event->position().toPoint()) == Main
                            || (FTree->MainFrozen() && X >= 0 && X < sectionSize(Main));
        FMoveHeld = OnMain && sectionsMovable();
        if (FMoveHeld) setSectionsMovable(false);
        QHeaderView::mousePressEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        QHeaderView::mouseReleaseEvent(Event);
        // Given back after the base class has finished the press, so that the next press on
        // another caption can drag again.
        if (FMoveHeld) setSectionsMovable(true);
        FMoveHeld = false;
    }
    // The base class paints the captions at their scrolled places; the main one is then painted
    // once more over them at the left edge.
    void paintEvent(QPaintEvent* Event) override
    {
        QHeaderView::paintEvent(Event);
        if (!FTree->MainFrozen()) return;
        QPainter P(viewport());
        const QRect R(0, 0, sectionSize(FTree->FMainColumn), height());
        P.fillRect(R, palette().button());
        paintSection(&P, R, FTree->FMainColumn);
    }

private:
    TFileViewTree* FTree;
    // Moving is off while the main column's caption is pressed.
    bool FMoveHeld = false;
};

TFileViewTree::TFileViewTree(QWidget* Parent) : QTreeView(Parent), FIcons(std::make_unique<TFileIcons>())
{
    setHeader(new TFileViewHeader(this));
    FModel = new TFileViewModel(this);
    setModel(FModel);
    // 22 pixels at 96 dpi, in proportion on denser screens (33 at 144 dpi) and not less than 22.
    FDefaultNodeHeight = std::max(22, 22 * logicalDpiY() / 96);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(false);
    setAcceptDrops(false);
    setItemDelegate(new TFileViewDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    // Columns are dragged to a new order, never in front of the main column
    // nor the main column itself: such a move is put back.
    header()->setSectionsMovable(true);
    header()->setFirstSectionMovable(true);
    // The signal comes after the move. With the main column first, dragging another column from
    // position 2 to 0 pushes the main one to 1; 0 is less than 1, so the column goes back from 0
    // to 2. FMovingBack keeps the signal of that second move from being handled again.
    connect(header(), &QHeaderView::sectionMoved, this, [this](int Column, int OldVisual, int NewVisual) {
        if (FMovingBack || (Column != FMainColumn && NewVisual >= header()->visualIndex(FMainColumn))) return;
        FMovingBack = true;
        header()->moveSection(NewVisual, OldVisual);
        FMovingBack = false;
    });
    // A date is never cut: a date column shown, loaded, or dragged narrower
    // than a whole date keeps that width.
    connect(header(), &QHeaderView::sectionResized, this, [this](int Column, int, int Size) {
        // The correction sends this signal once more, but then Size equals Least and the handler
        // does nothing. Size 0 is let through, since that is what hiding a column reports.
        const int Least = DateColumnWidth(Column);
        if (Size > 0 && Size < Least && !isColumnHidden(Column)) header()->resizeSection(Column, Least);
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        // A second click on the ascending sort column turns it round; any other click starts
        // ascending.
        SortBy(Column, Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    // These connections must follow setModel, which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        if (OnFocusChanged) OnFocusChanged(NodeAt(Current));
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        if (OnDoubleClick) OnDoubleClick(NodeAt(Index));
    });
    // Follows row changes alone; moving along a row with Left and Right does not come here.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FocusFilledColumn(); });
}

TFileViewTree::~TFileViewTree() = default;

QString TFileViewTree::ColumnField(int Column) const
{
    return Column >= 0 && Column < FColumnFields.size() ? FColumnFields[Column] : QString();
}

int TFileViewTree::ColByName(const QString& Field) const
{
    for (int i = 0; i < FColumnFields.size(); ++i)
        if (FColumnFields[i].compare(Field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Switches to another store, or to none, and drops every node together with the tables that point
// at nodes. No rows are added here; that is left to LoadData. A field's position in FColumnFields
// is its logical column number, which stays the same when the user drags columns about.
void TFileViewTree::SetStore(TDataStore* Value)
{
    FModel->Reset([&] {
        FStore = Value;
        FModel->Root.Children.clear();
        FGroupHash.clear();
        FNodeByRec.clear();
        FColumnFields.clear();
        if (!FStore) return;
        for (int i = 0; i < FStore->FieldCount(); ++i)
            if (IsStoreFieldVisible(FStore->Field(i))) FColumnFields.append(FStore->Field(i).FieldName());
    });
    if (!FStore) return;
    // Done after the reset, when the header knows the new columns. A field that is not Visible
    // still gets a column, a hidden one.
    for (int i = 0; i < FColumnFields.size(); ++i) setColumnHidden(i, !FStore->FindField(FColumnFields[i])->Visible);
    // When the main field has no column, ColByName answers -1 and the first column takes its
    // place.
    FMainColumn = std::max(0, ColByName(FStore->MainField()));
    FSortColumn = ColByName(QStringLiteral("OrderID"));
    if (FSortColumn < 0) FSortColumn = FMainColumn;
    FSortOrder = Qt::AscendingOrder;
    setRootIsDecorated(!FStore->GroupField().isEmpty());
    header()->setSortIndicator(FSortColumn, FSortOrder);
}

// Finds or makes the top-level node of a group. Keys are trimmed and compared case-folded, so
// "Docs" and " docs " meet in one group that shows the spelling met first. An empty key gives Root
// itself with IgnoreEmptyGroup, otherwise a group captioned EmptyCaption. OwnerID is taken over
// just when the node is made.
PFileViewData TFileViewTree::GroupNode(const QString& AKey, int OwnerID)
{
    const QString Key = AKey.trimmed();
    if (Key.isEmpty() && IgnoreEmptyGroup) return &FModel->Root;
    const QString HashKey = Key.toCaseFolded();
    if (auto It = FGroupHash.find(HashKey); It != FGroupHash.end()) return *It;
    auto G = std::make_unique<TFileViewData>();
    G->Role = firGroup;
    G->Text = Key.isEmpty() ? EmptyCaption : Key;
    G->RecNo = OwnerID;
    PFileViewData Node = FModel->AddChild(&FModel->Root, std::move(G));
    FGroupHash.insert(HashKey, Node);
    return Node;
}

void TFileViewTree::AddFileNode(PFileViewData Parent, int RecNo)
{
    auto N = std::make_unique<TFileViewData>();
    N->Role = firFile;
    N->RecNo = RecNo;
    if (FStore->HasField(QStringLiteral("ModifyDate"))) {
        const QVariant V = FStore->Value(RecNo, QStringLiteral("ModifyDate"));
        if (V.isValid() && !V.isNull()) {
            const QDateTime D = DateTimeUtil::ToQDateTime(V.toDouble());
            // New means changed less than 259200 seconds ago: a file of 71 hours counts, one of 73
            // does not. This is worked out when the node is made and does not age afterwards.
            N->New = D.secsTo(QDateTime::currentDateTime()) < 3 * 24 * 3600;
        }
    }
    N->HasCheckBox = HasCheckBox(RecNo);
    PFileViewData Added = FModel->AddChild(Parent, std::move(N));
    // A record may have several nodes; the table keeps the one added first.
    if (!FNodeByRec.contains(RecNo)) FNodeByRec.insert(RecNo, Added);
}

bool TFileViewTree::HasCheckBox(int RecNo) const
{
    if (!CheckSupport || (!CheckFolders && FStore->IsFolder(RecNo))) return false;
    // CanCheckRecord takes no record number and judges the current record, so the store is moved
    // to the row first. Callers should not count on the store's position staying where it was.
    FStore->Locate(RecNo);
    return FStore->CanCheckRecord();
}

// With StartRecNo of 0 or less the tree is rebuilt from the store, otherwise the records from that
// number on are added to it. Both ways end with the same steps: row heights, unfolding, sorting,
// numbering and hiding. A pending automatic fit is used up by the first load.
void TFileViewTree::LoadData(int StartRecNo)
{
    if (!FStore) return;
    const bool AutoFit = FNeedAutoFit;
    FNeedAutoFit = false;
    const QString Group = FStore->GroupField();
    auto AddNodes = [&] {
        for (int r = StartRecNo; r <= FStore->RecordCount(); ++r) {
            if (!FStore->IsVisible(r)) continue;
            PFileViewData Parent = &FModel->Root;
            // Folders stay at the top level even when the files are grouped.
            if (!Group.isEmpty() && !FStore->IsFolder(r))
                Parent = GroupNode(FStore->DisplayText(r, Group), FStore->Value(r, QStringLiteral("OwnerID")).toInt());
            AddFileNode(Parent, r);
        }
        if (FilterVisible) {
            auto F = std::make_unique<TFileViewData>();
            F->Role = firFilter;
            F->RecNo = -1;
            F->Text = FFilterCaption;
            FModel->AddChild(&FModel->Root, std::move(F));
        }
    };
    setUpdatesEnabled(false);
    if (StartRecNo <= 0) {
        // A whole list is built in one go, the view told once.
        StartRecNo = 1;
        FModel->Reset([&] {
            FModel->Root.Children.clear();
            FGroupHash.clear();
            FNodeByRec.clear();
            AddNodes();
        });
    } else {
        // The note is taken off so that AddNodes can put a fresh one behind the new rows.
        if (!FModel->Root.Children.empty() && FModel->Root.Children.back()->Role == firFilter)
            FModel->TakeChild(FModel->Root.Children.back().get());
        AddNodes();
    }
    UpdateRowHeights();
    expandAll();
    Resort();
    // Manual order: number the rows in the order shown.
    const int OrderCol = ColByName(QStringLiteral("OrderID"));
    if (OrderCol >= 0 && FStore->FindField(QStringLiteral("OrderID"))->Visible) {
        // Has to follow Resort, as the tree order is what gets numbered. If records 7, 3 and 5
        // stand in that order, their OrderID becomes 1, 2 and 3. Hidden rows are numbered too.
        int Counter = 0;
        for (PFileViewData N : Nodes())
            if (N->RecNo > 0) FStore->SetValue(N->RecNo, QStringLiteral("OrderID"), ++Counter);
    }
    ApplyHidden();
    setUpdatesEnabled(true);
    // Measured after the rows are in place, and just once per request for a fit.
    if (AutoFit) FitColumns();
    // The note's text spans the whole width.
    if (!FModel->Root.Children.empty() && FModel->Root.Children.back()->Role == firFilter)
        setFirstColumnSpanned(int(FModel->Root.Children.size()) - 1, QModelIndex(), true);
    if (StartRecNo == 1 && !FModel->Root.Children.empty()) SetFocusedNode(FModel->Root.Children.front().get());
}

// Brings one record's node in line with the store and returns it, or null when the record has
// none. Without groups a repaint is enough. With groups the row may belong elsewhere now, and is
// then moved together with its children. Sorting is put off, as such changes tend to come in
// numbers while details load.
PFileViewData TFileViewTree::UpdateRecord(int RecNo)
{
    PFileViewData Node = Find(RecNo);
    if (Node) {
        const QString Group = FStore->GroupField();
        if (Group.isEmpty()) {
            FModel->Changed(Node);
        } else {
            SetHidden(Node, !FStore->IsVisible(RecNo));
            PFileViewData NewGroup = FStore->IsFolder(RecNo)
                ? &FModel->Root
                : GroupNode(FStore->DisplayText(RecNo, Group), FStore->Value(RecNo, QStringLiteral("OwnerID")).toInt());
            if (Node->Parent == NewGroup) {
                // An owner's children are collected by OwnerID, so they are gathered anew instead
                // of being compared one by one.
                if (FStore->Value(RecNo, QStringLiteral("IsOwner")).toBool()) RebuildOwnerChildren(Node, RecNo);
                else FModel->Changed(Node);
            } else {
                // Asked before the node is taken out, because the view gives the focus to another
                // row as soon as this one disappears.
                const bool WasCurrent = FocusedNode() == Node;
                PFileViewData Old = Node->Parent;
                // The node object itself moves, so pointers to it in FNodeByRec stay valid.
                Node = FModel->AddChild(NewGroup, FModel->TakeChild(Node));
                if (Old != &FModel->Root && Old->Children.empty()) {
                    FGroupHash.remove(Old->Text.toCaseFolded());
                    FModel->TakeChild(Old);
                }
                // The group may have been made just now, and new nodes start folded.
                expand(IndexOf(NewGroup));
                if (WasCurrent) SetFocusedNode(Node);
            }
        }
    }
    ResortLater();
    return Node;
}

// Lists the nodes depth first, each parent before its children, hidden ones and the note included.
// The list is built anew at each call, so avoid calling it inside a loop over rows. The pointers
// last until nodes are removed.
std::vector<PFileViewData> TFileViewTree::Nodes() const
{
    std::vector<PFileViewData> Out;
    std::function<void(const TFileViewData&)> Walk = [&](const TFileViewData& P) {
        for (const auto& C : P.Children) {
            Out.push_back(C.get());
            Walk(*C);
        }
    };
    Walk(FModel->Root);
    return Out;
}

PFileViewData TFileViewTree::Find(int RecNo) const
{
    // Group nodes carry their owner's number and come first in tree order.
    const bool Groups = FStore && !FStore->GroupField().isEmpty();
    if (!Groups) return FNodeByRec.value(RecNo, nullptr);
    for (PFileViewData N : Nodes())
        if (N->RecNo == RecNo) return N;
    return nullptr;
}

PFileViewData TFileViewTree::NodeAt(const QModelIndex& Index) const
{
    return Index.isValid() ? static_cast<PFileViewData>(Index.internalPointer()) : nullptr;
}

QModelIndex TFileViewTree::IndexOf(PFileViewData Node, int Column) const
{
    return FModel->IndexOf(Node, Column);
}

PFileViewData TFileViewTree::FocusedNode() const
{
    return NodeAt(currentIndex());
}

// Makes the node current and the single selected row. Null, or a node that is not in the tree,
// clears the current index.
void TFileViewTree::SetFocusedNode(PFileViewData Node)
{
    const QModelIndex I = IndexOf(Node, std::min(FMainColumn, FModel->columnCount() - 1));
    if (!I.isValid()) setCurrentIndex(QModelIndex());
    else selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The result follows the tree order and not the order of clicking, which lets a drag of several
// rows keep their sequence.
std::vector<PFileViewData> TFileViewTree::SelectedNodes() const
{
    std::vector<PFileViewData> Out;
    for (PFileViewData N : Nodes()) {
        const QModelIndex I = IndexOf(N);
        if (selectionModel()->isRowSelected(I.row(), I.parent())) Out.push_back(N);
    }
    return Out;
}

// Repaints just when the mark really changes and does nothing for a node without a check box.
void TFileViewTree::SetCheckState(PFileViewData Node, Qt::CheckState State)
{
    if (!Node || !Node->HasCheckBox || Node->Check == State) return;
    Node->Check = State;
    FModel->Changed(Node);
}

void TFileViewTree::SetCheckBoxes(bool Enabled)
{
    for (PFileViewData N : Nodes())
        if (N->Role == firFile && N->RecNo > 0) {
            // Only the box is switched; the node's Check value stays and shows again when boxes
            // come back.
            N->HasCheckBox = Enabled && HasCheckBox(N->RecNo);
            FModel->Changed(N);
        }
}

void TFileViewTree::SetHidden(PFileViewData Node, bool Hidden)
{
    if (!Node) return;
    // The node's flag is what counts. The view's own state is lost with a rebuild, and ApplyHidden
    // restores it from here.
    Node->Hidden = Hidden;
    const QModelIndex I = IndexOf(Node);
    // Telling the view costs even when nothing changes: long lists are
    // filtered row by row.
    if (I.isValid() && isRowHidden(I.row(), I.parent()) != Hidden) setRowHidden(I.row(), I.parent(), Hidden);
}

void TFileViewTree::ApplyHidden()
{
    for (PFileViewData N : Nodes()) SetHidden(N, N->Hidden);
}

// Looks for the nearest visible node without children before or after Node, across group borders.
// The filter note can be returned too, since it has no children. Null means that the end is
// reached or that Node is not in the tree.
PFileViewData TFileViewTree::NextLeaf(PFileViewData Node, bool bUp) const
{
    const std::vector<PFileViewData> All = Nodes();
    auto It = std::find(All.begin(), All.end(), Node);
    if (It == All.end()) return nullptr;
    if (bUp) {
        while (It != All.begin()) {
            --It;
            if ((*It)->Children.empty() && !(*It)->Hidden) return *It;
        }
    } else {
        for (++It; It != All.end(); ++It)
            if ((*It)->Children.empty() && !(*It)->Hidden) return *It;
    }
    return nullptr;
}

// Exchanges the OrderID of the node with that of its next visible leaf in the wanted direction: a
// row numbered 3 that moves up past a row numbered 2 becomes 2, the other 3. At either end there
// is no partner and nothing changes.
void TFileViewTree::Move(PFileViewData Node, bool bUp)
{
    if (!Node || Node->RecNo <= 0) return;
    PFileViewData Other = Node;
    do {
        Other = NextLeaf(Other, bUp);
    } while (Other && Other->RecNo <= 0);
    // The loop above has passed over the note, which has no record and so no OrderID to exchange.
    if (!Other) return;
    const QVariant A = FStore->Value(Node->RecNo, QStringLiteral("OrderID"));
    FStore->SetValue(Node->RecNo, QStringLiteral("OrderID"), FStore->Value(Other->RecNo, QStringLiteral("OrderID")));
    FStore->SetValue(Other->RecNo, QStringLiteral("OrderID"), A);
    Resort();
}

// Renumbers every record so that the dragged rows follow Target. With A, B, C, D and A dropped on
// C, A is passed over, B gets 1, C 2, then A 3 and D 4, which gives B, C, A, D. A target that is
// itself dragged keeps its place and the other dragged rows follow it. A drop below the rows
// counts as a drop on the last node.
void TFileViewTree::ProcessDragDrop(const std::vector<PFileViewData>& Dragged, PFileViewData Target)
{
    const std::vector<PFileViewData> All = Nodes();
    if (!Target && !All.empty()) Target = All.back();
    int Counter = 0;
    auto Number = [&](PFileViewData N) {
        if (N->RecNo > 0) FStore->SetValue(N->RecNo, QStringLiteral("OrderID"), ++Counter);
    };
    for (PFileViewData N : All) {
        const bool IsDragged = std::find(Dragged.begin(), Dragged.end(), N) != Dragged.end();
        if (!IsDragged || N == Target) Number(N);
        if (N == Target)
            for (PFileViewData D : Dragged)
                if (D != Target) Number(D);
    }
    SetSortField(QStringLiteral("OrderID"));
    Resort();
}

QString TFileViewTree::SortField() const
{
    return ColumnField(FSortColumn);
}

// Chooses the column without sorting; Resort has to follow. A field that has no column leaves the
// choice as it was.
void TFileViewTree::SetSortField(const QString& Field)
{
    const int C = ColByName(Field);
    if (C >= 0) FSortColumn = C;
}

void TFileViewTree::SortBy(int Column, Qt::SortOrder Order)
{
    FSortColumn = Column;
    FSortOrder = Order;
    Resort();
}

void TFileViewTree::SetFilterCaption(const QString& Value)
{
    FFilterCaption = Value;
    for (const auto& C : FModel->Root.Children)
        if (C->Role == firFilter) {
            C->Text = Value;
            FModel->Changed(C.get());
        }
    // The number of lines in the caption decides the height of the note's row.
    UpdateRowHeights();
}

// Compares names the way people read them: in "file2" and "file10" the runs "2" and "10" differ in
// length, so "file2" comes first. Digits are compared as text after leading zeros are removed, so
// a run of any length works without overflow.
int TFileViewTree::CompareLogical(const QString& A, const QString& B)
{
    // Set up once per thread, as making a collator for each comparison would be slow.
    static thread_local QCollator Collator = [] {
        QCollator C(QLocale::c());
        C.setNumericMode(true);
        C.setCaseSensitivity(Qt::CaseInsensitive);
        return C;
    }();
    // Runs of digits compare by value; the rest ignoring letter case.
    int i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        if (A[i].isDigit() && B[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < A.size() && A[ei].isDigit()) ++ei;
            while (ej < B.size() && B[ej].isDigit()) ++ej;
            QString Da = A.mid(i, ei - i), Db = B.mid(j, ej - j);
            while (Da.size() > 1 && Da.startsWith(QLatin1Char('0'))) Da.remove(0, 1);
            while (Db.size() > 1 && Db.startsWith(QLatin1Char('0'))) Db.remove(0, 1);
            // Without leading zeros the longer run is the larger number; runs of equal length
            // compare digit by digit.
            if (Da.size() != Db.size()) return Da.size() < Db.size() ? -1 : 1;
            if (const int c = Da.compare(Db)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            // Letters compared case-folded, one by one (no texts made: long
            // lists are sorted by this).
            const char16_t a = A[i].toCaseFolded().unicode(), b = B[j].toCaseFolded().unicode();
            if (a != b) return a < b ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // One text has run out, and the shorter goes first: "abc" before "abcd".
    if (i < A.size()) return 1;
    if (j < B.size()) return -1;
    return Collator.compare(A, B) < 0 ? -1 : 0;
}

// Gathers what one node is compared by. Groups and the note go by their text. A folder goes by its
// "Name" field, when the store has one, whatever column is sorted, since folder rows show little
// else. Under OrderID it uses its number like the files.
TFileViewTree::TSortKey TFileViewTree::SortKey(const TFileViewData* N, int FieldIdx, int NameIdx, bool OrderCol) const
{
    TSortKey K;
    K.Node = N;
    if (N->RecNo < 0 || N->Role == firGroup) {
        K.Value = N->Text;
        K.Text = true;
        return K;
    }
    K.Folder = FStore->IsFolder(N->RecNo);
    const TField* F = FieldIdx >= 0 ? &FStore->Field(FieldIdx) : nullptr;
    K.Text = K.Folder || (F && (F->DataType() == ftWideString || F->DataType() == ftString));
    if (K.Folder && !OrderCol && NameIdx >= 0) K.Value = FStore->DisplayText(N->RecNo, NameIdx);
    else K.Value = FStore->Value(N->RecNo, FieldIdx);
    return K;
}

// Under OrderID the numbers alone decide, so folders may stand among files. Otherwise folders
// precede files, texts go through CompareLogical, missing values precede present ones, and the
// rest compares by type. Values that cannot be ordered count as equal. Resort turns the result
// round for a descending sort, which puts folders and missing values at the other end.
int TFileViewTree::CompareKeys(const TSortKey& A, const TSortKey& B, bool OrderCol)
{
    if (A.Node == B.Node) return 0;
    if (OrderCol) {
        const qint64 a = A.Value.toLongLong(), b = B.Value.toLongLong();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (A.Folder != B.Folder) return A.Folder ? -1 : 1;
    if (A.Text || A.Node->Role == firGroup) return CompareLogical(A.Value.toString(), B.Value.toString());
    const bool NullA = !A.Value.isValid() || A.Value.isNull(), NullB = !B.Value.isValid() || B.Value.isNull();
    if (NullA || NullB) return NullA == NullB ? 0 : NullA ? -1 : 1;
    const QPartialOrdering O = QVariant::compare(A.Value, B.Value);
    return O == QPartialOrdering::Less ? -1 : O == QPartialOrdering::Greater ? 1 : 0;
}

void TFileViewTree::ResortLater()
{
    // Later calls join the pending sort and do not push it back, so a steady stream of changes
    // still gets sorted every 200 ms.
    if (FResortPending) return;
    FResortPending = true;
    // At most one sort per 200 ms while rows keep changing.
    QTimer::singleShot(200, this, [this] {
        FResortPending = false;
        Resort();
    });
}

// Sorts the children of each node separately, so rows do not leave their group. It runs within
// Layout, which carries selection and focus along, and it also sets the header's arrow.
void TFileViewTree::Resort()
{
    if (!FStore) return;
    const int Column = FSortColumn >= 0 ? FSortColumn : FMainColumn;
    const bool Desc = FSortColumn >= 0 && FSortOrder == Qt::DescendingOrder;
    header()->setSortIndicator(Column, Desc ? Qt::DescendingOrder : Qt::AscendingOrder);
    const QString Field = ColumnField(Column);
    const int FieldIdx = FStore->FieldIndex(Field);
    const int NameIdx = FStore->FieldIndex(QStringLiteral("Name"));
    const bool OrderCol = Field.compare(QLatin1String("OrderID"), Qt::CaseInsensitive) == 0;
    FModel->Layout([&] {
        std::function<void(TFileViewData&)> Sort = [&](TFileViewData& P) {
            // Each node's value is read once, not at every comparison.
            std::vector<TSortKey> Keys;
            Keys.reserve(P.Children.size());
            for (size_t i = 0; i < P.Children.size(); ++i) {
                Keys.push_back(SortKey(P.Children[i].get(), FieldIdx, NameIdx, OrderCol));
                // The place before sorting; the nodes are fetched by it once the keys are in
                // order.
                Keys.back().Index = i;
            }
            // A stable sort leaves rows with equal keys in their present order, so repeated
            // sorting does not make them jump.
            std::stable_sort(Keys.begin(), Keys.end(), [&](const TSortKey& a, const TSortKey& b) {
                // The filter note stays last in either direction.
                if (a.Node->Role == firFilter || b.Node->Role == firFilter)
                    return b.Node->Role == firFilter && a.Node->Role != firFilter;
                const int c = CompareKeys(a, b, OrderCol);
                return Desc ? c > 0 : c < 0;
            });
            std::vector<std::unique_ptr<TFileViewData>> Sorted;
            Sorted.reserve(P.Children.size());
            // Just the owning pointers move. The nodes keep their addresses, which FNodeByRec,
            // FGroupHash and the model's indexes depend on.
            for (const TSortKey& K : Keys) Sorted.push_back(std::move(P.Children[K.Index]));
            P.Children = std::move(Sorted);
            // Must be done before Layout looks the indexes up again, because IndexOf trusts Row.
            for (size_t i = 0; i < P.Children.size(); ++i) P.Children[i]->Row = int(i);
            for (auto& C : P.Children) Sort(*C);
        };
        Sort(FModel->Root);
    });
    ApplyHidden();
}

// The note and groups without an owner have text in column 0 alone. A group with an owner's record
// number shows its caption there and the owner's values in the other columns. Folders are limited
// to the main column and OrderID, whatever else the store holds for them.
QString TFileViewTree::NodeText(const TFileViewData* Node, int Column) const
{
    if (Node->Role == firFilter || (Node->Role == firGroup && (Node->RecNo <= 0 || Column == 0)))
        return Column == 0 ? Node->Text : QString();
    if (!FStore || Node->RecNo <= 0) return QString();
    const QString Field = ColumnField(Column);
    if (FStore->IsFolder(Node->RecNo)) {
        if (Column == FMainColumn) return FStore->DisplayText(Node->RecNo, FStore->MainField());
        if (Field.compare(QLatin1String("OrderID"), Qt::CaseInsensitive) == 0) return FStore->DisplayText(Node->RecNo, Field);
        return QString();
    }
    return FStore->DisplayText(Node->RecNo, Field);
}

// Gives each visible column the largest of its content, its caption plus 24 pixels and a minimum
// for its type. If the columns leave space over, they grow in proportion; a list that is too wide
// is not squeezed but scrolls.
void TFileViewTree::FitColumns()
{
    const int Visible = [&] {
        int n = 0;
        for (int i = 0; i < FColumnFields.size(); ++i) n += isColumnHidden(i) ? 0 : 1;
        return n;
    }();
    int Total = 0;
    for (int i = 0; i < FColumnFields.size(); ++i) {
        if (isColumnHidden(i)) continue;
        resizeColumnToContents(i);
        int W = std::max(columnWidth(i), fontMetrics().horizontalAdvance(model()->headerData(i, Qt::Horizontal).toString()) + 24);
        // Details may not be there yet: room for what the column will hold.
        const TField* F = FStore->FindField(FColumnFields[i]);
        if (F) {
            // The field's size stands in for details not loaded yet: a text field of size 255
            // starts at 180 pixels, one of size 6 at 120.
            int Least = 60;
            if (F->IsDateTime()) Least = DateColumnWidth(i);
            else if (IsText(F)) Least = F->Size() > 200 ? 180 : 120;
            else if (F->DataType() == ftBoolean) Least = 40;
            W = std::max(W, Least);
        }
        // A main column of names gets at least a fifth of the width.
        if (i == FMainColumn && IsText(F))
            W = std::max(W, viewport()->width() / 5);
        setColumnWidth(i, W);
        Total += W;
    }
    // Two pixels per column are held back. With Room 600 and Total 300 a column of 180 becomes
    // 360; division rounds down.
    const int Room = viewport()->width() - 2 * Visible;
    if (Visible > 0 && Total > 0 && Total < Room)
        for (int i = 0; i < FColumnFields.size(); ++i)
            if (!isColumnHidden(i)) setColumnWidth(i, columnWidth(i) * Room / Total);
}

void TFileViewTree::keyPressEvent(QKeyEvent* Event)
{
    // Space toggles the check mark of the focused row (or what the owner
    // makes of it), never the selection.
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier) {
        PFileViewData N = FocusedNode();
        // Without a check box Space goes on to the base class. OnCheckKey replaces the toggle
        // entirely; otherwise setData does it, so OnChecked is called as for a mouse click. A
        // partly checked box becomes checked.
        if (N && N->HasCheckBox) {
            if (OnCheckKey) OnCheckKey(N);
            else FModel->setData(IndexOf(N, FMainColumn), int(N->Check == Qt::Checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
            return;
        }
    }
    // Left and Right move the focused column instead of folding rows.
    if ((Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right) && Event->modifiers() == Qt::NoModifier) {
        MoveFocusedColumn(Event->key() == Qt::Key_Right);
        return;
    }
    QTreeView::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// Rows, fonts, dragging, the main column

int TFileViewTree::NodeHeight(const TFileViewData* Node) const
{
    // Two line breaks make three lines, which is 66 pixels at a row height of 22.
    if (Node->Role == firFilter) return int(Node->Text.count(QLatin1Char('\n')) + 1) * FDefaultNodeHeight;
    return FDefaultNodeHeight;
}

void TFileViewTree::UpdateRowHeights()
{
    // Rows of one height are much quicker on long lists: only a note of
    // several lines needs rows of their own heights.
    bool Uniform = true;
    for (const auto& C : FModel->Root.Children)
        if (C->Role == firFilter && C->Text.contains(QLatin1Char('\n'))) Uniform = false;
    // With uniform heights the view measures one row and uses that for the rest, which would cut
    // off a note of several lines.
    setUniformRowHeights(Uniform);
    header()->setFixedHeight(FDefaultNodeHeight);
    scheduleDelayedItemsLayout();
}

// Returns 0 for a column that holds no date, so callers can use it as a lower bound without asking
// for the type first.
int TFileViewTree::DateColumnWidth(int Column) const
{
    const TField* F = FStore ? FStore->FindField(ColumnField(Column)) : nullptr;
    if (!F || !F->IsDateTime()) return 0;
    // New rows are drawn in bold: the widest a date is drawn.
    QFont Bold = font();
    Bold.setBold(true);
    // Dates are written in the user's form: measure the longest ones, two-digit
    // day, month and hour, in the morning and in the afternoon.
    const QFontMetrics Metrics(Bold);
    int Widest = 0;
    for (int Hour : {10, 22}) {
        const QDateTime Sample(QDate(2000, 12, 28), QTime(Hour, 58, 58));
        Widest = std::max(Widest, Metrics.horizontalAdvance(FStore->FormatDateTime(DateTimeUtil::FromQDateTime(Sample))));
    }
    return Widest + 16;
}

// The base class takes the new font first. Columns are only widened here, and those with enough
// room keep the width the user gave them.
void TFileViewTree::changeEvent(QEvent* Event)
{
    QTreeView::changeEvent(Event);
    if (Event->type() != QEvent::FontChange || !FStore) return;
    for (int c = 0; c < FColumnFields.size(); ++c)
        if (!isColumnHidden(c) && columnWidth(c) < DateColumnWidth(c)) setColumnWidth(c, DateColumnWidth(c));
}

// Scales the column widths with the text: from 9 to 12 points the ratio is 4/3, and a column of 90
// becomes 120. A font set in pixels has a pointSize of -1 and gives no ratio, so nothing is done
// then.
void TFileViewTree::SetFontSize(int Size)
{
    const int Old = font().pointSize();
    if (Size <= 0 || Old <= 0) return;
    const double Ratio = double(Size) / Old;
    QFont F = font();
    F.setPointSize(Size);
    setUpdatesEnabled(false);
    setFont(F);
    header()->setFont(F);
    FDefaultNodeHeight = std::max(22, QFontMetrics(F).height() + 6);
    // Text does not shrink as its size does: a date keeps the room it needs.
    for (int c = 0; c < FModel->columnCount(); ++c)
        setColumnWidth(c, std::max(int(std::lround(columnWidth(c) * Ratio)), DateColumnWidth(c)));
    UpdateRowHeights();
    setUpdatesEnabled(true);
}

// The flag lets rows be dragged through the model's flags and makes DraggedNodes accept data. The
// viewport needs its own setting because that is the widget drops arrive at.
void TFileViewTree::SetDragReorder(bool Value)
{
    FDragReorder = Value;
    setDragEnabled(Value);
    setAcceptDrops(Value);
    viewport()->setAcceptDrops(Value);
}

// Turns drag data back into nodes, in the order mimeData wrote them. An empty result means that
// the data is not to be accepted: reordering is off, the format is another one, or the rows come
// from another view. Records that no longer have a node are left out.
std::vector<PFileViewData> TFileViewTree::DraggedNodes(const QMimeData* Data) const
{
    std::vector<PFileViewData> Out;
    if (!FDragReorder || !Data || !Data->hasFormat(TFileViewModel::NodesMime())) return Out;
    QDataStream In(Data->data(TFileViewModel::NodesMime()));
    quint64 Owner = 0;
    QList<int> Rows;
    In >> Owner >> Rows;
    // Rows of another view are not ours to move.
    if (Owner != quint64(quintptr(this))) return Out;
    for (int R : Rows)
        if (PFileViewData N = Find(R)) Out.push_back(N);
    return Out;
}

void TFileViewTree::dragEnterEvent(QDragEnterEvent* Event)
{
    // An enter event is a move event: the same rows are accepted.
    dragMoveEvent(Event);
}

void TFileViewTree::dragMoveEvent(QDragMoveEvent* Event)
{
    // Asked again at every move, so the answer always fits the present state of the tree.
    if (DraggedNodes(Event->mimeData()).empty()) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Qt::MoveAction);
    Event->accept();
}

void TFileViewTree::dropEvent(QDropEvent* Event)
{
    if (!DropRows(Event->mimeData(), Event->position().toPoint())) {
        Event->ignore();
        return;
    }
    // The rows moved by number; the view has nothing to take away.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

// Does the work of a drop from the data and a point in the viewport, and tells whether the rows
// were taken. A point below the rows finds no node, which ProcessDragDrop takes as the end of the
// list.
bool TFileViewTree::DropRows(const QMimeData* Data, const QPoint& At)
{
    const std::vector<PFileViewData> Dragged = DraggedNodes(Data);
    if (Dragged.empty()) return false;
    ProcessDragDrop(Dragged, NodeAt(indexAt(At)));
    viewport()->update();
    return true;
}

// Captions are translated whenever headerData is asked, so announcing a change is enough to have
// them fetched anew.
void TFileViewTree::HeaderTextsChanged()
{
    if (FModel->columnCount() > 0) emit FModel->headerDataChanged(Qt::Horizontal, 0, FModel->columnCount() - 1);
    header()->viewport()->update();
}

void TFileViewTree::SetMainColumnFixed(bool Value)
{
    FMainFixed = Value;
    emit FModel->headerDataChanged(Qt::Horizontal, FMainColumn, FMainColumn);
    header()->viewport()->update();
    viewport()->update();
}

// Tells whether the main column is away from its normal place right now. At a horizontal offset of
// 0 a fixed column is drawn like any other, and the special cases for mouse and painting are
// skipped.
bool TFileViewTree::MainFrozen() const
{
    return FMainFixed && horizontalOffset() > 0 && !isColumnHidden(FMainColumn);
}

QModelIndex TFileViewTree::indexAt(const QPoint& Point) const
{
    const QModelIndex I = QTreeView::indexAt(Point);
    // Over the frozen column a click means the cell that is seen there, not the one scrolled
    // beneath it. This has to agree with visualRect and drawRow, or focus and repaints would land
    // on the wrong cell.
    if (I.isValid() && MainFrozen() && Point.x() < columnWidth(FMainColumn)) return I.siblingAtColumn(FMainColumn);
    return I;
}

QRect TFileViewTree::visualRect(const QModelIndex& Index) const
{
    QRect R = QTreeView::visualRect(Index);
    if (Index.isValid() && Index.column() == FMainColumn && MainFrozen()) R.moveLeft(0);
    return R;
}

void TFileViewTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    QTreeView::drawRow(Painter, Option, Index);
    if (!FMainFixed || isColumnHidden(FMainColumn)) return;
    const QModelIndex Main = Index.siblingAtColumn(FMainColumn);
    const int W = columnWidth(FMainColumn);
    // The right edge of the column where it is drawn: its width when frozen at the left, otherwise
    // its scrolled position plus that width.
    const int Right = MainFrozen() ? W : columnViewportPosition(FMainColumn) + W;
    if (MainFrozen()) {
        // The fixed column over what scrolled under it.
        QStyleOptionViewItem Opt = Option;
        Opt.rect = QRect(0, Option.rect.y(), W, Option.rect.height());
        Painter->fillRect(Opt.rect, palette().base());
        // The base class works out the selection for the cells it draws itself; for this extra
        // cell the state has to be added by hand.
        if (selectionModel()->isRowSelected(Index.row(), Index.parent())) Opt.state |= QStyle::State_Selected;
        itemDelegate(Main)->paint(Painter, Opt, Main);
    }
    // A dotted line at the fixed column's edge.
    Painter->save();
    Painter->setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    Painter->drawLine(Right - 1, Option.rect.top(), Right - 1, Option.rect.bottom());
    Painter->restore();
}

void TFileViewTree::scrollContentsBy(int Dx, int Dy)
{
    QTreeView::scrollContentsBy(Dx, Dy);
    // The fixed column does not move with the rest.
    if (Dx != 0 && FMainFixed) {
        viewport()->update();
        header()->viewport()->update();
    }
}

// Steps in the order seen on screen, which differs from the logical numbers once columns were
// dragged. Hidden columns and empty cells are passed over; if nothing is left on that side, the
// focus stays. NoUpdate moves the current cell and leaves the selection alone.
void TFileViewTree::MoveFocusedColumn(bool bRight)
{
    PFileViewData N = FocusedNode();
    if (!N) return;
    const QHeaderView* H = header();
    for (int V = H->visualIndex(FocusedColumn()) + (bRight ? 1 : -1); V >= 0 && V < H->count(); V += bRight ? 1 : -1) {
        const int Column = H->logicalIndex(V);
        if (isColumnHidden(Column) || NodeText(N, Column).isEmpty()) continue;
        selectionModel()->setCurrentIndex(IndexOf(N, Column), QItemSelectionModel::NoUpdate);
        return;
    }
}

// Called when the current row changes. If the new row has no text in the focused column, the
// nearest filled cell to the left takes the focus, and failing that the main column. The row stays
// the same, so this does not set off currentRowChanged again.
void TFileViewTree::FocusFilledColumn()
{
    PFileViewData N = FocusedNode();
    if (!N || !NodeText(N, FocusedColumn()).isEmpty()) return;
    const QHeaderView* H = header();
    int Column = FMainColumn;
    for (int V = H->visualIndex(FocusedColumn()) - 1; V >= 0; --V)
        if (!isColumnHidden(H->logicalIndex(V)) && !NodeText(N, H->logicalIndex(V)).isEmpty()) {
            Column = H->logicalIndex(V);
            break;
        }
    if (Column != FocusedColumn()) selectionModel()->setCurrentIndex(IndexOf(N, Column), QItemSelectionModel::NoUpdate);
}

// Replaces the children of an owner row by nodes for the visible records whose OwnerID is RecNo.
// The owner is left out, so a record that names itself does not become its own child. The search
// goes through the whole store.
void TFileViewTree::RebuildOwnerChildren(PFileViewData Node, int RecNo)
{
    while (!Node->Children.empty()) {
        // Taken from the back, so no siblings need renumbering. The child is destroyed at the end
        // of each turn.
        std::unique_ptr<TFileViewData> Child = FModel->TakeChild(Node->Children.back().get());
        // The table may hold another node of the same record, whose entry has to stay.
        if (FNodeByRec.value(Child->RecNo) == Child.get()) FNodeByRec.remove(Child->RecNo);
    }
    for (int r = 1; r <= FStore->RecordCount(); ++r)
        if (r != RecNo && FStore->IsVisible(r) && FStore->Value(r, QStringLiteral("OwnerID")).toInt() == RecNo) AddFileNode(Node, r);
    FModel->Changed(Node);
    expand(IndexOf(Node));
}
