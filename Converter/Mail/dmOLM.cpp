#include "Converter/Mail/dmOLM.h"

#include "Common/FileList.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/UnpackFiles.h"
#include "Converter/Mail/MailReadAhead.h"
#include "Converter/Mail/OLM/OLMMailMsg.h"

#include <QDir>

#include <algorithm>

namespace {
TOLMProjectData* GOLMProjectData = nullptr;
} // namespace

TOLMProjectData* OLMProjectData()
{
    return GOLMProjectData;
}

const TPropTable& TOLMProjectData::ClassPropTable()
{
    static const TPropTable T =
        TPropTableBuilder<TOLMProjectData>(QStringLiteral("TOLMProjectData"), &TMailProjectData::ClassPropTable()).Build();
    return T;
}

const TPropTable& TWendloreProjectData::ClassPropTable()
{
    static const TPropTable T =
        TPropTableBuilder<TWendloreProjectData>(QStringLiteral("TWendloreProjectData"), &TOLMProjectData::ClassPropTable()).Build();
    return T;
}

TOLMProjectData::TOLMProjectData() = default;

TOLMProjectData::~TOLMProjectData()
{
    if (MessageBus()) MessageBus()->Unsubscribe(static_cast<const void*>(this));
    if (GOLMProjectData == this) {
        GOLMProjectData = nullptr;
        ThreadSafeMailReader() = nullptr;
        TMailProperties::SetArchiveNameProc(nullptr);
        TMailProperties::SetArchiveFilesProc(nullptr);
    }
    // The file list (and its adapters) goes before the archives it points into.
    if (MailFolderInfo()) MailFolderInfo()->Clear();
    FFiles.reset();
    FUnpacked.reset();
}

void TOLMProjectData::DataModuleCreate()
{
    TMailProjectData::DataModuleCreate();
    if (FSlave) return;
    GOLMProjectData = this;
    // A job that writes one file into a folder names it after the archive.
    TMailProperties::SetArchiveNameProc([this](TFileList& List) -> QString {
        // The archive of the command line, else that of the first entry.
        if (FFiles && !FFiles->empty()) return FFiles->front()->Root()->Caption();
        auto* Info = List.Count() > 0 ? static_cast<TFileListInfo*>(List.GetInfo(0, QStringLiteral("mail"))) : nullptr;
        const auto* Block = Info ? static_cast<const TOLMMessageData*>(Info->Data) : nullptr;
        if (!Block || !Block->Folder || !Block->Folder->Owner()) return QString();
        return Block->Folder->Owner()->Root()->Caption();
    });
    // The files a run reads, which it must never write over: the archive
    // of the command line as given (a packed one too) and as opened, and
    // the archives of the entries.
    TMailProperties::SetArchiveFilesProc([this](TFileList& List) -> QStringList {
        // Before it is opened (while the keys are applied, the logs among
        // them), the archive is the one the command line names.
        QStringList Files = FArchiveName.isEmpty() && !FFiles ? NamedArchives() : QStringList();
        if (!FArchiveName.isEmpty()) Files << FArchiveName;
        if (FFiles)
            for (const auto& File : *FFiles) Files << File->FileName();
        const TOLMFile* Last = nullptr;
        for (int i = 0; i < List.Count(); ++i) {
            auto* Info = static_cast<TFileListInfo*>(List.GetInfo(i, QStringLiteral("mail")));
            const auto* Block = Info ? static_cast<const TOLMMessageData*>(Info->Data) : nullptr;
            const TOLMFile* File = Block && Block->Folder ? Block->Folder->Owner() : nullptr;
            if (File && File != Last && !Files.contains(File->FileName())) Files << File->FileName();
            Last = File;
        }
        return Files;
    });
    MessageBus()->Subscribe(QStringLiteral("request.mail"),
                            TMessageBusClientDataEvent(this, &TOLMProjectData::RequestMailHandler));
    // Messages (one archive file each) can be read on worker threads;
    // contacts and appointments share their folder's document and are read
    // on the run's thread.
    ThreadSafeMailReader() = [](const void* Data, IMailMessagePtr& Msg) {
        const auto* Block = static_cast<const TOLMMessageData*>(Data);
        if (!Block || !dynamic_cast<OLMMsg::TOLMMailFolder*>(Block->Folder)) return false;
        Msg = CreateOLMMailMessage(Block->Folder, Block->Index);
        return Msg != nullptr;
    };
}

const std::vector<std::unique_ptr<TOLMFile>>& TOLMProjectData::Files()
{
    if (!FFiles) {
        if (FArchiveName.isEmpty() && CommandKeys) {
            // One run converts one archive: a second one named would be
            // left out without a word.
            const QStringList Named = NamedArchives();
            if (Named.size() > 1)
                throw EInvalidParam(QStringLiteral("The key \"-olm\" is given %1 times: a run converts one archive, "
                                                   "convert each in a run of its own")
                                        .arg(Named.size()));
            if (!Named.isEmpty()) FArchiveName = Named.first();
        }
        FFiles = std::make_unique<std::vector<std::unique_ptr<TOLMFile>>>();
        if (!FArchiveName.isEmpty()) {
            // Messages name the archive the user gave; its caption (which
            // names a run's one file) is that of the archive it holds.
            FFiles->push_back(std::make_unique<TOLMFile>(OpenableArchive(FArchiveName), FArchiveName));
            if (FUnpacked) FFiles->back()->Root()->SetCaption(QFileInfo(FUnpacked->Name()).completeBaseName());
            // Told as soon as it is opened, so that a copy in which no
            // message is left still says why.
            if (TCustomProperties* P = CommandKeys ? CommandKeys->GetProperties() : nullptr)
                FArchiveDamageTold = LogDamage(*FFiles->back(), *P);
        }
    }
    return *FFiles;
}

QStringList TOLMProjectData::NamedArchives() const
{
    QStringList Named;
    if (!CommandKeys) return Named;
    for (const QString& Line : CommandKeys->Params()) {
        const int Eq = Line.indexOf(QLatin1Char('='));
        if (Eq > 0 && Line.left(Eq).compare(QLatin1String("olm"), Qt::CaseInsensitive) == 0) Named << Line.mid(Eq + 1);
    }
    return Named;
}

QString TOLMProjectData::OpenableArchive(const QString& FileName)
{
    if (!IsArchiveFile(FileName)) return FileName;
    // A packed archive (a ZIP holding the .olm, mail.olm.gz) is unpacked
    // into a file without a name, which lives as long as this module:
    // nothing of it is left, whatever ends the process.
    FUnpacked = UnpackMember(FileName, QStringLiteral("olm"));
    if (!FUnpacked) throw EMailPathException(QStringLiteral("No OLM archive in ") + FileName);
    return FUnpacked->Path();
}

IMailFolderPtr TOLMProjectData::GetRootFolder()
{
    const auto& List = Files();
    if (List.empty())
        throw EMailPathException(QStringLiteral("No archive given: name the OLM file with the key \"-olm\""));
    return std::make_shared<OLMMailMsg::TOLMMailFolder>(List.front()->Root());
}

void TOLMProjectData::RequestMailHandler(TObject*, const QString&, void* Data)
{
    auto* Rec = static_cast<TMailMessage*>(Data);
    if (!Rec || !Rec->FList) return;
    auto* Info = static_cast<TFileListInfo*>(Rec->FList->GetInfo(Rec->FIndex, QStringLiteral("mail")));
    const auto* Block = Info ? static_cast<const TOLMMessageData*>(Info->Data) : nullptr;
    if (!Block || !Block->Folder) return;
    Rec->Msg = CreateOLMMailMessage(Block->Folder, Block->Index);
}

size_t TOLMProjectData::LogDamage(const TOLMFile& File, TCustomProperties& P, size_t From)
{
    const std::vector<TOLMDamage> Damage = File.Damage();
    for (size_t i = From; i < Damage.size(); ++i) P.AddSourceDamage(Damage[i].Lost, Damage[i].Name, Damage[i].Text);
    return Damage.size();
}

void TOLMProjectData::LogSourceDamage(TFileList& List, TCustomProperties& P)
{
    std::vector<const TOLMFile*> Archives;
    // The command line's archive was told when it was opened; what reading
    // its folders found since (items an XML file announces but does not
    // hold, an XML file that can't be read) is told now.
    if (FFiles)
        for (const auto& File : *FFiles) {
            Archives.push_back(File.get());
            FArchiveDamageTold = LogDamage(*File, P, FArchiveDamageTold);
        }
    const size_t Told = Archives.size();
    for (int i = 0; i < List.Count(); ++i) {
        auto* Info = static_cast<TFileListInfo*>(List.GetInfo(i, QStringLiteral("mail")));
        const auto* Block = Info ? static_cast<const TOLMMessageData*>(Info->Data) : nullptr;
        const TOLMFile* File = Block && Block->Folder ? Block->Folder->Owner() : nullptr;
        if (File && std::find(Archives.begin(), Archives.end(), File) == Archives.end()) Archives.push_back(File);
    }
    for (size_t i = Told; i < Archives.size(); ++i) LogDamage(*Archives[i], P);
}
