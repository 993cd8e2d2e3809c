#pragma once
// Checks and proposals of destination names for the wizard's pages.

#include <QString>

class QLineEdit;
class TCustomProperties;

class TWizardFileHelper {
public:
    // Whether the edit's text can name the output file; the reason in Error.
    static bool CheckFileName(const QLineEdit* edFileName, const TCustomProperties* Properties, QString& Error);
    static bool CheckFileName(const QString& FileName, const TCustomProperties* Properties, QString& Error);
    // The save dialog for the edit ("Any file (*.*)" besides the format's files).
    static void ExecuteFileDialog(QLineEdit* edFileName, const TCustomProperties* Properties);
    // "/out/a.pdf" -> "/out/a (converted).pdf".
    static QString PrepareName(const QString& FileName);
    // Proposes a full file name in Folder when the edit holds none yet.
    static void ValidateFileName(QLineEdit* edFileName, const TCustomProperties* Properties, const QString& Folder);
};

// Whether a folder can take the outputs: empty text or a read-only folder
// fail with the reason in Error; a folder that does not exist yet is fine.
bool CheckDestinationFolder(const QString& Folder, QString& Error);

// The save dialog of the pages; tests stand in for it.
using TSaveDialogProc = QString (*)(const QString& Caption, const QString& Start, const QString& Filter);
TSaveDialogProc& SaveDialogProc();
using TFolderDialogProc = QString (*)(const QString& Caption, const QString& Start);
TFolderDialogProc& FolderDialogProc();
