/*
 * Holds the shared parts of the mail model: enumerators over the base lists, the joined caption of
 * a recipient list, the in-memory target for unpacked archives and the hook that reads a message
 * from a stream. SetMailFromStreamReader has to run before MailFromStream can give anything but
 * null. Each enumerator shares ownership of its list, so the list outlives the caller's own
 * pointer.
 */
#include "Converter/Mail/MailIntf.h"

#include "Common/Exceptions.h"

#include <QBuffer>
#include <cstdlib>

TFileListInfo::~TFileListInfo()
{
    std::free(Data);
}

std::shared_ptr<IEnumerator<IMailAttach>> TCustomMailAttachList::GetEnumerator()
{
    return std::make_shared<TListEnumerator<TCustomMailAttachList, IMailAttach>>(shared_from_this());
}

std::shared_ptr<IEnumerator<IMailRecipient>> TCustomMailRecipientList::GetEnumerator()
{
    return std::make_shared<TListEnumerator<TCustomMailRecipientList, IMailRecipient>>(shared_from_this());
}

std::shared_ptr<IEnumerator<IMailMessage>> TCustomMailMessageList::GetEnumerator()
{
    return std::make_shared<TListEnumerator<TCustomMailMessageList, IMailMessage>>(shared_from_this());
}

QString TCustomMailRecipientList::Caption(int MaxChars)
{
    QString text;
    int i = 0;
    const int count = Count();
    // The limit is tested before a caption is added, so the last one is never cut. With "Ann",
    // "Bob", "Cy" and MaxChars 5 the text grows to "Ann," (4), then "Ann,Bob," (8), and ends as
    // "Ann,Bob,...".
    while (i < count && (MaxChars == 0 || text.size() < MaxChars)) {
        const IMailRecipientPtr r = GetRecipient(i++);
        if (r) text += r->Caption();
        text += QLatin1Char(',');
    }
    if (i < count)
        text += QStringLiteral("...");
    else if (!text.isEmpty())
        text.chop(1);
    return text;
}

bool TAttachUnpackHelper::DoExtract(TObject*, int, QString& FileName, QIODevice*& Stream, bool& AOwnsStream)
{
    auto* buffer = new QBuffer;
    buffer->open(QIODevice::ReadWrite);
    Stream = buffer;
    AOwnsStream = false;
    QString name = FileName;
    name.remove(QStringLiteral("..\\"));
    name.remove(QStringLiteral("../"));
    FAttaches.emplace_back(name, buffer);
    FileName.clear();
    return true;
}

QString TAttachUnpackHelper::GetFileName(int Index) const
{
    return Index >= 0 && Index < Count() ? FAttaches[size_t(Index)].first : QString();
}

QIODevice* TAttachUnpackHelper::GetData(int Index) const
{
    return Index >= 0 && Index < Count() ? FAttaches[size_t(Index)].second : nullptr;
}

namespace {
TMailFromStreamFunc& StreamReader()
{
    // Created on first use, so a unit may register its reader during static initialisation,
    // whatever the order of the units.
    static TMailFromStreamFunc reader;
    return reader;
}
} // namespace

void SetMailFromStreamReader(TMailFromStreamFunc Reader)
{
    StreamReader() = std::move(Reader);
}

IMailMessagePtr MailFromStream(QIODevice* Stream)
{
    return StreamReader() ? StreamReader()(Stream) : nullptr;
}

IMailMessagePtr AttachedMessage(const IMailAttachPtr& A, const std::function<void(const QString& Reason)>& OnError)
{
    if (!A) return nullptr;
    try {
        return A->AsMailMessage();
    } catch (const Exception& E) {
        if (OnError) OnError(E.Message());
        return nullptr;
    }
}
