// What the start-up leaves in the registries.
#include "App/WendloreStartup.h"
#include "Converter/Core/CmdLineProject.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/OLMProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "Converter/HTML/GlobalFilters.h"
#include "Converter/HTML/dmHTML.h"
#include "Converter/Mail/dmOLM.h"
#include "Converter/Core/Wizard/WizardMan.h"
#include "Common/TxmlParser.h"
#include "Common/TxmlNode.h"
#include "Common/xLogFile.h"

#include <QBuffer>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Startup, ProductGlobals)
{
    RegisterStartup();
    RegisterStartup(); // a second call changes nothing
    EXPECT_EQ(ProjectName(), QStringLiteral("Wendlore"));
    EXPECT_EQ(ConverterClass().ClassName, QStringLiteral("TWendloreConverter"));
    ASSERT_TRUE(PropertiesClass());
    EXPECT_EQ(PropertiesClass().ClassName, QStringLiteral("TOLMProperties"));
    EXPECT_EQ(PropertiesClass().Create()->ClassName(), QStringLiteral("TOLMProperties"));
    EXPECT_EQ(InterfaceColors()[1], 0x00FFFFFFu);
    EXPECT_EQ(InterfaceColors()[2], InterfaceColors()[0]);
    EXPECT_EQ(InterfaceColors()[3], 0x004F4F2Fu);
    // No task for the types nobody writes.
    for (int Type : {10, 11, 14}) EXPECT_FALSE(ConverterManager().GetTask(Type)) << Type;
    EXPECT_TRUE(CmdLineProject().CommandKeys);
    EXPECT_TRUE(CmdLineProject().CreateOptions);
    // The rendering engines' global filter and definition check.
    ASSERT_TRUE(GlobalFilter());
    EXPECT_FALSE(GlobalFilter()->Enough(nullptr, 1000));
    EXPECT_TRUE(DefinitionCheck());
}

TEST(Startup, TheDefinitionCheckKnowsTheTasksAndTheListFrame)
{
    RegisterStartup();
    // The file-list browse frame, by its name (letter case ignored).
    EXPECT_TRUE(ClassManager().GetClass(QStringLiteral("ListBrowse")));
    EXPECT_TRUE(ClassManager().Exists(QStringLiteral("listbrowse")));
    // Every convert type of a definition must have its task: MSG has none.
    auto Definition = [](const char* Converts) {
        QBuffer Text;
        Text.setData(QByteArray("<wizard/><converters>") + Converts + "</converters>");
        Text.open(QIODevice::ReadOnly);
        return LoadXMLStream(&Text);
    };
    auto Fine = Definition("<convert name=\"PDF\" value=\"PDF\"/><convert name=\"PST\" value=\"PST\"/>"
                           "<convert name=\"X\" value=\"MSG\" options=\"noconv\"/>");
    EXPECT_NO_THROW(DefinitionCheck()(Fine.get()));
    auto Missing = Definition("<convert name=\"PDF\" value=\"PDF\"/><convert name=\"MSG\" value=\"MSG\"/>");
    try {
        DefinitionCheck()(Missing.get());
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can not find convert task for MSG"));
    }
}

TEST(Startup, TheRenderingModuleMakesTheBusAndGoesFirst)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    RegisterStartup();
    ProductId() = QStringLiteral("RavelinWendlore");
    auto Rendering = TProjectData::Create<THTMLProjectData>();
    EXPECT_EQ(ProjectData(), Rendering.get());
    EXPECT_TRUE(Rendering->OwnsBus());
    EXPECT_EQ(Rendering->SchemeXML(), nullptr);
    auto Product = TProjectData::Create<TWendloreProjectData>();
    EXPECT_EQ(ProjectData(), Product.get());
    EXPECT_FALSE(Product->OwnsBus());
    ASSERT_NE(Product->SchemeXML(), nullptr);
    EXPECT_NE(MessageBus(), nullptr);
    // Freed first, it takes the bus and the timers with it.
    Rendering.reset();
    EXPECT_EQ(MessageBus(), nullptr);
    EXPECT_EQ(Timers(), nullptr);
    EXPECT_EQ(ProjectData(), Product.get());
    Product.reset();
    EXPECT_EQ(ProjectData(), nullptr);
}

TEST(Startup, OnTheDesktopALogFileThatCannotBeMadeIsShownInTheWindowsMessageBox)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile Blocker(Dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    QStringList Shown;
    ShowProgramMessages([&Shown](const QString& Text, TMsgDlgType Type) {
        if (Type == mtError) Shown << Text;
    });
    {
        TxLogFile Log;
        Log.SetFileName(Dir.filePath(QStringLiteral("file/logs/run.log")));
    }
    ShowProjectMessage(QStringLiteral("from the project"), mtError);
    ShowProgramMessages(nullptr);
    ASSERT_EQ(Shown.size(), 2);
    EXPECT_TRUE(Shown[0].contains(Dir.filePath(QStringLiteral("file/logs")))) << Shown[0].toStdString();
    EXPECT_EQ(Shown[1], QStringLiteral("from the project"));
    // Without a window nothing is shown there any more.
    TxLogFile Log;
    Log.SetFileName(Dir.filePath(QStringLiteral("file/other/run.log")));
    EXPECT_EQ(Shown.size(), 2);
    // A job's options refuse such a log instead: the conversion that named
    // it does not start, and the window shows the error it ends with.
    TOLMProperties P;
    try {
        P.SetLogFileName(Dir.filePath(QStringLiteral("file/logs/run.log")));
        ADD_FAILURE() << "a log file below a file was taken";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(Dir.filePath(QStringLiteral("file/logs")))) << E.Message().toStdString();
    }
    EXPECT_EQ(P.LogFileName(), QString());
    EXPECT_EQ(Shown.size(), 2);
}
