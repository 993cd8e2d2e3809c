#pragma once
// Objects of a class that lives in a library file beside the program, named
// "library.class". There are no such component objects on this system, so no
// object is ever made; callers test the result for null and take their other
// way.

#include <QString>

#include <memory>

// Splits "library.class" at its first '.': DllName is the part before it
// followed by ".dll", ClassName the part after it. A name without '.' gives
// two empty strings.
void SplitDllClassName(const QString& Name, QString& DllName, QString& ClassName);

// Obj is always null afterwards, and nothing is loaded.
void CreateComObjectFromDll(const QString& Folder, const QString& Name, std::shared_ptr<void>& Obj);
