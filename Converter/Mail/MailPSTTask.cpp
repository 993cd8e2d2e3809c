#include "Converter/Mail/MailPSTTask.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Mail/MailFolderInfo.h"
#include "Converter/Mail/dmMail.h"
#include "Platform/Mime/MimeMessage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcPst, "wendlore.pst", QtWarningMsg)

int DefaultFolderOf(TMailFolderKind Kind)
{
    switch (Kind) {
    case mfkSent: return TPstStore::dfSentItems;
    case mfkDrafts: return TPstStore::dfDrafts;
    case mfkTrash: return TPstStore::dfDeletedItems;
    case mfkOutbox: return TPstStore::dfOutbox;
    default: return TPstStore::dfInbox;
    }
}

// A message built on a worker: its Internet form, and the store's message
// read from it as the run's thread would read it.
class TPstMailInfo : public TMailInfo {
public:
    using TMailInfo::TMailInfo;
    std::unique_ptr<TPstMessage> Pst;
};

// The bytes of the message's attachments (and of its attached messages')
// decoded now, on the worker: the run's thread then only copies them into
// the store. An attachment that fails to decode is left as it was, for the
// run's thread to meet its error in its place.
void DecodeAttachments(TPstMessage& Message)
{
    for (TPstAttachment& A : Message.Attachments) {
        if (A.Embedded) {
            DecodeAttachments(*A.Embedded);
            continue;
        }
        if (!A.Content) continue;
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        try {
            A.Content(B);
        } catch (const Exception&) {
            continue;
        }
        A.Content = [Bytes = B.data()](QIODevice& Target) {
            if (Target.write(Bytes) != Bytes.size()) throw EInOutError(Target.errorString());
        };
    }
}

// When the message was received, where its source knows it.
QDateTime DeliveryTime(IMailMessage& Msg)
{
    return Msg.DateMoment(mdDelivery);
}

// The store's message of a built message, read from its Internet form, with
// the senders and the recipients the message and its attached messages gave,
// and the time it was received.
TPstMessage StoreMessage(const TMailInfo& Info, const QByteArray& Text, IMailMessage& Msg)
{
    return PstMessageFromMime(TMimeMessage::Parse(Text), &Info.Addresses(), DeliveryTime(Msg));
}

// "A\B\" -> "A\"; "A\" -> "". A folder whose name holds a delimiter
// (doubled in the path) is one folder.
QString ParentPath(const QString& Path)
{
    QStringList Names = SplitFolderPath(Path);
    if (!Names.isEmpty()) Names.removeLast();
    QString Parent;
    for (const QString& Name : Names) Parent += FolderPathPart(Name) + QLatin1Char('\\');
    return Parent;
}
} // namespace

TMailPSTTask::~TMailPSTTask()
{
    if (!FImport) return;
    try {
        FImport->Close();
    } catch (const Exception& E) {
        Properties()->AddLog(liError, FImport->FileName(), E.Message());
    }
}

TConvertResult TMailPSTTask::DoConvert(const QString& Source, const QString& /*Dest*/, PCustomInfo CustomInfo)
{
    // The converter's name for the entry (a file below the store) is no file.
    const QString Store = AddLongPathPrefix(Properties()->Destination());
    FDestination = Store;
    const TConvertResult R = OpenPSTImport();
    if (R != crOK) return R;
    return TMailEMLTask::DoConvert(Source, Store, CustomInfo);
}

TMailReadAhead::TPrepare TMailPSTTask::Preparer() const
{
    return [](const IMailMessagePtr& Msg, qint64& Held) -> std::unique_ptr<TObject> {
        auto Info = std::make_unique<TPstMailInfo>(nullptr, Msg);
        Info->Build();
        // A message too large to build whole, or one that does not read
        // back, is left to the run's thread, which meets the same error.
        if (const QByteArray* Text = Info->Text()) {
            // The text, the message read and the store's message built of it.
            Held = 3 * Text->size();
            Info->Pst = std::make_unique<TPstMessage>(StoreMessage(*Info, *Text, *Msg));
            DecodeAttachments(*Info->Pst);
        }
        return Info;
    };
}

TConvertResult TMailPSTTask::OpenPSTImport()
{
    if (FImport) return crOK;
    const QString Dest = Properties()->Destination();
    if (!QFileInfo::exists(Dest)) ForceFolder(ExtractPathEx(Dest));
    try {
        // Written aside: the file is named only when the run finishes it.
        FImport = std::make_unique<TPSTImport>(Dest);
    } catch (const EOutputWriteError&) {
        // No room for the store: an output that can't be written ends the run.
        throw;
    } catch (const Exception& E) {
        // Without a PST file the run can't go on.
        if (!FController) throw;
        ShowMessage(E.Message(), mtError);
        return crCancel;
    }
    return crOK;
}

void TMailPSTTask::EndRun()
{
    // Named only now, whole; a store that can't be finished leaves the file
    // as it was before the run, and says why.
    if (const std::unique_ptr<TPSTImport> Import = std::move(FImport)) Import->Close();
}

void TMailPSTTask::GetTargetFolder(QString& Path, TPSTFolder& Folder)
{
    TMailFolderInfo* Cache = MailProjectData() ? MailProjectData()->MailFolderInfo() : nullptr;
    const QString Base = Properties()->List().BasePath();
    const IMailFolderPtr F = Cache ? Cache->Get(Base + Path) : nullptr;
    if (!F) {
        Folder = FImport->GetInbox();
        return;
    }
    if (F->Kind() != mfkOther) {
        Folder = FImport->GetDefaultFolder(DefaultFolderOf(F->Kind()));
        Path.clear();
        return;
    }
    for (QString Parent = ParentPath(Path);; Parent = ParentPath(Parent)) {
        const IMailFolderPtr P = Parent.isEmpty() ? nullptr : Cache->Get(Base + Parent);
        if (!P) {
            Folder = FImport->GetInbox();
            return;
        }
        if (P->Kind() != mfkOther) {
            Folder = FImport->GetDefaultFolder(DefaultFolderOf(P->Kind()));
            Path = Path.mid(Parent.size());
            return;
        }
    }
}

TConvertResult TMailPSTTask::Commit(TObject* Context, const QString& FileName)
{
    qCDebug(lcPst).noquote() << QStringLiteral("FileIndex=%1").arg(FFileIndex);
    auto* List = static_cast<TMailInfoList*>(Context);
    if (!List || List->Items.empty()) return crOK;
    try {
        TMailInfo& Info = *List->Items.front();
        auto* Ready = dynamic_cast<TPstMailInfo*>(&Info);
        // Read back ahead by a worker; else read back from memory below, or,
        // for a message too large to build whole, from a temporary file.
        const TPstMessage* Message = Ready ? Ready->Pst.get() : nullptr;
        std::optional<TTemporaryFileStream> Stream;
        if (!Message) {
            Info.Build();
            if (!Info.Text()) Info.SaveToStream(Stream.emplace());
        }
        QString Path = ExtractPathEx(Properties()->List().GetFile(FFileIndex));
        TPSTFolder Folder = 0;
        GetTargetFolder(Path, Folder);
        if (Path != FLastPath) {
            FLastPath = Path;
            FFolderNum = 0;
            FFolderIndex = 0;
        } else {
            ++FFolderIndex;
        }
        if (FFolderIndex >= kFolderLimit) {
            ++FFolderNum;
            FFolderIndex = 0;
        }
        if (FFolderNum > 0) Path = IncludeTrailingDelimiter(Path) + QString::number(FFolderNum) + QLatin1Char('\\');
        TPSTFolder Target = 0;
        FImport->AddFolder(Folder, SplitFolderPath(Path), Target, QStringLiteral("IPF.Note"));
        if (Message) {
            FImport->Store().AddMessage(Target, *Message);
        } else if (Stream) {
            Stream->seek(0);
            FImport->Store().AddMessage(Target, StoreMessage(Info, Stream->readAll(), *FMsg));
        } else {
            FImport->Store().AddMessage(Target, StoreMessage(Info, *Info.Text(), *FMsg));
        }
    } catch (const EOutputWriteError&) {
        // The store can't be written any more: the run ends with the reason.
        throw;
    } catch (const Exception& E) {
        return ShowMessage(E.Message(), mtError);
    }
    // The entry's output is the store.
    FDestinations << AddLongPathPrefix(Properties()->Destination());
    return crOK;
}
