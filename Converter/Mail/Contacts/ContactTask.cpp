#include "Converter/Mail/Contacts/ContactTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Mail/Contacts/ContactTaskVCard.h"
#include "Converter/Mail/MailTask.h"

TConvertResult TContactTask::Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    auto* Data = static_cast<TContactData*>(FindCustomInfo(CustomInfo, QStringLiteral("contact")));
    FContact = Data ? Data->Contact : nullptr;
    if (!FContact) return crSkip;
    ForceFolder(ExtractPathEx(Dest));
    return ConvertContact(Dest);
}

TContactConvertHelper::TContactConvertHelper() = default;
TContactConvertHelper::~TContactConvertHelper() = default;

TConvertResult TContactConvertHelper::ConvertContact(TMailTask* Task, const IContactPtr& Contact, const QString& Dest)
{
    TMailProperties& MailProps = *Task->Properties();
    if (MailProps.ConvertType() == mctPST) return crSkip;
    if (!FTask) {
        const std::optional<TContactConvertType> Type = ContactTypeOfMailType(MailProps.ConvertType());
        const TCustomTaskClass Class = Type ? ContactConverterManager().GetTask(*Type) : TCustomTaskClass();
        if (!Type || !Class)
            throw EInvalidConvertType(QStringLiteral("Can not convert contact to ") + MailProps.GetConvertTypeCmd()
                                      + QStringLiteral(" format"));
        FProps = std::make_unique<TContactProperties>();
        FProps->SetConvertType(*Type);
        FProps->SetPreview(MailProps.Preview());
        FProps->HTMLProperties()->Assign(*MailProps.HTMLProperties());
        FTask = Class.Create(FProps.get());
        FTask->SetController(Task->Controller());
        FTask->SetOnProgress(Task->OnProgress());
    }
    FTask->SetFileIndex(Task->FileIndex());
    TContactData ContactBlock{Contact};
    PCustomInfo Chain = NewCustomInfo(QStringLiteral("contact"), &ContactBlock);
    Chain->Add(QStringLiteral("mail_task"), Task);
    struct FreeChain {
        PCustomInfo C;
        ~FreeChain()
        {
            C->Destroy();
            delete C;
        }
    } Free{Chain};
    const TConvertResult R = FTask->Convert(QString(), Dest, Chain);
    // What the contact task wrote counts as the mail task's output.
    for (const QString& F : std::as_const(FTask->Destinations()))
        if (!Task->Destinations().contains(F)) Task->Destinations() << F;
    FTask->Destinations().clear();
    return R;
}

void RegisterContactTasks()
{
    ContactConverterManager().RegisterTask(ByteSet({cctVCard}), TaskClassOf<TContactTaskVCard>(QStringLiteral("TContactTaskVCard")));
    ContactConvertHelperClass() = [] { return std::make_shared<TContactConvertHelper>(); };
}
