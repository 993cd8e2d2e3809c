// The start-up check of the product definition.
#include "Common/TxmlNode.h"
#include "Common/TxmlParser.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/HTML/CheckDefinition.h"

#include <gtest/gtest.h>

namespace {

// Tests start from registries that accept every page, class and task; some then refuse one name
// and pass the set to CheckDefinition with a definition. Failures come back in two ways: as an
// EDefinitionError the test catches, or as a message that the project's message procedure puts in
// Shown, which for a wizard failure also sets the ApplicationTerminated flag.
class CheckDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProjectResources();
        // The flag outlives a test: the wizard failure test leaves it true, so it is cleared here
        // and again in TearDown.
        ApplicationTerminated() = false;
        SetProjectMessageProc([this](const QString& Text, TMsgDlgType) { Shown << Text; });
        All.PageExists = [](const QString&) { return true; };
        All.ClassExists = [](const QString&) { return true; };
        All.TaskExists = [](int) { return true; };
        All.Properties = [] {
            return TPropertiesClass{QStringLiteral("TOLMProperties"), [] { return std::make_unique<TOLMProperties>(); }};
        };
    }
    void TearDown() override
    {
        // The procedure set in SetUp holds this fixture's address; left in place, a later message
        // would write to a destroyed Shown.
        SetProjectMessageProc(nullptr);
        ApplicationTerminated() = false;
    }
    static std::unique_ptr<TxmlNode> Parse(const QString& Xml)
    {
        auto Root = std::make_unique<TxmlNode>();
        TxmlParser Parser(Root.get());
        Parser.LoadFromBytes(Xml.toUtf8());
        return Root;
    }
    // Sets the type by its command word on a fresh properties object, reads it back through the
    // property table and adds ConvertTypeOrigin; the sum is the number that TaskExists is asked
    // for.
    int TaskNumberOf(const QString& Type) const
    {
        const std::unique_ptr<TCustomProperties> P = All.Properties().Create();
        P->SetConvertTypeCmd(Type);
        return GetPropValue(*P, *P->PropTable().Find(QStringLiteral("ConvertType"))).toInt() + P->ConvertTypeOrigin();
    }

    TDefinitionRegistries All;
    QStringList Shown;
};

} // namespace

TEST_F(CheckDefinitionTest, TheProductDefinitionPassesWhenEverythingIsRegistered)
{
    const std::unique_ptr<TxmlNode> Scheme = LoadXMLFileOrResource(QStringLiteral("Wendlore.xml"));
    EXPECT_NO_THROW(CheckDefinition(Scheme.get(), All));
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_FALSE(ApplicationTerminated());
}

TEST_F(CheckDefinitionTest, MissingConvertTaskRaises)
{
    const std::unique_ptr<TxmlNode> Scheme = LoadXMLFileOrResource(QStringLiteral("Wendlore.xml"));
    const int Pdf = TaskNumberOf(QStringLiteral("PDF"));
    // Only PDF's number is refused, so the message has to name PDF.
    All.TaskExists = [Pdf](int Number) { return Number != Pdf; };
    try {
        CheckDefinition(Scheme.get(), All);
        // Reached only when nothing was raised; without it the test would then pass.
        ADD_FAILURE();
    } catch (const EDefinitionError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can not find convert task for PDF"));
    }
}

TEST_F(CheckDefinitionTest, WizardFailuresAreShownAndEndTheApplication)
{
    // One page sits in a category and one directly in the wizard; only the second is refused, so
    // exactly one message is due.
    const std::unique_ptr<TxmlNode> Scheme = Parse(QStringLiteral(
        "<wizard><category><page class=\"MailSelectFile\"/></category><page class=\"Missing\"/></wizard>"));
    All.PageExists = [](const QString& Class) { return Class != QLatin1String("Missing"); };
    CheckDefinition(Scheme.get(), All);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Page Missing not exists\nXML: "))) << Shown[0].toStdString();
    EXPECT_TRUE(ApplicationTerminated());
}

TEST_F(CheckDefinitionTest, ViewsToolsAndReportParts)
{
    // Missing is compared with page names, class names and task numbers written as text, so one
    // field can refuse in whichever registry is asked: "100" refuses task 100.
    struct TCase {
        QString Xml;
        QString Missing; // the class, page or task number nobody registered
        QString Shown;   // shown message, or
        QString Raised;  // raised message
    };
    // Cases not about the wizard carry an empty one, since a definition without it gives "No
    // wizard found". The tool case refuses nothing: its message comes from the definition, whose
    // wizard is empty.
    const QList<TCase> Cases{
        {QStringLiteral("<wizard/><layout><browse name=\"MailBrowse\"/></layout>"), QStringLiteral("MailBrowse"),
         QStringLiteral("No class found: MailBrowse"), QString()},
        {QStringLiteral("<wizard/><layout><tools><tool wizard=\"NoSuchTool\"/></tools></layout>"), QString(),
         QStringLiteral("Can not find wizard for tool\nNoSuchTool"), QString()},
        {QStringLiteral("<converters/>"), QString(), QStringLiteral("No wizard found\nXML: "), QString()},
        {QStringLiteral("<wizard/>"), QStringLiteral("ReportColumns"), QString(),
         QStringLiteral("Unit frWizardReportColumns not found")},
        {QStringLiteral("<wizard/>"), QStringLiteral("100"), QString(), QStringLiteral("Unit ReportTask not found")},
        // Types marked "noconv" need no task.
        {QStringLiteral("<wizard/><converters><convert value=\"PDF\" options=\"noconv\"/></converters>"),
         QString::number(TaskNumberOf(QStringLiteral("PDF"))), QString(), QString()},
    };
    for (const TCase& C : Cases) {
        Shown.clear();
        // A copy for each case, so a refusal does not reach the next one; Properties stays as
        // SetUp made it.
        TDefinitionRegistries R = All;
        const QString Missing = C.Missing;
        R.PageExists = [Missing](const QString& N) { return N != Missing; };
        R.ClassExists = [Missing](const QString& N) { return N != Missing; };
        R.TaskExists = [Missing](int N) { return QString::number(N) != Missing; };
        const std::unique_ptr<TxmlNode> Scheme = Parse(C.Xml);
        QString Raised;
        try {
            CheckDefinition(Scheme.get(), R);
        } catch (const EDefinitionError& E) {
            Raised = E.Message();
        }
        EXPECT_EQ(Raised, C.Raised) << C.Xml.toStdString();
        // Cut to the expected length, so the XML that follows is not compared: "No wizard
        // found\nXML: " takes the first 21 characters.
        EXPECT_EQ(Shown.isEmpty() ? QString() : Shown[0].left(C.Shown.size()), C.Shown) << C.Xml.toStdString();
    }
}

TEST_F(CheckDefinitionTest, RegistriesThatDoNotExistAreNotChecked)
{
    // A set made by default has none of the functions SetUp fills in; the check has to pass over
    // them.
    const std::unique_ptr<TxmlNode> Scheme = LoadXMLFileOrResource(QStringLiteral("Wendlore.xml"));
    EXPECT_NO_THROW(CheckDefinition(Scheme.get(), TDefinitionRegistries{}));
    EXPECT_TRUE(Shown.isEmpty());
}
