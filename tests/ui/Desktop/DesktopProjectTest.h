/*
 * Gives each test a newly created project over temporary settings, and undoes the language choice
 * and the project afterwards.
 */
#pragma once

#include "App/WendloreStartup.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/dmOLM.h"
#include "ui/Desktop/DesktopStartup.h"
#include "ui/Help/GTLanguageList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A project of its own over a fresh settings folder, with the desktop plugged in.
class TDesktopProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Config.isValid());
        // Must precede creating the project, so that settings looked up there land in the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        RegisterStartup();
        ProductId() = QStringLiteral("RavelinWendlore");
        Project = TProjectData::Create<TWendloreProjectData>();
        InstallDesktop();
    }
    void TearDown() override
    {
        // The language outlives a window, so a test ending in German would hand it on.
        UseLanguage(QStringLiteral("en"));
        Project.reset();
    }

    QTemporaryDir Config;
    std::unique_ptr<TWendloreProjectData> Project;
};
