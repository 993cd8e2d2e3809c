#pragma once
// The interface languages the program offers, each with its code ("de",
// "pt_BR") and display name, and the translation layer that switches
// between them. Translations are Qt message files "wendlore_<code>.qm" in the
// program's resources (":/locale/"); their contexts are the text domains:
// "default" for the texts shown through Translate(), "languages" for
// language names and "langcode" for the codes shown beside them, and the
// windows' class names for their own texts (tr()).

#include <QString>
#include <QStringList>

class TGTLanguageList {
public:
    // The shared list, loaded on first use.
    static TGTLanguageList& GetLanguageList();

    int Count() const { return int(FCodes.size()); }
    const QStringList& Names() const { return FNames; }
    const QStringList& Codes() const { return FCodes; }
    // The code of a display name; empty when unknown.
    QString getCode(const QString& Name) const;
    // The name of the code, else of its first two letters ("de_AT" gives
    // German when only "de" is listed); empty when unknown.
    QString getName(const QString& Code) const;
    bool InstalledOnly() const { return FInstalledOnly; }
    // A different value loads the list again.
    void SetInstalledOnly(bool Value);
    void LoadLanguages();

private:
    TGTLanguageList();
    void Add(const QString& EnglishName, const QString& Code);

    QStringList FNames;
    QStringList FCodes;
    bool FInstalledOnly = true;
};

// The folder of the message files (with a trailing "/"): ":/locale/" in the
// program's resources; tests put their own.
QString& LocaleFolder();
// The codes that have translations installed, in file-name order.
QStringList InstalledLanguages();
// The interface language in use ("en" until another is chosen).
QString CurrentLanguage();
// Makes the program's texts come from Code's translations ("en": none),
// and Qt's own texts from Qt's catalogue of Code when the system has it;
// false when the program's can't be loaded (the language stays). Under the
// C locale the numbers the window shows (QLocale()) take Code's form too.
bool UseLanguage(const QString& Code);
// The folder of Qt's own catalogues ("qtbase_de.qm").
QString QtTranslationsFolder();
// Text translated in a text domain of the current language.
QString TranslateIn(const char* Domain, const QString& Text);
