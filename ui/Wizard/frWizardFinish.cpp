/*
 * Sums up the job before it starts and can write it out as a command file. Load asks the project's
 * command keys for a description of the properties, and a click on either check box saves and
 * reloads so that the summary follows. The command file is built from the same keys: HasSecrets
 * and CommandScript both borrow them through WithKeys, which lends them the page's properties for
 * the length of one call. The source and the extra parameters come from two virtual methods and
 * then pass over the message bus, where they can still be changed.
 */
#include "ui/Wizard/frWizardFinish.h"

#include "Common/MessageBusIntf.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvCmdKeys.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Dialogs/HtmlColors.h"
#include "ui/Dialogs/xTaskDialog.h"
#include "ui/Wizard/CmdFile.h"
#include "ui/Wizard/WizardFileHelper.h"
#include "ui/Wizard/cmOptionsFrame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString& CommandFileProgram()
{
    static QString P;
    return P;
}

// Returns a reference, so a caller can put in its own function and answer without a dialog. The
// default is a lambda without captures, which is what lets it convert to a plain function pointer.
TAskSecretsProc& AskSecretsProc()
{
    static TAskSecretsProc P = [] {
        TTaskDialog D;
        D.Content = ::Translate(QStringLiteral("The options hold passwords. Write them into the command file?"));
        return D.Execute(CB(cbYes) | CB(cbNo), 7, tdfAllowDialogCancellation, tiQuestion) == 6;
    };
    return P;
}

namespace {

// Runs Body with the project's command keys holding Properties (unless they
// belong to a wizard run of the command line); the keys get their own back.
template <typename F> auto WithKeys(TCustomProperties* Properties, F Body)
{
    // The keys are a precondition here, unlike in Load, which shows an empty summary without them.
    TConverterCommandKeys* Keys = CmdProjectKeys();
    if (!Keys) throw Exception(QStringLiteral("CommandKeys not Found!"));
    // The loan is a local object, so the keys get their own properties back after Body has
    // produced its result, and also when Body throws.
    const TCommandKeysLoan Loan(*Keys, Keys->ShowWizard() ? Keys->GetProperties() : Properties);
    return Body(*Keys);
}

} // namespace

TFinishWizardFrame::TFinishWizardFrame(QWidget* Owner) : TCommonWizardFrame(Owner)
{
    SetDescription(QStringLiteral("All the information the wizard needs to convert has been gathered"));
    QVBoxLayout* L = Content();
    auto* lb1 = new QLabel(QStringLiteral("You are ready to convert with following options:"), this);
    lb1->setObjectName(QStringLiteral("lb1"));
    L->addWidget(lb1);
    pnOptions = new QScrollArea(this);
    pnOptions->setObjectName(QStringLiteral("pnOptions"));
    pnOptions->setWidgetResizable(true);
    pnOptions->setFrameShape(QFrame::NoFrame);
    pnOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnOptions->setMinimumHeight(240);
    FView = new QLabel;
    FView->setObjectName(QStringLiteral("View"));
    FView->setTextFormat(Qt::RichText);
    FView->setWordWrap(true);
    FView->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FView->setStyleSheet(QStringLiteral("background: #f5f5f5; padding: 6px"));
    // The scroll area takes ownership of the label, which is why it was made without a parent.
    pnOptions->setWidget(FView);
    L->addWidget(pnOptions, 1);
    cbDeleteOriginals = new QCheckBox(QStringLiteral("Delete originals"), this);
    cbDeleteOriginals->setObjectName(QStringLiteral("cbDeleteOriginals"));
    cbOpenDestination = new QCheckBox(QStringLiteral("Open destination folder when conversion is done"), this);
    cbOpenDestination->setObjectName(QStringLiteral("cbOpenDestination"));
    btnSaveBat = new QPushButton(QStringLiteral("Create command (bat) file with current settings"), this);
    btnSaveBat->setObjectName(QStringLiteral("btnSaveBat"));
    L->addWidget(cbDeleteOriginals);
    L->addWidget(cbOpenDestination);
    L->addWidget(btnSaveBat, 0, Qt::AlignLeft);
    TConverterCommandKeys* Keys = CmdProjectKeys();
    // The box is offered only when the command keys know "-do".
    cbDeleteOriginals->setVisible(Keys && Keys->FindCommand(QStringLiteral("-do")));
    // The signal is clicked and not toggled: setChecked in Load emits toggled but not clicked, so
    // the reload can't start another round. Save has to come first, since Load builds the summary
    // from the stored properties.
    for (QCheckBox* B : {cbDeleteOriginals, cbOpenDestination})
        connect(B, &QCheckBox::clicked, this, [this] {
            Save();
            Load();
        });
    // An exception must not leave a Qt slot, so a failure to build or write the file ends in a
    // message here.
    connect(btnSaveBat, &QPushButton::clicked, this, [this] {
        try {
            SaveCommandFile();
        } catch (const Exception& E) {
            ShowErrorDialog(E.Message());
        }
    });
}

void TFinishWizardFrame::Load()
{
    TCommonWizardFrame::Load();
    TCustomProperties* P = Properties();
    if (!P) return;
    TConverterCommandKeys* Keys = CmdProjectKeys();
    FView->setText(Keys ? MapColorNames(Keys->GenerateDescription(P)) : QString());
    cbDeleteOriginals->setEnabled(P->CanDeleteOriginals());
    // A job that can't delete its originals shows the box unchecked whatever its stored flag says,
    // and the next Save then stores false.
    cbDeleteOriginals->setChecked(cbDeleteOriginals->isEnabled() && P->DeleteOriginals());
    cbOpenDestination->setChecked(P->OpenDestination());
}

void TFinishWizardFrame::Save()
{
    TCommonWizardFrame::Save();
    TCustomProperties* P = Properties();
    if (!P) return;
    P->SetDeleteOriginals(cbDeleteOriginals->isChecked());
    P->SetOpenDestination(cbOpenDestination->isChecked());
}

// One entry gives its own path; any other count gives the base path with a trailing delimiter,
// which marks it as a folder.
void TFinishWizardFrame::GetCmdSource(QString& Text)
{
    const TCustomProperties* P = Properties();
    if (!P) return;
    const TFileList& L = P->List();
    Text = L.Count() == 1 ? L.GetPath(0) : IncludeTrailingDelimiter(L.BasePath());
}

// Adds "-r" when the destination is a folder, either one that exists or one written with a
// trailing slash, or when a source lies below the base path. A list with "sub/a.doc" gets it for
// its slash; the loop stops at the first such entry.
void TFinishWizardFrame::GetCmdParams(QStringList& Params)
{
    const TCustomProperties* P = Properties();
    if (!P) return;
    const QString D = P->Destination();
    bool Recurse = !D.isEmpty() && (QFileInfo(D).isDir() || D.endsWith(QLatin1Char('/')) || D.endsWith(QLatin1Char('\\')));
    for (int i = 0; !Recurse && i < P->List().Count(); ++i) {
        const QString Rel = P->List().GetFile(i);
        Recurse = Rel.contains(QLatin1Char('/')) || Rel.contains(QLatin1Char('\\'));
    }
    if (Recurse) Params << QStringLiteral("-r");
}

// Builds the arguments with and without secrets and compares their number. This works for
// arguments that are left out as a whole; one whose text merely changed would not be noticed.
bool TFinishWizardFrame::HasSecrets()
{
    return WithKeys(Properties(), [](TConverterCommandKeys& Keys) {
        return Keys.GenerateCommandArgs(true).size() != Keys.GenerateCommandArgs(false).size();
    });
}

// The request is filled before it is published, so subscribers see the proposed source and
// parameters and can alter them; the script is built from what the request holds afterwards. The
// arguments from the keys are not part of the request.
QString TFinishWizardFrame::CommandScript(bool WithSecrets)
{
    return WithKeys(Properties(), [this, WithSecrets](TConverterCommandKeys& Keys) {
        std::unique_ptr<TCmdRequest> Request = NewCmdRequest(Properties());
        GetCmdSource(Request->Source);
        GetCmdParams(Request->Params);
        // Anyone may change the source and the extra parameters.
        if (IMessageBusEx* Bus = MessageBus()) Bus->Publish(QStringLiteral("cmd.params.request"), Request.get(), false);
        QStringList Args;
        for (const TCommandArg& A : Keys.GenerateCommandArgs(WithSecrets)) Args << A.Text;
        const QString Program =
            CommandFileProgram().isEmpty() ? QCoreApplication::applicationFilePath() : CommandFileProgram();
        return BuildCommandScript(Program, Request->Source, Args, Request->Params);
    });
}

// The question about passwords comes after the file dialog and only if HasSecrets finds any, so
// cancelling the dialog asks nothing. The answer goes to CommandScript for the text and to
// WriteCommandScript for the file.
void TFinishWizardFrame::SaveCommandFile()
{
    const QString Filter = ::Translate(QStringLiteral("Command files")) + QStringLiteral(" (*.sh);;") +
                           ::Translate(QStringLiteral("Any files")) + QStringLiteral(" (*.*)");
    QString Name = SaveDialogProc()(QString(), QStringLiteral("Convert.sh"), Filter);
    if (Name.isEmpty()) return;
    // Passwords go into the file only when the user says so.
    const bool Secrets = HasSecrets() && AskSecretsProc()();
    WriteCommandScript(AddDefaultExt(Name, QStringLiteral("sh")), CommandScript(Secrets), Secrets);
}
