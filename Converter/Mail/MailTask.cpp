#include "Converter/Mail/MailTask.h"

#include "Common/MessageBusIntf.h"
#include "Common/OutputSet.h"
#include "Common/StopSignals.h"
#include "Common/TxmlNode.h"
#include "Common/XMLLog.h"
#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/Formats/PDF/TxPDF.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailAttachments.h"
#include "Converter/Mail/MailContextMgr.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MsgFilter.h"
#include "Converter/Mail/dmMail.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

TContactConvertHelperClass& ContactConvertHelperClass()
{
    static TContactConvertHelperClass C;
    return C;
}

QString UnreadableAttachmentText(const QString& Name, const QString& Reason)
{
    return Translate(QStringLiteral("Attachment \"%1\" can not be read: %2")).arg(Name, Reason);
}

QString MissingAttachmentText(const QString& Name)
{
    return Translate(QStringLiteral("Attachment \"%1\" has no data in the source")).arg(Name);
}

TMailEMLTaskClass& MailEMLTaskClass()
{
    static TMailEMLTaskClass C;
    return C;
}

namespace {

const QString kMail = QStringLiteral("mail");

// The contact converter, made on first use and kept until the program ends.
std::shared_ptr<IContactConvertHelper>& ContactConverter()
{
    static std::shared_ptr<IContactConvertHelper> H;
    return H;
}

// A 64-bit key of a name, letter case ignored.
quint64 NameKey(const QString& Name)
{
    const QString F = Name.toCaseFolded();
    return (quint64(qHash(F, 0x9E3779B9u)) << 32) ^ quint64(qHash(F, 0x85EBCA6Bu));
}

// The length of a name in the file system's units (UTF-8 bytes).
qsizetype NameBytes(const QString& S)
{
    return S.toUtf8().size();
}

// S cut so that it takes at most MaxBytes in UTF-8, never inside a character.
QString CutToBytes(const QString& S, qsizetype MaxBytes)
{
    if (NameBytes(S) <= MaxBytes) return S;
    qsizetype Bytes = 0;
    qsizetype i = 0;
    while (i < S.size()) {
        const bool Pair = S.at(i).isHighSurrogate() && i + 1 < S.size() && S.at(i + 1).isLowSurrogate();
        const qsizetype n = Pair ? 2 : 1;
        const qsizetype b = NameBytes(S.mid(i, n));
        if (Bytes + b > MaxBytes) break;
        Bytes += b;
        i += n;
    }
    return S.left(i);
}

// A file name whose stem is cut so that the whole name fits MaxBytes.
QString CutNameKeepExt(const QString& Name, qsizetype MaxBytes)
{
    const QString Ext = ExtractFileExt(Name);
    const QString Stem = Name.left(Name.size() - Ext.size());
    return CutToBytes(Stem, std::max<qsizetype>(1, MaxBytes - NameBytes(Ext))) + Ext;
}

} // namespace

// ---- Life ------------------------------------------------------------------

TMailTask::TMailTask(TCustomProperties* Properties)
    : TCustomTask(Properties)
{
    TMailProperties& P = *this->Properties();
    TAttachOptions A = P.Attach();
    A.Exclude(aotConvertDocuments);
    P.SetAttach(A);
    FNameHash.insert(NameKey(QStringLiteral("Message")), 0);
    FCounter = P.Counter() == -1 ? P.LastProcessedNumber() : P.Counter();
    P.Title()->Numeration().SetStartFileIndex(FCounter);
    FAttachNameGenerator = std::make_shared<TAttachNameGenerator>();
    FAttachFileNames = GetAttachFileNames(P.FileNameOptions().Contains(fnoSharepointCompatible) ? QLatin1Char('-')
                                                                                               : QLatin1Char('~'));
    MailContextManager()->Add(this);
    FOnGetMacro = P.Title()->OnGetMacro();
    P.Title()->SetOnGetMacro([this](TObject*, PMacro Macro, const QString&, int, int) {
        if (!Macro->IsName(QStringLiteral("received"))) return;
        Macro->Value.clear();
        if (!FMsg) return;
        TDateTime D = FMsg->Date(mdDelivery);
        if (D == 0) D = FMsg->Date(mdClientSubmit);
        if (D == 0) return;
        const TMailProperties& P = *this->Properties();
        Macro->Value = TMacro::FormatDateTime(Macro->Format.isEmpty() ? QStringLiteral("c") : Macro->Format, D,
                                              P.FormatSettings);
    });
    FHTMLImage = std::make_unique<TMailHTMLImage>();
    FFilter = std::make_unique<TMsgFilter>(P.Filter());
}

TMailTask::~TMailTask()
{
    // The workers stop before anything they read from goes.
    FReadAhead.reset();
    TMailProperties& P = *Properties();
    if (!FEmbedded && FController && !P.LogFileName().isEmpty() && P.LogInfo[liError] > 0) {
        TGUIMailError Data{P.LogFileName()};
        TConvertResult R = crOK;
        FController->CustomEvent(this, guiMailErrors, &Data, R);
    }
    P.SetLastProcessedNumber(FCounter + FFileIndex);
    if (TMailContextManager* M = CurrentMailContextManager()) M->Remove(this);
    P.Title()->SetOnGetMacro(FOnGetMacro);
}

// ---- One entry ---------------------------------------------------------------

TConvertResult TMailTask::DoConvert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    TMailProperties& P = *Properties();
    TFileList& L = P.List();
    auto* Entry = static_cast<TFileListInfo*>(L.GetInfo(FFileIndex, kMail));
    FAttachNameGenerator->Clear();
    FDestination = Dest;
    auto NotSupported = [&] {
        P.AddLog(liError, Source, Translate(QStringLiteral("File format not supported")));
        return crSkip;
    };
    if (!Entry) return NotSupported();
    // What could not be read of the sources (a damaged archive's lost
    // items) is told once, before the entries.
    if (!FEmbedded && !FSourceDamageTold) {
        FSourceDamageTold = true;
        if (TMailProjectData* M = MailProjectData()) M->LogSourceDamage(L, P);
    }

    // Whatever happens, the entry's message lives only while it is converted;
    // when an exception leaves, the message stays for the error report.
    bool Leaving = true;
    struct EntryEnd {
        TMailTask* T;
        TFileListInfo* E;
        bool& Leaving;
        ~EntryEnd()
        {
            T->ReleaseAttachLists();
            T->FAttachUniqueNames.clear();
            T->FPrepared.reset();
            if (!Leaving) {
                E->Msg.reset();
                T->FreeLater(std::move(T->FMsg));
            }
        }
    } End{this, Entry, Leaving};

    FMsg = Entry->Msg;
    if (!FMsg) {
        try {
            FMsg = ReadMessage();
        } catch (const Exception& E) {
            Leaving = false;
            return ShowMessageFor(Source, E.Message(), mtError);
        }
        Entry->Msg = FMsg;
    }
    if (!FMsg) {
        Leaving = false;
        return NotSupported();
    }
    if (!FFilter->Allow(FMsg)) {
        Leaving = false;
        return crSkip;
    }

    QString Name = AddLongPathPrefix(MakeOutputName(Dest));
    if (P.ConvertType() != mctPST) {
        const TConvertResult R = CheckDestination(Name, false);
        if (R != crOK) {
            Leaving = false;
            return R;
        }
    }
    EnsureFolder(ExtractPathEx(Name));

    // A PST run puts every message into its store, combining or not: each
    // message has a context of its own there too.
    const bool Combining = P.CombineFiles() && P.ConvertType() != mctPST;
    // The entry's files (its document, pages, what is saved beside it) are
    // written in the run's set and named together once the entry is
    // complete. The parts of a combined document are temporary files of
    // the run, a store is named when the run ends, and a file written in
    // one go is whole by itself.
    const bool Apart = !Combining && !WritesOneFilePerEntry();
    const qsizetype Listed = FDestinations.size();
    if (Apart) Name = OutputPlace(Name);
    FDestination = Name;
    // An entry that fails leaves the earlier files as they were.
    bool Settled = !Apart;
    const auto Drop = qScopeGuard([this, &Settled] {
        if (!Settled) Outputs().Discard();
    });
    const bool OwnContext = !Combining || JoinsOutputFiles();
    if (OwnContext) FContext = CreateContext();
    if (Combining && FCombineFiles) FCombineFiles->push_back({Name, std::make_unique<TCombineSource>(Source)});

    TConvertResult R = crOK;
    {
        struct MessageEnd {
            TMailTask* T;
            QString Name;
            bool OwnContext;
            ~MessageEnd()
            {
                if (TMailContextManager* M = CurrentMailContextManager())
                    if (TMailCombineList* C = M->CombineList(T)) C->Clear(Name);
                if (OwnContext) T->FreeLater(std::shared_ptr<TObject>(std::move(T->FContext)));
            }
        } MsgEnd{this, Name, OwnContext};
        R = ConvertMessage(FContext.get(), FMsg, Name);
        // A contact is written by its contact task; the message context
        // stays empty and is not committed.
        const bool Contact = std::dynamic_pointer_cast<IContact>(FMsg) != nullptr;
        if (R == crOK && OwnContext && !Contact) {
            EnsureFolder(ExtractPathEx(Name));
            R = CommitOutput(FContext.get(), Name);
            // Output names are unique within the run.
            if (R == crOK && WritesOutputName()) FDestinations << FDestination;
        }
    }
    Leaving = false;
    // A cancelled entry leaves nothing; any other leaves what it wrote.
    if (R == crCancel) {
        FDestinations.resize(Listed);
    } else if (Apart) {
        Outputs().Commit();
        Settled = true;
    }
    ShowOutputsByName(Listed);
    return R;
}

TConvertResult TMailTask::CheckDestination(QString& FileName, bool Delete)
{
    // A file of the run's set is asked about by the name it gets.
    TOutputSet* Set = RunOutputs();
    if (!Set || !Set->Holds(FileName)) return TCustomTask::CheckDestination(FileName, Delete);
    QString Target = Set->TargetOf(FileName);
    const TConvertResult R = TCustomTask::CheckDestination(Target, Delete);
    FileName = Set->Place(Target);
    return R;
}

TOutputSet* TMailTask::RunOutputs() const
{
    return FEmbedded && FOwnerTask ? FOwnerTask->RunOutputs() : FOutputs.get();
}

TOutputSet& TMailTask::Outputs()
{
    if (!FOutputs) FOutputs = std::make_unique<TOutputSet>(DestinationFolder(Properties()->Destination()));
    return *FOutputs;
}

QString TMailTask::OutputPlace(const QString& Target)
{
    if (FEmbedded && FOwnerTask) return FOwnerTask->OutputPlace(Target);
    return Outputs().Place(Target);
}

void TMailTask::ShowOutputsByName(qsizetype Listed)
{
    if (!FOutputs) return;
    for (qsizetype i = Listed; i < FDestinations.size(); ++i) FDestinations[i] = FOutputs->TargetOf(FDestinations[i]);
    FDestination = FOutputs->TargetOf(FDestination);
}

void TMailTask::FreeLater(std::shared_ptr<void> Item)
{
    // What an EML or PST run built of a message is plain data: a worker
    // frees it. Other formats keep objects that go on this thread.
    const TMailConvertType Type = Properties()->ConvertType();
    if (FReadAhead && (Type == mctEML || Type == mctPST)) FReadAhead->Dispose(std::move(Item));
}

IMailMessagePtr TMailTask::ReadMessage()
{
    TMailProperties& P = *Properties();
    TFileList& L = P.List();
    // A run of several threads reads (and builds) the coming entries ahead,
    // once it is under way; everything else stays on this thread, in order.
    if (!FReadAheadAsked) {
        FReadAheadAsked = true;
        const int Threads = RunThreadCount(P.ThreadCount());
        if (Threads > 1 && !FEmbedded && ThreadSafeMailReader()) {
            const int Count = P.LimitCount() > 0 ? std::min(L.Count(), P.LimitCount()) : L.Count();
            FReadAhead = std::make_unique<TMailReadAhead>(L, FFileIndex, Count, Threads, ReadAheadPerWorker(), Preparer());
        }
    }
    IMailMessagePtr Msg;
    if (FReadAhead && FReadAhead->Take(FFileIndex, Msg, FPrepared)) return Msg;
    std::unique_ptr<TMailMessage> Rec(TMailMessage::Create(&L, FFileIndex));
    if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(QStringLiteral("request.mail"), Rec.get(), false);
    return Rec->Msg;
}

TConvertResult TMailTask::ConvertMessage(TObject* Context, const IMailMessagePtr& Msg, const QString& FileName)
{
    TMailProperties& P = *Properties();
    FMsg = Msg;
    try {
        LogMessage();
    } catch (const Exception& E) {
        return ShowMessage(E.Message(), mtError);
    }
    ReleaseAttachLists();
    FAttachFolder = ExtractPathEx(P.CombineFiles() ? OutputPlace(P.Destination()) : FileName) + FRelativeAttachFolder;
    TMailCombineList* Combine = nullptr;
    if (TMailContextManager* M = CurrentMailContextManager()) Combine = M->CombineList(this);
    const TAttachOptions A = P.Attach();
    if (JoinsOutputFiles() && !A.Contains(aotAttachesFirst) && Combine)
        Combine->Add(FileName, P.GetFileNameByTemplate(FMsg, FFileIndex + FCounter));

    TConvertResult R = crOK;
    if (const IContactPtr Contact = std::dynamic_pointer_cast<IContact>(Msg)) {
        try {
            R = ConvertContactItem(Contact, FileName);
            if (R == crOK && P.CombineFiles()) R = AppendConvertedContact(FileName, Context);
        } catch (const EInOutError&) {
            // An output that can't be written ends the run, as a message's does.
            throw;
        } catch (const ERunStopped&) {
            throw;
        } catch (const Exception& E) {
            R = ShowMessage(E.Message(), mtError);
        }
    } else {
        const bool MailFormat = P.IsMailFormat();
        if (NeedsSortedAttachments()) SortAttachments();
        if (!std::dynamic_pointer_cast<IFakeMailMessage>(Msg)) R = ConvertMail(Context);
        if (R == crOK && !MailFormat) {
            if (A.Contains(aotSave)) SaveAttachments(FAttaches, FAttachFolder);
            // The document refers to the images it does not carry: they are
            // saved beside it whether or not the attachments are.
            if (!ImagesInline()) {
                SaveAttachments(FAttachImages, FAttachFolder);
                SaveAttachments(FHTMLImages, FAttachFolder);
            }
            if (NeedConvertAttachedMessages()) ConvertAttachedMessages(Context, FileName);
        }
    }
    if (JoinsOutputFiles() && A.Contains(aotAttachesFirst) && Combine) Combine->Add(FileName, FileName);
    AfterMessage();
    return R;
}

void TMailTask::EnsureFolder(const QString& Folder)
{
    // Messages of one folder follow each other: the folder is made once.
    // One that can't be made says why (a file in the way, no permission)
    // rather than leaving the write to fail with a reason of its own.
    if (Folder == FLastFolder) return;
    MakeFolder(Folder);
    FLastFolder = Folder;
}

void TMailTask::ReleaseAttachLists()
{
    FUnreadAttaches.clear();
    FAttaches.reset();
    FAttachImages.reset();
    FHTMLImages.reset();
    FAttachMsg.reset();
    FAttachDocuments.reset();
}

bool TMailTask::OnlyBodyIsRTF() const
{
    return FMsg && FMsg->Body(mbtHTML).isEmpty() && FMsg->Body(mbtText).isEmpty() && !FMsg->Body(mbtRTF).isEmpty();
}

TConvertResult TMailTask::ConvertRTFOnly()
{
    TMailProperties& P = *Properties();
    QString Text;
    if (P.ConvertType() == mctDOC || P.ConvertType() == mctRTF)
        Text = FEmbedded ? Translate(QStringLiteral("Attached message \"%1\" is skipped: its only body is RTF, which a document joined from several messages can not hold"))
                         : Translate(QStringLiteral("Message \"%1\" is skipped: its only body is RTF, which a document joined from several messages can not hold"));
    else
        Text = FEmbedded ? Translate(QStringLiteral("Attached message \"%1\" is skipped: its only body is RTF, which only DOC and RTF outputs hold"))
                         : Translate(QStringLiteral("Message \"%1\" is skipped: its only body is RTF, which only DOC and RTF outputs hold"));
    Text = Text.arg(FMsg ? FMsg->Subject() : QString());
    P.AddLog(liWarning, GetSourcePath(), Text);
    // An attached message's own node says so too: its entry keeps one reason.
    if (FEmbedded && FMessageLogNode) TXMLLog::SetConvertResult(FMessageLogNode, lcrSkip, Text);
    return crSkip;
}

bool TMailTask::JoinsAnotherDocument() const
{
    const TMailProperties& P = *Properties();
    // Outputs joined as files (PDF, XPS, TIFF) write each message's document first.
    if (JoinsOutputFiles()) return false;
    if (FEmbedded) return !P.Attach().Contains(aotSeparateMsg);
    return P.CombineFiles() && P.ConvertType() != mctPST;
}

bool TMailTask::NeedConvertAttachedMessages() const
{
    return Properties()->Attach().Contains(aotConvertMsg);
}

bool TMailTask::NeedUnpackArchives() const
{
    const TAttachOptions A = Properties()->Attach();
    return A.Contains(aotUnpack) && A.Contains(aotSave);
}

bool TMailTask::JoinsOutputFiles() const
{
    const TMailConvertType T = Properties()->ConvertType();
    return T == mctPDF || T == mctTIFF || T == mctXPS;
}

bool TMailTask::SaveAsXPS(TxPDF& Document, const QString& FileName)
{
    const bool Written = Document.SaveToXPS(FileName);
    for (const QString& Warning : Document.TakeWarnings()) Properties()->AddLog(liWarning, FileName, Warning);
    return Written;
}

// ---- Log ---------------------------------------------------------------------

void TMailTask::LogMessage()
{
    TMailProperties& P = *Properties();
    const IMailAttachListPtr Attaches = FMsg->Attaches();
    const int AttachCount = Attaches ? Attaches->Count() : 0;
    TxmlNode* Node = nullptr;
    if (FEmbedded) {
        if (FOwnerTask && FOwnerTask->FXMLLogNode) Node = FOwnerTask->FXMLLogNode->Add(QStringLiteral("file"));
    } else if (TXMLLog* X = P.XMLLog(); X && X->IsOpen()) {
        Node = X->GetCurrentSource();
    }
    if (!FEmbedded) FXMLLogNode = Node;
    FMessageLogNode = Node;
    if (Node) {
        Node->SetValues(QStringLiteral("subject"), FMsg->Subject());
        for (int i = 0; i < AttachCount; ++i)
            if (const IMailAttachPtr A = Attaches->GetAttach(i))
                Node->Add(QStringLiteral("attachment"))->SetValues(QStringLiteral("name"), A->FileName());
    }
    if (P.LogFileName().isEmpty() || P.LogVerbosity() != lvDetail) return;
    const QString NL = QStringLiteral("\r\n\t");
    QString S = QStringLiteral("Convert ");
    if (FEmbedded) S += QStringLiteral("attached ");
    S += QStringLiteral("message #") + QString::number(FFileIndex) + QStringLiteral(" to ") + P.GetConvertTypeCmd()
         + QStringLiteral(": ") + NL;
    if (std::dynamic_pointer_cast<IContact>(FMsg)) {
        S += QStringLiteral("contact\t") + FMsg->Subject();
    } else {
        const IMailRecipientPtr Sender = FMsg->Sender();
        S += QStringLiteral("Subject: ") + FMsg->Subject() + NL + QStringLiteral("Sender: ")
             + (Sender ? Sender->Caption() : QString()) + NL + QStringLiteral("Date: ")
             + FormatMailDate(FMsg->Date(mdClientSubmit));
    }
    S += NL;
    if (AttachCount > 0) {
        S += QStringLiteral("Attachments: ");
        for (int i = 0; i < AttachCount; ++i)
            if (const IMailAttachPtr A = Attaches->GetAttach(i)) S += QStringLiteral("\r\n\t\t") + A->FileName();
    }
    P.AddLog(liMessage, QString(), S);
}

QString TMailTask::FormatMailDate(TDateTime Date) const
{
    if (Date == 0) return QString();
    const TMailProperties& P = *Properties();
    if (!P.Fields().Contains(mitDateUTC)) return TMacro::FormatDateTime(QStringLiteral("c"), Date, P.FormatSettings);
    // The wall-clock time in UTC of the local time the date holds.
    const QDateTime Utc = DateTimeUtil::ToQDateTime(Date).toUTC();
    return TMacro::FormatDateTime(QStringLiteral("c"), DateTimeUtil::FromQDateTime(Utc), P.FormatSettings)
           + QStringLiteral(" UTC");
}

// ---- Names -------------------------------------------------------------------

QString TMailTask::MakeOutputName(const QString& Destination)
{
    TMailProperties& P = *Properties();
    if (!P.UseFileNameTemplate() || P.Preview() || P.CombineFiles()) return Destination;
    // The folders below the chosen destination come from the archive's
    // folder names: each is made one safe name (a delimiter inside a name
    // is doubled in the entry's path), so none can climb out or split.
    QString Folder = ExtractPathEx(Destination);
    if (FRootOf != P.Destination() || FRootOf.isNull()) {
        FRootOf = P.Destination();
        FRoot = DestinationFolder(FRootOf);
        if (!FRoot.isEmpty()) FRoot = IncludeTrailingDelimiter(FRoot);
    }
    const QString& Root = FRoot;
    if (!Root.isEmpty() && Folder.startsWith(Root) && Folder.size() > Root.size()) {
        QStringList Parts = SplitFolderPath(Folder.mid(Root.size()));
        for (QString& Part : Parts) Part = PrepareFileName(Part, P.PrepareFileNameOptions(), 0);
        Parts.removeAll(QString());
        Folder = Root + Parts.join(QLatin1Char('/'));
        if (!Parts.isEmpty()) Folder += QLatin1Char('/');
    }
    Folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a template the entry's own name ("7.pdf") is taken as it is.
    if (P.FileNameTemplate().isEmpty()) return Folder + ExtractNameEx(Destination);

    QString Name = P.GetFileNameByTemplate(FMsg, FFileIndex + FCounter);
    if (!Name.isEmpty()) {
        Name = Folder + Name;
    } else if (!ExtractNameEx(Destination).isEmpty()) {
        Name = Folder + ExtractNameEx(Destination);
    } else {
        Name = Folder + QStringLiteral("Message.") + P.DefaultExt;
    }
    // Each part of the path fits the file system's 255 bytes.
    QStringList Parts = Name.split(QLatin1Char('/'));
    for (int i = 0; i < Parts.size(); ++i)
        if (NameBytes(Parts[i]) > 255)
            Parts[i] = i + 1 == Parts.size() ? CutNameKeepExt(Parts[i], 250) : CutToBytes(Parts[i], 250);
    Name = Parts.join(QLatin1Char('/'));
    // A name still waiting for macros is made unique once they are filled;
    // brackets of a subject or a folder ("[Gmail]") are no such macros.
    if (!P.FileNameTemplateWaits()) Name = UniqueOutputName(Name, true);
    return Name;
}

QString TMailTask::UniqueOutputName(const QString& FileName, bool KeepPath)
{
    // A name in the run's set is the name of its target: the run hands out
    // names on disk.
    if (TOutputSet* Set = RunOutputs(); Set && Set->Holds(FileName))
        return Set->Place(UniqueOutputName(Set->TargetOf(FileName), KeepPath));
    const QString Ext = ExtractFileExt(FileName);
    const QString Name = ExtractNameEx(FileName);
    QString Key = Name.left(Name.size() - Ext.size()).left(245);
    QString Folder = ExtractPathEx(FileName);
    // With the path in the key, only the name is cut, never the folder.
    if (KeepPath) {
        Key.prepend(Folder);
        Folder.clear();
    }
    const quint64 HashKey = NameKey(Key);
    // The stem of a numbered name is cut, when needed, so that the name
    // still fits the file system.
    auto Numbered = [&](int n) {
        const QString Suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + Ext;
        const qsizetype Cut = std::max(Key.lastIndexOf(QLatin1Char('/')), Key.lastIndexOf(QLatin1Char('\\'))) + 1;
        return Folder + Key.left(Cut) + CutToBytes(Key.mid(Cut), 255 - NameBytes(Suffix)) + Suffix;
    };
    QString Result;
    int n = -1;
    if (FNameHash.contains(HashKey)) {
        n = FNameHash.value(HashKey) + 1;
        Result = Numbered(n);
    } else {
        n = 0;
        Result = Folder + Key + Ext;
    }
    // A name can also be taken by another key ("X (1)" as a subject of its
    // own), or be the file a log of the run is written to: count on until
    // the name is free.
    while (FNamesGiven.contains(NameKey(Result)) || IsRunLog(Result)) Result = Numbered(++n);
    FNameHash.insert(HashKey, n);
    FNamesGiven.insert(NameKey(Result));
    return Result;
}

QString TMailTask::ResolveLastPage(const QString& FileName, int Pages) const
{
    const TMailProperties& P = *Properties();
    if (!P.UseFileNameTemplate() || !P.FileNameTemplate().contains(QLatin1String("[last page"), Qt::CaseInsensitive))
        return FileName;
    // The template makes the file name: the folders, named after the
    // archive's, may hold brackets of their own.
    const QString Name = ExtractNameEx(FileName);
    TTemplate T(Name, QStringLiteral("[]="));
    for (TMacro& M : T) M.Value = M.IsName(QStringLiteral("last page")) ? M.Get(Pages) : PendingMacro(M);
    return FileName.chopped(Name.size()) + T.Value();
}

QString TMailTask::PendingMacro(const TMacro& M)
{
    return M.Format.isEmpty() ? M.Source() : u'[' + M.Name + u'=' + M.Format + u']';
}

TConvertResult TMailTask::CommitOutput(TObject* Context, const QString& FileName)
{
    if (PagesKnownAfterCommit()) return Commit(Context, FileName);
    return Commit(Context, ResolveLastPage(FileName, Properties()->Title()->Numeration().TotalPages()));
}

QString TMailTask::AttachFilePath(const IMailAttachPtr& Attach, int AttachIndex)
{
    const void* Key = Attach.get();
    if (auto D = std::dynamic_pointer_cast<IDynamicAttach>(Attach)) Key = D->Source().get();
    if (auto It = FAttachUniqueNames.constFind(Key); It != FAttachUniqueNames.constEnd()) return *It;
    TMailProperties& P = *Properties();
    const QString Name = P.GetAttachNameByTemplate(P.CombineFiles() ? P.Destination() : FDestination, FMsg,
                                                   FFileIndex + FCounter, Attach, AttachIndex);
    const QString Path = FAttachFileNames->GetUnique(FAttachFolder + Name);
    FAttachUniqueNames.insert(Key, Path);
    return Path;
}

QString TMailTask::GetAttachURL(const IMailAttachPtr& Attach, int AttachIndex)
{
    return AttachFilePath(Attach, AttachIndex).mid(FAttachFolder.size());
}

bool TMailTask::IsHTMLNeedImage(const IMailAttachPtr& Attach)
{
    return FHTMLImage->IsHTMLNeedImage(FMsg, Attach);
}

// ---- Attachments -----------------------------------------------------------

bool TMailTask::NeedsSortedAttachments() const
{
    const TAttachOptions A = Properties()->Attach();
    return !Properties()->IsMailFormat()
           && (A.Contains(aotSave) || A.Contains(aotInfo) || A.Contains(aotEmbedImages) || A.Contains(aotConvertMsg)
               || A.Contains(aotConvertDocuments));
}

void TMailTask::SortAttachments()
{
    const TAttachOptions A = Properties()->Attach();
    FAttaches = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
    FHTMLImages = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
    if (A.Contains(aotEmbedImages)) FAttachImages = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
    if (A.Contains(aotConvertMsg)) FAttachMsg = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
    const IMailAttachListPtr List = FMsg->Attaches();
    for (int i = 0; List && i < List->Count(); ++i) {
        const IMailAttachPtr Attach = List->GetAttach(i);
        if (!Attach) continue;
        std::vector<TUnpackedMember> Members;
        // An archive whose bytes can't be read is kept as the attachment it is.
        if (NeedUnpackArchives() && IsArchiveExtension(Attach->FileName())
            && UnpackArchive(Attach, AttachContent(Attach).get(), Members)) {
            for (TUnpackedMember& M : Members)
                SortAttachment(TDynamicAttach::Create(FAttachNameGenerator, M.FileName, std::move(M.Data)));
            continue;
        }
        SortAttachment(Attach);
    }
    for (const IDynamicAttachListPtr& L : {FAttaches, FHTMLImages, FAttachImages, FAttachMsg})
        if (L) L->UniqueFileNames();
}

void TMailTask::SortAttachment(const IMailAttachPtr& Attach)
{
    const TAttachOptions A = Properties()->Attach();
    if (IsHTMLNeedImage(Attach)) {
        if (Attach->ContentType().startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
            FHTMLImages->Add(Attach);
            return;
        }
        bool Readable = true;
        IMailAttachPtr Image = PrepareImageAttachment(Attach, &Readable);
        // One whose bytes can't be read is still the picture the body names,
        // as a picture labelled so is.
        if (!Readable) Image = Attach;
        if (Image) {
            FHTMLImages->Add(Image);
            return;
        }
    }
    if (A.Contains(aotEmbedImages)) {
        if (const IMailAttachPtr Image = PrepareImageAttachment(Attach)) {
            FAttachImages->Add(Image);
            return;
        }
    }
    if (A.Contains(aotConvertMsg) && ReadAttachedMessage(Attach)) {
        FAttachMsg->Add(Attach);
        return;
    }
    if (A.Contains(aotSave) || A.Contains(aotInfo)) FAttaches->Add(Attach);
}

IMailMessagePtr TMailTask::ReadAttachedMessage(const IMailAttachPtr& Attach)
{
    return AttachedMessage(Attach, [this, &Attach](const QString& Reason) {
        Properties()->AddLog(liError, Attach->FileName(), Reason);
    });
}

std::shared_ptr<QIODevice> TMailTask::AttachContent(const IMailAttachPtr& Attach, bool* Readable, const QString& Name)
{
    if (Readable) *Readable = true;
    if (!Attach) return nullptr;
    const QString Shown = Name.isEmpty() ? Attach->FileName() : Name;
    std::shared_ptr<QIODevice> Content;
    try {
        Content = Attach->Content();
    } catch (const Exception& E) {
        if (Readable) *Readable = false;
        TellAttachOnce(Attach, liError, UnreadableAttachmentText(Shown, E.Message()));
        return nullptr;
    }
    // An item the source lists but does not hold (a picture the body shows,
    // say): the output goes without its bytes, and says so as an EML run does.
    if (!Content) TellAttachOnce(Attach, liWarning, MissingAttachmentText(Shown));
    return Content;
}

void TMailTask::TellAttachOnce(const IMailAttachPtr& Attach, TLogInfo Level, const QString& Text)
{
    // The attachment is met again (listed, saved, shown), through other
    // objects for the same item: it is told once, known by what it is.
    auto* Dynamic = dynamic_cast<IDynamicAttach*>(Attach.get());
    const IMailAttachPtr Source = Dynamic ? Dynamic->Source() : Attach;
    const QString Key = Source->FileName() + u'\n' + Source->ContentType() + u'\n' + Source->ContentID() + u'\n'
                        + Source->ContentLocation();
    if (FUnreadAttaches.contains(Key)) return;
    FUnreadAttaches.insert(Key);
    Properties()->AddLog(Level, GetSourcePath(), Text);
}

IMailAttachPtr TMailTask::PrepareImageAttachment(const IMailAttachPtr& Attach, bool* Readable)
{
    const std::shared_ptr<QIODevice> Content = AttachContent(Attach, Readable);
    if (!Content) return nullptr;
    switch (ImageKind(*Content)) {
    case ikNone: return nullptr;
    case ikWebImage: return Attach;
    case ikOtherImage: break;
    }
    const QString Name = Attach->FileName();
    const QList<QByteArray> Pages = ImageToPNG(*Content);
    auto Make = [this](const QString& FileName, const QByteArray& Bytes) {
        auto B = std::make_shared<QBuffer>();
        B->setData(Bytes);
        B->open(QIODevice::ReadOnly);
        return TDynamicAttach::Create(FAttachNameGenerator, FileName, B);
    };
    // The bytes are PNG now, and so is the name: a ".tif" file holding PNG
    // would not open as what its name says.
    const QString Ext = QStringLiteral(".png");
    const QString Stem = Name.left(Name.size() - ExtractFileExt(Name).size());
    if (Pages.size() <= 1) {
        const QByteArray Bytes = Pages.isEmpty() ? QByteArray() : Pages.front();
        return Make(Name.isEmpty() || Bytes.isEmpty() ? Name : Stem + Ext, Bytes);
    }
    for (int i = 0; i + 1 < Pages.size(); ++i)
        if (FAttachImages) FAttachImages->Add(Make(Stem + QStringLiteral(" page ") + QString::number(i + 1) + Ext, Pages[i]));
    return Make(Stem + QStringLiteral(" page ") + QString::number(Pages.size()) + Ext, Pages.back());
}

void TMailTask::SaveAttachments(const IDynamicAttachListPtr& List, const QString& Folder)
{
    if (!List || List->Count() == 0) return;
    ForceFolder(Folder);
    TDateTime Date = FMsg->Date(mdDelivery);
    if (Date == 0) Date = FMsg->Date(mdClientSubmit);
    for (int i = 0; i < List->Count(); ++i) {
        const IMailAttachPtr A = List->GetAttach(i);
        // A damaged archive item is written empty; the message and its
        // other attachments are still written.
        bool Readable = true;
        const std::shared_ptr<QIODevice> Content = AttachContent(A, &Readable);
        const bool Empty = !Content || Content->size() == 0;
        if (Readable && Empty && MailEMLTaskClass() && ReadAttachedMessage(A)) {
            SaveAttachedMessageAsEML(A, i + 1);
            continue;
        }
        const QString Path = AddLongPathPrefix(AttachFilePath(A, i + 1));
        FDestinations << Path;
        ForceFolder(ExtractPathEx(Path));
        TOutputFile F(Path);
        if (!F.Open()) throw EFCreateError(F.errorString() + QLatin1Char(' ') + Path);
        if (Content) {
            Content->seek(0);
            while (!Content->atEnd()) {
                const QByteArray Chunk = Content->read(1 << 20);
                if (Chunk.isEmpty() || F.write(Chunk) != Chunk.size()) break;
            }
        }
        if (!F.Commit()) throw EInOutError(F.errorString() + QLatin1Char(' ') + Path);
        if (Date != 0) {
            QFile Out(Path);
            if (Out.open(QIODevice::ReadWrite)) {
                // The message's own time, as it stands (no zone conversion).
                const QDateTime T = DateTimeUtil::ToQDateTime(Date);
                Out.setFileTime(T, QFileDevice::FileModificationTime);
                Out.setFileTime(T, QFileDevice::FileAccessTime);
            }
        }
    }
}

void TMailTask::SaveAttachedMessageAsEML(const IMailAttachPtr& Attach, int Index)
{
    TMailProperties Options;
    Options.Assign(*Properties());
    Options.SetConvertType(mctEML);
    std::unique_ptr<TMailTask> T = MailEMLTaskClass()(&Options);
    T->FController = FController;
    T->FOnProgress = FOnProgress;
    T->FConverter = FConverter;
    T->FEmbedded = true;
    T->FOwnerTask = FEmbedded ? FOwnerTask : this;
    std::unique_ptr<TObject> Context = T->CreateContext();
    const QString Name = AddLongPathPrefix(ChangeFileExt(AttachFilePath(Attach, Index), QStringLiteral(".eml")));
    const IMailMessagePtr Msg = ReadAttachedMessage(Attach);
    if (!Msg) return;
    if (T->ConvertMessage(Context.get(), Msg, Name) == crOK && T->Commit(Context.get(), Name) == crOK)
        FDestinations << Name;
}

void TMailTask::ConvertAttachedMessages(TObject* Context, const QString& FileName)
{
    if (!FAttachMsg || FAttachMsg->Count() == 0) return;
    TMailProperties& P = *Properties();
    const bool Separate = P.Attach().Contains(aotSeparateMsg) ? true : JoinsOutputFiles();
    const QString Ext = ExtractFileExt(FileName);
    const QString Base = FileName.left(FileName.size() - Ext.size()) + QLatin1Char(' ');
    std::unique_ptr<TMailTask> Child = NewTask(&P);
    Child->FController = FController;
    Child->FConverter = FConverter;
    Child->FOnProgress = FOnProgress;
    Child->FEmbedded = true;
    Child->FOwnerTask = FEmbedded ? FOwnerTask : this;
    Child->FFileIndex = FFileIndex;
    Child->FCounter = FCounter;
    for (int i = 0; i < FAttachMsg->Count(); ++i) {
        const IMailAttachPtr A = FAttachMsg->GetAttach(i);
        const IMailMessagePtr M = ReadAttachedMessage(A);
        if (!M) continue;
        const QString Clean = PrepareFileName(A->FileName(), P.PrepareFileNameOptions(),
                                              int(NameBytes(Ext) + NameBytes(ExtractNameEx(Base))));
        const QString ChildName = AddLongPathPrefix(UniqueOutputName(Base + Clean + Ext, false));
        Child->FDestination = ChildName;
        std::unique_ptr<TObject> Own;
        TObject* C = Context;
        if (Separate) {
            Own = Child->CreateContext();
            C = Own.get();
        }
        if (Child->ConvertMessage(C, M, ChildName) != crOK) continue;
        // A contact's task has written its file; the empty message context
        // must not overwrite it.
        if (std::dynamic_pointer_cast<IContact>(M)) FDestinations << ChildName;
        // The child's file may have been named again once its pages were known.
        else if (Separate && Child->CommitOutput(C, ChildName) == crOK && Child->WritesOutputName())
            FDestinations << Child->FDestination;
        if (JoinsOutputFiles() || !Separate) {
            for (auto [From, To] : {std::pair{Child->FAttachImages, &FAttachImages}, std::pair{Child->FHTMLImages, &FHTMLImages}}) {
                if (!From) continue;
                if (!*To) *To = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
                for (int k = 0; k < From->Count(); ++k) (*To)->Add(From->GetAttach(k));
                (*To)->UniqueFileNames();
            }
        }
        // What the attached message saved (its own attachments) is written
        // by this message too.
        for (const QString& F : std::as_const(Child->FDestinations))
            if (!FDestinations.contains(F)) FDestinations << F;
        Child->FDestinations.clear();
    }
}

namespace {
IContactConvertHelper* ContactHelper()
{
    if (!ContactConvertHelperClass()) return nullptr;
    std::shared_ptr<IContactConvertHelper>& H = ContactConverter();
    if (!H) H = ContactConvertHelperClass()();
    if (!H) throw Exception(QStringLiteral("Contact converter does not support IContactConvertHelper"));
    return H.get();
}
} // namespace

TConvertResult TMailTask::ConvertContactItem(const IContactPtr& Contact, const QString& FileName)
{
    IContactConvertHelper* H = ContactHelper();
    return H ? H->ConvertContact(this, Contact, FileName) : crSkip;
}

QString TMailTask::ContactDocumentHTML(const IContactPtr& Contact)
{
    IContactConvertHelper* H = ContactHelper();
    return H ? H->ContactDocumentHTML(this, Contact) : QString();
}

// ---- Combined runs ------------------------------------------------------------

namespace {
// WENDLORE_HOLD_BEFORE_NAMING_MS (for tests that stop a run at that moment)
// keeps a combined document that long beside its name before it takes it,
// or until a stop signal comes: a fast machine names it before a watcher
// can see it there.
void HoldBeforeNaming()
{
    static const int Ms = qEnvironmentVariableIntValue("WENDLORE_HOLD_BEFORE_NAMING_MS");
    if (Ms <= 0) return;
    const QDeadlineTimer Until(Ms);
    while (!Until.hasExpired() && StopSignal() == 0) QThread::msleep(5);
}
} // namespace

void TMailTask::StartCombine(const QString& Dest)
{
    TCustomTask::StartCombine(OutputPlace(Dest));
    if (!JoinsOutputFiles()) FContext = CreateContext();
}

TConvertResult TMailTask::EndCombine(const QString& Dest)
{
    // The document and what the entries saved beside it are named together,
    // once the document is written; a cancelled one leaves the earlier files.
    const qsizetype Listed = FDestinations.size();
    TConvertResult R = crOK;
    try {
        // A stop that came while the document was made or written leaves
        // it unnamed: the earlier file of its name stays.
        CheckStopped();
        R = WriteCombined(OutputPlace(Dest));
        if (R == crOK) HoldBeforeNaming();
        CheckStopped();
    } catch (...) {
        Outputs().Discard();
        throw;
    }
    if (R == crCancel) {
        Outputs().Discard();
        FDestinations.resize(Listed);
    } else {
        Outputs().Commit();
    }
    ShowOutputsByName(Listed);
    return R;
}

TConvertResult TMailTask::WriteCombined(const QString& Dest)
{
    if (JoinsOutputFiles()) return crOK;
    struct Free {
        std::unique_ptr<TObject>& C;
        ~Free() { C.reset(); }
    } F{FContext};
    return CommitOutput(FContext.get(), Dest);
}

QString TMailTask::GetExceptionSource(const QString& SourceFile)
{
    if (IsFileExt(SourceFile, QStringLiteral("eml")) || IsFileExt(SourceFile, QStringLiteral("msg")) || !FMsg)
        return SourceFile;
    const QString Name = GetUniqueNameByPattern(GetTempFolder() + QStringLiteral("mail???.eml"));
    try {
        TOutputFile F(Name);
        if (F.Open()) {
            // A copy for the report: what it meets was logged with the entry.
            TMailInfo(nullptr, FMsg).SaveToStream(F);
            F.Commit();
        }
    } catch (const std::exception&) {
        // The report goes on without the message.
    }
    return Name;
}
