/*
 * Lets the user name the single output file of a job and checks that name as it is typed. Load
 * proposes a name from the job's destination, default extension and first source and moves it off
 * existing files; Save checks it once more and writes the choice back to the job's properties. A
 * change of the edit's text runs CheckFile, which passes its outcome to the base page through
 * ShowCheck. The mail variant adds one step to Save, so that the named file wins over the naming
 * template.
 */
#include "ui/Wizard/frWizardFile.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/MailProp.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmPathUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Wizard/ButtonEdit.h"
#include "ui/Wizard/WizardFileHelper.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

// A destination that ends in a slash, a backslash or a colon counts as a folder. "out/" with the
// first source "in/a.doc" and the extension "pdf" becomes "out/a.doc" and then "out/a.pdf"; a
// destination that already names a file keeps that name and changes its extension.
QString ProposedFileName(const QString& Destination, const QString& DefaultExt, const QString& FirstSource)
{
    QString N = Destination;
    if (!N.isEmpty() && (N.endsWith(QLatin1Char('/')) || N.endsWith(QLatin1Char('\\')) || N.endsWith(QLatin1Char(':')))) {
        if (!FirstSource.isEmpty()) {
            N += ExtractNameEx(FirstSource);
        } else {
            // Without a source the folder lends its own name: "out/reports/" gives
            // "out/reports/reports" before the extension is set.
            const QString Last = ExtractNameEx(ExcludeTrailingDelimiter(N));
            N += Last.isEmpty() ? ::Translate(QStringLiteral("converted")) : Last;
        }
    }
    if (!DefaultExt.isEmpty())
        N = ChangeFileExt(N, DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt : QLatin1Char('.') + DefaultExt);
    return N;
}

TWizardFileFrame::TWizardFileFrame(QWidget* Owner)
    : TDestinationWizardFrame(Owner, N_("Select the destination folder for your output file."),
                              N_("File name:"), QStringLiteral("edFileName"))
{
    connect(FEdit->Edit(), &QLineEdit::textChanged, this, [this] { CheckFile(); });
    connect(FEdit->Edit(), &QLineEdit::returnPressed, this, [this] { CheckFile(); });
    connect(FEdit, &TButtonEdit::buttonClicked, this, &TWizardFileFrame::ChooseFile);
    connect(btnUseSource, &QPushButton::clicked, this, &TWizardFileFrame::UseSourceFolder);
    connect(bnSetDefault, &QPushButton::clicked, this, [this] { SetDefaultFolder(ExtractPathEx(FEdit->text())); });
}

QString TWizardFileFrame::FileName() const
{
    return FEdit->text();
}

bool TWizardFileFrame::CheckFile()
{
    QString Error;
    const bool Ok = TWizardFileHelper::CheckFileName(FEdit->Edit(), Properties(), Error);
    if (!Ok) CheckFailed();
    ShowCheck(Ok, Error);
    return Ok;
}

void TWizardFileFrame::Prepare()
{
    TDestinationWizardFrame::Prepare();
    PrepareDestination();
}

// QLineEdit emits textChanged only when the text differs, so a name that needs no change would go
// unchecked without the explicit calls. The limit of 100 ends the loop if PrepareName can't reach
// a free name.
void TWizardFileFrame::AvoidExisting()
{
    CheckFile();
    for (int Tries = 0; Tries < 100 && QFileInfo::exists(FEdit->text()); ++Tries)
        FEdit->setText(TWizardFileHelper::PrepareName(FEdit->text()));
    CheckFile();
}

void TWizardFileFrame::Load()
{
    TCustomProperties* P = Properties();
    if (!P) return;
    const QString First = P->List().Count() > 0 ? P->List().GetPath(0) : QString();
    FEdit->setText(ProposedFileName(P->Destination(), P->DefaultExt, First));
    AvoidExisting();
    cbCopyDateStamps->setChecked(P->CopyDateStamps());
    LoadFormat();
    FEdit->Edit()->setFocus();
}

// The check comes before the first setter, so a refused name leaves the job as it was. EAbort
// keeps the wizard on the page without a message box; CheckFile has already shown the reason.
void TWizardFileFrame::Save()
{
    if (!CheckFile()) throw EAbort(QStringLiteral("invalid file name"));
    TCustomProperties* P = Properties();
    if (!P) return;
    P->SetDestination(FEdit->text());
    P->SetCopyDateStamps(cbCopyDateStamps->isChecked());
    P->SetCombineFiles(false);
    SaveFormat();
}

// Swaps the folder and keeps the name part of the edit; the name can exist in the new folder,
// hence AvoidExisting.
void TWizardFileFrame::UseSourceFolder()
{
    QString D = SourceFolder();
    if (D.isEmpty() && Properties()) D = Properties()->GetDefaultFolder();
    FEdit->setText(IncludeTrailingDelimiter(D) + ExtractNameEx(FEdit->text()));
    AvoidExisting();
}

void TWizardFileFrame::ChooseFile()
{
    const QString Ext = Properties() ? Properties()->DefaultExt : QString();
    QString Filter = ::Translate(QStringLiteral("%s files")).replace(QLatin1String("%s"), Ext) + QStringLiteral(" (*.") +
                     Ext + QStringLiteral(");;") + ::Translate(QStringLiteral("Any file")) + QStringLiteral(" (*.*)");
    PrepareDialog(Filter);
    const QString Name = SaveDialogProc()(QString(), FEdit->text(), Filter);
    // A cancelled dialog returns an empty name and leaves the edit alone. The chosen name skips
    // AvoidExisting, so an existing file picked here keeps its name.
    if (!Name.isEmpty()) FEdit->setText(Ext.isEmpty() ? Name : AddDefaultExt(Name, Ext));
}

TMailWizardFileFrame::TMailWizardFileFrame(QWidget* Owner) : TWizardFileFrame(Owner)
{
    btnUseSource->hide();
}

// The base Save throws on a bad name, so the template stays in force until the file name has been
// accepted.
void TMailWizardFileFrame::Save()
{
    TWizardFileFrame::Save();
    if (auto* M = dynamic_cast<TMailProperties*>(Properties())) M->SetUseFileNameTemplate(false);
}
