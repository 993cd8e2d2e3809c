#pragma once
// Synthetic archives made at build time by tools/make_olm.py.

#include <QDir>
#include <QString>

inline QString OlmFixture(const QString& Name)
{
    return QDir(QStringLiteral(WENDLORE_OLM_FIXTURES)).filePath(Name);
}
