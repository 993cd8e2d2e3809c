/*
 * Takes dotted names apart as plain text, and answers a request for an object by emptying the
 * caller's pointer.
 */
#include "Common/xDllComObj.h"

void SplitDllClassName(const QString& Name, QString& DllName, QString& ClassName)
{
    const qsizetype dot = Name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        DllName.clear();
        ClassName.clear();
        return;
    }
    // "a.b.c" gives "a.dll" and "b.c".
    DllName = Name.left(dot) + QStringLiteral(".dll");
    ClassName = Name.mid(dot + 1);
}

void CreateComObjectFromDll(const QString& Folder, const QString& Name, std::shared_ptr<void>& Obj)
{
    Q_UNUSED(Folder);
    Q_UNUSED(Name);
    Obj.reset();
}
