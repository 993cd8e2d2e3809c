// The main of the tests of the desktop windows: the program's preparation
// of the browser engine, then a QApplication ("offscreen" without a display).
// Under the address sanitizer the engine's own allocations mismatch their
// deletes and outlive the process; ours are still watched.
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QApplication>

#include <gtest/gtest.h>

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libfontconfig\n";
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine needs the program's preparation before the application.
    PrepareHtmlLayoutApplication();
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
