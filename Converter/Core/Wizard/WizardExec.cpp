/*
 * Runs a conversion wizard in one pass: its definition is loaded, the "class" attribute or else
 * the default factory supplies the form, and the form is built before it is executed. The default
 * factory is shared state that must be set before the first run.
 */
#include "Converter/Core/Wizard/WizardExec.h"

#include "Common/TxmlNode.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Converter/Core/dmProject.h"

#include <QObject>

std::function<std::unique_ptr<ICustomWizard>()>& DefaultWizardClass()
{
    static std::function<std::unique_ptr<ICustomWizard>()> F;
    return F;
}

bool ExecuteWizard(const QString& Name, TCustomProperties* Properties, const TxmlNode* ExtWizProp)
{
    const std::unique_ptr<TxmlNode> Tree = LoadXMLFileOrResource(XMLFolder() + Name + QStringLiteral(".xml"));
    std::unique_ptr<ICustomWizard> Wizard;
    const TxmlNode* W = Tree->FindNode(QStringLiteral("wizard"));
    const QString Class = W ? W->GetValues(QStringLiteral("class")) : QString();
    if (!Class.isEmpty()) {
        const TClassFactory F = GetNamedClass(Class);
        if (!F) throw EWizardError(QStringLiteral("Can not find wizard class ") + Class);
        QObject* Obj = F(nullptr);
        // The factory returns a plain QObject, so only this cast tells whether it is a wizard
        // form. If not, the object has no owner and is deleted before raising.
        Wizard.reset(dynamic_cast<ICustomWizard*>(Obj));
        if (!Wizard) {
            delete Obj;
            throw EWizardError(QStringLiteral("Can not find wizard class ") + Class);
        }
    } else if (DefaultWizardClass()) {
        Wizard = DefaultWizardClass()();
    }
    if (!Wizard) return false;
    Wizard->Build(Tree.get(), ExtWizProp);
    return Wizard->Execute(Properties);
}

void InstallCmdLineWizard()
{
    CmdLineProject().ExecuteWizard = [](const QString& Name, TCustomProperties* Properties) {
        return ExecuteWizard(Name, Properties, nullptr);
    };
}
