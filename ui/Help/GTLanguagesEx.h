#pragma once
// Language codes of the interface (gettext style: "de", "pt_BR") and the
// ISO 639 and ISO 3166 names, mapped to locale ids. A locale id here is the
// locale's language and territory numbers of Qt in one integer (language
// << 16 | territory); 0 stands for none.

#include <QList>
#include <QString>

class TLanguagesEx {
public:
    TLanguagesEx();

    int GetGNUGetTextID(const QString& Name) const;
    // The first code of the locale id in sorted order; "<unknown>" when none.
    QString GetGNUGetTextNames(int ID) const;
    int GetIDFromFromISO639Name(const QString& ISO639Name) const;
    int GetIDFromISO3166Name(const QString& ISO3166Name) const;
    QString GetISO639NameFromID(int ID) const;
    QString GetISO3166NameFromID(int ID) const;
    // The English name of the locale's language; empty for an unknown id.
    static QString LanguageName(int ID);

private:
    struct TEntry {
        QString Name;
        int ID;
    };
    QList<TEntry> FISO639;
    QList<TEntry> FISO3166;
    QList<TEntry> FGetText; // sorted by name, each name once
};

const TLanguagesEx& LanguagesEx();
