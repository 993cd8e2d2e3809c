// The office tests run in one process, so that the office program starts
// once for all of them; the text export needs a GUI application (fonts),
// the runs of messages the layout engine, made the way the program makes it.
#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareHtmlLayoutApplication();
    QGuiApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
