/*
 * Builds the two log pages of the options dialog from one class, where a flag adds the template
 * row. A TPropertyFrame makes the controls and moves the values; Load and Save only pass the call
 * on.
 */
#include "ui/Wizard/frOptionsLog.h"

#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/cmTranslate.h"
#include "Converter/Core/dmProject.h"
#include "ui/Wizard/OptionsDlg.h"
#include "ui/Wizard/PropertyFrame.h"

#include <QVBoxLayout>

TOptionsLogFrame::TOptionsLogFrame(QWidget* Parent, TConverterOptions* Options) : TOptionsLogFrame(Parent, Options, false)
{
}

TOptionsLogFrame::TOptionsLogFrame(QWidget* Parent, TConverterOptions* Options, bool WithTemplate)
    : TCommonOptionsFrame(Parent)
{
    setObjectName(WithTemplate ? QStringLiteral("OptionsMailLogFrame") : QStringLiteral("OptionsLogFrame"));
    // Options given by the caller come first, then the dialog's target, then the project's global
    // options. The choice is made once, when the page is built.
    if (!Options) Options = OptionsDialogTarget();
    if (!Options && ProjectData()) Options = ProjectData()->GlobalOptions();
    std::vector<TPropertyFrame::TRow> Rows{{QStringLiteral("LogPathCmd"), N_("Default log path:"), true}};
    // The template is a property of the mail options only.
    if (WithTemplate) Rows.push_back({QStringLiteral("LogTemplate"), N_("Log template:"), false});
    FFields = new TPropertyFrame(pnBkgnd);
    FFields->Build(Options, Rows);
    FLayout->addWidget(FFields);
    FLayout->addStretch(1);
}

void TOptionsLogFrame::Load()
{
    FFields->Load();
}

void TOptionsLogFrame::Save()
{
    FFields->Save();
}

TOptionsMailLogFrame::TOptionsMailLogFrame(QWidget* Parent, TConverterOptions* Options)
    : TOptionsLogFrame(Parent, Options, true)
{
}

void RegisterOptionsFrames()
{
    // No options are passed, so each page looks up its target when it is created, not at
    // registration.
    RegisterNamedClass([](QObject* Owner) { return new TOptionsLogFrame(qobject_cast<QWidget*>(Owner)); },
                       QStringLiteral("LogPath"));
    RegisterNamedClass([](QObject* Owner) { return new TOptionsMailLogFrame(qobject_cast<QWidget*>(Owner)); },
                       QStringLiteral("MailLogOptions"));
}
