#include "ui/Help/UniAbout.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Help/dmHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString kSupportMail = QStringLiteral("mailto:support@vantreck.example");

// Font sizes are given for a 96 dpi screen.
QFont CardFont(const QString& Family, double Points, const QWidget* W)
{
    QFont F(Family);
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

// The card with its shadow, on a transparent background.
QImage RenderCard(const QSize& Size, const QString& Title, const QString& Version, const QWidget* W)
{
    QImage Shadow(Size, QImage::Format_ARGB32_Premultiplied);
    Shadow.fill(Qt::transparent);
    {
        QPainter P(&Shadow);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(Qt::NoPen);
        // A soft edge: rings of falling opacity around the card.
        for (int i = 12; i >= 0; --i) {
            P.setBrush(QColor(191, 191, 191, 240 * (13 - i) / 13 / 6));
            P.drawRoundedRect(QRectF(QPointF(0, 0), Size).adjusted(23 - i, 23 - i, -(23 - i), -(23 - i)), 12 + i, 12 + i);
        }
    }
    QImage Card = Shadow;
    QPainter P(&Card);
    P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF Face = QRectF(QPointF(0, 0), Size).adjusted(24, 24, -24, -24);
    P.setPen(QPen(QColor(191, 191, 191, 220), 1));
    P.setBrush(Qt::white);
    P.drawRoundedRect(Face, 10, 10);
    QPen Dash(QColor(191, 191, 191, 190), 1.1, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    Dash.setDashPattern({4, 2});
    P.setPen(Dash);
    P.drawLine(QPointF(Face.left() + 16, Face.top() + 33), QPointF(Face.right() - 16, Face.top() + 33));
    P.drawLine(QPointF(Face.left() + 16, Face.bottom() - 56), QPointF(Face.right() - 16, Face.bottom() - 56));

    auto Text = [&](const QString& S, double X, double Y, double Size, const QColor& C) {
        P.setFont(CardFont(QStringLiteral("Calibri"), Size, W));
        P.setPen(C);
        const QFontMetricsF M(P.font());
        if (X < 0) X = (Face.width() - M.horizontalAdvance(S)) / 2;
        P.drawText(QPointF(Face.left() + X, Face.top() + Y + M.ascent()), S);
    };
    Text(Title, 16, 8, 12, QColor(71, 188, 235));
    Text(Translate(QStringLiteral("Version:")), 16, 46, 12, QColor(128, 128, 128));
    Text(Translate(QStringLiteral("Home:")), 16, 68, 12, QColor(128, 128, 128));
    Text(Version, 86, 44, 14, QColor(73, 73, 73));
    Text(Translate(QStringLiteral("Got questions, technical issues, feature requests?")), -1, 160, 12,
         QColor(128, 128, 128));
    return Card;
}

} // namespace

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
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(458, 324);
    if (ProductTitle().isEmpty()) ProductTitle() = QCoreApplication::applicationName();
    setWindowTitle(ProductTitle());
    Version = GetFileVersionStr();

    lbVantreck = new QLabel(this);
    const QString Site = TDataModuleHelp::WebSiteURL();
    lbVantreck->setText(QStringLiteral("<a href=\"%1\" style=\"color: rgb(136,215,245)\"><i><b>%2</b></i></a>")
                            .arg(Site.toHtmlEscaped(), QUrl(Site).host().toHtmlEscaped()));
    lbVantreck->setFont(CardFont(QStringLiteral("Calibri"), 14, this));
    lbVantreck->move(94, 88);
    lbVantreck->adjustSize();
    connect(lbVantreck, &QLabel::linkActivated, this, [](const QString& Link) { OpenWebLink(Link); });

    auto Button = [this](const QString& Caption, const QRect& R, const QColor& Colour) {
        auto* B = new QPushButton(Caption, this);
        B->setGeometry(R);
        B->setFont(CardFont(QStringLiteral("Calibri Light"), R.height() > 24 ? 14 : 12, this));
        B->setStyleSheet(ButtonStyle(Colour, R.height()));
        B->setCursor(Qt::PointingHandCursor);
        return B;
    };
    btnClose = Button(Translate(QStringLiteral("Close")), QRect(340, 255, 80, 28), QColor(211, 211, 211));
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrClose); });
    btnContact = Button(Translate(QStringLiteral("Contact us any time")), QRect(width() / 2 - 80, 210, 160, 24),
                        QColor(255, 159, 26));
    connect(btnContact, &QPushButton::clicked, this, &TUniAboutDlg::ContactClick);
    FCard = RenderCard(size(), ProductTitle(), Version, this);
}

void TUniAboutDlg::Execute(const TContactEvent& OnContactEmail)
{
    TUniAboutDlg D(QApplication::activeWindow());
    D.OnContactEmail = OnContactEmail;
    if (D.exec() == mrYes && OnContactEmail) OnContactEmail();
}

void TUniAboutDlg::ContactClick()
{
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
    if (Event->key() == Qt::Key_Escape) {
        done(mrClose);
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
