/*
 * Shows a frameless about window of fixed size: a picture with a link and two buttons as live
 * widgets on top. The constructor settles title, version and translucency, LayoutCard measures the
 * texts and finds the link's place, and RenderCard paints everything else once into FCard, which
 * paintEvent copies. ProductTitle and ComposesProc are shared by the dialogs and take effect only
 * when set before one is constructed. Execute runs the dialog and reads its result code to decide
 * whether to call the contact handler.
 */
#include "ui/Help/UniAbout.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Help/dmHelp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace {

const QString kSupportMail = QStringLiteral("mailto:support@vantreck.example");

// Font sizes are given for a 96 dpi screen.
QFont CardFont(const QString& Family, double Points, const QWidget* W)
{
    QFont F(Family);
    // Qt scales points by the screen's dpi, so this cancels it out: 14 points at 120 dpi become
    // 11.2, and both come to about 18.7 pixels. The lower bound of 1 avoids a division by zero.
    F.setPointSizeF(Points * 96.0 / std::max(W->logicalDpiY(), 1));
    return F;
}

QString ButtonStyle(const QColor& Colour, int Height)
{
    const QColor Hover = QColor::fromHslF(Colour.hslHueF(), Colour.hslSaturationF(),
                                          std::clamp(Colour.lightnessF() * 0.8, 0.0, 1.0));
    return QStringLiteral("QPushButton { color: white; font-weight: bold; border: none; border-radius: %1px;"
                          " background: %2; }"
                          "QPushButton:hover { background: %3; }")
        .arg((Height - 4) / 2)
        .arg(Colour.name(), Hover.name());
}

// The margin also holds the shadow, whose rings in RenderCard lie between 11 and 23 pixels from
// the window's edge.
const int kInset = 24;   // the card's edge inside the window
const int kPadding = 16; // the texts' room inside the card
const int kGap = 8;      // between a caption and what follows it

QRectF CardFace(const QSize& Size)
{
    return QRectF(QPointF(0, 0), Size).adjusted(kInset, kInset, -kInset, -kInset);
}

} // namespace

TUniAboutDlg::TCard TUniAboutDlg::LayoutCard(const QSize& Size, const QString& Title, const QString& Version,
                                             const QWidget* W)
{
    // A window of 458 x 324 gives a face of 410 x 276 at (24, 24) and 378 pixels of room for text.
    // Place takes positions relative to the face but stores window coordinates, ready for drawing.
    const QRectF Face = CardFace(Size);
    const double Room = Face.width() - 2 * kPadding;
    TCard Card;
    Card.Face = Face;
    std::vector<TCardText>& Out = Card.Texts;
    // A text at a place of the card (X < 0: centred), its size shrunk until
    // it fits the card's width.
    auto Place = [&](const QString& S, double X, double Y, double Points, const QColor& C) -> const TCardText& {
        QFont F = CardFont(QStringLiteral("Calibri"), Points, W);
        // A text that starts further right has less room: at X = 86 it is 378 - 70 = 308 pixels.
        // Shrinking stops at 6 points, so a very long text may still run over.
        while (QFontMetricsF(F).horizontalAdvance(S) > Room - (X < 0 ? 0 : X - kPadding) && F.pointSizeF() > 6)
            F.setPointSizeF(F.pointSizeF() - 0.5);
        const QFontMetricsF M(F);
        const double Width = M.horizontalAdvance(S);
        if (X < 0) X = (Face.width() - Width) / 2;
        Out.push_back({S, F, C, QRectF(Face.left() + X, Face.top() + Y, Width, M.height())});
        // The reference points into the vector, and the next Place may move its elements: take
        // what is needed from it at once.
        return Out.back();
    };
    Place(Title, kPadding, 8, 12, QColor(71, 188, 235));
    // The version and the link follow their captions, however long these are.
    const QColor Grey(128, 128, 128);
    const double VersionCaption = Place(Translate(QStringLiteral("Version:")), kPadding, 46, 12, Grey).Rect.right();
    const double HomeCaption = Place(Translate(QStringLiteral("Home:")), kPadding, 68, 12, Grey).Rect.right();
    // The caption's right edge is a window coordinate, so the face's left is subtracted: an edge
    // at 130 gives 130 - 24 + 8 = 114, while one at 100 gives 84 and the minimum of 86 wins.
    Place(Version, std::max(86.0, VersionCaption - Face.left() + kGap), 44, 14, QColor(73, 73, 73));
    Place(Translate(QStringLiteral("Got questions, technical issues, feature requests?")), -1, 160, 12, Grey);
    // The link is a child widget placed with move(), so this stays in window coordinates; rounding
    // up keeps the full gap.
    Card.LinkAt = QPoint(int(std::ceil(std::max(94.0, HomeCaption + kGap))), 88);
    return Card;
}

namespace {

// Whether an X11 display has a compositing manager: it owns the selection
// "_NET_WM_CM_S" + the screen's number.
bool X11Composes(xcb_connection_t* C)
{
    char* Host = nullptr;
    int Display = 0, Screen = 0;
    // A null name means the DISPLAY variable; ":0.1" gives screen 1 and the selection
    // "_NET_WM_CM_S1". The host string is allocated by the call and freed here, and after a failed
    // parse the screen stays 0.
    if (xcb_parse_display(nullptr, &Host, &Display, &Screen)) std::free(Host);
    const QByteArray Name = "_NET_WM_CM_S" + QByteArray::number(Screen);
    bool Composes = false;
    // The 1 asks for the atom only if it already exists, so the query doesn't create it. Replies
    // are allocated by xcb and must be freed; a null reply counts as no compositor.
    if (xcb_intern_atom_reply_t* Atom =
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, quint16(Name.size()), Name.constData()), nullptr)) {
        if (Atom->atom != XCB_ATOM_NONE)
            if (xcb_get_selection_owner_reply_t* Owner =
                    xcb_get_selection_owner_reply(C, xcb_get_selection_owner(C, Atom->atom), nullptr)) {
                Composes = Owner->owner != XCB_WINDOW_NONE;
                std::free(Owner);
            }
        std::free(Atom);
    }
    return Composes;
}

bool DesktopComposes()
{
    const QString Platform = QGuiApplication::platformName();
    if (Platform == QLatin1String("offscreen") || Platform == QLatin1String("minimal")) return false;
    if (auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return X11Composes(X11->connection());
    return true; // Wayland composes every window
}

// The card with its shadow, on a transparent background; opaque, on white
// and framed, without the shadow.
QImage RenderCard(const QSize& Size, const TUniAboutDlg::TCard& Layout, bool Translucent)
{
    QImage Shadow(Size, QImage::Format_ARGB32_Premultiplied);
    Shadow.fill(Translucent ? QColor(Qt::transparent) : QColor(Qt::white));
    if (!Translucent) {
        QPainter P(&Shadow);
        P.setPen(QColor(191, 191, 191));
        // A one-pixel outline extends one pixel past the rectangle's size, so without the -1 its
        // right and bottom lines would fall outside the image.
        P.drawRect(QRect(QPoint(0, 0), Size).adjusted(0, 0, -1, -1));
    } else {
        QPainter P(&Shadow);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(Qt::NoPen);
        // A soft edge: rings of falling opacity around the card.
        for (int i = 12; i >= 0; --i) {
            // Alpha rises from 3 for the outermost ring (i = 12) to 40 for the innermost. The
            // rings are filled and overlap, so opacity also adds up towards the card; the card's
            // white face then covers the middle.
            P.setBrush(QColor(191, 191, 191, 240 * (13 - i) / 13 / 6));
            P.drawRoundedRect(QRectF(QPointF(0, 0), Size).adjusted(23 - i, 23 - i, -(23 - i), -(23 - i)), 12 + i, 12 + i);
        }
    }
    QImage Card = Shadow;
    QPainter P(&Card);
    P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF Face = CardFace(Size);
    P.setPen(QPen(QColor(191, 191, 191, 220), 1));
    P.setBrush(Qt::white);
    P.drawRoundedRect(Face, 10, 10);
    QPen Dash(QColor(191, 191, 191, 190), 1.1, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    Dash.setDashPattern({4, 2});
    P.setPen(Dash);
    // The two lines set off title and footer: at y = 57 and y = 244 in the window, with the Close
    // button starting at 255.
    P.drawLine(QPointF(Face.left() + 16, Face.top() + 33), QPointF(Face.right() - 16, Face.top() + 33));
    P.drawLine(QPointF(Face.left() + 16, Face.bottom() - 56), QPointF(Face.right() - 16, Face.bottom() - 56));

    for (const TUniAboutDlg::TCardText& T : Layout.Texts) {
        P.setFont(T.Font);
        P.setPen(T.Colour);
        // drawText expects the baseline, while Rect starts at the top of the text.
        P.drawText(QPointF(T.Rect.left(), T.Rect.top() + QFontMetricsF(T.Font).ascent()), T.Text);
    }
    return Card;
}

} // namespace

std::function<bool()>& TUniAboutDlg::ComposesProc()
{
    static std::function<bool()> Proc = DesktopComposes;
    return Proc;
}

QString& TUniAboutDlg::ProductTitle()
{
    static QString Title;
    return Title;
}

QString TUniAboutDlg::GetFileVersionStr()
{
    // The program's version as the build gave it ("0.1.0"), in four parts.
    const QString V = QCoreApplication::applicationVersion();
    static const QRegularExpression Numbers(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    if (!Numbers.match(V).hasMatch()) return QStringLiteral("-");
    QStringList Parts = V.split(QLatin1Char('.'));
    while (Parts.size() < 4) Parts << QStringLiteral("0");
    for (QString& Part : Parts) Part = QString::number(Part.toLongLong());
    return Parts.join(QLatin1Char('.'));
}

TUniAboutDlg::TUniAboutDlg(QWidget* Parent) : QDialog(Parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Without a compositor a translucent window shows black where it is clear.
    const bool Translucent = ComposesProc() && ComposesProc()();
    setAttribute(Qt::WA_TranslucentBackground, Translucent);
    setFixedSize(458, 324);
    // The first dialog fills an empty title for good: later ones find it set. This has to come
    // before LayoutCard, which measures the title.
    if (ProductTitle().isEmpty()) ProductTitle() = QCoreApplication::applicationName();
    setWindowTitle(ProductTitle());
    Version = GetFileVersionStr();

    lbVantreck = new QLabel(this);
    const QString Site = TDataModuleHelp::WebSiteURL();
    // Address and host go into rich text, so both are escaped; only the host is shown.
    lbVantreck->setText(QStringLiteral("<a href=\"%1\" style=\"color: rgb(136,215,245)\"><i><b>%2</b></i></a>")
                            .arg(Site.toHtmlEscaped(), QUrl(Site).host().toHtmlEscaped()));
    lbVantreck->setFont(CardFont(QStringLiteral("Calibri"), 14, this));
    Card = LayoutCard(size(), ProductTitle(), Version, this);
    lbVantreck->move(Card.LinkAt);
    lbVantreck->adjustSize();
    connect(lbVantreck, &QLabel::linkActivated, this, [](const QString& Link) { OpenWebLink(Link); });

    // A button grows to its caption: leftwards from its right edge, or on
    // both sides when it is centred.
    auto Button = [this](const QString& Caption, QRect R, const QColor& Colour, bool Centred) {
        auto* B = new QPushButton(Caption, this);
        B->setFont(CardFont(QStringLiteral("Calibri Light"), R.height() > 24 ? 14 : 12, this));
        B->setStyleSheet(ButtonStyle(Colour, R.height()));
        B->setCursor(Qt::PointingHandCursor);
        // Measured after font and style sheet are set, since both change the size hint; half the
        // height is added for the round ends. With a need of 100, Close moves from x = 340 to 320
        // and its right edge stays at 420.
        const int Need = B->sizeHint().width() + R.height() / 2;
        if (Need > R.width())
            R = QRect(Centred ? R.center().x() - Need / 2 : R.right() + 1 - Need, R.top(), Need, R.height());
        B->setGeometry(R);
        return B;
    };
    btnClose = Button(Translate(QStringLiteral("Close")), QRect(340, 255, 80, 28), QColor(211, 211, 211), false);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    btnContact = Button(Translate(QStringLiteral("Contact us any time")), QRect(width() / 2 - 80, 210, 160, 24),
                        QColor(255, 159, 26), true);
    connect(btnContact, &QPushButton::clicked, this, &TUniAboutDlg::ContactClick);
    FCard = RenderCard(size(), Card, Translucent);
}

void TUniAboutDlg::Execute(const TContactEvent& OnContactEmail)
{
    TUniAboutDlg D(QApplication::activeWindow());
    D.OnContactEmail = OnContactEmail;
    // The handler runs after the dialog has closed, so a window it opens doesn't compete with a
    // modal one. Other results than mrYes call nothing.
    if (D.exec() == mrYes && OnContactEmail) OnContactEmail();
}

void TUniAboutDlg::ContactClick()
{
    // With a handler the dialog ends and leaves the call to Execute; without one it stays open and
    // the mail link is opened.
    if (OnContactEmail) done(mrYes);
    else OpenURL(kSupportMail);
}

void TUniAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.drawImage(0, 0, FCard);
}

void TUniAboutDlg::keyPressEvent(QKeyEvent* Event)
{
    // QDialog would end with Rejected on Escape; this gives the same result as the Close button.
    if (Event->key() == Qt::Key_Escape) {
        done(mrClose);
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
