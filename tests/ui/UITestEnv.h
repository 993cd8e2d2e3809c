#pragma once
// What every desktop test needs: an offscreen QApplication, a private
// settings folder and the program's project module (message bus, timers,
// definition, desktop settings). Made once per test program.

#include "App/WendloreStartup.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "tests/TestDefinitionCheck.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

inline TWendloreProjectData* EnsureUIEnvironment()
{
    static QTemporaryDir* Dir = nullptr;
    static QApplication* App = nullptr;
    static std::unique_ptr<TWendloreProjectData> Project;
    if (!App) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", Dir->path().toUtf8());
        static int Argc = 1;
        static char Name[] = "test_ui";
        static char* Argv[] = {Name, nullptr};
        App = new QApplication(Argc, Argv);
        RegisterStartup();
        ProductId() = QStringLiteral("RavelinWendlore");
        Project = TProjectData::Create<TWendloreProjectData>();
    }
    return Project.get();
}

// Runs the events that are due now (queued calls, zero timers).
inline void ProcessPendingEvents()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents);
}
