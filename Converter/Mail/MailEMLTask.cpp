#include "Converter/Mail/MailEMLTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/AttachUnique.h"
#include "Converter/Mail/MeetingICalendar.h"

#include <QSet>

TConvertResult TMailEMLTask::ConvertMail(TObject* Context)
{
    std::unique_ptr<TMailInfo> Info;
    if (std::unique_ptr<TObject> P = TakePrepared(); dynamic_cast<TMailInfo*>(P.get())) {
        Info.reset(static_cast<TMailInfo*>(P.release()));
        // Said here, where a run on one thread says it.
        Info->LogProblems(this);
    } else {
        Info = CreateMailInfo();
    }
    static_cast<TMailInfoList*>(Context)->Items.push_back(std::move(Info));
    return crOK;
}

TMailReadAhead::TPrepare TMailEMLTask::Preparer() const
{
    // The workers write the files too, without names, in the chosen folder
    // (every output goes into it or below it): the run's thread, which
    // gives the names in entry order, is then left only to name them.
    const QString Root = AddLongPathPrefix(DestinationFolder(Properties()->Destination()));
    return [Root](const IMailMessagePtr& Msg, qint64& Held) -> std::unique_ptr<TObject> {
        auto Info = std::make_unique<TMailInfo>(nullptr, Msg);
        Info->Build();
        // The message read stays as large as its text.
        if (const QByteArray* Text = Info->Text()) Held = Text->size();
        Info->WriteAhead(Root);
        return Info;
    };
}

std::unique_ptr<TMailInfo> TMailEMLTask::CreateMailInfo()
{
    return std::make_unique<TMailInfo>(this, FMsg);
}

TConvertResult TMailEMLTask::Commit(TObject* Context, const QString& FileName)
{
    auto* List = static_cast<TMailInfoList*>(Context);
    if (!List || List->Items.empty()) return crSkip;
    // Written ahead by a worker, the file only needs its name.
    if (List->Items.front()->CommitWritten(FileName)) return crOK;
    // Written beside the target and put in its place when complete.
    TOutputFile F(FileName);
    if (!F.Open(false, true)) throw EFCreateError(F.errorString() + QLatin1Char(' ') + FileName);
    try {
        List->Items.front()->SaveToStream(F, &FBuffer);
    } catch (const Exception& E) {
        // The disk did not take the file: an output that can't be written.
        if (F.error() != QFileDevice::NoError) throw EOutputWriteError(E.Message());
        throw;
    }
    if (!F.Commit()) throw EInOutError(F.errorString() + QLatin1Char(' ') + FileName);
    return crOK;
}

void TMailEMLTask::StartCombine(const QString& Dest)
{
    const QString Msg = Translate(QStringLiteral("EML files can not be combined: every message is written to a file of its own. Convert without combining."));
    Properties()->AddLog(liError, Dest, Msg);
    throw ECanNotConvert(Msg);
}

TMimeAddress MailAddressOf(const IMailRecipientPtr& Recipient)
{
    TMimeAddress A;
    if (!Recipient) return A;
    A.Name = Recipient->Name().trimmed();
    A.Address = Recipient->EMail().trimmed();
    if (A.Name.isEmpty() && A.Address.isEmpty()) A.Name = Recipient->Caption().trimmed();
    return A;
}

namespace {

// The sender and the recipients of each kind, in order, as the message gives them.
TMimeAddressBook AddressesOf(IMailMessage& Msg)
{
    TMimeAddressBook Book;
    auto Add = [&Book](TMimeAddressKind Kind, const IMailRecipientPtr& R) {
        const TMimeAddress A = MailAddressOf(R);
        if (!A.Name.isEmpty() || !A.Address.isEmpty()) Book[Kind].append(A);
    };
    if (const IMailRecipientPtr Sender = Msg.Sender()) Add(TMimeAddressKind::From, Sender);
    const std::pair<TMailRecipientType, TMimeAddressKind> Kinds[] = {
        {mrtTo, TMimeAddressKind::To}, {mrtCC, TMimeAddressKind::Cc}, {mrtBCC, TMimeAddressKind::Bcc}};
    for (const auto& [Type, Kind] : Kinds) {
        const IMailRecipientListPtr L = Msg.Recipients(Type);
        for (int i = 0; L && i < L->Count(); ++i) Add(Kind, L->GetRecipient(i));
    }
    return Book;
}

// The bytes of an attachment, in memory or, when large, in a temporary file.
void TakeContent(const std::shared_ptr<QIODevice>& C, TMimeBuilder::TAttachment& Out)
{
    C->seek(0);
    if (C->size() <= TMailInfo::kMemoryLimit) {
        Out.Bytes = ReadRest(*C);
        return;
    }
    auto T = std::make_shared<TTemporaryFileStream>();
    while (!C->atEnd()) {
        const QByteArray Chunk = C->read(1 << 20);
        if (Chunk.isEmpty()) break;
        if (T->write(Chunk) != Chunk.size()) throw EInOutError(T->errorString());
    }
    T->flush();
    Out.File = T;
}

} // namespace

TMailInfo::TMailInfo(TMailTask* Owner, const IMailMessagePtr& Msg)
    : FMail(std::make_unique<TMimeBuilder>())
{
    QSet<QString> Taken; // case-folded names
    const IMailAttachListPtr List = Msg->Attaches();
    for (int i = 0; List && i < List->Count(); ++i) {
        const IMailAttachPtr A = List->GetAttach(i);
        if (!A) continue;
        // Each attachment is asked once, here; what fails is noted for the
        // log and the message is still written, so a worker that builds it
        // ahead has the same to tell as the run's thread.
        IMailMessagePtr Inner = AttachedMessage(A, [this, &A](const QString& Reason) {
            FProblems.push_back({liError, A->FileName(), Reason});
        });
        // A message whose only body is RTF would be written anew without
        // it: it goes as the attachment it is (a .msg file), whole.
        if (Inner && Inner->Body(mbtText).isEmpty() && Inner->Body(mbtHTML).isEmpty() && !Inner->Body(mbtRTF).isEmpty()
            && A->ContentType().compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) != 0)
            Inner.reset();
        QString Name = AttachNameOrUnnamed(A->FileName(), i + 1, A->ContentType());
        if (Inner) Name = ChangeFileExt(Name, QStringLiteral(".eml"));
        if (Taken.contains(Name.toCaseFolded())) {
            const QString Ext = ExtractFileExt(Name);
            const QString Stem = Name.left(Name.size() - Ext.size());
            for (int n = 1;; ++n) {
                const QString Candidate = Stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + Ext;
                if (!Taken.contains(Candidate.toCaseFolded())) {
                    Name = Candidate;
                    break;
                }
            }
        }
        Taken.insert(Name.toCaseFolded());
        FNames << Name;
        TMimeBuilder::TAttachment Part;
        Part.FileName = Name;
        Part.ContentID = A->ContentID();
        Part.ContentLocation = A->ContentLocation();
        // An Internet message is carried as the archive holds it (its
        // headers, dates and structure untouched); any other is written anew.
        std::shared_ptr<QIODevice> Stored;
        if (Inner && A->ContentType().compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) == 0) {
            try {
                Stored = A->Content();
            } catch (const Exception&) {
                // Written from what was read of it, below.
            }
            if (Stored && Stored->size() == 0) Stored.reset();
        }
        if (Stored) {
            Part.Stored = true;
            TakeContent(Stored, Part);
            TMimeAddressBook Book = AddressesOf(*Inner);
            Book.Name = Name;
            FAddresses.Attached.push_back(std::move(Book));
        } else if (Inner) {
            TMailInfo InnerInfo(nullptr, Inner);
            FProblems.insert(FProblems.end(), InnerInfo.FProblems.begin(), InnerInfo.FProblems.end());
            Part.Message = InnerInfo.Take();
            InnerInfo.FAddresses.Name = Name;
            FAddresses.Attached.push_back(std::move(InnerInfo.FAddresses));
        } else {
            Part.ContentType = A->ContentType();
            // The message is still written, with the attachment's name kept;
            // that its bytes are missing or damaged is said in the log.
            std::shared_ptr<QIODevice> Content;
            try {
                Content = A->Content();
                if (!Content)
                    FProblems.push_back({liWarning, QString(), Translate(QStringLiteral("%1; it is written empty")).arg(MissingAttachmentText(Name))});
            } catch (const Exception& E) {
                // A damaged archive item: the message is worth more than this
                // one attachment, which is written empty.
                FProblems.push_back({liError, QString(), UnreadableAttachmentText(Name, E.Message())});
            }
            if (Content) TakeContent(Content, Part);
        }
        FMail->AddAttachment(std::move(Part));
    }
    FMail->SetBodies(Msg->Body(mbtText), Msg->Body(mbtHTML));
    // An appointment goes with its calendar object, which mail programs show.
    if (auto* Meeting = dynamic_cast<IMeeting*>(Msg.get()))
        FMail->SetCalendar(MeetingICalendar(*Msg, *Meeting), kMeetingCalendarMethod);
    FMail->CarryHeaders(Msg->Headers());
    FMail->SetSubject(Msg->Subject());
    const TMimeAddressBook Own = AddressesOf(*Msg);
    for (const TMimeAddressKind Kind : kMimeAddressKinds) FAddresses[Kind] = Own[Kind];
    for (const TMimeAddressKind Kind : kMimeAddressKinds)
        FMail->AddAddresses(Kind, FAddresses[Kind]);
    // A message without a date gets no "Date" line rather than one of 1899.
    FMail->SetDate(MessageMoment(*Msg));
    LogProblems(Owner);
}

void TMailInfo::LogProblems(TMailTask* Owner) const
{
    if (!Owner) return;
    for (const TProblem& P : FProblems)
        Owner->Properties()->AddLog(P.Info, P.FileName.isEmpty() ? Owner->GetSourcePath() : P.FileName, P.Msg);
}

void TMailInfo::Build()
{
    if (FBuilt || FMail->ContentSize() > kBuildLimit) return;
    FMail->AppendTo(FText);
    FBuilt = true;
    // Only the text is needed from now on.
    FMail = std::make_unique<TMimeBuilder>();
}

void TMailInfo::WriteAhead(const QString& Folder)
{
    if (!FBuilt || FWritten) return;
    std::unique_ptr<TOutputFile> F = TOutputFile::Unnamed(Folder);
    if (F && F->write(FText) == FText.size() && F->flush()) FWritten = std::move(F);
}

bool TMailInfo::CommitWritten(const QString& Target)
{
    const std::unique_ptr<TOutputFile> F = std::move(FWritten);
    return F && F->CommitAs(Target);
}

void TMailInfo::SaveToStream(QIODevice& Stream, QByteArray* Scratch) const
{
    auto WriteAll = [&Stream](const QByteArray& B) {
        if (Stream.write(B) != B.size()) throw EMimeError(QStringLiteral("Can not write message: ") + Stream.errorString());
    };
    if (FBuilt) {
        WriteAll(FText);
    } else if (Scratch && FMail->ContentSize() <= kBuildLimit) {
        Scratch->resize(0);
        FMail->AppendTo(*Scratch);
        WriteAll(*Scratch);
    } else {
        FMail->Write(Stream);
    }
}
