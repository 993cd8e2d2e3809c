#pragma once
// The base of the contact tasks: takes the contact handed over in the custom
// information ("contact") and writes it by the task's own format.

#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/Contacts/ContactProp.h"
#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MailTask.h"

WENDLORE_EXCEPTION(EInvalidConvertType, Exception)

class TContactTask : public TCustomTask {
public:
    using TCustomTask::TCustomTask;
    TContactProperties* Properties() const { return static_cast<TContactProperties*>(FProperties); }
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    virtual TConvertResult ConvertContact(const QString& Dest) = 0;

protected:
    IContactPtr FContact;
};

// Converts the contacts of a mail run with the contact task of the type
// that matches the mail type; the task is made with the first contact.
class TContactConvertHelper : public IContactConvertHelper {
public:
    TContactConvertHelper();
    ~TContactConvertHelper() override;
    TConvertResult ConvertContact(TMailTask* Task, const IContactPtr& Contact, const QString& Dest) override;

private:
    std::unique_ptr<TContactProperties> FProps;
    std::unique_ptr<TCustomTask> FTask;
};

// Registers the contact tasks with the contacts manager and the helper with the mail tasks.
void RegisterContactTasks();
