#pragma once
// Helpers for the option-group tests: the names a new object saves, and a
// snapshot of every published value.

#include "Common/TxmlNode.h"
#include "Common/XMLIni.h"
#include "Converter/Core/cmProp.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <functional>

// Saves through Save at "\properties" and lists what was written, in
// order, as paths: "Key/Name" for values below nested keys, followed by
// "=" and the value when WithValues.
inline QStringList SavedNames(const std::function<void(IXMLIni&)>& Save, bool WithValues = false)
{
    TxmlNode Tree;
    {
        TXMLIni Ini(&Tree);
        Ini.OpenKey(QStringLiteral("\\properties"), true);
        Save(Ini);
    }
    QStringList Lines;
    if (Tree.Count() > 0) Tree.GetNodes(0)->SaveToStrings(Lines, 0, wxoCloseInvalidTags);
    QXmlStreamReader R(Lines.join(QLatin1Char('\n')));
    QStringList Path, Names;
    while (!R.atEnd()) {
        R.readNext();
        if (R.isStartElement()) {
            Path << R.name().toString();
            const QString Prefix = Path.mid(1).join(QLatin1Char('/'));
            for (const QXmlStreamAttribute& A : R.attributes())
                Names << (Prefix.isEmpty() ? QString() : Prefix + QLatin1Char('/')) + A.name().toString()
                             + (WithValues ? QLatin1Char('=') + A.value().toString() : QString());
        } else if (R.isEndElement()) {
            Path.removeLast();
        }
    }
    return Names;
}

inline QStringList SavedNames(TCustomProperties& O)
{
    return SavedNames([&O](IXMLIni& Ini) { O.SaveToIni(Ini); });
}

// "Key/Name=Value" for every value an options object saves.
inline QStringList SavedSettings(TCustomProperties& O)
{
    return SavedNames([&O](IXMLIni& Ini) { O.SaveToIni(Ini); }, true);
}

inline QStringList SavedNames(TPersistent& O)
{
    return SavedNames([&O](IXMLIni& Ini) { SavePropsToIni(Ini, *BuildPersistentPropList(O), O); });
}

// Every published value that a load can restore, read back through the table.
inline QStringList ValueSnapshot(const TPersistent& O)
{
    QStringList S;
    for (const TPropInfo* P : O.PropTable().Items()) {
        if (P->Kind == TPropKind::Object) {
            if (TPersistent* N = GetObjectProp(O, *P))
                for (const QString& Line : ValueSnapshot(*N)) S << P->Name + QLatin1Char('.') + Line;
        } else if (!P->IsReadOnly()) {
            S << P->Name + QLatin1Char('=') + GetPropText(O, *P);
        }
    }
    return S;
}

// Saves Source and loads the result into Target through one settings tree.
template <typename T> void RoundTrip(T& Source, T& Target)
{
    TxmlNode Tree;
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\properties"), true);
    if constexpr (std::is_base_of_v<TCustomProperties, T>) Source.SaveToIni(Ini);
    else SavePropsToIni(Ini, *BuildPersistentPropList(Source), Source);
    Ini.OpenKey(QStringLiteral("\\properties"), false);
    if constexpr (std::is_base_of_v<TCustomProperties, T>) Target.LoadFromIni(Ini);
    else LoadPropsFromIni(Ini, *BuildPersistentPropList(Target), Target);
}
