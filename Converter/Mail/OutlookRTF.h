#pragma once
// RTF bodies of Outlook messages: HTML that was encapsulated in RTF, and the
// code pages of RTF character sets.

#include <QList>
#include <QString>

// One row of the character-set table.
struct TCharsetRec {
    QString Description;
    QString Domain;
    int CodePage = 0;
    quint8 Charset = 0;   // the RTF (GDI) character-set number
    QString WebCharset;
    QString CharsetConst;
};

// The character-set table (built-in rows; built at first use).
const QList<TCharsetRec>& CharsetTable();

// The code page for an RTF character-set number: the first row of that
// number described as "(Windows)", else the smallest code page of its rows,
// else the default code page (US-ASCII).
int CharsetToCodePage(quint8 Charset);

// The default ANSI code page of a locale such as "ru_RU"; the process's
// (1252) when the locale names none.
int GetLocaleAnsiCodePage(const QString& Locale);

// Replaces S, an RTF text that encapsulates HTML ("\fromhtml"), by the HTML.
// S holds the RTF bytes one character each.
void DecapsulateHTMLFromRTF(QString& S);
