/*
 * Runs the wizard dialog: a list of pages on the left, the current page beside it and the buttons
 * below. The list is computed from the wizard's XML and the job's properties and is rebuilt after
 * each page change, since the options chosen decide which pages apply. Next and a click in the
 * list save the current page and go through ShowPage, which makes a page on its first visit and
 * loads it from the properties on each one. Pages are identified by their XML node, because row
 * numbers shift when the list changes. Build has to come before Execute.
 */
#include "ui/Wizard/xWizard.h"

#include "Common/StopSignals.h"
#include "Common/TxmlNode.h"
#include "Common/xUtils.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Dialogs/cmDialog.h"
#include "ui/Dialogs/xTaskDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

// ---- Page list -----------------------------------------------------------------------

TxWizardBox::TxWizardBox(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PageBox"));
    setAutoFillBackground(true);
    setMinimumHeight(120);
}

// For "Mail\Filter" the group is "Mail"; a header is its own group. A page without a group and an
// index out of range, such as -1 for no selection, both give an empty string.
QString TxWizardBox::GroupOf(int Line) const
{
    if (Line < 0 || Line >= int(FPages.size())) return QString();
    const TLine& L = FPages[size_t(Line)];
    if (L.Header) return L.Text;
    const int Sep = L.Text.indexOf(QLatin1Char('\\'));
    return Sep < 0 ? QString() : L.Text.left(Sep);
}

// Turns the flat captions into rows and puts a header before the first page of a group. For
// "Mail\Filter" and "Mail\Dates" the rows are the header "Mail" and the two pages. The header has
// no node and counts as a row, so row numbers differ from positions in Pages.
void TxWizardBox::SetPages(const std::vector<TWizardPageLine>& Pages, const TxmlNode* Selected)
{
    FPages.clear();
    FPageIndex = -1;
    QString Previous;
    for (const TWizardPageLine& P : Pages) {
        const int Sep = P.Caption.indexOf(QLatin1Char('\\'));
        const QString Group = Sep < 0 ? QString() : P.Caption.left(Sep);
        if (!Group.isEmpty() && Group != Previous) {
            // A row whose text equals the group's name serves as its header, so the name isn't
            // listed twice, even if the group comes up again after other pages.
            auto Same = std::find_if(FPages.begin(), FPages.end(), [&](const TLine& L) { return L.Text == Group; });
            if (Same == FPages.end()) FPages.push_back({Group, nullptr, true});
            else Same->Header = true;
        }
        Previous = Group;
        FPages.push_back({P.Caption, P.Node, false});
        // The selection follows the node. If the selected page is no longer in the list, or there
        // is none, the index stays -1.
        if (P.Node == Selected && Selected) FPageIndex = int(FPages.size()) - 1;
    }
    update();
}

void TxWizardBox::SetPageIndex(int Index)
{
    // A header is no page, so selecting one moves on to the row below it, the first page of its
    // group.
    if (Index >= 0 && Index < int(FPages.size()) && FPages[size_t(Index)].Header && Index + 1 < int(FPages.size()))
        ++Index;
    FPageIndex = Index;
    update();
}

const TxmlNode* TxWizardBox::SelectedNode() const
{
    return FPageIndex >= 0 && FPageIndex < int(FPages.size()) ? FPages[size_t(FPageIndex)].Node : nullptr;
}

// Only the group of the selected page is open: headers and ungrouped pages are listed, pages of
// other groups are left out. The result holds indexes into FPages, which painting and hit testing
// both use to get from a screen row to its line.
std::vector<int> TxWizardBox::VisibleRows() const
{
    const QString Current = GroupOf(FPageIndex);
    std::vector<int> Rows;
    for (int i = 0; i < int(FPages.size()); ++i) {
        const QString G = GroupOf(i);
        if (FPages[size_t(i)].Header || G.isEmpty() || G == Current) Rows.push_back(i);
    }
    return Rows;
}

QString TxWizardBox::RowText(int Line) const
{
    const TLine& L = FPages[size_t(Line)];
    const int Sep = L.Text.indexOf(QLatin1Char('\\'));
    return L.Header || Sep < 0 ? L.Text : L.Text.mid(Sep + 1);
}

// The first row starts at 16 pixels and a row is 32 high: y = 50 gives (50 - 16) / 32 = 1, the
// second visible row. The test for less than 16 is needed because integer division rounds toward
// zero, and y = 10 would otherwise hit row 0.
int TxWizardBox::LineAt(const QPoint& P) const
{
    if (P.y() < 16) return -1;
    const std::vector<int> Rows = VisibleRows();
    const int Row = (P.y() - 16) / 32;
    return Row < int(Rows.size()) ? Rows[size_t(Row)] : -1;
}

void TxWizardBox::paintEvent(QPaintEvent*)
{
    QPainter Pt(this);
    Pt.fillRect(rect(), palette().color(QPalette::Button));
    const std::vector<int> Rows = VisibleRows();
    const QString Current = GroupOf(FPageIndex);
    for (int r = 0; r < int(Rows.size()); ++r) {
        const int i = Rows[size_t(r)];
        const TLine& L = FPages[size_t(i)];
        const bool Grouped = !L.Header && !GroupOf(i).isEmpty();
        // The top margin and the row height must stay the same as in LineAt, or clicks would
        // select a row other than the one drawn.
        const QRect R(Grouped ? 40 : 24, 16 + 32 * r, width() - (Grouped ? 40 : 24), 32);
        QFont F = font();
        if (i == FPageIndex) {
            const QColor Sel(204, 230, 255);
            Pt.fillRect(QRect(R.left() - 8, R.top(), width() - R.left() + 8, R.height()), Sel);
            Pt.fillRect(QRect(R.left() - 8, R.top(), 6, R.height()), Sel.darker(125));
            F.setBold(true);
            Pt.setPen(QColor(0, 0, 0));
        } else {
            F.setBold(L.Header);
            Pt.setPen(QColor(64, 64, 64));
        }
        Pt.setFont(F);
        const QString Text = RowText(i);
        Pt.drawText(R, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Text);
        if (L.Header) {
            // A small triangle: down for the open group, right for the others.
            const int X = R.left() + QFontMetrics(F).horizontalAdvance(Text) + 8, Y = R.center().y();
            QPolygon Tri;
            if (L.Text == Current) Tri << QPoint(X - 4, Y - 2) << QPoint(X + 4, Y - 2) << QPoint(X, Y + 2);
            else Tri << QPoint(X - 2, Y - 4) << QPoint(X - 2, Y + 4) << QPoint(X + 2, Y);
            Pt.setBrush(Pt.pen().color());
            Pt.drawPolygon(Tri);
        }
    }
}

// A click on a header is meant for the first page of its group. The current row is therefore
// tested twice, before and after that step, so a click on the header of the open group doesn't
// reload the page already selected.
void TxWizardBox::mousePressEvent(QMouseEvent* E)
{
    int Line = LineAt(E->position().toPoint());
    if (Line < 0 || Line == FPageIndex) return;
    if (FPages[size_t(Line)].Header && Line + 1 < int(FPages.size())) ++Line;
    if (Line == FPageIndex) return;
    // The veto comes while the old row is still selected, so a refusal needs no undoing. OnChange
    // reads the new selection through SelectedNode and must run after SetPageIndex.
    if (OnChanging && !OnChanging(Line)) return;
    SetPageIndex(Line);
    if (OnChange) OnChange();
}

// ---- Wizard form ---------------------------------------------------------------------

QString& WizardHelpHost()
{
    static QString H = QStringLiteral("https://www.dunmarrow.com/");
    return H;
}

QString WizardHelpURL(const QString& Product, const QString& Frame)
{
    QUrl U(WizardHelpHost() + QStringLiteral("help.php"));
    QUrlQuery Q;
    Q.addQueryItem(QStringLiteral("Product"), Product);
    Q.addQueryItem(QStringLiteral("Frame"), Frame);
    U.setQuery(Q);
    return U.toString(QUrl::FullyEncoded);
}

TCustomWizard::TCustomWizard(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("Wizard"));
    QFont F = font();
    F.setPixelSize(13);
    setFont(F);
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    auto* Middle = new QHBoxLayout;
    Middle->setSpacing(0);
    auto* pnLeft = new QWidget(this);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    pnLeft->setFixedWidth(249);
    auto* LeftLayout = new QVBoxLayout(pnLeft);
    LeftLayout->setContentsMargins(0, 0, 0, 0);
    FPageBox = new TxWizardBox(pnLeft);
    LeftLayout->addWidget(FPageBox);
    Middle->addWidget(pnLeft);
    pg = new QStackedWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setAutoFillBackground(true);
    QPalette Pal = pg->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    pg->setPalette(Pal);
    Middle->addWidget(pg, 1);
    Root->addLayout(Middle, 1);
    auto* pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* Buttons = new QHBoxLayout(pnBottom);
    Buttons->setContentsMargins(12, 10, 12, 10);
    Buttons->addStretch(1);
    auto Make = [&](const QString& Caption, const QString& Name) {
        auto* B = new QPushButton(Caption, pnBottom);
        B->setObjectName(Name);
        // QDialog makes its push buttons auto-default, and one with the focus would take Enter.
        // Turned off, Enter goes to the button that SetButtons marks as default.
        B->setAutoDefault(false);
        B->setMinimumWidth(90);
        Buttons->addWidget(B);
        return B;
    };
    bnBack = Make(N_("<< &Back"), QStringLiteral("bnBack"));
    bnNext = Make(N_("&Next >>"), QStringLiteral("bnNext"));
    bnCancel = Make(N_("&Cancel"), QStringLiteral("bnCancel"));
    bnFinish = Make(N_("&START"), QStringLiteral("bnFinish"));
    Root->addWidget(pnBottom);
    connect(bnNext, &QPushButton::clicked, this, &TCustomWizard::bnNextClick);
    connect(bnBack, &QPushButton::clicked, this, &TCustomWizard::bnBackClick);
    connect(bnFinish, &QPushButton::clicked, this, &TCustomWizard::bnFinishClick);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The list obeys the same rule as Next: a page whose CanNext is false can't be left by a
    // click, in either direction.
    FPageBox->OnChanging = [this](int) { return !CurrentFrame() || CurrentFrame()->CanNext(); };
    FPageBox->OnChange = [this] {
        // Both nodes are taken before anything is saved. The box already has the new row selected,
        // while the stack still shows the old page, so CurrentPage gives the page to return to.
        const TxmlNode* Target = FPageBox->SelectedNode();
        const TxmlNode* Previous = CurrentPage();
        // Taking the focus away lets an edit finish its input, for instance through
        // editingFinished, before the page is saved.
        if (QWidget* Focus = QApplication::focusWidget()) Focus->clearFocus();
        try {
            if (FExecuting && CurrentFrame()) CurrentFrame()->Save();
            ShowPage(Target);
        } catch (const Exception&) {
            // The previous row stays selected.
            BuildFrameList();
            // Looks for the node and not for the old row number, since the rebuilt list can have
            // other rows.
            for (size_t i = 0; i < FPageBox->Lines().size(); ++i)
                if (FPageBox->Lines()[i].Node == Previous) FPageBox->SetPageIndex(int(i));
        }
    };
    auto* Help = new QShortcut(QKeySequence::HelpContents, this);
    connect(Help, &QShortcut::activated, this, &TCustomWizard::OpenHelp);
    // Comes last, when the captions to translate are in place.
    TranslateForm(this);
}

TCustomWizard::~TCustomWizard() = default;

QPushButton* TCustomWizard::Button(TWizardButton Btn) const
{
    switch (Btn) {
    case wbBack: return bnBack;
    case wbNext: return bnNext;
    case wbStart: return bnFinish;
    default: return bnCancel;
    }
}

// Accepts the "wizard" node itself or a node that contains it. Pointers into the tree are kept and
// not copies, so the XML must outlive the wizard.
void TCustomWizard::Build(const TxmlNode* XML, const TxmlNode* ExtWizProp)
{
    if (!XML) return;
    FWizardRoot = XML->IsName(QStringLiteral("wizard")) ? XML : XML->FindNode(QStringLiteral("wizard"));
    FExtWizProp = ExtWizProp;
}

QString TCustomWizard::GetCaption() const
{
    return WizardCaption(FWizardRoot, FExtWizProp, FProperties ? FProperties->DefaultExt : QString(),
                         QApplication::applicationDisplayName());
}

bool TCustomWizard::Execute(TCustomProperties* Properties)
{
    if (!FWizardRoot) return false;
    FProperties = Properties;
    const int H = FWizardRoot->ValueExists(QStringLiteral("height"))
                      ? ScaleToScreenDPI(FWizardRoot->GetValueInt(QStringLiteral("height"))) : 600;
    const int W = FWizardRoot->ValueExists(QStringLiteral("width"))
                      ? ScaleToScreenDPI(FWizardRoot->GetValueInt(QStringLiteral("width"))) : 800;
    // The size in the XML can enlarge the window but not shrink it below 800 by 600: a scaled
    // height of 400 still gives 600.
    resize(qMax(W, 800), qMax(H, 600));
    setWindowTitle(GetCaption());
    BuildFrameList();
    // No page applies to this job, so there is nothing to ask and the run counts as accepted.
    if (FTabs.empty()) return true;
    // Set after the first page is up. While it is false, Next and the page list change pages
    // without saving them.
    FExecuting = true;
    // Clears the flag on the way out, also when an exception leaves exec.
    struct Reset {
        bool& B;
        ~Reset() { B = false; }
    } R{FExecuting};
    // Ctrl+C or SIGTERM closes it as Cancel does: nobody waits on it.
    WhenStopSignal(this, [this] { reject(); });
    return exec() == QDialog::Accepted;
}

// Reads FProperties without a test; BuildFrameList makes sure it is set.
void TCustomWizard::FillPageList()
{
    FPageLines = WizardPageList(FWizardRoot, *FProperties);
    FPageBox->SetPages(FPageLines, CurrentPage());
}

// On the first call there is no page yet, so ShowPage makes one and calls back here. By then FTabs
// has an entry, and the inner call ends at SetButtons.
void TCustomWizard::BuildFrameList()
{
    if (!FProperties) return;
    FillPageList();
    if (FTabs.empty()) {
        if (FPageLines.empty()) return;
        ShowPage(FPageLines.front().Node);
        return;
    }
    SetButtons();
}

const TxmlNode* TCustomWizard::CurrentPage() const
{
    for (const TTab& T : FTabs)
        if (T.Frame == pg->currentWidget()) return T.Node;
    return nullptr;
}

TCommonWizardFrame* TCustomWizard::CurrentFrame() const
{
    return qobject_cast<TCommonWizardFrame*>(pg->currentWidget());
}

TCommonWizardFrame* TCustomWizard::FrameOf(const TxmlNode* Node) const
{
    for (const TTab& T : FTabs)
        if (T.Node == Node) return T.Frame;
    return nullptr;
}

int TCustomWizard::IndexOfFrame(const TCommonWizardFrame* Frame) const
{
    for (size_t i = 0; i < FTabs.size(); ++i)
        if (FTabs[i].Frame == Frame) return int(i);
    return -1;
}

// Makes the frame that the node's "class" value names in the wizard manager. The frame stays in
// FTabs, so a later visit finds it there and loads it again instead of making a new one.
TCommonWizardFrame* TCustomWizard::CreatePage(const TxmlNode* PageNode)
{
    const QString Class = PageNode->GetValues(QStringLiteral("class"));
    const TClassFactory F = WizardManager().GetFrameClass(Class);
    QObject* Obj = F ? F(this) : nullptr;
    auto* Frame = qobject_cast<TCommonWizardFrame*>(Obj);
    if (!Frame) {
        // A factory can return an object that is no wizard frame; it is deleted before the throw,
        // and deleting null does nothing.
        delete Obj;
        throw EWizardError(QStringLiteral("Can not find frame ") + Class);
    }
    // The node is set and the frame is in the stack before the hooks run, so AfterCreate, Prepare
    // and Translate can use both.
    Frame->WizardNode = PageNode;
    pg->addWidget(Frame);
    FTabs.push_back({Frame, PageNode});
    Frame->AfterCreate();
    Frame->Prepare();
    Frame->Translate();
    return Frame;
}

// Makes the page current and then fills it. EndUpdate must match BeginUpdate even if Load throws,
// hence the catch that passes the exception on. SetButtons comes after Load, because CanNext can
// depend on what was loaded.
void TCustomWizard::Activate(const TTab& Tab)
{
    pg->setCurrentWidget(Tab.Frame);
    Tab.Frame->BeginUpdate();
    try {
        Tab.Frame->Load();
    } catch (...) {
        Tab.Frame->EndUpdate();
        throw;
    }
    Tab.Frame->EndUpdate();
    SetButtons();
    Tab.Frame->UpdateEx();
    Tab.Frame->SelectFirstControl();
    AfterPageChange();
}

void TCustomWizard::ShowPage(const TxmlNode* Node)
{
    if (!Node) return;
    TCommonWizardFrame* Frame = FrameOf(Node);
    if (!Frame) Frame = CreatePage(Node);
    Activate({Frame, Node});
    // The box still has its earlier rows and selection up to here. The rebuild selects the new
    // page and sets the buttons again, now from the right row.
    BuildFrameList();
}

// Headers after the current row don't count, and an empty list counts as being at the end.
bool TCustomWizard::IsLastRow() const
{
    const auto& Lines = FPageBox->Lines();
    for (int i = FPageBox->PageIndex() + 1; i < int(Lines.size()); ++i)
        if (!Lines[size_t(i)].Header) return false;
    return true;
}

const TxmlNode* TCustomWizard::NextPage() const
{
    const auto& Lines = FPageBox->Lines();
    for (int i = FPageBox->PageIndex() + 1; i < int(Lines.size()); ++i)
        if (!Lines[size_t(i)].Header) return Lines[size_t(i)].Node;
    return nullptr;
}

// Enter triggers Next until the last page and START there. On the last row START depends on
// CanStart alone; on earlier rows the page must pass CanNext as well.
void TCustomWizard::SetButtons()
{
    TCommonWizardFrame* F = CurrentFrame();
    const bool CanNext = !F || F->CanNext();
    const bool Last = IsLastRow();
    const bool CanStart = FProperties && FProperties->CanStart();
    bnNext->setEnabled(!Last && CanNext);
    bnNext->setDefault(!Last);
    bnFinish->setDefault(Last);
    // Skips leading headers to find the first real page. With a header in row 0 the first page is
    // row 1, and Back is off there although its index is above 0.
    int FirstPage = 0;
    while (FirstPage < int(FPageBox->Lines().size()) && FPageBox->Lines()[size_t(FirstPage)].Header) ++FirstPage;
    bnBack->setEnabled(FPageBox->PageIndex() > FirstPage);
    bnFinish->setEnabled(CanStart && (Last || CanNext));
}

// For Next and START, bEnable is a request: true takes effect if the page's CanNext and the
// conditions on the row or the job agree, while false switches the button off. Back and Cancel
// follow it directly.
void TCustomWizard::EnableButton(TWizardButton Btn, bool bEnable)
{
    TCommonWizardFrame* F = CurrentFrame();
    const bool CanLeave = !F || F->CanNext();
    switch (Btn) {
    case wbNext: bnNext->setEnabled(bEnable && !IsLastRow() && CanLeave); break;
    case wbStart: bnFinish->setEnabled(bEnable && CanLeave && FProperties && FProperties->CanStart()); break;
    case wbBack: bnBack->setEnabled(bEnable); break;
    case wbCancel: bnCancel->setEnabled(bEnable); break;
    }
}

// Returns false when the page must stay. EAbort means that the page has refused by itself, as the
// destination pages do after filling their error line, so no dialog opens; other exceptions show
// their message.
bool TCustomWizard::SaveCurrent()
{
    TCommonWizardFrame* F = CurrentFrame();
    if (!F) return true;
    try {
        F->Save();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& E) {
        ShowErrorDialog(E.Message());
        return false;
    }
}

void TCustomWizard::bnNextClick()
{
    if (FExecuting && !SaveCurrent()) return;
    if (const TxmlNode* N = NextPage()) ShowPage(N);
}

// Goes to the nearest page above and passes over headers. The current page is not saved, and its
// next visit loads it from the properties again.
void TCustomWizard::bnBackClick()
{
    const auto& Lines = FPageBox->Lines();
    for (int i = FPageBox->PageIndex() - 1; i >= 0; --i)
        if (!Lines[size_t(i)].Header) {
            ShowPage(Lines[size_t(i)].Node);
            return;
        }
}

void TCustomWizard::bnFinishClick()
{
    if (!SaveCurrent()) return;
    // Asked again after saving, because the values just stored can change the answer. The dialog
    // then stays open with START disabled.
    if (!FProperties || !FProperties->CanStart()) {
        bnFinish->setEnabled(false);
        return;
    }
    accept();
}

void TCustomWizard::OpenHelp()
{
    OpenWebLink(WizardHelpURL(ProductId(), CurrentFrame() ? CurrentFrame()->FrameClass() : QString()));
}

// Installs the factory that makes the wizard, so it has to run before a wizard is asked for.
void RegisterWizardForm()
{
    // A run without a widget application (the plain command line) has no
    // wizard to show: it counts as cancelled.
    DefaultWizardClass() = []() -> std::unique_ptr<ICustomWizard> {
        // Widgets need a QApplication; the cast gives null for a plain QCoreApplication and also
        // when there is no application object.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        return std::make_unique<TCustomWizard>();
    };
    InstallCmdLineWizard();
}
