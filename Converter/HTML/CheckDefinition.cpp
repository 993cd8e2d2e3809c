/*
 * Walks the product definition and looks up the names it finds there through the given lookups.
 * CheckDefinition runs three parts in order: wizard with layout, report, convert types. The first
 * signals a gap with TWizardFailure, which CheckDefinition turns into a message and the
 * termination flag; the other two let EDefinitionError pass to the caller. A part stops at its
 * first failure, so later gaps in it show only once the first is closed.
 */
#include "Converter/HTML/CheckDefinition.h"

#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Converter/Core/cmProp.h"

namespace {

// A failure of the wizard part: shown, and the application ends after the check.
struct TWizardFailure {
    QString Text;
};

void CheckPages(const TxmlNode* Node, const QString& Name, const TDefinitionRegistries& R)
{
    for (const TxmlNode* Child : *Node) {
        // Categories only group pages and may nest, so the walk goes down into them; Name is
        // handed on just for the message.
        if (Child->IsName(QStringLiteral("category"))) CheckPages(Child, Name, R);
        else if (Child->IsName(QStringLiteral("page")) && R.PageExists) {
            const QString Class = Child->GetValues(QStringLiteral("class"));
            if (!R.PageExists(Class))
                throw TWizardFailure{QStringLiteral("Page ") + Class + QStringLiteral(" not exists\nXML: ") + Name};
        }
    }
}

void CheckWizard(TxmlNode* Scheme, const TDefinitionRegistries& R)
{
    QString Name = XMLFolder() + ProjectName() + QStringLiteral(".xml");
    // Owns a separately loaded definition. Wizard points into that tree, so it must outlive the
    // page check.
    std::unique_ptr<TxmlNode> Loaded;
    const TxmlNode* Wizard = Scheme->FindNode(QStringLiteral("wizard"));
    // Without a "wizard" element of its own, the definition can name another file in the "wizard"
    // attribute of "converters". Name then changes too, so that messages cite the file the pages
    // came from.
    if (!Wizard) {
        const TxmlNode* Converters = Scheme->FindNode(QStringLiteral("converters"));
        const QString Attr = Converters ? Converters->GetValues(QStringLiteral("wizard")) : QString();
        if (Attr.isEmpty()) throw TWizardFailure{QStringLiteral("No wizard found\nXML: ") + Name};
        Name = XMLFolder() + Attr + QStringLiteral(".xml");
        Loaded = LoadXMLFile(Name);
        Wizard = Loaded->FindNode(QStringLiteral("wizard"));
        if (!Wizard) throw TWizardFailure{QStringLiteral("No wizard found: ") + Name};
    }
    CheckPages(Wizard, Name, R);

    const TxmlNode* Layout = Scheme->FindNode(QStringLiteral("layout"));
    if (!Layout) return;
    for (const TxmlNode* Child : *Layout) {
        if (Child->IsName(QStringLiteral("browse")) || Child->IsName(QStringLiteral("info"))) {
            const QString Class = Child->GetValues(QStringLiteral("name"));
            if (!Class.isEmpty() && R.ClassExists && !R.ClassExists(Class))
                throw TWizardFailure{QStringLiteral("No class found: ") + Class};
        } else if (Child->IsName(QStringLiteral("tools"))) {
            for (const TxmlNode* Tool : *Child) {
                if (!Tool->IsName(QStringLiteral("tool"))) continue;
                const QString Attr = Tool->GetValues(QStringLiteral("wizard"));
                std::unique_ptr<TxmlNode> Def;
                // A definition that fails to load counts as one without a wizard: Def stays null
                // and the throw below reports the tool's attribute.
                try {
                    Def = LoadXMLFileOrResource(XMLFolder() + Attr + QStringLiteral(".xml"));
                } catch (const Exception&) {
                }
                const TxmlNode* ToolWizard = Def ? Def->FindNode(QStringLiteral("wizard")) : nullptr;
                if (!ToolWizard) throw TWizardFailure{QStringLiteral("Can not find wizard for tool\n") + Attr};
                CheckPages(ToolWizard, Name, R);
                const QString Props = Tool->GetValues(QStringLiteral("properties"));
                if (!Props.isEmpty() && R.ClassExists && !R.ClassExists(Props))
                    throw TWizardFailure{QStringLiteral("Tools properties class not found\n") + Props};
            }
        }
    }
}

void CheckReport(const TDefinitionRegistries& R)
{
    if (R.PageExists) {
        if (!R.PageExists(QStringLiteral("ReportType"))) throw EDefinitionError(QStringLiteral("Unit frWizardReportType not found"));
        if (!R.PageExists(QStringLiteral("ReportColumns"))) throw EDefinitionError(QStringLiteral("Unit frWizardReportColumns not found"));
    }
    // Asks only for 100, the lowest of the report formats 100 to 104.
    if (R.TaskExists && !R.TaskExists(100)) throw EDefinitionError(QStringLiteral("Unit ReportTask not found"));
}

void CheckConvertTypes(TxmlNode* Scheme, const TDefinitionRegistries& R)
{
    const TxmlNode* Converters = Scheme->FindNode(QStringLiteral("converters"));
    const TPropertiesClass Class = R.Properties ? R.Properties() : TPropertiesClass();
    if (!Converters || !Class || !R.TaskExists) return;
    const std::unique_ptr<TCustomProperties> Options = Class.Create();
    const TPropInfo* ConvertType = Options->PropTable().Find(QStringLiteral("ConvertType"));
    if (!ConvertType) return;
    for (const TxmlNode* Convert : *Converters) {
        if (!Convert->IsName(QStringLiteral("convert"))) continue;
        // Matched as a substring, so the mark also counts among other options; such a type needs
        // no task.
        if (Convert->GetValues(QStringLiteral("options")).contains(QLatin1String("noconv"))) continue;
        const QString Value = Convert->GetValues(QStringLiteral("value"));
        // The options object translates the text into a task number: it takes the value, the
        // published property is read back and the origin added. A property value of 3 with an
        // origin of 100 would look up task 103.
        Options->SetConvertTypeCmd(Value);
        const int Number = GetPropValue(*Options, *ConvertType).toInt() + Options->ConvertTypeOrigin();
        if (!R.TaskExists(Number)) throw EDefinitionError(QStringLiteral("Can not find convert task for ") + Value);
    }
}

} // namespace

void CheckDefinition(TxmlNode* Scheme, const TDefinitionRegistries& Registries)
{
    if (!Scheme) return;
    // Only the wizard failure is caught, so the two later parts still run and may raise with the
    // termination flag already set.
    try {
        CheckWizard(Scheme, Registries);
    } catch (const TWizardFailure& F) {
        ShowProjectMessage(F.Text, mtError);
        ApplicationTerminated() = true;
    }
    CheckReport(Registries);
    CheckConvertTypes(Scheme, Registries);
}

void RegisterDefinitionCheck(const TDefinitionRegistries& Registries)
{
    // The lookups are copied into the closure, so Registries itself may be gone when the check
    // runs; whatever the lookups refer to must still exist.
    DefinitionCheck() = [Registries](TxmlNode* Definition) { CheckDefinition(Definition, Registries); };
}
