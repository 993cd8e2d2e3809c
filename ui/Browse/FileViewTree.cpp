#include "ui/Browse/FileViewTree.h"

#include <QCollator>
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
TFileIcons::~TFileIcons() = default;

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

class TFileViewModel : public QAbstractItemModel {
public:
    explicit TFileViewModel(TFileViewTree* Tree) : QAbstractItemModel(Tree), FTree(Tree) {}

    TFileViewData Root;

    void Reset(const std::function<void()>& Work)
    {
        beginResetModel();
        Work();
        endResetModel();
    }
    void Layout(const std::function<void()>& Work)
    {
        emit layoutAboutToBeChanged();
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
        if (Node->Row < 0 || Node->Row >= int(Siblings.size()) || Siblings[size_t(Node->Row)].get() != Node) return QModelIndex();
        return createIndex(Node->Row, Column, const_cast<TFileViewData*>(Node));
    }
    void Changed(const TFileViewData* Node)
    {
        const QModelIndex A = IndexOf(Node, 0);
        if (A.isValid()) emit dataChanged(A, IndexOf(Node, columnCount() - 1));
    }
    // Adds a child at the end, telling the view.
    PFileViewData AddChild(PFileViewData Parent, std::unique_ptr<TFileViewData> Node)
    {
        Node->Parent = Parent;
        const int Row = int(Parent->Children.size());
        Node->Row = Row;
        beginInsertRows(Parent == &Root ? QModelIndex() : IndexOf(Parent, 0), Row, Row);
        Parent->Children.push_back(std::move(Node));
        endInsertRows();
        return Parent->Children.back().get();
    }
    std::unique_ptr<TFileViewData> TakeChild(PFileViewData Node)
    {
        PFileViewData Parent = Node->Parent;
        auto& S = Parent->Children;
        for (size_t i = 0; i < S.size(); ++i)
            if (S[i].get() == Node) {
                beginRemoveRows(Parent == &Root ? QModelIndex() : IndexOf(Parent, 0), int(i), int(i));
                auto Taken = std::move(S[i]);
                S.erase(S.begin() + long(i));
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
        return IndexOf(N->Parent, 0);
    }
    int rowCount(const QModelIndex& Parent) const override
    {
        if (Parent.isValid() && Parent.column() != 0) return 0;
        const TFileViewData* P = Parent.isValid() ? static_cast<PFileViewData>(Parent.internalPointer()) : &Root;
        return int(P->Children.size());
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return std::max<int>(1, int(FTree->FColumnFields.size())); }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || !FTree->FStore || Section >= FTree->FColumnFields.size()) return QVariant();
        const TStoreField* F = FTree->FStore->FindField(FTree->FColumnFields[Section]);
        if (Role == Qt::DisplayRole && F) return F->DisplayName();
        if (Role == Qt::TextAlignmentRole && F) return int((F->RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override
    {
        if (!Index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const auto* N = static_cast<PFileViewData>(Index.internalPointer());
        if (N->HasCheckBox && Index.column() == FTree->FMainColumn) F |= Qt::ItemIsUserCheckable;
        return F;
    }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        if (!Index.isValid()) return QVariant();
        const auto* N = static_cast<PFileViewData>(Index.internalPointer());
        TBrowseStore* S = FTree->FStore;
        switch (Role) {
        case Qt::DisplayRole:
            return FTree->NodeText(N, Index.column());
        case Qt::CheckStateRole:
            if (N->HasCheckBox && Index.column() == FTree->FMainColumn) return int(N->Check);
            return QVariant();
        case Qt::TextAlignmentRole: {
            const TStoreField* F = S && Index.column() < FTree->FColumnFields.size() ? S->FindField(FTree->FColumnFields[Index.column()]) : nullptr;
            return int((F && F->RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        case Qt::ForegroundRole:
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
};

namespace {

// Draws Boolean cells through the tree's handler instead of as text.
class TFileViewDelegate : public QStyledItemDelegate {
public:
    explicit TFileViewDelegate(TFileViewTree* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem Opt = Option;
        if (Opt.state & QStyle::State_Selected) {
            const QColor Fill = FTree->hasFocus() ? QColor(204, 230, 255).lighter(105) : QColor(0xF0, 0xF0, 0xF0);
            Painter->fillRect(Opt.rect, Fill);
            Opt.state &= ~QStyle::State_Selected;
        }
        const PFileViewData N = FTree->NodeAt(Index);
        TBrowseStore* S = FTree->Store();
        const QString Field = FTree->ColumnField(Index.column());
        const TStoreField* F = S ? S->FindField(Field) : nullptr;
        if (N && F && F->Type == sftBoolean && N->Role == firFile && N->RecNo > 0) {
            if (FTree->OnPaintBoolean && S->Value(N->RecNo, Field).toBool()) FTree->OnPaintBoolean(*Painter, Opt.rect, Field);
            return;
        }
        QStyledItemDelegate::paint(Painter, Opt, Index);
    }

private:
    TFileViewTree* FTree;
};

} // namespace

// ---------------------------------------------------------------------------

TFileViewTree::TFileViewTree(QWidget* Parent) : QTreeView(Parent), FIcons(std::make_unique<TFileIcons>())
{
    FModel = new TFileViewModel(this);
    setModel(FModel);
    setItemDelegate(new TFileViewDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        SortBy(Column, Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
        if (OnFocusChanged) OnFocusChanged(NodeAt(Current));
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        if (OnDoubleClick) OnDoubleClick(NodeAt(Index));
    });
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

void TFileViewTree::SetStore(TBrowseStore* Value)
{
    FModel->Reset([&] {
        FStore = Value;
        FModel->Root.Children.clear();
        FGroupHash.clear();
        FNodeByRec.clear();
        FColumnFields.clear();
        if (!FStore) return;
        for (int i = 0; i < FStore->FieldCount(); ++i)
            if (FStore->Field(i).StoreVisible) FColumnFields.append(FStore->Field(i).Name);
    });
    if (!FStore) return;
    for (int i = 0; i < FColumnFields.size(); ++i) setColumnHidden(i, !FStore->FindField(FColumnFields[i])->Visible);
    FMainColumn = std::max(0, ColByName(FStore->MainField()));
    FSortColumn = ColByName(QStringLiteral("OrderID"));
    if (FSortColumn < 0) FSortColumn = FMainColumn;
    FSortOrder = Qt::AscendingOrder;
    setRootIsDecorated(!FStore->GroupField().isEmpty());
    header()->setSortIndicator(FSortColumn, FSortOrder);
}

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
            N->New = D.secsTo(QDateTime::currentDateTime()) < 3 * 24 * 3600;
        }
    }
    N->HasCheckBox = CheckSupport && (CheckFolders || !FStore->IsFolder(RecNo)) && FStore->CanCheckRecord(RecNo);
    PFileViewData Added = FModel->AddChild(Parent, std::move(N));
    if (!FNodeByRec.contains(RecNo)) FNodeByRec.insert(RecNo, Added);
}

void TFileViewTree::LoadData(int StartRecNo)
{
    if (!FStore) return;
    const bool AutoFit = FNeedAutoFit;
    FNeedAutoFit = false;
    const QString Group = FStore->GroupField();
    if (StartRecNo <= 0) {
        FModel->Reset([&] {
            FModel->Root.Children.clear();
            FGroupHash.clear();
            FNodeByRec.clear();
        });
        StartRecNo = 1;
    } else if (!FModel->Root.Children.empty() && FModel->Root.Children.back()->Role == firFilter) {
        FModel->TakeChild(FModel->Root.Children.back().get());
    }
    setUpdatesEnabled(false);
    for (int r = StartRecNo; r <= FStore->RecordCount(); ++r) {
        if (!FStore->IsVisible(r)) continue;
        PFileViewData Parent = &FModel->Root;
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
    expandAll();
    Resort();
    // Manual order: number the rows in the order shown.
    const int OrderCol = ColByName(QStringLiteral("OrderID"));
    if (OrderCol >= 0 && FStore->FindField(QStringLiteral("OrderID"))->Visible) {
        int Counter = 0;
        for (PFileViewData N : Nodes())
            if (N->RecNo > 0) FStore->SetValue(N->RecNo, QStringLiteral("OrderID"), ++Counter);
    }
    ApplyHidden();
    setUpdatesEnabled(true);
    if (AutoFit) FitColumns();
    if (StartRecNo == 1 && !FModel->Root.Children.empty()) SetFocusedNode(FModel->Root.Children.front().get());
}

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
                FModel->Changed(Node);
            } else {
                const bool WasCurrent = FocusedNode() == Node;
                PFileViewData Old = Node->Parent;
                Node = FModel->AddChild(NewGroup, FModel->TakeChild(Node));
                if (Old != &FModel->Root && Old->Children.empty()) {
                    FGroupHash.remove(Old->Text.toCaseFolded());
                    FModel->TakeChild(Old);
                }
                expand(IndexOf(NewGroup));
                if (WasCurrent) SetFocusedNode(Node);
            }
        }
    }
    ResortLater();
    return Node;
}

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

void TFileViewTree::SetFocusedNode(PFileViewData Node)
{
    const QModelIndex I = IndexOf(Node, std::min(FMainColumn, FModel->columnCount() - 1));
    if (!I.isValid()) setCurrentIndex(QModelIndex());
    else selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<PFileViewData> TFileViewTree::SelectedNodes() const
{
    std::vector<PFileViewData> Out;
    for (PFileViewData N : Nodes()) {
        const QModelIndex I = IndexOf(N);
        if (selectionModel()->isRowSelected(I.row(), I.parent())) Out.push_back(N);
    }
    return Out;
}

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
            N->HasCheckBox = Enabled && CheckSupport && (CheckFolders || !FStore->IsFolder(N->RecNo)) && FStore->CanCheckRecord(N->RecNo);
            FModel->Changed(N);
        }
}

void TFileViewTree::SetHidden(PFileViewData Node, bool Hidden)
{
    if (!Node) return;
    Node->Hidden = Hidden;
    const QModelIndex I = IndexOf(Node);
    if (I.isValid()) setRowHidden(I.row(), I.parent(), Hidden);
}

void TFileViewTree::ApplyHidden()
{
    for (PFileViewData N : Nodes()) {
        const QModelIndex I = IndexOf(N);
        setRowHidden(I.row(), I.parent(), N->Hidden);
    }
}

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

void TFileViewTree::Move(PFileViewData Node, bool bUp)
{
    if (!Node || Node->RecNo <= 0) return;
    PFileViewData Other = Node;
    do {
        Other = NextLeaf(Other, bUp);
    } while (Other && Other->RecNo <= 0);
    if (!Other) return;
    const QVariant A = FStore->Value(Node->RecNo, QStringLiteral("OrderID"));
    FStore->SetValue(Node->RecNo, QStringLiteral("OrderID"), FStore->Value(Other->RecNo, QStringLiteral("OrderID")));
    FStore->SetValue(Other->RecNo, QStringLiteral("OrderID"), A);
    Resort();
}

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
}

int TFileViewTree::CompareLogical(const QString& A, const QString& B)
{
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
            if (Da.size() != Db.size()) return Da.size() < Db.size() ? -1 : 1;
            if (const int c = Da.compare(Db)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            const int c = QString(A[i]).compare(QString(B[j]), Qt::CaseInsensitive);
            if (c) return c < 0 ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < A.size()) return 1;
    if (j < B.size()) return -1;
    return Collator.compare(A, B) < 0 ? -1 : 0;
}

int TFileViewTree::CompareNodes(const TFileViewData* A, const TFileViewData* B, int FieldIdx, int NameIdx, bool OrderCol) const
{
    if (A == B) return 0;
    const TStoreField* F = FieldIdx >= 0 ? &FStore->Field(FieldIdx) : nullptr;
    auto Value = [&](const TFileViewData* N, bool& Folder) -> QVariant {
        Folder = false;
        if (N->RecNo < 0 || N->Role == firGroup) return N->Text;
        Folder = FStore->IsFolder(N->RecNo);
        if (Folder && !OrderCol && NameIdx >= 0) return FStore->DisplayText(N->RecNo, NameIdx);
        return FStore->Value(N->RecNo, FieldIdx);
    };
    bool FolderA = false, FolderB = false;
    const QVariant Va = Value(A, FolderA), Vb = Value(B, FolderB);
    if (OrderCol) {
        const qint64 a = Va.toLongLong(), b = Vb.toLongLong();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (FolderA != FolderB) return FolderA ? -1 : 1;
    const bool Text = FolderA || (F && (F->Type == sftWideString || F->Type == sftString)) || A->Role == firGroup;
    if (Text) return CompareLogical(Va.toString(), Vb.toString());
    const bool NullA = !Va.isValid() || Va.isNull(), NullB = !Vb.isValid() || Vb.isNull();
    if (NullA || NullB) return NullA == NullB ? 0 : NullA ? -1 : 1;
    const QPartialOrdering O = QVariant::compare(Va, Vb);
    return O == QPartialOrdering::Less ? -1 : O == QPartialOrdering::Greater ? 1 : 0;
}

void TFileViewTree::ResortLater()
{
    if (FResortPending) return;
    FResortPending = true;
    // At most one sort per 200 ms while rows keep changing.
    QTimer::singleShot(200, this, [this] {
        FResortPending = false;
        Resort();
    });
}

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
            std::stable_sort(P.Children.begin(), P.Children.end(), [&](const auto& a, const auto& b) {
                // The filter note stays last in either direction.
                if (a->Role == firFilter || b->Role == firFilter) return b->Role == firFilter && a->Role != firFilter;
                const int c = CompareNodes(a.get(), b.get(), FieldIdx, NameIdx, OrderCol);
                return Desc ? c > 0 : c < 0;
            });
            for (size_t i = 0; i < P.Children.size(); ++i) P.Children[i]->Row = int(i);
            for (auto& C : P.Children) Sort(*C);
        };
        Sort(FModel->Root);
    });
    ApplyHidden();
}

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
        if (const TStoreField* F = FStore->FindField(FColumnFields[i])) {
            int Least = 60;
            if (F->Type == sftDateTime) Least = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 16;
            else if (F->Type == sftWideString || F->Type == sftString) Least = F->Size > 200 ? 180 : 120;
            else if (F->Type == sftBoolean) Least = 40;
            W = std::max(W, Least);
        }
        // A main column of names gets at least a fifth of the width.
        const TStoreField* Main = FStore->FindField(FColumnFields[i]);
        if (i == FMainColumn && Main && (Main->Type == sftWideString || Main->Type == sftString))
            W = std::max(W, viewport()->width() / 5);
        setColumnWidth(i, W);
        Total += W;
    }
    const int Room = viewport()->width() - 2 * Visible;
    if (Visible > 0 && Total > 0 && Total < Room)
        for (int i = 0; i < FColumnFields.size(); ++i)
            if (!isColumnHidden(i)) setColumnWidth(i, columnWidth(i) * Room / Total);
}

void TFileViewTree::keyPressEvent(QKeyEvent* Event)
{
    // Space toggles the check mark of the focused row.
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier) {
        PFileViewData N = FocusedNode();
        if (N && N->HasCheckBox) {
            FModel->setData(IndexOf(N, FMainColumn), int(N->Check == Qt::Checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
            return;
        }
    }
    QTreeView::keyPressEvent(Event);
}
