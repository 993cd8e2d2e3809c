#pragma once
// The "HOW TO START" card shown over the main window after start-up: a
// picture, a link to the help file and a link that stops it from appearing
// again (desktop settings key "start", value "show"). Any click, key or loss
// of focus closes it; it frees itself.

#include <QWidget>

class QLabel;

class TCustomStartForm : public QWidget {
    Q_OBJECT

public:
    explicit TCustomStartForm(QWidget* Parent = nullptr);

    // Whether the desktop settings let the card show (absent means yes).
    static bool ShowAtStart();
    // Shows the card over Parent when the settings let it; returns it or null.
    static TCustomStartForm* ShowIfWanted(QWidget* Parent);

    QLabel* lblHowTo = nullptr;
    QLabel* img1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lblDontShow = nullptr;

    void OpenHelpClick();
    void DontShowClick();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
