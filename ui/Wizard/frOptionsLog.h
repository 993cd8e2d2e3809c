#pragma once
// Pages of the options dialog: the default log folder ("LogPath") and, for
// mail products, the log-line template too ("MailLogOptions"). Both edit
// the program-wide options through their property table.

#include "ui/Wizard/cmOptionsFrame.h"

class TConverterOptions;
class TPropertyFrame;

class TOptionsLogFrame : public TCommonOptionsFrame {
    Q_OBJECT

public:
    // Options: the program-wide options (the project's when null).
    explicit TOptionsLogFrame(QWidget* Parent = nullptr, TConverterOptions* Options = nullptr);
    void Load() override;
    void Save() override;

protected:
    TOptionsLogFrame(QWidget* Parent, TConverterOptions* Options, bool WithTemplate);

private:
    TPropertyFrame* FFields;
};

class TOptionsMailLogFrame : public TOptionsLogFrame {
    Q_OBJECT

public:
    explicit TOptionsMailLogFrame(QWidget* Parent = nullptr, TConverterOptions* Options = nullptr);
};

// Registers both pages with the class manager.
void RegisterOptionsFrames();
