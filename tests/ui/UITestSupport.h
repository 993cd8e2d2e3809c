#pragma once
// Helpers of the desktop tests: a QApplication for the test's main, and
// answering modal dialogs while they run.

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <functional>
#include <memory>

class TxmlNode;

class QPoint;
class QWidget;

// Runs the tests inside a QApplication (platform "offscreen" unless set).
int RunUITests(int argc, char** argv);

// Once a modal dialog shows, optionally saves its picture as Shot (a PNG
// name under $WENDLORE_SCREENSHOTS, when set), then runs Action on it.
void WhenModal(const std::function<void(QWidget* Dialog)>& Action, const QString& Shot = QString());
// Once a modal dialog shows, clicks its button (any QAbstractButton) named Name.
void ClickWhenModal(const QString& Name, const QString& Shot = QString());
// Saves a widget's picture under $WENDLORE_SCREENSHOTS (nothing when unset).
void SaveShot(QWidget* W, const QString& Name);

// While it lives, runs Action once on every modal dialog that shows.
class TModalAnswerer {
public:
    explicit TModalAnswerer(const std::function<void(QWidget* Dialog)>& Action);
    ~TModalAnswerer();
    TModalAnswerer(const TModalAnswerer&) = delete;
    TModalAnswerer& operator=(const TModalAnswerer&) = delete;

private:
    class QTimer* FPoll;
};

// A click of the right button on W at Pos as the window system delivers it:
// the press, with the context menu the toolkit sends after it, then the
// release. W's window must be shown.
void RightClick(QWidget* W, const QPoint& Pos);
// Once a pop-up menu shows, notes its items (the list answered, empty until
// then) and clicks the item Item with the mouse; a menu without it is
// closed, so that a test fails rather than waits.
std::shared_ptr<QStringList> ChooseWhenMenu(const QString& Item);

// The XML tree of a text.
std::unique_ptr<TxmlNode> ParseXML(const QByteArray& Text);
