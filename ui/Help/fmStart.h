#pragma once
// The "HOW TO START" card shown over the main window after start-up: a
// picture of the three steps, a link to the help file (shown when there is
// one) and a link that stops it from appearing again (desktop settings key
// "start", value "show"). Step 1 of the picture opens an archive through
// OnOpenFile; any other click, a key or loss of focus closes it; it frees
// itself. A live switch of the language turns its texts too.

#include <QWidget>

#include <functional>

class QLabel;

class TCustomStartForm : public QWidget {
    Q_OBJECT

public:
    explicit TCustomStartForm(QWidget* Parent = nullptr);
    ~TCustomStartForm() override;

    // Whether the desktop settings let the card show (absent means yes).
    static bool ShowAtStart();
    // Shows the card over Parent when the settings let it; returns it or null.
    static TCustomStartForm* ShowIfWanted(QWidget* Parent);

    QLabel* lblHowTo = nullptr;
    QLabel* img1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lblDontShow = nullptr;
    // Opens an archive (the main window's file dialog); set by the creator.
    std::function<void()> OnOpenFile;
    // Where the picture shows step 1, "Open an OLM file", in img1's coordinates.
    QRect OpenFileStep() const;

    // Sets the texts and the picture in the language in force; called on
    // "language.change", as the window's own texts are.
    void TranslateTexts();

    void OpenHelpClick();
    void OpenFileClick();
    void DontShowClick();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
