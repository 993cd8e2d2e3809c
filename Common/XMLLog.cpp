#include "Common/XMLLog.h"

#include "Common/Exceptions.h"
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Common/xFileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The log's top-level elements: its sources, and its combined groups.
const QLatin1String kFilesElement("files"), kCombineElement("combine");

// Whether FileName is an XML log: its root element is one of the log's.
// What comes before the root (a byte order mark, the declaration, comments,
// a document type) is read, no more than 64 KiB of it.
bool IsXMLLogFile(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 kMost = 64 * 1024;
    QXmlStreamReader Reader;
    while (true) {
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return Reader.qualifiedName() == kFilesElement || Reader.qualifiedName() == kCombineElement;
        case QXmlStreamReader::Invalid: {
            if (Reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || File.pos() >= kMost) return false;
            const QByteArray Chunk = File.read(4096);
            if (Chunk.isEmpty()) return false;
            Reader.addData(Chunk);
            break;
        }
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
    }
}

// Writes into a device or a pipe opened without waiting (OpenSpecialFile).
class TSpecialFileStream : public QIODevice {
public:
    explicit TSpecialFileStream(int Fd)
        : FFd(Fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool Failed() const { return FFailed; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override
    {
        if (FFailed) return -1;
        if (WriteToSpecialFile(FFd, Data, Size)) return Size;
        FFailed = true;
        setErrorString(GetLastErrorText());
        return -1;
    }

private:
    int FFd;
    bool FFailed = false;
};

} // namespace

TXMLLog::TXMLLog(const void* AOwner)
    : FOwner(AOwner), FLog(std::make_unique<TxmlNode>())
{
}

TXMLLog::~TXMLLog()
{
    Close();
}

void TXMLLog::Close()
{
    if (FFileName.isEmpty()) return;
    try {
        Save();
    } catch (const std::exception& e) {
        qWarning("Cannot write the XML log \"%s\": %s", qUtf8Printable(FFileName), e.what());
    } catch (...) {
        qWarning("Cannot write the XML log \"%s\"", qUtf8Printable(FFileName));
    }
    LetGo();
}

void TXMLLog::LetGo()
{
    CloseDevice();
    FFileName.clear();
    FIsOpen = false;
}

void TXMLLog::CloseDevice()
{
    if (FDevice >= 0) ::close(FDevice);
    FDevice = -1;
}

QString TXMLLog::WriteError(const QString& FileName)
{
    try {
        MakeFolder(QFileInfo(FileName).absolutePath());
    } catch (const Exception& E) {
        return E.Message();
    }
    // A device or a pipe is written to as it is.
    if (IsSpecialFile(FileName)) {
        const QString Denied = WriteAccessError(FileName);
        return Denied.isEmpty() ? QString() : QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Denied);
    }
    // A folder of that name is never replaced.
    if (QFileInfo(FileName).isDir())
        return QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, QString::fromLocal8Bit(std::strerror(EISDIR)));
    // Made as Save makes it (beside the old one, which stays), and dropped.
    TOutputFile File(FileName);
    if (!File.Open(false, true)) return QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString());
    return {};
}

void TXMLLog::Open(const QString& FileName, TLogMode /*Mode*/)
{
    CloseDevice();
    if (IsSpecialFile(FileName)) {
        QString Error;
        FDevice = OpenSpecialFile(FileName, Error);
        if (FDevice < 0) throw EFCreateError(Error);
    }
    FFileName = FileName;
    FIsOpen = true;
}

QString TXMLLog::ResultWord(TLogConvertResult Res)
{
    switch (Res) {
    case lcrOK: return QStringLiteral("success");
    case lcrCancel: return QStringLiteral("cancel");
    case lcrSkip: return QStringLiteral("skip");
    case lcrRetry: break;
    case lcrWarning: return QStringLiteral("warning");
    }
    return {};
}

QString TXMLLog::HeldValue(const QString& Text)
{
    return Text.contains(QChar(0)) ? QString(Text).remove(QChar(0)) : Text;
}

TxmlNode* TXMLLog::AddSource(const QString& FileName, const QString& FileType, TLogConvertResult Res)
{
    RecordLostSources();
    if (!FCurrentSources) FCurrentSources = FLog->Add(kFilesElement);
    TxmlNode* record = FFileName.isEmpty() ? FCurrentSources : FCurrentSources->Add(QStringLiteral("file"));
    record->SetValues(QStringLiteral("path"), HeldValue(FileName));
    if (!FileType.isEmpty()) record->SetValues(QStringLiteral("type"), FileType);
    record->SetValues(QStringLiteral("result"), ResultWord(Res));
    return record;
}

TxmlNode* TXMLLog::AddSource(const QString& FileName, const QString& FileType)
{
    return AddSource(FileName, FileType.isEmpty() ? ExtractFileExtNoDot(FileName) : FileType, lcrRetry);
}

TxmlNode* TXMLLog::GetCurrentSource() const
{
    if (!FCurrentSources || FCurrentSources->Count() == 0) return nullptr;
    return FCurrentSources->GetNodes(FCurrentSources->Count() - 1);
}

TxmlNode* TXMLLog::AddInfo(const QString& Name)
{
    TxmlNode* source = GetCurrentSource();
    return source ? source->Add(Name) : FLog.get();
}

void TXMLLog::SetConvertResult(TLogConvertResult Res, const QString& Reason)
{
    SetConvertResult(GetCurrentSource(), Res, Reason);
}

void TXMLLog::SetConvertResult(TxmlNode* Source, TLogConvertResult Res, const QString& Reason)
{
    if (!Source) return;
    Source->SetValues(QStringLiteral("result"), ResultWord(Res));
    if (Res != lcrOK && !Reason.isEmpty()) Source->SetValues(QStringLiteral("reason"), HeldValue(Reason));
}

TxmlNode* TXMLLog::AddDestination(const QString& FileName)
{
    if (FCombine && !FCombine->empty()) {
        TxmlNode* dest = FCombine->back()->OpenNode(QStringLiteral("destination"));
        // One element per output path; paths are compared exactly, as the
        // file system does.
        for (int i = 0; i < dest->Count(); ++i) {
            TxmlNode* file = dest->GetNodes(i);
            if (file->GetValues(QStringLiteral("path")) == FileName) return file;
        }
        TxmlNode* file = dest->Add(QStringLiteral("file"));
        file->SetValues(QStringLiteral("path"), FileName);
        return file;
    }
    // Outside a combine group the output belongs to the current source, also
    // after a group has ended: its first output is the source's
    // "destination", each further one a "destination" element of its own.
    TxmlNode* source = GetCurrentSource();
    if (!source) return nullptr;
    const QString first = source->GetValues(QStringLiteral("destination"));
    if (first.isEmpty()) {
        source->SetValues(QStringLiteral("destination"), FileName);
        return source;
    }
    if (first == FileName) return source;
    for (int i = 0; i < source->Count(); ++i) {
        TxmlNode* further = source->GetNodes(i);
        if (further->Name() == QLatin1String("destination") && further->GetValues(QStringLiteral("path")) == FileName)
            return further;
    }
    TxmlNode* further = source->Add(QStringLiteral("destination"));
    further->SetValues(QStringLiteral("path"), FileName);
    return further;
}

void TXMLLog::StartCombine()
{
    if (!FCombine) FCombine = std::make_unique<std::vector<TxmlNode*>>();
    TxmlNode* combine = FLog->Add(kCombineElement);
    FCombine->push_back(combine);
    FCurrentSources = combine->Add(QStringLiteral("source"));
}

void TXMLLog::EndCombine()
{
    if (!FCombine) return;
    if (!FCombine->empty()) FCombine->pop_back();
    FCurrentSources = FCombine->empty() ? nullptr : FCombine->back()->OpenNode(QStringLiteral("source"));
}

void TXMLLog::CombineNotWritten(TLogConvertResult Res, const QString& Reason)
{
    if (!FCombine || FCombine->empty() || !FCurrentSources) return;
    FCombine->back()->Delete(QStringLiteral("destination"));
    for (int i = 0; i < FCurrentSources->Count(); ++i) {
        TxmlNode* source = FCurrentSources->GetNodes(i);
        if (source->GetValues(QStringLiteral("result")) != ResultWord(lcrOK)) continue;
        source->SetValues(QStringLiteral("result"), ResultWord(Res));
        if (!Reason.isEmpty()) source->SetValues(QStringLiteral("reason"), Reason);
    }
}

void TXMLLog::RevokeOutput(const QString& FileName, TLogConvertResult Res, const QString& Reason)
{
    const QString Success = ResultWord(lcrOK);
    auto Revoke = [&](TxmlNode* File) {
        if (File->GetValues(QStringLiteral("result")) != Success) return;
        File->SetValues(QStringLiteral("result"), ResultWord(Res));
        File->SetValues(QStringLiteral("reason"), Reason);
    };
    // The "destination" elements naming FileName go; true when one did.
    auto Unname = [&](TxmlNode* Node, const QString& Tag) {
        bool Named = false;
        for (int i = Node->Count() - 1; i >= 0; --i) {
            TxmlNode* D = Node->GetNodes(i);
            if (D->Name() != Tag || D->GetValues(QStringLiteral("path")) != FileName) continue;
            Node->Delete(i);
            Named = true;
        }
        return Named;
    };
    for (int g = 0; g < FLog->Count(); ++g) {
        TxmlNode* Group = FLog->GetNodes(g);
        if (Group->Name() == QLatin1String("combine")) {
            TxmlNode* Dest = Group->FindNode(QStringLiteral("destination"));
            TxmlNode* Sources = Group->FindNode(QStringLiteral("source"));
            if (!Dest || !Unname(Dest, QStringLiteral("file"))) continue;
            for (int i = 0; Sources && i < Sources->Count(); ++i) Revoke(Sources->GetNodes(i));
            continue;
        }
        for (int i = 0; i < Group->Count(); ++i) {
            TxmlNode* File = Group->GetNodes(i);
            bool Named = Unname(File, QStringLiteral("destination"));
            if (File->GetValues(QStringLiteral("destination")) == FileName) {
                File->SetValues(QStringLiteral("destination"), QString());
                Named = true;
            }
            if (Named) Revoke(File);
        }
    }
}

void TXMLLog::MoveOutputs(const QStringList& Files, const QString& Into)
{
    const QSet<QString> Moved(Files.begin(), Files.end());
    const QString Path = QStringLiteral("path"), Destination = QStringLiteral("destination");
    // The children of Node named Tag name Into for any file moved; one that
    // then names a file named before (Named) goes.
    auto Rename = [&](TxmlNode* Node, const QString& Tag, QSet<QString> Named) {
        for (int i = 0; i < Node->Count(); ++i) {
            TxmlNode* D = Node->GetNodes(i);
            if (D->Name() != Tag) continue;
            QString P = D->GetValues(Path);
            if (Moved.contains(P)) {
                P = Into;
                D->SetValues(Path, P);
            }
            if (Named.contains(P)) Node->Delete(i--);
            else Named.insert(P);
        }
    };
    for (int g = 0; g < FLog->Count(); ++g) {
        TxmlNode* Group = FLog->GetNodes(g);
        TxmlNode* Sources = Group;
        if (Group->Name() == kCombineElement) {
            if (TxmlNode* Dest = Group->FindNode(Destination)) Rename(Dest, QStringLiteral("file"), {});
            Sources = Group->FindNode(QStringLiteral("source"));
        }
        for (int i = 0; Sources && i < Sources->Count(); ++i) {
            TxmlNode* File = Sources->GetNodes(i);
            QString First = File->GetValues(Destination);
            if (Moved.contains(First)) {
                First = Into;
                File->SetValues(Destination, First);
            }
            Rename(File, Destination, First.isEmpty() ? QSet<QString>() : QSet<QString>{First});
        }
    }
}

void TXMLLog::MergeLog(const QString& FileName)
{
    const std::unique_ptr<TxmlNode> other = LoadXMLFile(FileName);
    TxmlNode* otherFile = other ? other->GetNode(QStringLiteral("files\\file"), false) : nullptr;
    TxmlNode* source = GetCurrentSource();
    if (!otherFile || !source) return;

    const QString path = source->GetValues(QStringLiteral("path"));
    otherFile->GetValues(QStringLiteral("path")); // decodes the values read from the file
    if (source->Attr()) source->Attr()->Clear();
    if (const TStrAttrHash* attrs = otherFile->Attr()) {
        for (int i = 0; i < attrs->Count(); ++i)
            source->SetValues(attrs->GetItem(i).Name, attrs->GetItem(i).Value);
    }
    source->SetValues(QStringLiteral("path"), path);
    while (otherFile->Count() > 0) source->Add(otherFile->GetNodes(0));
}

void TXMLLog::NoteProblem(const QString& Text)
{
    ++FProblemCount;
    FLastProblem = Text;
}

void TXMLLog::AddLostSource(const QString& Name, const QString& Reason)
{
    FLost.push_back({Name, Reason});
}

void TXMLLog::RecordLostSources()
{
    if (FFileName.isEmpty() || FLost.empty()) return;
    std::vector<TLost> Lost;
    Lost.swap(FLost);
    for (const TLost& L : Lost) {
        AddSource(L.Name, ExtractFileExtNoDot(L.Name), lcrSkip);
        SetConvertResult(lcrSkip, L.Reason);
    }
}

void TXMLLog::Save(bool EvenEmpty, bool OnlyOverALog)
{
    if (FFileName.isEmpty()) return;
    // A run that did nothing, or was refused before its log's name was
    // weighed against the files it reads and writes (also when it recorded
    // what it read of a damaged archive), replaces an earlier log, never
    // another file (the document the log was named after, another XML file).
    const bool DidNothing = EvenEmpty && FLog->Count() == 0 && FLost.empty();
    if ((OnlyOverALog || DidNothing) && QFileInfo(FFileName).isFile() && !IsXMLLogFile(FFileName)) return;
    RecordLostSources();
    // A log that recorded nothing: for a run that did nothing, an empty
    // "files" element (a declaration alone no XML reader takes); otherwise
    // (a wizard cancelled) none, and a log of that name stays as it was.
    std::unique_ptr<TxmlNode> Nothing;
    const TxmlNode* Log = FLog.get();
    if (FLog->Count() == 0 && EvenEmpty) {
        Nothing = std::make_unique<TxmlNode>();
        Nothing->Add(kFilesElement);
        Log = Nothing.get();
    }
    const bool Empty = Log->Count() == 0;
    if (!IsSpecialFile(FFileName)) {
        if (!Empty) Log->SaveToFile(FFileName);
        return;
    }
    // Renamed over, a device or a pipe would become a file. One that is
    // given nothing is still opened and closed, so that its reader ends.
    // Opened without waiting: a pipe no process reads is an error, not a
    // wait that swallows a stop signal.
    if (FDevice < 0) {
        QString Error;
        FDevice = OpenSpecialFile(FFileName, Error);
        if (FDevice < 0) throw EFCreateError(Error);
    }
    TSpecialFileStream Stream(FDevice);
    try {
        if (!Empty) Log->SaveToStream(&Stream);
    } catch (const Exception&) {
        // The stream's own reason is told below.
        if (!Stream.Failed()) throw;
    }
    // Written once: the reader sees the end of it.
    CloseDevice();
    if (Stream.Failed())
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, Stream.errorString()));
}
