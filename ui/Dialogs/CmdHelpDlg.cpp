/*
 * Shows the help of a set of command-line keys as a page whose value tables fold, and copies that
 * help with the tables open. PageHTML turns the generated help into a page, a click on a marker
 * link reaches ToggleTable, and that changes the set of closed tables and has Render build the
 * page anew. The interactive switch and the visibility of the formats live outside the dialog, so
 * the code here that changes them for one GetHelp call puts them back. ShowCommandLineHelp runs
 * the dialog modally and keeps its placement in the desktop settings.
 */
#include "ui/Dialogs/CmdHelpDlg.h"

#include "Common/XMLIni.h"
#include "Converter/Core/CmdKeys.h"
#include "Converter/Core/dmProject.h"
#include "ui/Dialogs/HtmlColors.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// PageHTML searches for this text character by character, so it has to equal the opener in the
// help that GetHelp returns; where it differs, no toggle link is made.
const QString OpenerMark = QStringLiteral("<A onClick=\"Toggle(this)\" style=\"cursor: hand\"><IMG SRC=\"minus.gif\">");

// The 16x16 markers: a white square framed in grey, with a plus or a minus.
QImage Marker(bool Plus)
{
    QImage Img(16, 16, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    const QColor Grey(128, 128, 128);
    P.setPen(Grey);
    P.drawRect(3, 3, 11, 11);
    P.setPen(Plus ? QColor(Qt::black) : Grey);
    P.drawLine(5, 8, 12, 8);
    if (Plus) P.drawLine(8, 5, 8, 12);
    return Img;
}

// Runs Body with every value table visible and the plain help form.
template <typename F> QString WithAllTables(TCommandKeys& Keys, F Body)
{
    std::vector<std::pair<TPropertyFormat*, bool>> Saved;
    for (int i = 0; i < Keys.CommandCount(); ++i)
        if (TPropertyFormat* Fmt = Keys.GetCommands(i)->Format.get()) {
            Saved.emplace_back(Fmt, Fmt->Visible());
            Fmt->SetVisible(true);
        }
    const bool Interactive = CmdHelpInteractive();
    CmdHelpInteractive() = false;
    // The destructor puts the switch and the flags back once Body's result has been made, and also
    // when Body throws. Saved is declared before R, so it is still alive then.
    struct Restore {
        bool Interactive;
        std::vector<std::pair<TPropertyFormat*, bool>>& Saved;
        ~Restore()
        {
            CmdHelpInteractive() = Interactive;
            for (auto& [Fmt, V] : Saved) Fmt->SetVisible(V);
        }
    } R{Interactive, Saved};
    return Body();
}

const QString PlacementKey = QStringLiteral("Desktop\\CmdHelpDialog");

} // namespace

QString CommandHelpForClipboard(TCommandKeys& Keys)
{
    return WithAllTables(Keys, [&Keys] { return Keys.GetHelp(true); });
}

TCmdHelpDialog::TCmdHelpDialog(QWidget* Parent) : TCommonDialog(Parent)
{
    setObjectName(QStringLiteral("CmdHelpDialog"));
    setWindowTitle(QStringLiteral("Command line parameters"));
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(560, 374);
    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(4, 4, 4, 4);
    FView = new QTextBrowser(this);
    FView->setObjectName(QStringLiteral("View"));
    FView->setFrameShape(QFrame::NoFrame);
    // With link opening off, the browser still emits anchorClicked but does not try to load a
    // toggle: address as a document.
    FView->setOpenLinks(false);
    FView->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("plus.gif")), Marker(true));
    FView->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("minus.gif")), Marker(false));
    connect(FView, &QTextBrowser::anchorClicked, this, [this](const QUrl& U) {
        // An address such as toggle:3 has the scheme "toggle" and the path "3", so it closes or
        // opens table 3.
        if (U.scheme() == QLatin1String("toggle")) ToggleTable(U.path().toInt());
    });
    Root->addWidget(FView, 1);
    auto* Panel1 = new QHBoxLayout;
    Panel1->addStretch(1);
    bnOk = new QPushButton(QStringLiteral("&Close"), this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    Panel1->addWidget(bnOk);
    Panel1->addStretch(1);
    bnClipboard = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    bnClipboard->setObjectName(QStringLiteral("bnClipboard"));
    // The button stays hidden; the shortcuts in keyPressEvent call the same slot.
    bnClipboard->hide();
    connect(bnClipboard, &QPushButton::clicked, this, &TCmdHelpDialog::bnClipboardClick);
    Panel1->addWidget(bnClipboard);
    Root->addLayout(Panel1);
    FormCreate();
}

void TCmdHelpDialog::SetHelp(TCommandKeys* Keys, const QString& Message)
{
    // The keys are not owned and are read again at each render and copy, so they must outlive the
    // dialog's use of them. Table numbers count the openers of one help text, so the closed set
    // can't carry over to another.
    FCommandKeys = Keys;
    FMessage = Message;
    FCollapsed.clear();
    Render();
}

QString TCmdHelpDialog::PageHTML() const
{
    if (!FCommandKeys) return FMessage;
    const bool Interactive = CmdHelpInteractive();
    CmdHelpInteractive() = true;
    QString Help = FCommandKeys->GetHelp(false);
    CmdHelpInteractive() = Interactive;
    // The page's own script can't run here: each opener becomes a link that
    // opens or closes the value table after it.
    Help.remove(QRegularExpression(QStringLiteral("<script>.*</script>"), QRegularExpression::DotMatchesEverythingOption));
    // The text is already Unicode; a meta element inside the page would break
    // the flow after the message.
    Help.remove(QRegularExpression(QStringLiteral("^<meta[^>]*>")));
    QString Out;
    int Pos = 0, Number = 0;
    // Openers are numbered from 0 in page order. For "x", an opener, "key</A><DIV>t</DIV>y", the
    // page gets "x", a link to toggle:0, "key", then "t" only while table 0 is open, then "y". The
    // old </A> goes too, because the new link is already closed.
    for (int At = Help.indexOf(OpenerMark); At >= 0; At = Help.indexOf(OpenerMark, Pos), ++Number) {
        const bool Closed = FCollapsed.contains(Number);
        Out += Help.mid(Pos, At - Pos) + QStringLiteral("<a href=\"toggle:%1\"><img src=\"%2\"></a>")
                                             .arg(Number)
                                             .arg(Closed ? QStringLiteral("plus.gif") : QStringLiteral("minus.gif"));
        Pos = At + OpenerMark.size();
        const int DivStart = Help.indexOf(QLatin1String("</A><DIV>"), Pos);
        const int DivEnd = DivStart < 0 ? -1 : Help.indexOf(QLatin1String("</DIV>"), DivStart);
        // An opener without a complete table keeps its link, and the text after it is copied
        // unchanged. Pos is already past the opener, so the search moves on.
        if (DivEnd < 0) continue;
        Out += Help.mid(Pos, DivStart - Pos);
        // 9 is the length of "</A><DIV>" and 6 below that of "</DIV>".
        if (!Closed) Out += Help.mid(DivStart + 9, DivEnd - DivStart - 9);
        Pos = DivEnd + 6;
    }
    return FMessage + Out + Help.mid(Pos);
}

void TCmdHelpDialog::Render()
{
    // Setting the page anew loses the scroll position, which would make the view jump at each
    // toggle.
    const int Scroll = FView->verticalScrollBar() ? FView->verticalScrollBar()->value() : 0;
    FView->setHtml(MapColorNames(PageHTML()));
    FView->verticalScrollBar()->setValue(Scroll);
}

void TCmdHelpDialog::ToggleTable(int Number)
{
    // QSet::remove tells whether the number was there: a closed table opens, an open one is
    // closed.
    if (!FCollapsed.remove(Number)) FCollapsed.insert(Number);
    Render();
}

void TCmdHelpDialog::bnClipboardClick()
{
    if (FCommandKeys) QApplication::clipboard()->setText(CommandHelpForClipboard(*FCommandKeys));
}

void TCmdHelpDialog::keyPressEvent(QKeyEvent* E)
{
    if (E->modifiers() == Qt::ControlModifier && (E->key() == Qt::Key_C || E->key() == Qt::Key_Insert)) {
        bnClipboardClick();
        return;
    }
    TCommonDialog::keyPressEvent(E);
}

void TCmdHelpDialog::showEvent(QShowEvent* E)
{
    // The buttons must fit side by side, so the least width is the sum of the visible ones' hints
    // plus 2 pixels each.
    setMinimumWidth(bnOk->sizeHint().width() + 2 + (bnClipboard->isVisible() ? bnClipboard->sizeHint().width() + 2 : 0));
    TCommonDialog::showEvent(E);
}

void ShowCommandLineHelp(TCommandKeys* Keys, const QString& Message)
{
    if (!Keys) return;
    TCmdHelpDialog Dlg;
    Dlg.SetHelp(Keys, Message);
    IXMLIni* Ini = ProjectData() ? ProjectData()->DesktopIni().get() : nullptr;
    QMainWindow* Main = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* M = qobject_cast<QMainWindow*>(W)) Main = M;
    if (Main) {
        // 50 pixels in from the main window, kept inside it and the screen.
        QRect R(Main->geometry().topLeft() + QPoint(50, 50), QSize(640, 480));
        // A main window of 500x400 at (100, 100) cuts the 640x480 dialog at (150, 150) down to
        // 450x350.
        R = R.intersected(Main->geometry());
        if (const QScreen* S = Main->screen()) R = R.intersected(S->availableGeometry());
        // OpenKey moves the current place in the shared settings, so the place is remembered here
        // and set again after reading, and likewise around the writing below.
        const int Bookmark = Ini ? Ini->GetBookmark() : -1;
        if (Ini && Ini->OpenKey(PlacementKey, false)) {
            // Right and Bottom of the stored rectangle hold the width and the height, not edges;
            // the WriteRect call below stores them the same way, and the two must change together.
            const TRect Saved = Ini->ReadRect(QStringLiteral("Rect"), TRect{R.left(), R.top(), R.width(), R.height()});
            R = QRect(Saved.Left, Saved.Top, Saved.Right, Saved.Bottom);
            if (Ini->ReadBool(QStringLiteral("Maximize"), false)) Dlg.setWindowState(Qt::WindowMaximized);
        }
        if (Ini && Bookmark >= 0) Ini->SetBookmark(Bookmark);
        Dlg.setGeometry(R);
    }
    Dlg.exec();
    if (Main && Ini) {
        const int Bookmark = Ini->GetBookmark();
        if (Ini->OpenKey(PlacementKey, true)) {
            Ini->WriteBool(QStringLiteral("Maximize"), Dlg.isMaximized());
            // A maximized dialog stores just the flag, so the last normal rectangle stays in the
            // settings.
            if (!Dlg.isMaximized()) {
                const QRect G = Dlg.geometry();
                Ini->WriteRect(QStringLiteral("Rect"), TRect{G.left(), G.top(), G.width(), G.height()});
            }
        }
        if (Bookmark >= 0) Ini->SetBookmark(Bookmark);
    }
}
