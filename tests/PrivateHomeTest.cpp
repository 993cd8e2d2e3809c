// Linked into every GoogleTest program with PrivateHome.cpp: whatever the
// machine has installed, the desktop launcher a test program (and whatever
// it starts) finds is the stand-in of its private home.
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(PrivateHome, TheDesktopLauncherIsTheTestsOwn)
{
    EXPECT_EQ(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), QDir::homePath() + QStringLiteral("/bin/xdg-open"));
}
