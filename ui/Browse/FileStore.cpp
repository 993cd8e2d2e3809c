/*
 * Turns the reports of a file enumerator into rows of a data store. AddFile and AddFolder drop
 * what is stale, already listed or not wanted and pass the rest to AppendRow, which fills a new
 * record and posts or cancels it. FEnum names the current enumeration, so reports of a replaced
 * one can be told apart. DoEndUpdate switches on the check for paths already listed, and Clear
 * switches it off again and forgets the folders seen.
 */
#include "ui/Browse/FileStore.h"

#include "Common/xUtils.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

TFileStore::TFileStore(const QString& AName) : TDataStore(AName) {}

TFileStore::~TFileStore()
{
    // GetFileInfo of a descendant may still run on the worker.
    StopUpdate();
}

void TFileStore::CreateFields()
{
    TDataStore::CreateFields();
    FfieldFilePath = AddField(QStringLiteral("FilePath"), ftWideString, false, 1024);
    if (TField* F = AddField(QStringLiteral("FileName"), ftWideString, true, 255)) F->DisplayLabel = N_("Name");
    if (TField* F = AddField(QStringLiteral("FileType"), ftString, true, 6)) F->DisplayLabel = N_("File type");
    if (TField* F = AddField(QStringLiteral("ModifyDate"), ftDateTime, true)) F->DisplayLabel = N_("Modify date");
    if (TField* F = AddField(QStringLiteral("FileSize"), ftLargeint, true)) {
        F->DisplayLabel = N_("File size");
        F->OnGetText = [](TField& Sender, QString& Text, bool) {
            Text = Sender.IsNull() ? QString() : FormatFileSize(Sender.AsLargeInt(), false, TFormatSettings::FromLocale(QLocale()));
        };
    }
}

void TFileStore::RequestFileInfo(TFileIDList& List)
{
    // Adds the current record, so the caller has to stand on the row in question.
    if (!fieldIsFolder()->AsBoolean() && fieldOwner()->IsNull()) List.Add(Data()->RecNo(), FfieldFilePath->Value());
}

void TFileStore::DoEndUpdate()
{
    TDataStore::DoEndUpdate();
    FCheckAdd = true;
    FEnum = nullptr;
}

void TFileStore::DoDelete()
{
    TDataStore::DoDelete();
    if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(Name() + QStringLiteral(".file.delete"), FfieldFilePath->Value());
}

void TFileStore::Clear()
{
    TDataStore::Clear();
    FCheckAdd = false;
    FCancelEnum = false;
    FFolderHash.clear();
}

void TFileStore::CancelEnum()
{
    if (FEnum) FEnum->Abort();
    FEnum = nullptr;
}

bool TFileStore::AppendRow(IFileEnum& Enum, const QString& Path, const QString& Name, bool bFolder)
{
    TMemData& D = *Data();
    D.Append();
    const int R = D.RecNo();
    FfieldFilePath->SetValue(Path);
    fieldOrderID()->SetValue(R);
    // A folder counts as loaded from the start, a file does not.
    fieldIsLoaded()->SetValue(bFolder);
    fieldIsFolder()->SetValue(bFolder);
    fieldVisible()->SetValue(true);
    SetFieldValue(QStringLiteral("FileName"), Name);
    SetFieldValue(QStringLiteral("FileType"), bFolder ? QStringLiteral("folder") : QFileInfo(Path).suffix().toLower());
    // Size and date of what the path names (a folder without its final delimiter).
    QString P = Path;
    while (P.size() > 1 && P.endsWith(QLatin1Char('/'))) P.chop(1);
    const QFileInfo Info(P);
    if (Info.exists()) {
        SetFieldValue(QStringLiteral("FileSize"), Info.isDir() ? QVariant() : QVariant(Info.size()));
        SetFieldValue(QStringLiteral("ModifyDate"), DateTimeUtil::FromQDateTime(Info.lastModified()));
    }
    // Runs before Post, so a descendant can still change the fields of the new row.
    if (!bFolder) DoAddFile();
    // The hook may have started another enumeration: this row is not its.
    if (!bFolder && FEnum && &Enum != FEnum) {
        D.Cancel();
        return false;
    }
    D.Post();
    // During an update no message is sent for the single row.
    if (UpdateCount() == 0)
        if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(this->Name() + QStringLiteral(".file.add"), QVariant(R));
    return true;
}

void TFileStore::AddFile(IFileEnum& Enum, const QString& FileName)
{
    if (FCancelEnum) {
        Enum.Abort();
        return;
    }
    // A report of an enumeration that a newer one replaced.
    if (FEnum && &Enum != FEnum) return;
    // Searched by path just for additions after the load, which spares the first filling a lookup
    // per file.
    if (FCheckAdd && Locate(FileName) > 0) return;
    if (!AllowFile(FileName)) return;
    AppendRow(Enum, FileName, QFileInfo(FileName).fileName(), false);
}

void TFileStore::AddFolder(IFileEnum& Enum, const QString& Folder)
{
    if (FCancelEnum) {
        Enum.Abort();
        return;
    }
    if (FFolderHash.contains(Folder)) return;
    // Recorded before the FAllowFolders test, so a folder reported while folders are off counts as
    // seen until Clear.
    FFolderHash.insert(Folder);
    if (!FAllowFolders) return;
    QString Trimmed = Folder;
    while (Trimmed.endsWith(QLatin1Char('/'))) Trimmed.chop(1);
    // "/a/b/" gives "b"; for "/" nothing is left, and the path itself serves as the name.
    const QString Name = Trimmed.mid(Trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    AppendRow(Enum, Folder, Name.isEmpty() ? Folder : Name, true);
}
