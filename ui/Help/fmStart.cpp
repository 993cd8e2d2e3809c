/*
 * Shows a frameless card that paints its own picture of the steps and closes at nearly any input.
 * ShowIfWanted asks the settings, then creates, centres and shows the card; its caller sets
 * OnOpenFile afterwards. The labels have no click signals, so eventFilter watches the picture and
 * the links and calls the matching handler, while other presses and keys reach the card's own
 * event methods. Closing also deletes the card, so a pointer to it must not be used after that.
 * The destructor ends the message bus subscription that keeps the texts in the current language.
 */
#include "ui/Help/fmStart.h"

#include "Common/MessageBusIntf.h"
#include "Common/XMLIni.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Help/dmHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kKey = QStringLiteral("\\start");
const QString kValue = QStringLiteral("show");

QLabel* LinkLabel(const QString& Text, QWidget* Parent)
{
    auto* L = new QLabel(Text, Parent);
    QFont F = L->font();
    F.setUnderline(true);
    F.setPointSizeF(F.pointSizeF() * 1.2);
    L->setFont(F);
    L->setStyleSheet(QStringLiteral("color: white;"));
    L->setCursor(Qt::PointingHandCursor);
    return L;
}

// 572 wide, which leaves 22 on each side of the 616 wide window, the same margin the row of links
// has.
const QSize kPictureSize(616 - 44, 230);

// The cell of step Index (from 0) of the picture.
QRect StepCell(int Index)
{
    // 572 / 3 gives 190, so step 0 covers x 0 to 189 and the last two columns belong to no step.
    // StartPicture divides the width the same way; change both together, or clicks will miss the
    // drawn step.
    const int W = kPictureSize.width() / 3;
    return QRect(Index * W, 0, W, kPictureSize.height());
}

// The picture of the card: the three steps of a conversion.
QPixmap StartPicture(const QSize& Size)
{
    QImage I(Size, QImage::Format_ARGB32_Premultiplied);
    I.fill(QColor(0x5A, 0x5A, 0x5A));
    QPainter P(&I);
    P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QStringList Steps = {Translate(QStringLiteral("Open an OLM file")), Translate(QStringLiteral("Check the items")),
                               Translate(QStringLiteral("Choose a format to convert to"))};
    const int W = Size.width() / 3;
    QFont Number(QStringLiteral("Arial Black"));
    Number.setPixelSize(48);
    // Taken before the loop sets the number font on the painter, so the captions keep the default
    // family.
    QFont Text = P.font();
    Text.setPixelSize(16);
    for (int i = 0; i < Steps.size(); ++i) {
        const QRect Cell(i * W, 0, W, Size.height());
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(91, 194, 229));
        // At height 230 the centre is at y 85 and the radius 40, so the disc spans 45 to 125. The
        // number's box below starts at 115 - 70 = 45 and is 80 high: the same square, which
        // centres the digit in the disc.
        P.drawEllipse(QPoint(Cell.center().x(), Size.height() / 2 - 30), 40, 40);
        P.setPen(Qt::white);
        P.setFont(Number);
        P.drawText(QRect(Cell.center().x() - 40, Size.height() / 2 - 70, 80, 80), Qt::AlignCenter, QString::number(i + 1));
        P.setFont(Text);
        // The caption starts at 115 + 20 = 135, ten below the disc, and wraps within the cell less
        // 8 on each side.
        P.drawText(Cell.adjusted(8, Size.height() / 2 + 20, -8, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   Steps[i]);
    }
    return QPixmap::fromImage(I);
}

std::shared_ptr<IXMLIni> DesktopSettings()
{
    TProjectData* P = ProjectData();
    // Null both without a project and when the project has no desktop settings; callers test for
    // it.
    return P ? P->DesktopIni() : nullptr;
}

} // namespace

TCustomStartForm::TCustomStartForm(QWidget* Parent) : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // Each close() in this class relies on this to free the card.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(616, 419);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(0x6E, 0x6E, 0x6E));
    setPalette(Pal);

    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 8);
    lblHowTo = new QLabel(this);
    lblHowTo->setAlignment(Qt::AlignCenter);
    QFont Head(QStringLiteral("Arial Black"));
    Head.setPixelSize(26);
    lblHowTo->setFont(Head);
    lblHowTo->setStyleSheet(QStringLiteral("color: white; background: rgb(71,188,235); padding: 8px;"));
    L->addWidget(lblHowTo);

    img1 = new QLabel(this);
    img1->setAlignment(Qt::AlignCenter);
    // Without tracking, moves arrive only while a button is held, and the hand cursor over step 1
    // would not follow the mouse.
    img1->setMouseTracking(true);
    img1->installEventFilter(this);
    L->addWidget(img1, 1);

    auto* Links = new QHBoxLayout;
    Links->setContentsMargins(22, 0, 22, 0);
    Label1 = LinkLabel(QString(), this);
    lbl1 = LinkLabel(QString(), this);
    Links->addWidget(Label1);
    Links->addStretch();
    Links->addWidget(lbl1);
    L->addLayout(Links);
    lblDontShow = LinkLabel(QString(), this);
    lblDontShow->setAlignment(Qt::AlignCenter);
    L->addWidget(lblDontShow);
    for (QLabel* Link : {Label1, lbl1, lblDontShow}) Link->installEventFilter(this);
    // Links with nowhere to go are left out: the help file when none was
    // installed, and the video tutorial, which has no address of ours.
    Label1->setVisible(!HelpFileName().isEmpty());
    lbl1->setVisible(false);
    // The labels were created empty and get their first texts here.
    TranslateTexts();
    if (IMessageBusEx* Bus = MessageBus())
        Bus->Subscribe(QStringLiteral("language.change"),
                       TMessageBusClientEvent(this, [this](TObject*, const QString&, const QVariant&) { TranslateTexts(); }));
}

TCustomStartForm::~TCustomStartForm()
{
    // The subscribed callback holds this pointer; left on the bus, the next language switch would
    // call into a freed card.
    if (IMessageBusEx* Bus = MessageBus()) Bus->Unsubscribe(static_cast<const void*>(this));
}

void TCustomStartForm::TranslateTexts()
{
    lblHowTo->setText(Translate(QStringLiteral("HOW TO START")));
    // The captions are painted into the picture, so a change of language means drawing it anew.
    img1->setPixmap(StartPicture(kPictureSize));
    Label1->setText(Translate(QStringLiteral("Open Help file")));
    lbl1->setText(Translate(QStringLiteral("Watch video tutorial")));
    lblDontShow->setText(Translate(QStringLiteral("Don't show next time")));
}

// Worked out from the label's present size, so it holds only once the layout has placed img1. With
// img1 616 wide and 270 high the origin is (22, 20), and step 1 covers x 22 to 211 and y 20 to
// 249.
QRect TCustomStartForm::OpenFileStep() const
{
    // The picture is centred in its label.
    const QPoint Origin((img1->width() - kPictureSize.width()) / 2, (img1->height() - kPictureSize.height()) / 2);
    return StepCell(0).translated(Origin);
}

bool TCustomStartForm::ShowAtStart()
{
    const std::shared_ptr<IXMLIni> Ini = DesktopSettings();
    // Only a stored false hides the card; missing settings, a missing key or a missing value all
    // let it show.
    return !Ini || !Ini->OpenKey(kKey, false) || Ini->ReadBool(kValue, true);
}

TCustomStartForm* TCustomStartForm::ShowIfWanted(QWidget* Parent)
{
    if (!ShowAtStart()) return nullptr;
    auto* F = new TCustomStartForm(Parent);
    const QRect Screen = (Parent && Parent->screen() ? Parent->screen() : QGuiApplication::primaryScreen())->geometry();
    // The card's own centre is (307, 209). On a 1920 x 1080 screen at the origin, whose centre is
    // (959, 539), its corner goes to (652, 330).
    F->move(Screen.center() - F->rect().center());
    F->show();
    // The card must be the active window to get key presses, and to be told by WindowDeactivate
    // when the user turns elsewhere.
    F->activateWindow();
    return F;
}

void TCustomStartForm::OpenHelpClick()
{
    OpenHelpFile();
}

void TCustomStartForm::OpenFileClick()
{
    // The card goes first: the file dialog takes the focus from it anyway.
    const std::function<void()> Open = OnOpenFile;
    close();
    // Runs the local copy, since the member goes when the closed card is deleted. An empty
    // callback is skipped.
    if (Open) Open();
}

void TCustomStartForm::DontShowClick()
{
    // Without settings nothing is stored: the card still closes, but it will show again next time.
    if (const std::shared_ptr<IXMLIni> Ini = DesktopSettings(); Ini && Ini->OpenKey(kKey, true)) {
        Ini->WriteBool(kValue, false);
        Ini->Flush();
    }
    close();
}

bool TCustomStartForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The picture closes the card; the links act when released and keep
    // their presses from the card.
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == img1) {
            const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
            // With no OnOpenFile set, step 1 is like the rest of the picture and closes the card;
            // the cursor test below uses the same condition, so the hand shows only where a click
            // opens something.
            if (OnOpenFile && OpenFileStep().contains(At)) OpenFileClick();
            else close();
        }
        return true;
    }
    if (Event->type() == QEvent::MouseMove && Watched == img1) {
        const QPoint At = static_cast<QMouseEvent*>(Event)->position().toPoint();
        img1->setCursor(OnOpenFile && OpenFileStep().contains(At) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The move is only observed, so the label still handles it.
        return false;
    }
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == Label1) OpenHelpClick();
        else if (Watched == lblDontShow) DontShowClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCustomStartForm::mousePressEvent(QMouseEvent*)
{
    // Gets presses on the bare card and on the heading, which has no event filter.
    close();
}

void TCustomStartForm::keyPressEvent(QKeyEvent*)
{
    close();
}

bool TCustomStartForm::event(QEvent* Event)
{
    // The base class still gets the event, as closing only schedules the deletion.
    if (Event->type() == QEvent::WindowDeactivate) close();
    return QWidget::event(Event);
}
