/*
 * Checks that a class name is split at its first dot into a library file and a class, and that
 * asking for an object leaves the caller's pointer empty.
 */
#include "Common/xDllComObj.h"

#include <gtest/gtest.h>

TEST(SplitDllClassName, SplitsAtTheFirstDot)
{
    struct Case { QString name, dll, cls; };
    const Case cases[] = {
        {QStringLiteral("Conv.Server"), QStringLiteral("Conv.dll"), QStringLiteral("Server")},
        {QStringLiteral("a.b.c"), QStringLiteral("a.dll"), QStringLiteral("b.c")},
        {QStringLiteral(".x"), QStringLiteral(".dll"), QStringLiteral("x")},
        {QStringLiteral("NoDot"), QString(), QString()},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that "NoDot" proves both outputs are cleared, not left alone.
        QString dll = QStringLiteral("old"), cls = QStringLiteral("old");
        SplitDllClassName(c.name, dll, cls);
        EXPECT_EQ(dll, c.dll) << c.name.toStdString();
        EXPECT_EQ(cls, c.cls) << c.name.toStdString();
    }
}

TEST(CreateComObjectFromDll, AlwaysAnswersNoObject)
{
    // Starts with a live object, so null afterwards shows a reset.
    std::shared_ptr<void> obj = std::make_shared<int>(1);
    CreateComObjectFromDll(QStringLiteral("/opt/x/"), QStringLiteral("Conv.Server"), obj);
    EXPECT_EQ(obj, nullptr);
    obj = std::make_shared<int>(1);
    CreateComObjectFromDll(QStringLiteral("/opt/x/"), QStringLiteral("NoDot"), obj);
    EXPECT_EQ(obj, nullptr);
}
