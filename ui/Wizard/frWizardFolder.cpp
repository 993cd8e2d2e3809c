/*
 * Lets the user choose the folder for the output files, with the default extension and the option
 * to keep the folder structure. Load shows the job's destination, or the default folder if that
 * one fails the check; Save checks again and stores what BoxDestination makes of the text. Setting
 * the edit's text starts no check on this page, so the methods that change it call CheckFolder
 * themselves. The mail variant hides "Use source folder" and ends its Save with joining turned
 * off.
 */
#include "ui/Wizard/frWizardFolder.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/WizardFileHelper.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TWizardFolderFrame::TWizardFolderFrame(QWidget* Owner)
    : TDestinationWizardFrame(Owner, N_("Select the destination folder for your output files."),
                              N_("Folder name:"), QStringLiteral("edFolder"))
{
    auto* Ext = new QFormLayout;
    Ext->setContentsMargins(0, 0, 0, 0);
    edDefaultExt = new QLineEdit(this);
    edDefaultExt->setObjectName(QStringLiteral("edDefaultExt"));
    edDefaultExt->setMaximumWidth(80);
    auto* lblDefaultExt = new QLabel(N_("Default extension:"), this);
    lblDefaultExt->setObjectName(QStringLiteral("lblDefaultExt"));
    Ext->addRow(lblDefaultExt, edDefaultExt);
    cbKeepStructure = new QCheckBox(N_("Keep folder structure"), this);
    cbKeepStructure->setObjectName(QStringLiteral("cbKeepStructure"));
    // The cast holds only as long as the base page gives FExtraRow a QVBoxLayout; another layout
    // there would make it invalid.
    auto* Extra = static_cast<QVBoxLayout*>(FExtraRow->layout());
    Extra->addLayout(Ext);
    Extra->addWidget(cbKeepStructure);
    // Typing alone starts no check here; Enter does, and Save repeats it for text that was typed
    // and left.
    connect(FEdit->Edit(), &QLineEdit::returnPressed, this, [this] { CheckFolder(); });
    connect(FEdit, &TButtonEdit::buttonClicked, this, &TWizardFolderFrame::ChooseFolder);
    connect(btnUseSource, &QPushButton::clicked, this, &TWizardFolderFrame::UseSourceFolder);
    // BoxDestination puts a delimiter after a folder, so its last component is not mistaken for a
    // file name when the path is extracted.
    connect(bnSetDefault, &QPushButton::clicked, this,
            [this] { SetDefaultFolder(ExtractPathEx(BoxDestination())); });
}

QString TWizardFolderFrame::BoxDestination() const
{
    // A run that writes one file without joining (a store: the page turns
    // joining off) takes a name with the file's extension ("Archive.pst")
    // as that file's; any other name is the folder it goes into, made when
    // it is not there yet ("out/pst1" is no store of that name).
    const QString Text = FEdit->text();
    TCustomProperties* P = Properties();
    bool OneFile = false;
    if (P) {
        // WritesSingleFile has to answer for the state Save will leave, with joining off. The flag
        // is therefore cleared for the question and put back, so asking leaves the job's setting
        // as it was.
        const bool Combine = P->CombineFiles();
        P->SetCombineFiles(false);
        OneFile = P->WritesSingleFile();
        P->SetCombineFiles(Combine);
    }
    QString Ext = edDefaultExt->text().trimmed();
    if (Ext.startsWith(QLatin1Char('.'))) Ext.remove(0, 1);
    if (Ext.isEmpty() && P) Ext = P->DefaultExt;
    // With the extension "pst", "out/Archive.PST" names the file, as case doesn't count, while
    // "out/pst1" has no such extension and becomes "out/pst1/".
    const bool NamesFile = OneFile && !Ext.isEmpty() && !TCustomProperties::NamesFolder(Text)
                           && ExtractFileExtNoDot(Text).compare(Ext, Qt::CaseInsensitive) == 0;
    return NamesFile ? Text : IncludeTrailingDelimiter(Text);
}

// A virtual step of CheckFolder, called with the outcome of each check, where a derived page can
// add its own condition.
void TWizardFolderFrame::EnableNext(bool Enable)
{
    EnableOK(Enable);
}

bool TWizardFolderFrame::CheckFolder()
{
    QString Error;
    const bool Ok = CheckDestinationFolder(FEdit->text(), Error);
    ShowCheck(Ok, Error);
    EnableNext(Ok);
    return Ok;
}

void TWizardFolderFrame::Prepare()
{
    TDestinationWizardFrame::Prepare();
    PrepareDestination();
}

void TWizardFolderFrame::Load()
{
    TCustomProperties* P = Properties();
    if (!P) return;
    FEdit->setText(P->Destination());
    // The second check replaces the error and button state that the refused destination left
    // behind.
    if (!CheckFolder()) {
        FEdit->setText(P->GetDefaultFolder());
        CheckFolder();
    }
    edDefaultExt->setText(P->DefaultExt);
    cbKeepStructure->setChecked(P->KeepFolderStructure());
    cbCopyDateStamps->setChecked(P->CopyDateStamps());
    LoadFormat();
}

void TWizardFolderFrame::Save()
{
    // CheckFolder has just refreshed the error line, so its text is the reason for this refusal.
    if (!CheckFolder()) throw EAbort(lbError->text());
    TCustomProperties* P = Properties();
    if (!P) return;
    // This must run before DefaultExt is overwritten below: with an empty extension box,
    // BoxDestination falls back on the job's old extension to tell a file from a folder.
    P->SetDestination(BoxDestination());
    P->SetKeepFolderStructure(cbKeepStructure->isChecked());
    P->SetCombineFiles(false);
    P->SetCopyDateStamps(cbCopyDateStamps->isChecked());
    P->DefaultExt = edDefaultExt->text();
    SaveFormat();
}

// Tries the source folder first and takes the default folder if there is none or if it fails the
// check. Without properties there is no fallback, and an empty source folder leaves the edit as it
// is.
void TWizardFolderFrame::UseSourceFolder()
{
    // The entries of an archive lie in no folder on disk: they take the
    // proposed folder, as a folder that can't be written to does.
    QString Source = SourceFolder();
    if (Source.isEmpty() && Properties()) Source = Properties()->GetDefaultFolder();
    if (!Source.isEmpty()) FEdit->setText(Source);
    if (!CheckFolder() && Properties()) {
        FEdit->setText(Properties()->GetDefaultFolder());
        CheckFolder();
    }
}

void TWizardFolderFrame::ChooseFolder()
{
    const QString F = FolderDialogProc()(::Translate(QStringLiteral("Destination folder")), FEdit->text());
    // An empty result means the dialog was cancelled; the text and the last check stay.
    if (F.isEmpty()) return;
    FEdit->setText(F);
    CheckFolder();
}

TMailWizardSimpleFolderFrame::TMailWizardSimpleFolderFrame(QWidget* Owner) : TWizardFolderFrame(Owner)
{
    btnUseSource->hide();
}

void TMailWizardSimpleFolderFrame::Save()
{
    TWizardFolderFrame::Save();
    // Set once more after the base Save, so joining ends off whatever SaveFormat stored.
    if (Properties()) Properties()->SetCombineFiles(false);
}
