#pragma once
// The about box: a border-less card with a soft shadow showing the product
// title, the program's version and a link to the maker's web site, with the
// buttons "Close" and "Contact us any time".

#include <QDialog>

#include <functional>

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

    QString Version;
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
