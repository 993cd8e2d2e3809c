/*
 * Runs a tabbed options dialog from start to finish. Run builds one page per "page" element
 * through named factories, shows the dialog and, on OK, has the pages save before the options
 * object is written to the settings. While pages are built, the options object reaches them
 * through a static pointer instead of a constructor argument.
 */
#include "ui/Wizard/OptionsDlg.h"

#include "Common/TxmlNode.h"
#include "Common/XMLIni.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Wizard/cmOptionsFrame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TOptionsDialog::TOptionsDialog(QWidget* Parent) : TCommonDialog(Parent)
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("Options"));
    resize(623, 435);
    auto* Root = new QVBoxLayout(this);
    tcMain = new QTabWidget(this);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    Root->addWidget(tcMain, 1);
    auto* pnBtns = new QHBoxLayout;
    pnBtns->addStretch(1);
    auto* btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    pnBtns->addWidget(btnOk);
    pnBtns->addWidget(btnCancel);
    Root->addLayout(pnBtns);
    FormCreate();
}

void TOptionsDialog::AddPage(const QString& Frame, const QString& Caption)
{
    // A name without a factory and an object of another class both leave Page null; in the second
    // case the object made here has to be deleted.
    const TClassFactory F = GetNamedClass(Frame);
    QObject* Obj = F ? F(this) : nullptr;
    auto* Page = qobject_cast<TCommonOptionsFrame*>(Obj);
    // A page whose frame is unknown is left out.
    if (!Page) {
        delete Obj;
        return;
    }
    tcMain->addTab(Page, Translate(Caption));
    // Load runs while BuildPages still has the target set, so a page can reach the options object
    // here.
    Page->Load();
}

TConverterOptions*& OptionsDialogTarget()
{
    // Not null only while BuildPages runs; a page that needs the object later must keep its own
    // pointer.
    static TConverterOptions* Target = nullptr;
    return Target;
}

void TOptionsDialog::BuildPages(const TxmlNode* Definition, TConverterOptions* Options)
{
    OptionsDialogTarget() = Options;
    // Clears the target on each way out: the early return, the normal end and an exception from a
    // page.
    struct Reset {
        ~Reset() { OptionsDialogTarget() = nullptr; }
    } R;
    const TxmlNode* Element = Definition ? Definition->FindNode(QStringLiteral("options")) : nullptr;
    if (!Element) {
        AddPage(QStringLiteral("LogPath"), QStringLiteral("Log"));
        return;
    }
    for (const TxmlNode* Page : *Element)
        if (Page->IsName(QStringLiteral("page")))
            AddPage(Page->GetValues(QStringLiteral("frame")), Page->GetValues(QStringLiteral("caption")));
}

void TOptionsDialog::SaveAll(TConverterOptions* Options, IXMLIni* Ini)
{
    // The pages come first, so that Options->Save below writes what they have just stored. They
    // save even when Options or Ini is null.
    for (int i = 0; i < tcMain->count(); ++i)
        if (auto* Page = qobject_cast<TCommonOptionsFrame*>(tcMain->widget(i))) Page->Save();
    if (!Options || !Ini) return;
    const int Bookmark = Ini->GetBookmark();
    // Where the project module reads them at start-up, whichever key the
    // settings store has open now.
    if (Ini->OpenKey(QStringLiteral("\\Desktop\\Options"), true)) {
        Options->Save(*Ini);
        Ini->Flush();
    }
    // Puts the shared store back on the key its other users had open, also when OpenKey failed.
    if (Bookmark >= 0) Ini->SetBookmark(Bookmark);
}

bool TOptionsDialog::Run()
{
    TProjectData* P = ProjectData();
    // Without a project all three are null: the dialog still opens, with the Log page alone, and
    // nothing is written to settings.
    return Run(P ? P->SchemeXML() : nullptr, P ? P->GlobalOptions() : nullptr, P ? P->DesktopIni().get() : nullptr);
}

bool TOptionsDialog::Run(const TxmlNode* Definition, TConverterOptions* Options, IXMLIni* Ini)
{
    TOptionsDialog Dlg(QApplication::activeWindow());
    Dlg.BuildPages(Definition, Options);
    // Cancel leaves before SaveAll, so no page's Save runs.
    if (Dlg.exec() != QDialog::Accepted) return false;
    Dlg.SaveAll(Options, Ini);
    return true;
}
