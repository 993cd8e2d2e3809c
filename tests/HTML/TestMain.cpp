// The rendering tests need a GUI application (fonts, the layout engine),
// made the way the program makes it.
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The engine's library (not built with the sanitizer) frees some objects
// through a base of another size and keeps its caches to the end of the
// process; neither is ours to report.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

int main(int argc, char** argv)
{
    PrepareHtmlLayoutApplication();
    QGuiApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
