#include "Converter/Mail/Contacts/ContactTask.h"

#include "Common/xFileUtil.h"
#include "Converter/HTML/PDFLibrary.h"
#include "Converter/Mail/Contacts/ContactFields.h"
#include "Converter/Mail/Contacts/ContactTaskHTML.h"
#include "Converter/Mail/Contacts/ContactTaskOther.h"
#include "Converter/Mail/Contacts/ContactTaskPST.h"
#include "Converter/Mail/Contacts/ContactTaskTXT.h"
#include "Converter/Mail/Contacts/ContactTaskVCard.h"
#include "Converter/Mail/MailTask.h"

#include <QFile>
#include <QFileInfo>

TConvertResult TContactTask::Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    auto* Data = static_cast<TContactData*>(FindCustomInfo(CustomInfo, QStringLiteral("contact")));
    FContact = Data ? Data->Contact : nullptr;
    FMailTask = static_cast<TMailTask*>(FindCustomInfo(CustomInfo, QStringLiteral("mail_task")));
    if (!FContact) return crSkip;
    // The contact belongs to its archive, which may close before this task
    // ends (the contact converter keeps its task over the run): let it go
    // once written.
    struct TLetGo {
        IContactPtr& Contact;
        ~TLetGo() { Contact.reset(); }
    } LetGo{FContact};
    ForceFolder(ExtractPathEx(Dest));
    return ConvertContact(Dest);
}

TContactField TContactTask::GetFieldIndex(const QString& Name)
{
    if (!FHash) FHash = std::make_unique<TContactHash>();
    return FHash->GetField(Name);
}

QString TContactTask::FieldText(TContactField Field) const
{
    if (Field == cfNotes || Field == cfNotesTxt) return ContactNotesText(*FContact);
    return ContactFieldText(*FContact, Field, FMailTask ? FMailTask->Properties()->FormatSettings : TFormatSettings::User());
}

QString TContactTask::OutputDocument(const QString& Dest) const
{
    if (FMailTask && FMailTask->Properties()->CombineFiles()) return FMailTask->OutputPlace(FMailTask->Properties()->Destination());
    return Dest;
}

QString TContactTask::UniqueFileName(const QString& FileName) const
{
    return FMailTask ? FMailTask->UniqueOutputName(FileName, true) : FileName;
}

void TContactTask::WriteOutputFile(const QString& FileName, const QByteArray& Bytes)
{
    TOutputFile F(FileName);
    if (!F.Open()) throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
    if (F.write(Bytes) != Bytes.size() || !F.Commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, F.errorString()));
}

namespace {
// Rewrites a PDF file as an XPS document of the same name. The XPS writer
// replaces the file only when it is complete; when it can't, the PDF under
// the XPS name goes too, so that no file that is no XPS is left as one.
void SavePDFFileAsXPS(TMailTask& Task, const QString& FileName)
{
    std::unique_ptr<TxPDF> Document = NewPDF();
    const bool Read = Document->LoadFromFileEx(FileName, QString());
    const QString Error = Document->LastErrorStr();
    const bool Written = Read && Task.SaveAsXPS(*Document, FileName);
    Document.reset();
    if (Written) return;
    QFile::remove(FileName);
    if (!Read) throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, Error));
    throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(FileName));
}
} // namespace

namespace {
[[noreturn]] void RaiseCannotConvert(TMailProperties& MailProps)
{
    throw EInvalidConvertType(QStringLiteral("Can not convert contact to ") + MailProps.GetConvertTypeCmd()
                              + QStringLiteral(" format"));
}
} // namespace

TContactConvertHelper::TContactConvertHelper() = default;
TContactConvertHelper::~TContactConvertHelper() = default;

TCustomTask& TContactConvertHelper::TaskFor(TMailTask* Task)
{
    TMailProperties& MailProps = *Task->Properties();
    const TMadeFor Run{Task->OwnerTask() ? Task->OwnerTask() : Task, MailProps.GUID(), MailProps.ConvertType()};
    if (!FTask || !(Run == FMadeFor)) {
        FTask.reset();
        FProps.reset();
        const std::optional<TContactConvertType> Type = ContactTypeOfMailType(MailProps.ConvertType());
        const TCustomTaskClass Class = Type ? ContactConverterManager().GetTask(*Type) : TCustomTaskClass();
        if (!Type || !Class) RaiseCannotConvert(MailProps);
        FProps = std::make_unique<TContactProperties>();
        FProps->SetConvertType(*Type);
        FProps->SetPreview(MailProps.Preview());
        FProps->HTMLProperties()->Assign(*MailProps.HTMLProperties());
        FTask = Class.Create(FProps.get());
        FTask->SetController(Task->Controller());
        FTask->SetOnProgress(Task->OnProgress());
        FMadeFor = Run;
    }
    return *FTask;
}

QString TContactConvertHelper::ContactDocumentHTML(TMailTask* Task, const IContactPtr& Contact)
{
    auto* Card = dynamic_cast<TContactTaskHTML*>(&TaskFor(Task));
    if (!Card) RaiseCannotConvert(*Task->Properties());
    return Card->SelfContainedCard(Contact, Task);
}

TConvertResult TContactConvertHelper::ConvertContact(TMailTask* Task, const IContactPtr& Contact, const QString& Dest)
{
    TMailProperties& MailProps = *Task->Properties();
    if (MailProps.ConvertType() == mctPST) return crSkip;
    TaskFor(Task);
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
    // What the contact task wrote counts as the mail task's output; its
    // first file stands for the entry. The names are the run's unique ones:
    // no search of the run's outputs (a quadratic cost over many contacts).
    const QStringList& Written = FTask->Destinations();
    // The contact tasks lay pages out as PDF; an XPS run gets them as XPS.
    // A combined run joins PDF parts and makes the joined document XPS.
    if (R == crOK && MailProps.ConvertType() == mctXPS && !MailProps.CombineFiles())
        for (const QString& F : Written.isEmpty() ? QStringList{Dest} : Written)
            if (QFileInfo::exists(F)) SavePDFFileAsXPS(*Task, F);
    if (!Written.isEmpty()) Task->SetDestination(Written.first());
    Task->Destinations() << Written;
    FTask->Destinations().clear();
    return R;
}

void RegisterContactTasks()
{
    TConverterManager& M = ContactConverterManager();
    M.RegisterTask(ByteSet({cctHTML}), TaskClassOf<TContactTaskHTML>(QStringLiteral("TContactTaskHTML")));
    M.RegisterTask(ByteSet({cctPDF, cctDOC, cctTIFF, cctJPEG, cctEMF}),
                   TaskClassOf<TContactTaskOther>(QStringLiteral("TContactTaskOther")));
    M.RegisterTask(ByteSet({cctTXT}), TaskClassOf<TContactTaskTXT>(QStringLiteral("TContactTaskTXT")));
    M.RegisterTask(ByteSet({cctVCard}), TaskClassOf<TContactTaskVCard>(QStringLiteral("TContactTaskVCard")));
    M.RegisterTask(ByteSet({cctPST}), TaskClassOf<TContactTaskPST>(QStringLiteral("TContactTaskPST")));
    ContactConvertHelperClass() = [] { return std::make_shared<TContactConvertHelper>(); };
}
