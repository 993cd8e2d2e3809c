#include "ui/Browse/FileStore.h"

#include "Common/xUtils.h"

#include <QDir>
#include <QFileInfo>

TFileStore::TFileStore(const QString& AName) : TBrowseStore(AName) {}

void TFileStore::CreateFields()
{
    TBrowseStore::CreateFields();
    const int Path = AddField(QStringLiteral("FilePath"), sftWideString, false, 1024);
    Field(Path).StoreVisible = false;
    AddField(QStringLiteral("FileName"), sftWideString, true, 255, QStringLiteral("Name"));
    AddField(QStringLiteral("FileType"), sftString, true, 6, QStringLiteral("File type"));
    AddField(QStringLiteral("ModifyDate"), sftDateTime, true, 0, QStringLiteral("Modify date"));
    const int Size = AddField(QStringLiteral("FileSize"), sftLargeint, true, 0, QStringLiteral("File size"));
    Field(Size).RightAligned = true;
    Field(Size).GetText = [](const QVariant& V) { return V.isValid() && !V.isNull() ? FormatFileSize(V.toLongLong(), false) : QString(); };
}

void TFileStore::Clear()
{
    TBrowseStore::Clear();
    FCheckAdd = false;
    FCancelEnum = false;
    FFolderHash.clear();
}

void TFileStore::CancelEnum()
{
    if (FEnum) FEnum->Abort();
    FEnum = nullptr;
}

void TFileStore::EndLoad()
{
    FCheckAdd = true;
    FEnum = nullptr;
}

void TFileStore::SetSizeAndDate(int RecNo, const QString& Path)
{
    QString P = Path;
    while (P.size() > 1 && P.endsWith(QLatin1Char('/'))) P.chop(1);
    const QFileInfo Info(P);
    if (!Info.exists()) return;
    SetValue(RecNo, QStringLiteral("FileSize"), Info.isDir() ? QVariant() : QVariant(Info.size()));
    SetValue(RecNo, QStringLiteral("ModifyDate"), DateTimeUtil::FromQDateTime(Info.lastModified()));
}

void TFileStore::Announce(int RecNo)
{
    if (UpdateCount() == 0) Publish(QStringLiteral(".file.add"), RecNo);
}

void TFileStore::AddFile(IFileEnum& Enum, const QString& FileName)
{
    if (FCancelEnum) {
        Enum.Abort();
        return;
    }
    // A report of an enumeration that a newer one replaced.
    if (FEnum && &Enum != FEnum) return;
    if (FCheckAdd && Locate(FileName) > 0) return;
    if (!AllowFile(FileName)) return;
    const int R = Append();
    SetValue(R, QStringLiteral("FilePath"), FileName);
    SetValue(R, QStringLiteral("OrderID"), R);
    const QFileInfo Info(FileName);
    SetValue(R, QStringLiteral("FileName"), Info.fileName());
    SetValue(R, QStringLiteral("FileType"), Info.suffix().toLower());
    SetSizeAndDate(R, FileName);
    DoAddFile(R);
    Announce(R);
}

void TFileStore::AddFolder(IFileEnum& Enum, const QString& Folder)
{
    if (FCancelEnum) {
        Enum.Abort();
        return;
    }
    if (FFolderHash.contains(Folder)) return;
    FFolderHash.insert(Folder);
    if (!FAllowFolders) return;
    const int R = Append();
    SetValue(R, QStringLiteral("FilePath"), Folder);
    QString Trimmed = Folder;
    while (Trimmed.endsWith(QLatin1Char('/'))) Trimmed.chop(1);
    const QString Name = Trimmed.mid(Trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    SetValue(R, QStringLiteral("FileName"), Name.isEmpty() ? Folder : Name);
    SetValue(R, QStringLiteral("IsLoaded"), true);
    SetValue(R, QStringLiteral("IsFolder"), true);
    SetValue(R, QStringLiteral("OrderID"), R);
    SetValue(R, QStringLiteral("FileType"), QStringLiteral("folder"));
    SetSizeAndDate(R, Folder);
    Announce(R);
}
