#pragma once
// The translation of texts shown to the user. Until a translator is
// installed (by the language support at start-up), a text is its own
// translation. "/n" in a translated message stands for a line break.

#include <QString>

using TTranslateProc = QString (*)(const QString& Text);

void SetTranslateProc(TTranslateProc Proc);
QString Translate(const QString& Text);
// Translate, then "/n" made into a line break.
QString TranslateMsg(const QString& Text);

// Marks an English text for the catalogues without translating it: the text
// is kept in English (a column's label, a form's caption) and translated
// where it is shown. scripts/update-translations.sh collects these marks.
#define N_(Text) QStringLiteral(Text)
