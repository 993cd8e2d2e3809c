/*
 * Expands mail-folder paths into file-list entries and obtains their messages on demand. The
 * module that is no slave registers itself as the global instance and lends its settings and bus
 * to TMailProperties until it is destroyed. Command-key handling installs a callback that leads to
 * ExpandMailPath, which finds the folder and has AddFolderItems add an entry for each message.
 * Each entry carries a TFileListInfo under "mail", where GetMailMsg later keeps the message it
 * obtained.
 */
#include "Converter/Mail/dmMail.h"

#include "Converter/Core/MailProp.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Mail/ConvMailOptions.h"

#include <QLoggingCategory>

namespace {
// The running entry count, for whoever debugs a path expansion.
Q_LOGGING_CATEGORY(lcMailPath, "wendlore.mailpath", QtWarningMsg)
TMailProjectData* GMailProjectData = nullptr;
const QString kMail = QStringLiteral("mail");
const QString kRequestMail = QStringLiteral("request.mail");
} // namespace

TMailProjectData* MailProjectData()
{
    return GMailProjectData;
}

const TPropTable& TMailProjectData::ClassPropTable()
{
    static const TPropTable T =
        TPropTableBuilder<TMailProjectData>(QStringLiteral("TMailProjectData"), &TProjectData::ClassPropTable())
            .ReadOnly(QStringLiteral("MailPro"), &TMailProjectData::MailPro)
            .Build();
    return T;
}

TMailProjectData::TMailProjectData() = default;

TMailProjectData::~TMailProjectData()
{
    // A slave was never registered, so its end must leave the global pointer and the shared mail
    // settings alone.
    if (GMailProjectData == this) {
        GMailProjectData = nullptr;
        TMailProperties::SetDesktopSettings(nullptr);
        TMailProperties::SetMessageBus(nullptr);
    }
}

void TMailProjectData::DataModuleCreate()
{
    // Registration comes before the base call, so code run by it already finds this module through
    // MailProjectData(). A slave keeps FMailFolderInfo null.
    if (!FSlave) {
        GMailProjectData = this;
        FMailFolderInfo = std::make_unique<TMailFolderInfo>();
    }
    TProjectData::DataModuleCreate();
    if (GMailProjectData == this) {
        // Mail options number messages across runs and ask for messages
        // through the module's settings and bus.
        TMailProperties::SetDesktopSettings(DesktopIni().get());
        TMailProperties::SetMessageBus(MessageBus());
    }
}

std::unique_ptr<TConverterOptions> TMailProjectData::GetOptionsClass() const
{
    return std::make_unique<TMailConverterOptions>();
}

void TMailProjectData::CheckCommandKeys()
{
    TProjectData::CheckCommandKeys();
    if (!CommandKeys) return;
    TConverterCommandKeys* Keys = CommandKeys.get();
    // The callback holds this module and the keys as plain pointers, so both must still exist when
    // it runs. The recursion keys are looked up at that time, not here.
    Keys->SetOnCreateFileList([this, Keys](TObject*, const QString& FilePath) {
        const bool Recurse = Keys->KeyExists(QStringLiteral("-sub")) || Keys->KeyExists(QStringLiteral("-r"));
        ExpandMailPath(FilePath, Keys->GetList(), Recurse);
    });
}

bool TMailProjectData::IsRootPath(const QString& Path) const
{
    return Path.isEmpty() || Path.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0 ||
           Path.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}

void TMailProjectData::InitFileList(TFileList& List)
{
    // The list holds the block as an untyped pointer, so whatever is stored under kMail must be a
    // TFileListInfo made with new.
    List.SetOnDestroyCustomInfo(kMail, [](void* Data) { delete static_cast<TFileListInfo*>(Data); });
}

IMailMessagePtr TMailProjectData::GetMailMsg(TFileList& List, int Idx)
{
    auto* Info = static_cast<TFileListInfo*>(List.GetInfo(Idx, kMail));
    if (!Info) return nullptr;
    if (Info->Msg) return Info->Msg;
    std::unique_ptr<TMailMessage> Rec(TMailMessage::Create(&List, Idx));
    try {
        // The answer is read from Rec right after Publish returns, so a handler has to set Msg
        // before then.
        if (MessageBus()) MessageBus()->Publish(kRequestMail, Rec.get(), false);
        Info->Msg = Rec->Msg;
    } catch (const std::exception&) {
        // Nothing is stored on failure, so the next call for this entry asks again.
        return nullptr;
    }
    return Info->Msg;
}

IMailFolderPtr TMailProjectData::FindSubFolder(const IMailFolderPtr& Folder, const QString& Name, bool Deep)
{
    const int Count = Folder->Count();
    for (int i = 0; i < Count; ++i) {
        IMailFolderPtr Sub = Folder->GetFolder(i);
        if (Sub->Caption().compare(Name, Qt::CaseInsensitive) == 0) return Sub;
        if (Deep) {
            if (IMailFolderPtr Found = FindSubFolder(Sub, Name, true)) return Found;
        }
    }
    return nullptr;
}

void TMailProjectData::ExpandMailPath(const QString& FilePath, TFileList& List, bool Recurse)
{
    IMailFolderPtr Root = GetRootFolder();
    if (!Root) return;
    IMailFolderPtr Current = Root;
    const bool IsRoot = IsRootPath(FilePath);
    if (!IsRoot) {
        // A doubled delimiter stands for a delimiter inside a folder name;
        // a path of one name without any other is looked for at any depth.
        const QStringList Parts = SplitFolderPath(FilePath);
        // Deep search needs the path to equal its single part written back as a path; if they
        // differ, as a trailing delimiter can cause, just the direct sub-folders are searched.
        const bool Single = Parts.size() == 1 && FolderPathPart(Parts.front()) == FilePath;
        for (int i = 0; i < Parts.size(); ++i) {
            // A leading root caption is optional. A path of nothing else selects the root folder
            // but leaves IsRoot false, so sub-folders then need Recurse and an empty result raises
            // nothing.
            if (i == 0 && Parts[i].compare(Root->Caption(), Qt::CaseInsensitive) == 0) continue;
            Current = FindSubFolder(Current, Parts[i], Single);
            if (!Current) throw EMailPathException(QStringLiteral("Can not find mail folder by path: ") + FilePath);
        }
    }
    InitFileList(List);
    // The path as typed becomes the entries' prefix: "Inbox" gives "Inbox\0", "Inbox\1" and so on,
    // before the base path is taken off.
    QString Path = FilePath;
    if (!Path.endsWith(QLatin1Char('\\')) && !Path.endsWith(QLatin1Char('/'))) Path += QLatin1Char('\\');
    // The list may already hold entries from an earlier path, so emptiness is judged by growth,
    // not by the total.
    const int Before = List.Count();
    AddFolderItems(Current, Path, Recurse || IsRoot, List);
    // An archive without items (or a ZIP that is no archive export) opens
    // as an empty tree: that, not the command line, is why there is nothing.
    if (IsRoot && List.Count() == Before) {
        const QString Name = SourceName().isEmpty() ? Root->Caption() : SourceName();
        throw ENothingToConvert(QStringLiteral("The archive \"%1\" holds nothing to convert").arg(Name));
    }
    List.FindBasePath();
}

void TMailProjectData::AddFolderItems(const IMailFolderPtr& Folder, const QString& Path, bool Recurse, TFileList& List)
{
    if (FMailFolderInfo) FMailFolderInfo->Add(Path, Folder);
    // A folder may have no message list at all; it then counts as zero messages and its
    // sub-folders are still visited.
    const IMailMessageListPtr Messages = Folder->Messages();
    const int Count = Messages ? Messages->Count() : 0;
    for (int i = 0; i < Count; ++i) {
        auto Info = std::make_unique<TFileListInfo>();
        Info->Data = Folder->MessageData(i);
        // The entry is named by the message's index in its own folder, so numbering restarts at 0
        // in each sub-folder and the folder prefix tells entries apart.
        const int Idx = List.Add(Path + QString::number(i));
        // Ownership passes to the list here; the deleter set by InitFileList frees the block,
        // which is why that call comes before any entry is added.
        List.SetInfo(Idx, kMail, Info.release());
    }
    qCDebug(lcMailPath).noquote() << QStringLiteral("FileCount=%1").arg(List.Count());
    if (!Recurse) return;
    const int Folders = Folder->Count();
    for (int i = 0; i < Folders; ++i) {
        IMailFolderPtr Sub = Folder->GetFolder(i);
        // A folder is one name in the entries' paths, whatever its caption holds.
        AddFolderItems(Sub, Path + FolderPathPart(Sub->Caption()) + QLatin1Char('\\'), true, List);
    }
}
