/*
 * Holds the program's shared state and loads the project definition that drives it.
 * DataModuleCreate publishes the current project, sets the paths, creates the message bus and
 * timers when there are none, and calls LoadProject, which reads the XML definition, restores the
 * desktop settings and has the definition checked. Later questions about file types, converters,
 * wizards and command keys are answered from that same tree. ProductId and DefinitionCheck must be
 * set before DataModuleCreate. Report columns are built on demand, one slot for each report mode.
 */
#include "Converter/Core/dmProject.h"

#include "Common/FileList.h"
#include "Common/MessageBus.h"
#include "Common/Timers.h"
#include "Common/xFileUtil.h"
#include "Common/xHash.h"
#include "Common/xUtils.h"
#include "Converter/Core/DesktopEntry.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/ReportLayout.h"
#include "Converter/Core/XMLCmdKeys.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTranslate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>

namespace {
TProjectData* GProjectData = nullptr;
// GBus and GTimers only point to the objects; the project that created them owns them through FBus
// and FTimers.
IMessageBusEx* GBus = nullptr;
ITimers* GTimers = nullptr;
QString GXMLFolder;
QString GSettingsFolder;
TProjectMessageProc GShowMessage;

const QString kMessageShow = QStringLiteral("message.show");

// Embedded definitions live under this resource folder, named in capitals.
QString ResourcePath(const QString& ResName)
{
    return QStringLiteral(":/rcdata/") + ResName.toUpper();
}

bool ResourceExists(const QString& ResName)
{
    return !ResName.isEmpty() && QFile::exists(ResourcePath(ResName));
}

QString ResourceNameOf(const QString& FileName)
{
    // "Project.xml" becomes "Projectxml", which ResourcePath turns into "PROJECTXML". The folder
    // plays no part, so two embedded files in different folders can't share a name.
    return QFileInfo(FileName).fileName().remove(QLatin1Char('.'));
}

QString ChangeExtToXML(const QString& FileName)
{
    const QFileInfo Info(FileName);
    const QString Name = Info.fileName();
    const int Dot = Name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character starts an extension: "Formats/a.inc" gives
    // "Formats/a.xml", but ".inc" gives ".inc.xml".
    const QString Base = Dot > 0 ? Name.left(Dot) : Name;
    const QString Folder = FileName.left(FileName.size() - Name.size());
    return Folder + Base + QStringLiteral(".xml");
}

bool IncludeExists(const QString& Candidate)
{
    if (QFileInfo(Candidate).isFile()) return true;
    QString ResName = QFileInfo(Candidate).fileName().toUpper();
    const int Dot = ResName.indexOf(QLatin1Char('.'));
    if (Dot >= 0) ResName.remove(Dot, 1);
    return ResourceExists(ResName);
}

// Decides the "if" of an include. The kinds listed below count as set when their value is not
// zero. Without a project, or with an unknown name or another kind of property, the answer is
// false and the include is dropped.
bool PropertyIsSet(const TProjectData* Project, const QString& Name)
{
    if (!Project) return false;
    const TPropInfo* Prop = Project->PropTable().Find(Name);
    if (!Prop) return false;
    switch (Prop->Kind) {
    case TPropKind::Bool:
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Enum:
    case TPropKind::Char:
    case TPropKind::Set: return GetPropValue(*Project, *Prop).toLongLong() != 0;
    default: return false;
    }
}

QString ProgramFile()
{
    // applicationFilePath needs an application object; before there is one, Linux's link to the
    // running binary gives the path.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

QString& ProductId()
{
    // A static inside the function is created at first use, so code that runs before main can set
    // it without depending on the order of initialisation.
    static QString Id;
    return Id;
}

QString& ProjectName()
{
    static QString Name;
    return Name;
}

const QString& XMLFolder()
{
    return GXMLFolder;
}

const QString& SettingsFolder()
{
    return GSettingsFolder;
}

void InitProjectPaths()
{
    GXMLFolder = GetExeFolder() + QStringLiteral("XML/");
    // The path is composed once from ProductId, which must be set by now; a later change of it
    // does not move the folder.
    GSettingsFolder = IncludeDelimiter(GetAppDataFolder()) + QStringLiteral("Dunmarrow/") + ProductId() + QLatin1Char('/');
}

QString SharedXMLFolder()
{
    // cleanPath resolves the ".." and also drops the trailing '/', which is put back because
    // callers append a file name directly.
    return QDir::cleanPath(GetExeFolder() + QStringLiteral("../share/wendlore/XML")) + QLatin1Char('/');
}

IMessageBusEx* MessageBus()
{
    return GBus;
}

ITimers* Timers()
{
    return GTimers;
}

std::array<TColor, 7>& InterfaceColors()
{
    // All zero until InitInterfaceColors has run.
    static std::array<TColor, 7> Colors{};
    return Colors;
}

void InitInterfaceColors()
{
    auto& C = InterfaceColors();
    C[0] = ChangeLightness(0x00FFE6CC, 1.05);
    C[1] = 0x00FFFFFF;
    // C[2] repeats the lightened C[0], while C[4] is the same base unlightened, so a new base
    // colour has to be changed in both literals.
    C[2] = C[0];
    C[3] = 0x004F4F2F;
    C[4] = 0x00FFE6CC;
    C[5] = 0x00FFAA55;
    C[6] = 0x00F5F5F5;
}

TConverterClass& ConverterClass()
{
    static TConverterClass Class;
    return Class;
}

TPropertiesClass& PropertiesClass()
{
    static TPropertiesClass Class;
    return Class;
}

TDefinitionCheck& DefinitionCheck()
{
    static TDefinitionCheck Check;
    return Check;
}

TReportDefinitionProvider& ReportDefinitionProvider()
{
    static TReportDefinitionProvider Provider;
    return Provider;
}

void SetProjectMessageProc(const TProjectMessageProc& Proc)
{
    GShowMessage = Proc;
}

void ShowProjectMessage(const QString& Text, TMsgDlgType Type)
{
    if (GShowMessage) {
        GShowMessage(Text, Type);
        return;
    }
    // Without an installed procedure the text goes to stderr and Type is dropped.
    QTextStream Err(stderr);
    Err << Text << Qt::endl;
}

bool& ApplicationTerminated()
{
    static bool Terminated = false;
    return Terminated;
}

void* NewShowMessage(const QString& Msg, TMsgDlgType MsgType)
{
    // Returned as a raw pointer that the receiver must free. The release function given to
    // Subscribe in LoadProject deletes it as a TShowMessage, so both places must keep the same
    // type.
    return new TShowMessage{Msg, MsgType};
}

TProjectData* ProjectData()
{
    return GProjectData;
}

// ---------------------------------------------------------------------------

static void InitProjectXMLResource()
{
    // Q_INIT_RESOURCE can't be used inside a namespace, hence this helper at file level. Without
    // the call, resources linked in from a static library may not be registered.
    Q_INIT_RESOURCE(ProjectXML);
}

void InitProjectResources()
{
    InitProjectXMLResource();
}

std::unique_ptr<TxmlNode> LoadXMLFileOrResource(const QString& FileName)
{
    const QString ResName = ResourceNameOf(FileName);
    auto Tree = std::make_unique<TxmlNode>();
    // A file on disk wins over the embedded definition, which is found by the bare file name.
    if (QFileInfo(FileName).isFile()) {
        Tree->LoadFromFile(FileName);
    } else {
        if (!ResourceExists(ResName))
            throw EProjectError(ProgramFile() + QStringLiteral(": Can not load XML ") + ResName);
        Tree->LoadFromFile(ResourcePath(ResName));
    }
    // Includes are looked for from FileName's folder even when the embedded text was used. Files
    // they name come through this function too, so the returned tree has no include nodes left
    // below its root.
    ExpandXMLIncludes(Tree.get(), ExtractPathEx(FileName), ProjectData());
    return Tree;
}

bool XMLFileOrResourceExists(const QString& FileName)
{
    // Looks in the same two places as LoadXMLFileOrResource, so the two must change together.
    return QFileInfo(FileName).isFile() || ResourceExists(ResourceNameOf(FileName));
}

void ExpandXMLIncludes(TxmlNode* Root, const QString& Folder, const TProjectData* Project)
{
    const QString Base = IncludeDelimiter(Folder);
    int I = 0;
    while (I < Root->Count()) {
        TxmlNode* Child = Root->GetNodes(I);
        if (Child->Name().compare(QLatin1String("include"), Qt::CaseInsensitive) != 0) {
            ExpandXMLIncludes(Child, Folder, Project);
            ++I;
            continue;
        }
        const QString If = Child->GetValues(QStringLiteral("if"));
        if (!If.isEmpty() && !PropertyIsSet(Project, If)) {
            Root->Delete(I);
            continue;
        }
        const QString File = Child->GetValues(QStringLiteral("file"));
        const QString F = ChangeExtToXML(File);
        QString Candidate = Base + F;
        if (!IncludeExists(Candidate)) {
            // The second place to look is the "Formats/" folder below the first; an include found
            // in neither raises an error that names the file as it was written.
            Candidate = Base + QStringLiteral("Formats/") + F;
            if (!IncludeExists(Candidate)) throw EProjectError(QStringLiteral("Can not find include file ") + File);
        }
        std::unique_ptr<TxmlNode> Included = LoadXMLFileOrResource(Candidate);
        int Pos = I + 1;
        // Node 0 is taken each time because SetParent moves it out of Included, which shrinks
        // until it is empty. Moving each node from the end to Pos keeps their order.
        while (Included->Count() > 0) {
            TxmlNode* Node = Included->GetNodes(0);
            Node->SetParent(Root);  // appended at the end of Root's children
            Root->Move(Root->Count() - 1, Pos);
            ++Pos;
        }
        Root->Delete(I);
        // With the include at I = 2 and three nodes, Pos runs from 3 to 6. After the delete the
        // nodes sit at 2, 3 and 4, so the walk goes on at 5. They were expanded when loaded and
        // need no second pass.
        I = Pos - 1;
    }
}

int ScaleToScreenDPI(int Value)
{
    int Dpi = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        Dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // Adding 48, half of 96, rounds to the nearest: 10 at 120 dpi gives 1248 / 96 = 13. Without a
    // GUI application or a screen Dpi stays 96, and a value from zero up comes back unchanged.
    return (Value * Dpi + 48) / 96;
}

// ---------------------------------------------------------------------------

const TPropTable& TProjectData::ClassPropTable()
{
    static const TPropTable T = TPropTableBuilder<TProjectData>(QStringLiteral("TProjectData"), &TPersistent::ClassPropTable()).Build();
    return T;
}

TProjectData::TProjectData() = default;

TProjectData::~TProjectData()
{
    // A slave, or an instance on which DataModuleCreate never ran, must leave the globals of the
    // real project alone.
    if (!FCreated) return;
    FSupportedExt.reset();
    FSchemeXML.reset();
    FGlobalOptions.reset();
    FDesktopIni.reset();
    // Must come before the bus is freed. It is also needed when another project owns the bus,
    // which would otherwise keep a handler to a dead object.
    if (GBus) GBus->Unsubscribe(static_cast<const void*>(this));
    if (GProjectData == this) {
        GProjectData = nullptr;
        // The keys hold a callback with this project's raw pointer, so they may not outlive it.
        CommandKeys.reset();
    }
    if (FBus) {
        // The global is cleared before its owner frees the object, so nobody can reach a
        // half-destroyed bus; the timers follow the same order.
        GBus = nullptr;
        FBus.reset();
    }
    if (FTimers) {
        GTimers = nullptr;
        FTimers.reset();
    }
}

void TProjectData::DataModuleCreate()
{
    if (FSlave) return;
    FCreated = true;
    // Set before LoadProject, because the "if" conditions of includes read their properties from
    // ProjectData().
    GProjectData = this;
    InitProjectPaths();
    // The first project creates and owns the bus and timers. Later ones share them, so the owner
    // has to live longest.
    if (!GBus) {
        FBus = std::make_unique<TMessageBus>();
        FTimers = std::make_unique<TTimers>();
        GBus = FBus.get();
        GTimers = FTimers.get();
    }
    LoadProject();
}

void TProjectData::LoadProject()
{
    // The project name is the definition's file name, so it may not be empty; ProductId is the
    // default.
    if (ProjectName().isEmpty()) ProjectName() = ProductId();
    if (ProjectName().isEmpty()) throw EAssertionFailed(QStringLiteral("Assertion failure"));

    // A definition file beside the program wins, then an installed one,
    // then the embedded definition.
    const QString FileName = ProjectName() + QStringLiteral(".xml");
    QString Path = XMLFolder() + FileName;
    // The shared folder is chosen only when it really has the file. Otherwise Path stays beside
    // the program, and LoadXMLFileOrResource turns to the embedded definition.
    if (!QFileInfo(Path).isFile() && QFileInfo(SharedXMLFolder() + FileName).isFile()) Path = SharedXMLFolder() + FileName;
    FSchemeXML = LoadXMLFileOrResource(Path);

    ForceFolder(SettingsFolder());
    const QString DesktopFile = SettingsFolder() + QStringLiteral("desktop.xml");
    // Must be asked before anything is saved to the desktop file, or a first run would look like a
    // later one.
    FirstRun = !QFileInfo::exists(DesktopFile);
    try {
        FDesktopIni = std::make_shared<TXMLIni>(DesktopFile);
    } catch (const std::exception&) {
        // An unreadable file: an empty store that still saves to it.
        FDesktopIni = std::make_shared<TXMLIni>(QString());
    }
    // A settings file that holds a password is written for its owner only,
    // also one a user wrote by hand: the stores learn the passwords' names.
    if (PropertiesClass()) TXMLIni::SetSecretNames(SecretPropertyNames(*PropertiesClass().Create()));

    // When the key does not open, DefaultFolder keeps its value and the options stay as they were
    // constructed.
    const bool HasDesktop = FDesktopIni->OpenKey(QStringLiteral("\\Desktop"), false);
    if (HasDesktop) DefaultFolder() = FDesktopIni->ReadString(QStringLiteral("DefaultFolder"), DefaultFolder());
    FGlobalOptions = GetOptionsClass();
    if (HasDesktop && FDesktopIni->OpenKey(QStringLiteral("Options"), false)) FGlobalOptions->Load(*FDesktopIni);

    GBus->Subscribe(kMessageShow, TMessageBusClientDataEvent(this, &TProjectData::ShowMessageHandler),
                    [](void* Data) { delete static_cast<TShowMessage*>(Data); });

    // The definition is checked against what the program registered; a
    // program that installed no check can't be trusted to run it.
    if (!DefinitionCheck()) throw Exception(QStringLiteral("Can not check tasks"));
    DefinitionCheck()(FSchemeXML.get());

    // Cleared in the order of dependence: the columns were built from the wrapped nodes, and those
    // from the source trees. The slots are then empty again, so PrepareReport builds each mode
    // anew.
    FReportColumns.clear();
    FReportXML.clear();
    FReportXMLSrc.clear();
    const int Modes = ReportModeCount();
    FReportXMLSrc.resize(size_t(Modes));
    FReportXML.resize(size_t(Modes));
    FReportColumns.resize(size_t(Modes));
}

void TProjectData::PrepareReport()
{
    // A negative mode means no report, and without a provider there is nothing to build from.
    if (FReportMode < 0 || !ReportDefinitionProvider()) return;
    const size_t Mode = size_t(FReportMode);
    // A module that loads no project (the HTML one) has no slots yet.
    if (FReportColumns.size() <= Mode) {
        FReportXMLSrc.resize(Mode + 1);
        FReportXML.resize(Mode + 1);
        FReportColumns.resize(Mode + 1);
    }
    // Each mode is built once; later calls end here.
    if (FReportColumns[Mode]) return;
    std::unique_ptr<TxmlNode> Src = ReportDefinitionProvider()(FReportMode);
    std::shared_ptr<IXMLNode> XML = TXMLNodeWrap::Wrap(Src.get());
    auto Columns = std::make_unique<TReportColumns>(XML);
    // The slots are filled only after all three objects exist, so an exception leaves the mode
    // empty and the next call tries again. Src is kept because XML was wrapped around its raw
    // pointer.
    FReportXMLSrc[Mode] = std::move(Src);
    FReportXML[Mode] = std::move(XML);
    FReportColumns[Mode] = std::move(Columns);
}

TReportColumns* TProjectData::ReportColumns() const
{
    // Null when the mode is negative, has no slot or has not been through PrepareReport.
    return FReportMode >= 0 && size_t(FReportMode) < FReportColumns.size() ? FReportColumns[size_t(FReportMode)].get()
                                                                           : nullptr;
}

void TProjectData::ShowMessageHandler(TObject*, const QString&, void* Data)
{
    // Data has to come from NewShowMessage. It is only read here, since the subscription's release
    // function frees it.
    const auto* Msg = static_cast<const TShowMessage*>(Data);
    if (Msg) ShowProjectMessage(TranslateMsg(Msg->FMsg), Msg->FMsgType);
}

std::unique_ptr<TConverterOptions> TProjectData::GetOptionsClass() const
{
    return std::make_unique<TConverterOptions>();
}

void TProjectData::CheckCommandKeys()
{
    // Does its work once, and nothing while there is no definition or when that has no "cmd" node.
    if (CommandKeys || !FSchemeXML) return;
    TxmlNode* Cmd = FSchemeXML->FindNode(QStringLiteral("cmd"));
    if (!Cmd) return;
    try {
        auto Keys = std::make_shared<TXMLCommandKeys>(Cmd, FSchemeXML->FindNode(QStringLiteral("converters")),
                                                      FSchemeXML->FindNode(QStringLiteral("filter")));
        Keys->GetProperties()->SetOnGetConvertType(
            [this](TObject* Sender, QString& Value) { PropertyGetConvertType(Sender, Value); });
        // Assigned only when fully set up, so after a failure CommandKeys is still null.
        CommandKeys = Keys;
    } catch (const Exception& E) {
        ShowProjectMessage(E.Message(), mtInformation);
        // Bad command keys don't raise further: the user gets the message, and this flag tells the
        // program to end.
        ApplicationTerminated() = true;
    }
}

bool TProjectData::CanConvertFile(const QString& FileName)
{
    return IsFileAcceptable(FileName);
}

bool TProjectData::CanConvertFiles(TFileList& List, QString& InvalidFile)
{
    if (PropertiesClass()) {
        const std::unique_ptr<TCustomProperties> P = PropertiesClass().Create();
        // Without potFiles in the property options, the list is accepted unchecked.
        if (!P->PropertyOptions().Contains(potFiles)) return true;
    }
    for (int i = 0; i < List.Count(); ++i) {
        const QString File = List.GetFile(i);
        if (!CanConvertFile(File)) {
            // Names the first refused file. When all pass, or the list is empty, InvalidFile is
            // left as it came.
            InvalidFile = File;
            return false;
        }
    }
    return true;
}

const TWideStringHash& TProjectData::SupportedExt()
{
    // Filled on the first question and then kept, so ask only after the definition is loaded;
    // before that an empty table would be stored.
    if (!FSupportedExt) {
        FSupportedExt = std::make_unique<TWideStringHash>();
        if (TxmlNode* Filter = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("filter")) : nullptr) {
            for (TxmlNode* Item : *Filter)
                if (Item->IsName(QStringLiteral("item"))) FSupportedExt->LoadFileMask(Item->GetValues(QStringLiteral("ext")));
        }
    }
    return *FSupportedExt;
}

bool TProjectData::IsFileAcceptable(const QString& FileName)
{
    QString File = FileName;
    // A shortcut is judged by the file it points to.
    if (IsFileExt(File, QStringLiteral("lnk"))) File = ResolveShortcut(File);
    const QString Ext = QFileInfo(File).suffix();
    if (Ext.isEmpty()) return false;
    // suffix() returns the part after the last dot, without it, while the table is asked with the
    // dot: "a.tar.gz" looks up ".gz".
    return SupportedExt().Exists(QLatin1Char('.') + Ext);
}

bool TProjectData::CanPause() const
{
    const TxmlNode* Conv = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("converters")) : nullptr;
    return Conv && Conv->GetValueBool(QStringLiteral("can_pause"));
}

QString TProjectData::FindWizard(const TxmlNode* Node)
{
    // The node's own "wizard" wins, then that of its nearest ancestor, so a parent can give a
    // default for everything below it.
    for (; Node; Node = Node->Parent()) {
        const QString Wizard = Node->GetValues(QStringLiteral("wizard"));
        if (!Wizard.isEmpty()) return Wizard;
    }
    return {};
}

QString TProjectData::FindWizard(const QString& ConvertType) const
{
    const TxmlNode* Conv = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("converters")) : nullptr;
    if (!Conv) return {};
    const TxmlNode* Node = Conv->FindNodeByAttrRecursive(QStringLiteral("convert"), QStringLiteral("value"), ConvertType);
    return Node ? FindWizard(Node) : QString();
}

// Turns a type as the user wrote it into the definition's spelling. With a "convert" of value
// "jpeg" and an "alt" of "jpg", "JPG" becomes "jpeg". The first match in document order wins, and
// an unknown type is left unchanged.
void TProjectData::PropertyGetConvertType(TObject*, QString& Value) const
{
    const TxmlNode* Conv = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("converters")) : nullptr;
    if (!Conv) return;
    for (const TxmlNode* Node : *Conv) {
        if (!Node->IsName(QStringLiteral("convert"))) continue;
        const QString Type = Node->GetValues(QStringLiteral("value"));
        bool Match = Type.compare(Value, Qt::CaseInsensitive) == 0;
        for (const TxmlNode* Alt : *Node) {
            // Also ends the search at once when the main value has already matched.
            if (Match) break;
            Match = Alt->IsName(QStringLiteral("alt")) &&
                    Alt->GetValues(QStringLiteral("value")).compare(Value, Qt::CaseInsensitive) == 0;
        }
        if (Match) {
            Value = Type;
            return;
        }
    }
}

void TProjectData::RefilterList(TFileList& List) const
{
    QString Masks;
    if (const TxmlNode* Filter = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("filter")) : nullptr) {
        for (const TxmlNode* Item : *Filter)
            if (Item->IsName(QStringLiteral("item")) && Item->GetValueBool(QStringLiteral("primary")))
                Masks += Item->GetValues(QStringLiteral("ext")) + QLatin1Char(';');
    }
    // With no primary item the list stays whole; filtering by an empty mask is avoided.
    if (Masks.isEmpty()) return;
    TRegExFileFilter Filter(Masks);
    // Goes backwards, so a delete shifts only entries that were already checked.
    for (int i = List.Count() - 1; i >= 0; --i)
        if (!Filter.IsValidFile(List.GetFile(i))) List.Delete(i);
}

void TProjectData::SetDefaultFolder(const QString& Folder)
{
    // The value in memory changes even when there is no store to save it to.
    DefaultFolder() = Folder;
    if (FDesktopIni && FDesktopIni->OpenKey(QStringLiteral("\\Desktop"), true)) {
        FDesktopIni->WriteString(QStringLiteral("DefaultFolder"), Folder);
        FDesktopIni->Flush();
    }
}

QString TProjectData::RegistryFileName()
{
    // One file serves all products, so it lies above the folders named by ProductId; the key in
    // UpdateRegistry tells them apart.
    return IncludeDelimiter(GetAppDataFolder()) + QStringLiteral("Dunmarrow/registry.xml");
}

void TProjectData::UpdateRegistry()
{
    if (ProductId().isEmpty()) throw EAssertionFailed(QStringLiteral("Can not update registry. Product name is empty"));
    QString Id = ProductId();
    // The 7 is the length of the prefix tested here; change both together.
    if (Id.startsWith(QLatin1String("Ravelin"))) Id.remove(0, 7);
    const QString Key = QStringLiteral("\\Software\\Dunmarrow\\Converter\\") + Id;
    // The desktop entry and the archive type, so that archives open from a
    // file manager; like the values below, a failure is not reported.
    WriteDesktopEntry(ProgramFile());

    const TxmlNode* Filter = FSchemeXML ? FSchemeXML->FindNode(QStringLiteral("filter")) : nullptr;
    if (!Filter) return;
    QString FilterFrom;
    for (const TxmlNode* Item : *Filter)
        if (Item->IsName(QStringLiteral("item"))) FilterFrom += Item->GetValues(QStringLiteral("ext")) + QLatin1Char(';');
    // With no masks to offer, the values from an earlier run stay as they are.
    if (FilterFrom.isEmpty()) return;

    QString ConvertTo;
    if (const TxmlNode* Conv = FSchemeXML->FindNode(QStringLiteral("converters"))) {
        for (const TxmlNode* Node : *Conv) {
            if (!Node->IsName(QStringLiteral("convert"))) continue;
            // Converters marked this way are left out of the stored list.
            if (Node->GetValues(QStringLiteral("options")).contains(QLatin1String("nopopup"))) continue;
            // Builds "name:value;" pairs: a converter named "Text" with the value "txt" adds
            // "Text:txt;".
            ConvertTo += Node->GetValues(QStringLiteral("name")) + QLatin1Char(':') +
                         Node->GetValues(QStringLiteral("value")) + QLatin1Char(';');
        }
    }

    try {
        // The folder must exist before the store can be saved in it.
        ForceFolder(ExtractPathEx(RegistryFileName()));
        TXMLIni Ini(RegistryFileName());
        if (!Ini.OpenKey(Key, true)) return;
        Ini.WriteInteger(QStringLiteral("Version"), 2);
        Ini.WriteString(QStringLiteral("FilterFrom"), FilterFrom);
        Ini.WriteString(QStringLiteral("ConvertTo"), ConvertTo);
        Ini.WriteString(QStringLiteral("AppPath"), ProgramFile());
        Ini.Flush();
    } catch (const std::exception&) {
        // Nothing is reported, as with a key that cannot be opened.
    }
}
