/*
 * Checks the names and folders typed as a destination, proposes a file name when the edit has
 * none, and opens the desktop dialogs that pick one. The rules for a name sit in the CheckFileName
 * that takes a text; the edit's overload and ValidateFileName both go through it. Failures come
 * back as a translated text in Error. The two dialogs are reached through replaceable function
 * pointers kept in local statics.
 */
#include "ui/Wizard/WizardFileHelper.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

// Returns a reference to the one pointer, so an assignment through it changes the dialog for later
// calls. The lambda must capture nothing, or it would not convert to a plain function pointer.
TSaveDialogProc& SaveDialogProc()
{
    static TSaveDialogProc P = [](const QString& Caption, const QString& Start, const QString& Filter) {
        return QFileDialog::getSaveFileName(nullptr, Caption, Start, Filter);
    };
    return P;
}

TFolderDialogProc& FolderDialogProc()
{
    static TFolderDialogProc P = [](const QString& Caption, const QString& Start) {
        return QFileDialog::getExistingDirectory(nullptr, Caption, Start);
    };
    return P;
}

bool CheckDestinationFolder(const QString& Folder, QString& Error)
{
    // The result is read from Error at the end, so a text left from an earlier check would count
    // as a failure.
    Error.clear();
    const QString F = IncludeTrailingDelimiter(Folder);
    if (F.trimmed().isEmpty()) Error = Translate(QStringLiteral("Folder name can not be empty"));
    // A relative folder would be taken from wherever the program started:
    // what is shown must be where the files land.
    else if (!F.startsWith(QLatin1Char('/'))) Error = Translate(QStringLiteral("Invalid path"));
    else if (QFileInfo(F).isDir() && IsFolderReadOnly(F)) Error = Translate(QStringLiteral("Can not create files in this folder"));
    return Error.isEmpty();
}

bool TWizardFileHelper::CheckFileName(const QLineEdit* edFileName, const TCustomProperties* Properties, QString& Error)
{
    return CheckFileName(edFileName->text(), Properties, Error);
}

// The first failing test decides the message. A folder that does not exist yet passes, and so does
// an existing file, unless it is one of the sources in Properties; a null Properties skips that
// last test.
bool TWizardFileHelper::CheckFileName(const QString& T, const TCustomProperties* Properties, QString& Error)
{
    Error.clear();
    auto Fail = [&Error](const QString& Text) {
        Error = Translate(Text);
        return false;
    };
    if (T.trimmed().isEmpty()) return Fail(N_("File name can not be empty"));
    for (QChar C : T)
        if (C.unicode() < 32) return Fail(N_("Invalid characters in the path"));
    // A file name here is an absolute path.
    if (!T.startsWith(QLatin1Char('/'))) return Fail(N_("Invalid path"));
    if (T.endsWith(QLatin1Char('/'))) return Fail(N_("Please, point out the file name"));
    const QFileInfo Info(T);
    const QString Dir = Info.absolutePath();
    if (QFileInfo(Dir).isDir() && IsFolderReadOnly(Dir)) return Fail(N_("Can not create files in this folder"));
    if (Info.isDir()) return Fail(N_("The folder with such name already exists"));
    if (Properties) {
        const TFileList& L = Properties->List();
        for (int i = 0; i < L.Count(); ++i)
            if (L.GetPath(i) == T) return Fail(N_("Can not convert file to itself"));
    }
    return true;
}

QString TWizardFileHelper::PrepareName(const QString& FileName)
{
    const QString Ext = ExtractFileExt(FileName);
    return FileName.left(FileName.size() - Ext.size()) + QStringLiteral(" (") + Translate(QStringLiteral("converted")) +
           QLatin1Char(')') + Ext;
}

void TWizardFileHelper::ExecuteFileDialog(QLineEdit* edFileName, const TCustomProperties* Properties)
{
    const QString Ext = Properties ? Properties->DefaultExt : QString();
    // With "pdf" and no translation the filter reads "pdf files (*.pdf);;Any file (*.*)".
    const QString Filter = Translate(QStringLiteral("%s files")).replace(QLatin1String("%s"), Ext) +
                           QStringLiteral(" (*.") + Ext + QStringLiteral(");;") + Translate(QStringLiteral("Any file (*.*)"));
    const QString Name = SaveDialogProc()(QString(), edFileName->text(), Filter);
    // A cancelled dialog returns an empty name, and the edit keeps its text.
    if (!Name.isEmpty()) edFileName->setText(Ext.isEmpty() ? Name : AddDefaultExt(Name, Ext));
}

void TWizardFileHelper::ValidateFileName(QLineEdit* edFileName, const TCustomProperties* Properties, const QString& Folder)
{
    const QString T = edFileName->text();
    // Only an empty text, a trailing slash or an existing folder is replaced; a text that already
    // names a file stays.
    if (!(T.isEmpty() || T.endsWith(QLatin1Char('/')) || QFileInfo(T).isDir())) return;
    QString E = Properties ? Properties->DefaultExt : QString();
    if (!E.startsWith(QLatin1Char('.'))) E.prepend(QLatin1Char('.'));
    QString B;
    if (Properties && Properties->List().Count() > 0) {
        const QString First = Properties->List().GetPath(0);
        // The proposal is named after the folder of the first source: "/docs/in/a.doc" gives "in",
        // then "in.pdf". A source directly under "/" has no folder name, so its own file name is
        // used.
        B = QFileInfo(QFileInfo(First).absolutePath()).fileName();
        if (B.isEmpty()) B = QFileInfo(First).fileName();
    }
    B = ChangeFileExt(B, E);
    const QString Base = Folder.isEmpty() && Properties ? Properties->GetDefaultFolder() : Folder;
    edFileName->setText(IncludeTrailingDelimiter(Base) + B);
    // Renaming only helps against a name that is taken; give up on the rest.
    QString Error;
    // A source "/out/a.pdf" proposed as its own output becomes "/out/a (converted).pdf", and
    // another round adds the suffix again. The limit of 100 rounds ends the loop if no name
    // passes.
    for (int Tries = 0; Tries < 100 && !CheckFileName(edFileName, Properties, Error); ++Tries) {
        if (!QFileInfo::exists(edFileName->text())) break;
        edFileName->setText(PrepareName(edFileName->text()));
    }
}
