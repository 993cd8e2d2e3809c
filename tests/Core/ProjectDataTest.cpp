// The product definition: embedded or from a file, includes, convert-type
// alternatives, wizards and the "init" entries.
#include "Common/FileList.h"
#include "Common/XMLIni.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/dmProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The file is closed when F goes out of scope, so the content is written before the caller loads
// it. A failed assertion ends this helper, not the test that called it.
void WriteFile(const QString& Name, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
}

QStringList ChildNames(const TxmlNode* Node)
{
    QStringList Names;
    for (const TxmlNode* Child : *Node) Names << Child->Name();
    return Names;
}

// A project with a switch that includes can test.
class TSwitchProject : public TProjectData {
    WENDLORE_PUBLISHED()

public:
    // Published below under these names, which is how the "if" attribute of an include finds them.
    bool On = true;
    bool Off = false;
};

// Built once on first use and linked to the parent's table, so inherited properties stay
// reachable.
const TPropTable& TSwitchProject::ClassPropTable()
{
    static const TPropTable T = TPropTableBuilder<TSwitchProject>(QStringLiteral("TSwitchProject"),
                                                                  &TProjectData::ClassPropTable())
                                    .Field(QStringLiteral("On"), &TSwitchProject::On)
                                    .Field(QStringLiteral("Off"), &TSwitchProject::Off)
                                    .Build();
    return T;
}

class ProjectDataTest : public ::testing::Test {
protected:
    // Folders and names have to be set before a module is created, because the settings path is
    // built from XDG_CONFIG_HOME and ProductId(). They are process-wide, so each test sets them
    // again for its own temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        InitProjectResources();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
        // The "init" run's desktop entry and MIME type go to the data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("data"))));
        ProductId() = QStringLiteral("RavelinWendlore");
        ProjectName() = QStringLiteral("Wendlore");
    }
    QTemporaryDir Dir;
};

TEST_F(ProjectDataTest, TheEmbeddedDefinitionIsUsedWithoutAFile)
{
    // The temporary folder has no such file, so the embedded definition is loaded.
    std::unique_ptr<TxmlNode> Def = LoadXMLFileOrResource(Dir.filePath(QStringLiteral("XML/Wendlore.xml")));
    EXPECT_EQ(ChildNames(Def.get()), QStringList({"converters", "layout", "filter", "wizard", "cmd"}));
    EXPECT_EQ(Def->FindNode(QStringLiteral("converters"))->Count(), 11);
    EXPECT_TRUE(Def->FindNodeByAttrRecursive(QStringLiteral("key"), QStringLiteral("name"), QStringLiteral("olm")));
    // The embedded definition is found whatever the folder and letter case of the name.
    EXPECT_TRUE(XMLFileOrResourceExists(Dir.filePath(QStringLiteral("nowhere/wendlore.xml"))));
    EXPECT_FALSE(XMLFileOrResourceExists(Dir.filePath(QStringLiteral("Other.xml"))));
    try {
        LoadXMLFileOrResource(Dir.filePath(QStringLiteral("Other.xml")));
        FAIL() << "no error";
    } catch (const EProjectError& E) {
        // The message shows the file name without its dot; the text before the colon is left open.
        EXPECT_TRUE(E.Message().endsWith(QStringLiteral(": Can not load XML Otherxml"))) << E.what();
    }
}

TEST_F(ProjectDataTest, AFileOfThatNameWins)
{
    const QString Name = Dir.filePath(QStringLiteral("XML/Wendlore.xml"));
    WriteFile(Name, "<converters wizard=\"Own\"><convert value=\"PDF\"/></converters>");
    std::unique_ptr<TxmlNode> Def = LoadXMLFileOrResource(Name);
    // The file replaces the embedded definition as a whole; layout, filter and the rest are not
    // merged in.
    EXPECT_EQ(ChildNames(Def.get()), QStringList({"converters"}));
    EXPECT_EQ(Def->FindNode(QStringLiteral("converters"))->GetValues(QStringLiteral("wizard")), QStringLiteral("Own"));
}

TEST_F(ProjectDataTest, IncludesComeFromTheFolderThenFormats)
{
    const QString Folder = Dir.filePath(QStringLiteral("XML/"));
    // Part has no extension and Deep.txt has another one, yet both lead to .xml files. Deep is not
    // in the folder itself, so it comes from Formats. Missing exists nowhere, but Off is false, so
    // that include is dropped without an error.
    WriteFile(Folder + QStringLiteral("Main.xml"),
              "<a/><include file=\"Part\"/><b><include file=\"Deep.txt\"/></b>"
              "<include file=\"Missing\" if=\"Off\"/><include file=\"Part2\" if=\"On\"/><c/>");
    WriteFile(Folder + QStringLiteral("Part.xml"), "<p1/><p2/>");
    WriteFile(Folder + QStringLiteral("Formats/Deep.xml"), "<d><include file=\"Inner\"/></d>");
    WriteFile(Folder + QStringLiteral("Formats/Inner.xml"), "<inner/>");
    WriteFile(Folder + QStringLiteral("Part2.xml"), "<q/>");

    TSwitchProject Project;
    std::unique_ptr<TxmlNode> Tree = std::make_unique<TxmlNode>();
    Tree->LoadFromFile(Folder + QStringLiteral("Main.xml"));
    ExpandXMLIncludes(Tree.get(), Folder, &Project);
    // Included nodes take the place of their include, so p1 and p2 land between a and b.
    EXPECT_EQ(ChildNames(Tree.get()), QStringList({"a", "p1", "p2", "b", "q", "c"}));
    const TxmlNode* D = Tree->FindNode(QStringLiteral("b"))->FindNode(QStringLiteral("d"));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(ChildNames(D), QStringList({"inner"})); // relative to its own folder

    // An include with "if" and no project, or a property that does not exist, goes.
    Tree = std::make_unique<TxmlNode>();
    // Both includes name Part, so a single p1 and p2 show that the first include was dropped.
    WriteFile(Folder + QStringLiteral("If.xml"), "<include file=\"Part\" if=\"NoSuchSwitch\"/><include file=\"Part\"/>");
    Tree->LoadFromFile(Folder + QStringLiteral("If.xml"));
    ExpandXMLIncludes(Tree.get(), Folder, &Project);
    EXPECT_EQ(ChildNames(Tree.get()), QStringList({"p1", "p2"}));
}

TEST_F(ProjectDataTest, AMissingIncludeNamesItsFile)
{
    const QString Folder = Dir.filePath(QStringLiteral("XML/"));
    WriteFile(Folder + QStringLiteral("Main.xml"), "<include file=\"Absent.inc\"/>");
    try {
        LoadXMLFileOrResource(Folder + QStringLiteral("Main.xml"));
        FAIL() << "no error";
    } catch (const EProjectError& E) {
        // The loader expands includes by itself, and its error gives the name as written in the
        // definition.
        EXPECT_EQ(E.Message(), QStringLiteral("Can not find include file Absent.inc"));
    }
}

class ProjectModuleTest : public ProjectDataTest {
protected:
    // The base goes first, since creating the module already uses the folders and names it sets.
    void SetUp() override
    {
        ProjectDataTest::SetUp();
        Project = TProjectData::Create<TProjectData>();
    }
    // As a member of the derived fixture it is destroyed before Dir, while the temporary folder
    // still exists.
    std::unique_ptr<TProjectData> Project;
};

TEST_F(ProjectModuleTest, ConvertTypeAlternativesMapToTheirType)
{
    // Alternatives match in any letter case and come out in the type's own spelling, such as
    // VCard. Unknown and empty values pass unchanged.
    const std::vector<std::pair<QString, QString>> Cases = {
        {"JPG", "JPEG"}, {"tif", "TIFF"}, {"DOCX", "DOC"}, {"HTM", "HTML"}, {"TEXT", "TXT"},
        {"pdf", "PDF"}, {"vcard", "VCard"}, {"XYZ", "XYZ"}, {"", ""}};
    for (const auto& [In, Out] : Cases) {
        QString Value = In;
        Project->PropertyGetConvertType(nullptr, Value);
        EXPECT_EQ(Value, Out) << In.toStdString();
    }
}

TEST_F(ProjectModuleTest, ModuleStateAfterLoading)
{
    EXPECT_EQ(ProjectData(), Project.get());
    EXPECT_NE(MessageBus(), nullptr);
    EXPECT_NE(Timers(), nullptr);
    EXPECT_TRUE(Project->OwnsBus());
    EXPECT_EQ(SettingsFolder(), Dir.filePath(QStringLiteral("config/Dunmarrow/RavelinWendlore/")));
    EXPECT_TRUE(QFileInfo(SettingsFolder()).isDir());
    // The new temporary folder holds no earlier settings, so this counts as a first run.
    EXPECT_TRUE(Project->FirstRun);
    EXPECT_EQ(Project->FindWizard(QStringLiteral("PDF")), QStringLiteral("Wendlore"));
    EXPECT_TRUE(Project->FindWizard(QStringLiteral("XYZ")).isEmpty());
    EXPECT_FALSE(Project->CanPause());
    EXPECT_FALSE(Project->IsFileAcceptable(QStringLiteral("/tmp/a.olm"))); // the filter is empty

    // A second module finds the bus and makes none.
    auto Second = TProjectData::Create<TProjectData>();
    EXPECT_FALSE(Second->OwnsBus());
    EXPECT_EQ(ProjectData(), Second.get());
    // Destroying the second module leaves the bus alone, because the first one owns it. The bus
    // goes when its owner does.
    Second.reset();
    EXPECT_NE(MessageBus(), nullptr);
    Project.reset();
    EXPECT_EQ(MessageBus(), nullptr);
}

TEST_F(ProjectModuleTest, WithoutADefinitionCheckNoModuleLoads)
{
    Project.reset();
    // The check is shared by the whole process, so it is saved and put back; with an empty one
    // later tests could not create a module.
    const TDefinitionCheck Installed = DefinitionCheck();
    DefinitionCheck() = nullptr;
    try {
        TProjectData::Create<TProjectData>();
        // ADD_FAILURE() lets the test go on, where FAIL() would return and skip restoring the
        // check.
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can not check tasks"));
    }
    DefinitionCheck() = Installed;
    // The check gets the loaded definition.
    const TxmlNode* Checked = nullptr;
    // The function refers to the local variable Checked and must not outlive it, hence the restore
    // right after the module is created.
    DefinitionCheck() = [&Checked](TxmlNode* Definition) { Checked = Definition; };
    Project = TProjectData::Create<TProjectData>();
    DefinitionCheck() = Installed;
    // Equal addresses show that the check is given the module's own tree, not a copy.
    EXPECT_EQ(Checked, Project->SchemeXML());
}

TEST_F(ProjectModuleTest, DesktopSettingsKeepTheDefaultFolder)
{
    Project->SetDefaultFolder(QStringLiteral("/srv/out"));
    // The module is destroyed first, so its settings have to be on disk when the file is read.
    Project.reset();
    TXMLIni Ini(Dir.filePath(QStringLiteral("config/Dunmarrow/RavelinWendlore/desktop.xml")));
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Desktop"), false));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("DefaultFolder"), QString()), QStringLiteral("/srv/out"));
    Project = TProjectData::Create<TProjectData>();
    // A second start in the same folder finds the settings of the first.
    EXPECT_FALSE(Project->FirstRun);
}

TEST_F(ProjectModuleTest, InitEntriesNeedAFilter)
{
    // With an empty filter the registry file is not written, but the desktop entry and the MIME
    // package still are.
    Project->UpdateRegistry();
    EXPECT_FALSE(QFile::exists(TProjectData::RegistryFileName())); // the embedded filter is empty
    // The desktop entry and the archive type land in the test's own folder.
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("data/applications/wendlore.desktop"))));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("data/mime/packages/wendlore-olm.xml"))));

    const QString Folder = Dir.filePath(QStringLiteral("def/"));
    WriteFile(Folder + QStringLiteral("Wendlore.xml"),
              "<converters><convert name=\"PDF\" value=\"PDF\"/><convert name=\"Hidden\" value=\"H\" options=\"nopopup\"/>"
              "<convert name=\"Outlook PST\" value=\"PST\"/></converters>"
              "<filter><item ext=\"*.olm\" primary=\"true\"/><item ext=\"*.eml\"/></filter>");
    // The old module goes before the new one is created, so the new one makes and owns the message
    // bus.
    Project.reset();
    std::unique_ptr<TxmlNode> Def = LoadXMLFileOrResource(Folder + QStringLiteral("Wendlore.xml"));
    Project = TProjectData::Create<TProjectData>();
    // Load the test definition in place of the embedded one.
    Project->SchemeXML()->Assign(Def.get());
    Project->UpdateRegistry();
    TXMLIni Ini(TProjectData::RegistryFileName());
    ASSERT_TRUE(Ini.OpenKey(QStringLiteral("\\Software\\Dunmarrow\\Converter\\Wendlore"), false));
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Version"), 0), 2);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("FilterFrom"), QString()), QStringLiteral("*.olm;*.eml;"));
    // Each converter adds name:value and a semicolon. Hidden is left out because of its nopopup
    // option.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("ConvertTo"), QString()), QStringLiteral("PDF:PDF;Outlook PST:PST;"));
    EXPECT_FALSE(Ini.ReadString(QStringLiteral("AppPath"), QString()).isEmpty());

    // Only primary types survive the refilter.
    TFileList List;
    List.Add(QStringLiteral("/m/a.olm"));
    List.Add(QStringLiteral("/m/b.eml"));
    // The list is filtered in place: *.eml is in FilterFrom but not marked primary, so b.eml is
    // removed.
    Project->RefilterList(List);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetFile(0), QStringLiteral("/m/a.olm"));
}

} // namespace
