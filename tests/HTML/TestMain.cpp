// The rendering tests need a GUI application (fonts, the layout engine),
// made the way the program makes it.
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    PrepareHtmlLayoutApplication();
    QGuiApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
