#pragma once
// Helpers shared by the windows: the placement of a window kept in the
// desktop settings, the text form of a font style, menu items made in one
// call, and a base class for the secondary windows.

#include "Common/XMLIni.h"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QMessageBox>
#include <QWidget>

#include <functional>

class QMenu;

// Restores the window's placement from "<Key>\<object name>": "Rect" (left,
// top, width, height) when wider and taller than 100, then "Maximize".
// Without that key the window takes DefaultRect and DefaultMaximized.
void LoadFormPlacement(QWidget* Form, const QRect& DefaultRect, IXMLIni& Ini, bool DefaultMaximized, const QString& Key);
// Saves the placement under the same key; a minimised window keeps what was
// saved before and is not saved as maximised.
void SaveFormPlacement(QWidget* Form, IXMLIni& Ini, const QString& Key);

// Closes every modal dialog on the screen as cancelled (a question, the
// wizard), and from then on, while the stop signal is in force, every one
// as soon as it shows: a stop signal leaves nobody waiting on one.
void RejectModalDialogs();

// "B", "I", "U", "S" for the styles present, in that order.
QString FontStyleToStr(const QFont& Font);
// Sets the styles named by the letters B, I, U, S (either case) on Font;
// the others are cleared.
void StrToFontStyle(const QString& Text, QFont& Font);

// A menu command with caption, shortcut and click handler, added to Parent
// when there is one; named when Name is given.
QAction* CreateMenuItem(QMenu* Parent, const QString& Caption, const QString& Name = QString(),
                        const QKeySequence& ShortCut = QKeySequence(), const std::function<void()>& OnClick = nullptr);
QAction* AddSeparatorItem(QMenu* Parent);

// The width a window needs to show its whole title beside the title bar's
// icon and buttons, and at least MinimumWidth.
int TitleFitWidth(const QWidget* Form, int MinimumWidth = 0);

// Shows Text in a modal message box with an OK button over Parent, titled
// with the application's name, and wide enough for that title. Once a stop
// signal has come it is told on standard error instead (TellOnStopSignal).
void ShowMessageBox(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text);
// Once a stop signal has come nobody is there to close a message box, and
// the window is closing: Text goes to standard error instead, an error or a
// warning as the command line tells one. True when it went there.
bool TellOnStopSignal(QMessageBox::Icon Icon, const QString& Text);

// The index of the first name equal to Name ignoring case; -1 when none.
int IndexOfPngImage(const QStringList& Names, const QString& Name);

// The base of the secondary windows: the program's font, 13 pixels high at
// 96 dots per inch.
class TCustomConverterForm : public QWidget {
    Q_OBJECT
public:
    explicit TCustomConverterForm(QWidget* Parent = nullptr, Qt::WindowFlags Flags = Qt::Window);
};
