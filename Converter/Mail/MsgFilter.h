#pragma once
// Whether a message takes part in a run: plain substring tests (letter case
// ignored) on sender, "To" recipients, subject and body, and a test of
// whether the message has real attachments (images shown inside the body
// do not count).

#include "Common/TObject.h"
#include "Converter/Core/MsgFilterProp.h"
#include "Converter/Mail/MailIntf.h"

#include <memory>

class TMailHTMLImage;

class TMsgFilter : public TObject {
public:
    explicit TMsgFilter(TMsgFilterProperties* Properties);
    ~TMsgFilter() override;
    bool Allow(const IMailMessagePtr& Msg);

private:
    TMsgFilterProperties* FProperties;
    std::unique_ptr<TMailHTMLImage> FHTMLImage;
};
