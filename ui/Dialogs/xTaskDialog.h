#pragma once
// The one dialog builder behind every question a running conversion puts to
// the user: a record of texts, a form built from them, the number of the
// button that closed it. A button can be pressed by a countdown, so that an
// unattended run never waits for ever.

#include "Converter/Core/GUIMan.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QIcon;

enum TCommonButton { cbOK, cbYes, cbNo, cbCancel, cbRetry, cbClose };
// A set of common buttons: bit i for the button of ordinal i (the same bits
// as TTaskDialogConfig::CommonButtons).
using TCommonButtons = unsigned;
constexpr TCommonButtons CB(TCommonButton B) { return 1u << B; }

enum TTaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };
enum TTaskDialogFooterIcon { tfiBlank, tfiWarning, tfiQuestion, tfiError, tfiInformation, tfiShield };

// Dialog flags: the bits of TTaskDialogConfig::Flags (tdfAllowDialogCancellation
// is declared with the GUI events). The dialog acts on cancellation, command
// links (with or without their arrow) and the query edit; the others are
// accepted and ignored.
using TTaskDialogFlags = unsigned;
enum : unsigned {
    tdfEnableHyperLinks = 0x1,
    tdfUseHIconMain = 0x2,
    tdfUseHIconFooter = 0x4,
    tdfUseCommandLinks = 0x10,
    tdfUseCommandLinksNoIcon = 0x20,
    tdfExpandFooterArea = 0x40,
    tdfExpandByDefault = 0x80,
    tdfVerificationFlagChecked = 0x100,
    tdfShowProgressBar = 0x200,
    tdfShowMarqueeProgressBar = 0x400,
    tdfCallbackTimer = 0x800,
    tdfPositionRelativeToWindow = 0x1000,
    tdfRtlLayout = 0x2000,
    tdfNoDefaultRadioButton = 0x4000,
    tdfCanBeMinimized = 0x8000,
    tdfQuery = 0x10000,
};

// The icon of a message type, for the dialogs of GUI events 1 and 10.
TTaskDialogIcon MessageTypeIcon(TMsgDlgType Type);
// The stock picture of a dialog or footer icon; null for the blank ones.
QIcon TaskDialogIconImage(TTaskDialogIcon Icon);

// How long a countdown waits before it shows its seconds, how many seconds
// it counts and how long one second is. Tests shorten it.
struct TCountdownTiming {
    int StartMs = 15000;
    int Seconds = 60;
    int TickMs = 1000;
};
TCountdownTiming& CountdownTiming();

// Presses a button after a countdown: silent for StartMs, then the caption
// shows the seconds left, " (59)" down to " (0)", and one second later the
// button is clicked. Attached to the button and freed with it.
class TButtonTimer : public QObject {
    Q_OBJECT

public:
    explicit TButtonTimer(QAbstractButton* Button);
    // True once the countdown pressed the button.
    bool Fired() const { return FFired; }
    static TButtonTimer* Find(const QAbstractButton* Button);

private:
    void Tick();

    QPointer<QAbstractButton> FButton;
    QString FSrcButtonCaption;
    int FLeft;
    bool FFired = false;
};

struct TTaskDialog {
    QString Title;
    QString Inst;
    QString Content;
    // Custom buttons, one per line; as command links a line is caption,
    // the two characters "\n", then hint.
    QString Buttons;
    QString Radios;
    QString Info;
    QString InfoExpanded;
    QString InfoCollapse;
    QString Footer;
    QString Verify;
    QString Selection;
    QString Query;
    int RadioRes = 0;
    int SelectionRes = -1;
    bool VerifyChecked = false;
    bool TimerClick = false;

    // Shows the dialog modally and answers the pressed button's number: a
    // common button's result (OK 1, Cancel 2, Close 3, Retry 4, Yes 6, No 7),
    // 100 + index for a custom button, 0 when closed without a button.
    int Execute(TCommonButtons aCommonButtons = 0, int aButtonDef = 0, TTaskDialogFlags aFlags = 0,
                TTaskDialogIcon aDialogIcon = tiInformation, TTaskDialogFooterIcon aFooterIcon = tfiWarning,
                int aRadioDef = 0, int aTimerButtonDef = 0, int aWidth = 0);
};

// An error text in a task dialog with OK.
void ShowErrorDialog(const QString& Text);
