#pragma once
// The contact task of PST runs. A PST run skips its contacts before a
// contact task is chosen, so this one is never asked; it writes nothing.

#include "Converter/Mail/Contacts/ContactTask.h"

class TContactTaskPST : public TContactTask {
public:
    using TContactTask::TContactTask;
    TConvertResult ConvertContact(const QString&) override { return crSkip; }
};
