#pragma once
// Running the conversion wizard of a convert type: the project loads the
// wizard's definition, creates its form class (the default, or one the
// class manager knows by the "class" attribute) and runs it on the options.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class TCustomProperties;
class TxmlNode;

// What the project asks of a wizard form; the desktop implements it.
class ICustomWizard {
public:
    virtual ~ICustomWizard() = default;
    // Takes the "wizard" child of XML (when given) and the output type's
    // extra element.
    virtual void Build(const TxmlNode* XML, const TxmlNode* ExtWizProp) = 0;
    // True when the user pressed Start, or when no page applies.
    virtual bool Execute(TCustomProperties* Properties) = 0;
};

// The default wizard form class; set by the desktop at start-up.
std::function<std::unique_ptr<ICustomWizard>()>& DefaultWizardClass();

// Loads XMLFolder + Name + ".xml" (or its resource), makes the wizard form,
// builds and runs it. False when there is no wizard form class. Raises when
// the definition can't be loaded or names a form class that does not exist.
bool ExecuteWizard(const QString& Name, TCustomProperties* Properties, const TxmlNode* ExtWizProp = nullptr);

// Installs ExecuteWizard as the command line's wizard.
void InstallCmdLineWizard();
