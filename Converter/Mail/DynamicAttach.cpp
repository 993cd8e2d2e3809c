/*
 * Presents attachments under names of their own, whether they wrap another attachment or hold a
 * data stream. With a source, content and properties are passed through from it; without one, the
 * stream is the content and the textual properties are empty. The name is taken or generated at
 * creation and from then on is separate from the source's. The list gives its one generator to
 * each entry it adds, and its renaming pass works on the names in list order.
 */
#include "Converter/Mail/DynamicAttach.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "Common/xHash.h"
#include "Converter/Core/cmPathUtil.h"

namespace {

// Name, or the generator's name for an attachment without one. A name that
// is only an extension (".png") names nothing either, and would be saved as
// a hidden file: the generated name takes that extension when it has none.
QString NameOrGenerated(const QString& Name, const IEmptyNameGeneratorPtr& Generator, const IMailAttachPtr& Attach)
{
    if (!Generator || (!Name.isEmpty() && !Name.startsWith(QLatin1Char('.')))) return Name;
    const QString Ext = ExtractFileExt(Name);
    // A name such as ".a.png" has more than its extension and is kept; for ".png" both sizes are
    // 4, so a name is generated.
    if (!Name.isEmpty() && Ext.size() != Name.size()) return Name;
    QString Generated = Generator->GenerateAttachName(Attach);
    if (ExtractFileExt(Generated).isEmpty()) Generated += Ext;
    return Generated;
}

} // namespace

std::shared_ptr<TDynamicAttach> TDynamicAttach::Create(IEmptyNameGeneratorPtr Generator, IMailAttachPtr Src)
{
    std::shared_ptr<TDynamicAttach> a(new TDynamicAttach);
    a->FGenerator = std::move(Generator);
    a->FSrc = std::move(Src);
    // With a null source the generator is given this object itself, whose name is still empty.
    a->FFileName = NameOrGenerated(a->FSrc ? a->FSrc->FileName() : QString(), a->FGenerator, a->FSrc ? a->FSrc : a);
    return a;
}

std::shared_ptr<TDynamicAttach> TDynamicAttach::Create(IEmptyNameGeneratorPtr Generator, const QString& FileName,
                                                       std::shared_ptr<QIODevice> Data)
{
    std::shared_ptr<TDynamicAttach> a(new TDynamicAttach);
    a->FGenerator = std::move(Generator);
    a->FData = std::move(Data);
    // The stream is set before this call, so a generator that asks the new object for its content
    // gets it.
    a->FFileName = NameOrGenerated(FileName, a->FGenerator, a);
    return a;
}

IMailAttachPtr TDynamicAttach::Source()
{
    if (FSrc) return FSrc;
    return shared_from_this();
}

std::shared_ptr<QIODevice> TDynamicAttach::Content()
{
    return FSrc ? FSrc->Content() : FData;
}

QString TDynamicAttach::ContentID() { return FSrc ? FSrc->ContentID() : QString(); }
QString TDynamicAttach::ContentType() { return FSrc ? FSrc->ContentType() : QString(); }
QString TDynamicAttach::ContentDisposition() { return FSrc ? FSrc->ContentDisposition() : QString(); }
QString TDynamicAttach::ContentLocation() { return FSrc ? FSrc->ContentLocation() : QString(); }

IMailMessagePtr TDynamicAttach::AsMailMessage()
{
    if (FSrc) return FSrc->AsMailMessage();
    static const QStringList messageExts = {QStringLiteral(".msg"), QStringLiteral(".eml"), QStringLiteral(".emlx"),
                                            QStringLiteral(".mim")};
    // Parsed on the first request and kept. The current name decides, so a rename before that can
    // change the result. The stream is also handed out by Content(), so its position may have
    // moved and is set back to the start.
    if (!FMailMsg && FData && IsFileExtIn(FFileName, messageExts)) {
        FData->seek(0);
        FMailMsg = MailFromStream(FData.get());
    }
    return FMailMsg;
}

// ---------------------------------------------------------------------------

TDynamicAttachList::TDynamicAttachList(IEmptyNameGeneratorPtr Generator)
    : FGenerator(std::move(Generator))
{
}

IMailAttachPtr TDynamicAttachList::GetAttach(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FList[size_t(Index)];
}

void TDynamicAttachList::Add(const IMailAttachPtr& Src)
{
    FList.push_back(TDynamicAttach::Create(FGenerator, Src));
}

void TDynamicAttachList::Add(const QString& FileName, std::shared_ptr<QIODevice> Data)
{
    FList.push_back(TDynamicAttach::Create(FGenerator, FileName, std::move(Data)));
}

void TDynamicAttachList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FList.erase(FList.begin() + Index);
}

void TDynamicAttachList::UniqueFileNames()
{
    TWideStringIntegerHash seen; // names so far, letter case ignored -> times repeated
    for (size_t i = 0; i < FList.size(); ++i) {
        TDynamicAttach& a = *FList[i];
        QString n = a.FileName();
        if (n.isEmpty()) {
            n = QStringLiteral("Attach %1").arg(i + 1);
            a.SetFileName(n);
        }
        if (!seen.Exists(n)) {
            seen.Add(n, 0);
            continue;
        }
        // The count is kept under the repeated name, whose first holder stays as it is: three
        // entries "a.png" become "a.png", "a (1).png" and "a (2).png".
        const qintptr c = seen.Get(n) + 1;
        seen.Update(n, c);
        // The folder is cut off first, so that a dot in it isn't taken for the start of an
        // extension. Without a slash the index is -1 and the folder is empty.
        const int slash = int(std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\'))));
        const QString folder = n.left(slash + 1);
        QString file = n.mid(slash + 1);
        const int dot = int(file.lastIndexOf(QLatin1Char('.')));
        const QString ext = dot >= 0 ? file.mid(dot) : QString();
        if (dot >= 0) file.truncate(dot);
        const QString renamed = folder + file + QStringLiteral(" (%1)").arg(c) + ext;
        a.SetFileName(renamed);
        // The new name counts as used too: a later "a (1).png" becomes "a (1) (1).png".
        seen.Add(renamed, 0);
    }
}
