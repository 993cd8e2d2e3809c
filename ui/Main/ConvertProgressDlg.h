#pragma once
// The progress of a run started from the window. The run stays on the
// window's thread; the converter reports each entry here, and the window's
// events run meanwhile (every 50 ms at most), so that the windows paint and
// Cancel can be pressed. The dialog itself shows once the run has taken
// half a second: its caption is the convert type's progress caption
// ("Converting" unless the definition names another), then the item under
// way, how many of how many, and a bar.

#include "ui/Forms/ProgressDialog.h"

#include <functional>

class QLabel;
class QProgressBar;
class TProgressProperties;

class TConvertProgressDialog : public TPumpingProgressDialog {
    Q_OBJECT
public:
    TConvertProgressDialog(const TProgressProperties& Progress, QWidget* MainForm);

    // On the window's thread: entry Current (from 0) of Count, named Item,
    // is under way. Cancel tells whether the user cancelled.
    void Step(int Current, int Count, const QString& Item, bool& Cancel);
    // The text shown for the run's state: "Converting: 12 of 300".
    QString StateText() const;
    // Told the state's text at each turn of the events (the tray icon's tip).
    std::function<void(const QString& Text)> OnState;
    // The wait before the dialog shows (ms) and the least time between two
    // turns of the events (ms): half of the longest wait allowed (100 ms),
    // so that the message under way when a turn is due does not make it late.
    static int& ShowDelay();
    static constexpr int PumpInterval = 50;

private:
    QString FCaption;
    QLabel* lbItem;
    QLabel* lbCount;
    QProgressBar* pbTotal;
    int FCurrent = 0;
    int FCount = 0;
};
