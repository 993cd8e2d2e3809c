/*
 * Switches the program's texts between message files and keeps the list of languages to choose
 * from. UseLanguage loads a catalogue, installs it in the application and sets TranslateDefault as
 * the translate procedure; TranslateIn looks texts up in whatever is installed. The translators
 * and the current code live in one shared state. TGTLanguageList keeps names and codes in two
 * parallel lists and translates the names while loading, so after a change of language
 * LoadLanguages must run again to show them in the new one.
 */
#include "ui/Help/GTLanguageList.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTranslate.h"
#include "ui/Help/GTLanguagesEx.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

const QString kFilePrefix = QStringLiteral("wendlore_");

struct TTranslationState {
    QString Language = QStringLiteral("en");
    std::unique_ptr<QTranslator> Translator;
    // Qt's own texts (the file dialog's, the standard buttons').
    std::unique_ptr<QTranslator> QtTranslator;
};

TTranslationState& State()
{
    static TTranslationState S;
    return S;
}

// Numbers the window shows (QLocale()) take the form of the user's locale;
// a user without one (C, POSIX) reads them in the form of the window's
// language: "11.003" and "29,7 cm" in German.
void UseNumbersOf(const QString& Code)
{
    // QLocale::system() isn't changed by setDefault, so this can run at each switch and still see
    // the user's own locale.
    const QLocale System = QLocale::system();
    QLocale::setDefault(System.language() == QLocale::C && Code != QLatin1String("en") ? QLocale(Code) : System);
}

QString TranslateDefault(const QString& Text)
{
    return TranslateIn("default", Text);
}

} // namespace

QString& LocaleFolder()
{
    // The catalogues are built into the program.
    static QString Folder = QStringLiteral(":/locale/");
    return Folder;
}

QStringList InstalledLanguages()
{
    QStringList Codes;
    const QStringList Files =
        QDir(LocaleFolder()).entryList({kFilePrefix + QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    // Cuts off the prefix and the three characters of ".qm": "wendlore_de.qm" has 14 characters,
    // and 14 - 9 - 3 leaves the two of "de".
    for (const QString& F : Files) Codes << F.mid(kFilePrefix.size(), F.size() - kFilePrefix.size() - 3);
    return Codes;
}

QString CurrentLanguage()
{
    return State().Language;
}

QString QtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool UseLanguage(const QString& Code)
{
    TTranslationState& S = State();
    // The application holds only a pointer, so a translator is taken out before it is destroyed.
    auto Remove = [](std::unique_ptr<QTranslator>& T) {
        if (T) QCoreApplication::removeTranslator(T.get());
        T.reset();
    };
    // English is the language of the source texts and needs no file: dropping the translators
    // brings those texts back. An empty code counts as English.
    if (Code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 || Code.isEmpty()) {
        Remove(S.Translator);
        Remove(S.QtTranslator);
        S.Language = QStringLiteral("en");
        SetTranslateProc(nullptr);
        UseNumbersOf(S.Language);
        return true;
    }
    // Loaded into a local first, so that a failure leaves the old language fully in place.
    // QTranslator::load also tries shorter names, so "de_AT" can load wendlore_de.qm while
    // CurrentLanguage reports "de_AT".
    auto T = std::make_unique<QTranslator>();
    if (!T->load(kFilePrefix + Code, LocaleFolder())) return false;
    Remove(S.Translator);
    Remove(S.QtTranslator);
    S.Translator = std::move(T);
    QCoreApplication::installTranslator(S.Translator.get());
    // Qt's catalogue of the language, when the system has one ("de_AT"
    // falls back to "de"); without it Qt's dialogs stay English.
    auto Qt = std::make_unique<QTranslator>();
    if (Qt->load(QStringLiteral("qtbase_") + Code, QtTranslationsFolder())) {
        S.QtTranslator = std::move(Qt);
        QCoreApplication::installTranslator(S.QtTranslator.get());
    }
    S.Language = Code;
    SetTranslateProc(&TranslateDefault);
    UseNumbersOf(Code);
    return true;
}

QString TranslateIn(const char* Domain, const QString& Text)
{
    const QString T = QCoreApplication::translate(Domain, Text.toUtf8().constData());
    return T.isEmpty() ? Text : T;
}

// ---------------------------------------------------------------------------

TGTLanguageList::TGTLanguageList()
{
    LoadLanguages();
}

TGTLanguageList& TGTLanguageList::GetLanguageList()
{
    static TGTLanguageList L;
    return L;
}

void TGTLanguageList::Add(const QString& EnglishName, const QString& Code)
{
    FNames << TranslateIn("languages", EnglishName);
    FCodes << Code;
}

void TGTLanguageList::LoadLanguages()
{
    FNames.clear();
    FCodes.clear();
    if (FInstalledOnly) {
        const QStringList Installed = InstalledLanguages();
        // The code becomes a locale id and the id an English name, which is the key into the
        // "languages" domain: "pt_BR" gives "Portuguese", without its country.
        for (const QString& Code : Installed)
            Add(TLanguagesEx::LanguageName(LanguagesEx().GetGNUGetTextID(Code)), Code);
        // English is always offered.
        if (!Installed.contains(QStringLiteral("en"))) Add(QStringLiteral("English"), QStringLiteral("en"));
        return;
    }
    // The names are marked for the catalogues' "languages" domain.
    static const std::pair<const char*, const char*> Fixed[] = {
        {QT_TRANSLATE_NOOP("languages", "Danish"), "da"},  {QT_TRANSLATE_NOOP("languages", "German"), "de"},
        {QT_TRANSLATE_NOOP("languages", "English"), "en"}, {QT_TRANSLATE_NOOP("languages", "Spanish"), "es"},
        {QT_TRANSLATE_NOOP("languages", "French"), "fr"},  {QT_TRANSLATE_NOOP("languages", "Italian"), "it"},
        {QT_TRANSLATE_NOOP("languages", "Dutch"), "nl"},   {QT_TRANSLATE_NOOP("languages", "Norwegian"), "no"},
        {QT_TRANSLATE_NOOP("languages", "Russian"), "ru"}, {QT_TRANSLATE_NOOP("languages", "Swedish"), "sv"},
    };
    for (const auto& [Name, Code] : Fixed) Add(QString::fromLatin1(Name), QString::fromLatin1(Code));
}

void TGTLanguageList::SetInstalledOnly(bool Value)
{
    // The same value loads nothing, so this call can't serve to refresh the names after a change
    // of language.
    if (Value == FInstalledOnly) return;
    FInstalledOnly = Value;
    LoadLanguages();
}

QString TGTLanguageList::getCode(const QString& Name) const
{
    // Names are compared as displayed, in the language they were loaded in; of equal names the
    // first counts.
    const qsizetype i = FNames.indexOf(Name);
    return i >= 0 ? FCodes[i] : QString();
}

QString TGTLanguageList::getName(const QString& Code) const
{
    // The exact code is tried first, so "pt_BR" isn't cut to "pt" when it is listed itself.
    qsizetype i = FCodes.indexOf(Code);
    if (i < 0 && Code.size() > 2) i = FCodes.indexOf(Code.left(2));
    return i >= 0 ? FNames[i] : QString();
}
