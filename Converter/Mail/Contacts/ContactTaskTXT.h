#pragma once
// A contact as a text page: the text template filled with the contact's
// fields, written as UTF-8 (the system's code page).

#include "Converter/Mail/Contacts/ContactTask.h"

class TContactTaskTXT : public TContactTask {
public:
    using TContactTask::TContactTask;
    TConvertResult ConvertContact(const QString& Dest) override;
};
