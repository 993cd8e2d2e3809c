#pragma once
// The preview of the archive window: messages as in every mail window, and
// contacts as their card.

#include "ui/Preview/frMailInfo.h"

#include <memory>

class TContactInfo;

class TOLMMailInfoFrame : public TMailInfoFrame {
    Q_OBJECT

public:
    explicit TOLMMailInfoFrame(QWidget* Parent = nullptr);
    ~TOLMMailInfoFrame() override;

protected:
    void ShowContact() override;

private:
    std::unique_ptr<TContactInfo> FContactInfo;
};
