#pragma once
// The base of the contact tasks: takes the contact handed over in the custom
// information ("contact", with the mail task in "mail_task") and writes it
// by the task's own format.

#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/Contacts/ContactHash.h"
#include "Converter/Mail/Contacts/ContactProp.h"
#include "Converter/Mail/MailIntf.h"
#include "Converter/Mail/MailTask.h"

#include <memory>

WENDLORE_EXCEPTION(EInvalidConvertType, Exception)

class TContactTask : public TCustomTask {
public:
    using TCustomTask::TCustomTask;
    TContactProperties* Properties() const { return static_cast<TContactProperties*>(FProperties); }
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    virtual TConvertResult ConvertContact(const QString& Dest) = 0;

    // The contact field of a template macro name.
    TContactField GetFieldIndex(const QString& Name);

protected:
    // The field as text, dates in the mail run's format.
    QString FieldText(TContactField Field) const;
    // The document the contact ends up in: Dest, or in a combined run the
    // combined file (Dest is then a part that is joined and removed). Files
    // of the contact's own go beside it.
    QString OutputDocument(const QString& Dest) const;
    // FileName, or the name with " (n)" that no other output of the mail
    // run has (names ignore letter case).
    QString UniqueFileName(const QString& FileName) const;
    // Writes an output file whole (beside it, then renamed); raises EInOutError.
    static void WriteOutputFile(const QString& FileName, const QByteArray& Bytes);

    IContactPtr FContact;
    // The mail task that handed the contact over; null outside a mail run.
    TMailTask* FMailTask = nullptr;
    std::unique_ptr<TContactHash> FHash;
};

// Converts the contacts of a mail run with the contact task of the type
// that matches the mail type; the task is made with the first contact.
class TContactConvertHelper : public IContactConvertHelper {
public:
    TContactConvertHelper();
    ~TContactConvertHelper() override;
    TConvertResult ConvertContact(TMailTask* Task, const IContactPtr& Contact, const QString& Dest) override;
    QString ContactDocumentHTML(TMailTask* Task, const IContactPtr& Contact) override;

private:
    // The contact task of Task's run, made for it when the run is new.
    TCustomTask& TaskFor(TMailTask* Task);

    std::unique_ptr<TContactProperties> FProps;
    std::unique_ptr<TCustomTask> FTask;
    // The run the task was made for: its top-level mail task, options and
    // type. The helper outlives runs; a new run gets a task of its own.
    struct TMadeFor {
        const TMailTask* Task = nullptr;
        QUuid Options;
        TMailConvertType Type = mctHTML;
        bool operator==(const TMadeFor&) const = default;
    } FMadeFor;
};

// Registers the contact tasks with the contacts manager and the helper with the mail tasks.
void RegisterContactTasks();
