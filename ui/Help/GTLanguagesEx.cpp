/*
 * Maps language and country codes to locale ids and back. The constructor walks Qt's locales and
 * fills two lists in that order, repeats included, and a third one sorted by code without repeats.
 * The lookups only read these tables, and 0, an empty string or "<unknown>" marks a miss.
 * LanguagesEx() builds the shared instance on first use.
 */
#include "ui/Help/GTLanguagesEx.h"

#include <QLocale>

#include <algorithm>

namespace {

// The language sits above the lower 16 bits, the territory in them: 2 and 3 give 131075. The
// script is left out, so locales that differ only in it share an id.
int LocaleID(const QLocale& L)
{
    return int(L.language()) << 16 | int(L.territory());
}

} // namespace

TLanguagesEx::TLanguagesEx()
{
    // Every locale the system knows, in Qt's order.
    for (const QLocale& L : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (L.language() == QLocale::C) continue;
        const int ID = LocaleID(L);
        const QString Name = L.name(); // "de_DE"
        const QString Language = Name.section(QLatin1Char('_'), 0, 0);
        const QString Country = Name.section(QLatin1Char('_'), 1, 1);
        if (Language.size() > 3) continue;
        // One entry for each locale kept, so "de" occurs repeatedly; a search by name returns the
        // first.
        FISO639.append({Language, ID});
        if (!Country.isEmpty()) FISO3166.append({Country, ID});
        for (const QString& Code : {Language, Country.isEmpty() ? QString() : Language + QLatin1Char('_') + Country}) {
            if (Code.isEmpty()) continue;
            const auto It = std::lower_bound(FGetText.begin(), FGetText.end(), Code,
                                             [](const TEntry& E, const QString& C) { return E.Name < C; });
            // The first locale with a code keeps it, so plain "de" carries the id, territory
            // included, of the first German locale. Inserting at the lower bound keeps the order
            // that the binary search in GetGNUGetTextID needs.
            if (It == FGetText.end() || It->Name != Code) FGetText.insert(It, {Code, ID});
        }
    }
}

int TLanguagesEx::GetGNUGetTextID(const QString& Name) const
{
    const auto It = std::lower_bound(FGetText.begin(), FGetText.end(), Name,
                                     [](const TEntry& E, const QString& C) { return E.Name < C; });
    return It != FGetText.end() && It->Name == Name ? It->ID : 0;
}

QString TLanguagesEx::GetGNUGetTextNames(int ID) const
{
    for (const TEntry& E : FGetText)
        if (E.ID == ID) return E.Name;
    return QStringLiteral("<unknown>");
}

int TLanguagesEx::GetIDFromFromISO639Name(const QString& ISO639Name) const
{
    for (const TEntry& E : FISO639)
        if (E.Name == ISO639Name) return E.ID;
    return 0;
}

int TLanguagesEx::GetIDFromISO3166Name(const QString& ISO3166Name) const
{
    for (const TEntry& E : FISO3166)
        if (E.Name == ISO3166Name) return E.ID;
    return 0;
}

QString TLanguagesEx::GetISO639NameFromID(int ID) const
{
    for (const TEntry& E : FISO639)
        if (E.ID == ID) return E.Name;
    return {};
}

QString TLanguagesEx::GetISO3166NameFromID(int ID) const
{
    for (const TEntry& E : FISO3166)
        if (E.ID == ID) return E.Name;
    return {};
}

QString TLanguagesEx::LanguageName(int ID)
{
    if (ID == 0) return {};
    // The shift drops the territory, so German locales of different countries all give "German".
    return QLocale::languageToString(QLocale::Language(ID >> 16));
}

const TLanguagesEx& LanguagesEx()
{
    static const TLanguagesEx L;
    return L;
}
