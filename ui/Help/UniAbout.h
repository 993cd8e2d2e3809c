#pragma once
// The about box: a border-less card with a soft shadow showing the product
// title, the program's version and a link to the maker's web site, with the
// buttons "Close" and "Contact us any time". Where the desktop draws no
// translucent windows it is a plain border-less window without the shadow.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QRectF>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

class TUniAboutDlg : public QDialog {
    Q_OBJECT

public:
    // Answers of the dialog besides Rejected: "Close" and "Contact us any time".
    enum { mrClose = 100, mrYes = 101 };
    using TContactEvent = std::function<void()>;

    explicit TUniAboutDlg(QWidget* Parent = nullptr);
    // Shows the dialog modally; when it ended with "Contact us any time",
    // calls OnContactEmail.
    static void Execute(const TContactEvent& OnContactEmail);

    // The version shown: "major.minor.release.build" of the program's
    // version, "-" when it has none.
    static QString GetFileVersionStr();
    // The product title on the card; the application's name when empty.
    static QString& ProductTitle();
    // Whether the desktop composes translucent windows (on X11 only while a
    // compositing manager runs); without it the card is drawn opaque,
    // without its shadow. Tests put their own.
    static std::function<bool()>& ComposesProc();

    // A text drawn on the card, where it is drawn (in the window's
    // coordinates): the texts are placed, and shrunk when need be, so that
    // captions of any language fit the card.
    struct TCardText {
        QString Text;
        QFont Font;
        QColor Colour;
        QRectF Rect;
    };
    struct TCard {
        QRectF Face;                  // the white card
        std::vector<TCardText> Texts; // the title, captions, version and question
        QPoint LinkAt;                // where the web-site link goes
    };
    static TCard LayoutCard(const QSize& Size, const QString& Title, const QString& Version, const QWidget* W);

    QString Version;
    TCard Card;
    QLabel* lbVantreck = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnContact = nullptr;
    TContactEvent OnContactEmail;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ContactClick();
    QImage FCard;
};
