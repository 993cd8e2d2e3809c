#pragma once
// Writes one contact item as a vCard 2.1 file named after the contact.

#include "Converter/Mail/Contacts/ContactTask.h"

class TContactTaskVCard : public TContactTask {
public:
    using TContactTask::TContactTask;
    TConvertResult ConvertContact(const QString& Dest) override;
};
