#include "Converter/Mail/AttachUnique.h"

#include "Common/OutputSet.h"
#include "Common/xFileUtil.h"
#include "Common/xImageMime.h"
#include "Converter/Core/cmPathUtil.h"
#include "Platform/Mime/MimeTypes.h"

void TAttachFileNames::Add(const QString& Source, const QString& FileName)
{
    FFiles.insert(FileName.toCaseFolded());
}

bool TAttachFileNames::Exists(const QString& FileName) const
{
    // The file a log of the run is written to is taken too, by the name
    // the attachment gets once its set of outputs is named.
    return FFiles.contains(FileName.toCaseFolded()) || (FBase && FBase->Exists(FileName)) ||
           IsRunLog(TOutputSet::Shown(FileName));
}

QString TAttachFileNames::GetUnique(const QString& FileName)
{
    QString Result = FileName;
    if (Exists(FileName)) {
        const QString Folder = ExtractPathEx(FileName);
        const QString Name = ExtractNameEx(FileName);
        const QString Ext = ExtractFileExt(Name);
        const QString Stem = Name.left(Name.size() - Ext.size());
        for (int i = 1;; ++i) {
            const QString Suffix = FUniqueChar + QString::number(i);
            // The stem is cut, never lengthened, so a name that fitted still fits.
            qsizetype Keep = std::max<qsizetype>(0, Stem.size() - Suffix.size());
            if (Keep > 0 && Stem.at(Keep - 1).isHighSurrogate()) --Keep;
            Result = Folder + Stem.left(Keep) + Suffix + Ext;
            if (!Exists(Result)) break;
        }
    }
    FFiles.insert(Result.toCaseFolded());
    return Result;
}

IAttachFileNamesPtr GetAttachFileNames(QChar UniqueChar)
{
    static std::weak_ptr<IAttachFileNames> Shared;
    IAttachFileNamesPtr P = Shared.lock();
    if (!P) {
        P = std::make_shared<TAttachFileNames>(UniqueChar);
        Shared = P;
    }
    return P;
}

QString UnnamedAttachName(int Number, const QString& ContentType)
{
    // The program's table lacks some common types ("image/png"): the wider
    // one of the mail files fills in.
    QString Ext = MimeTypeToExt(ContentType);
    if (Ext.isEmpty()) Ext = MimeTypes::DefaultExtension(ContentType);
    return QStringLiteral("Attach ") + QString::number(Number) + Ext;
}

QString AttachNameOrUnnamed(const QString& Name, int Number, const QString& ContentType)
{
    const QString Ext = ExtractFileExt(Name);
    if (!Name.isEmpty() && Ext.size() != Name.size()) return Name;
    QString Generated = UnnamedAttachName(Number, ContentType);
    if (ExtractFileExt(Generated).isEmpty()) Generated += Ext;
    return Generated;
}

QString TAttachNameGenerator::GenerateAttachName(const IMailAttachPtr& Attach)
{
    return UnnamedAttachName(++FCounter, Attach ? Attach->ContentType() : QString());
}
