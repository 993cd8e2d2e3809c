/*
 * Binds the names of the wizard's pages to factories that create them, and runs the start-up
 * registrations of the other wizard units. Nothing is created here; a page comes into being when
 * its factory is called.
 */
#include "ui/Wizard/WizardRegister.h"

#include "Converter/Core/Wizard/WizardMan.h"
#include "ui/Wizard/cmFileFormatFrame.h"
#include "ui/Wizard/frOptionsLog.h"
#include "ui/Wizard/frWizardFile.h"
#include "ui/Wizard/frWizardFinish.h"
#include "ui/Wizard/frWizardFolder.h"
#include "ui/Wizard/frWizardReport.h"
#include "ui/Wizard/xWizard.h"

namespace {

// Makes a factory for page class T. An Owner that is null or no widget gives a page without a
// parent, which the caller then has to own.
template <typename T> TClassFactory PageClass()
{
    return [](QObject* Owner) { return new T(qobject_cast<QWidget*>(Owner)); };
}

} // namespace

void RegisterWizardPages()
{
    RegisterWizardPage(QStringLiteral("SelectFolder"), PageClass<TWizardFolderFrame>());
    RegisterWizardPage(QStringLiteral("SelectFile"), PageClass<TWizardFileFrame>());
    RegisterWizardPage(QStringLiteral("finish"), PageClass<TFinishWizardFrame>());
    RegisterWizardPage(QStringLiteral("MailSelectFile"), PageClass<TMailWizardFileFrame>());
    RegisterWizardPage(QStringLiteral("MailSimpleFolder"), PageClass<TMailWizardSimpleFolderFrame>());
    RegisterWizardPage(QStringLiteral("ReportType"), PageClass<TWizardReportTypeFrame>());
    RegisterWizardPage(QStringLiteral("ReportColumns"), PageClass<TWizardReportColumnsFrame>());
}

void RegisterWizardUnits()
{
    RegisterWizardForm();
    RegisterWizardPages();
    RegisterFileFormatFrames();
    RegisterOptionsFrames();
}
