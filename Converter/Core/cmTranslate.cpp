/*
 * Keeps one process-wide translator behind an atomic pointer, so it can be set while other threads
 * translate.
 */
#include "Converter/Core/cmTranslate.h"

#include <atomic>

namespace {
std::atomic<TTranslateProc> GTranslate{nullptr};
}

void SetTranslateProc(TTranslateProc Proc)
{
    GTranslate = Proc;
}

QString Translate(const QString& Text)
{
    // Loaded once, so the pointer tested is the pointer called.
    const TTranslateProc P = GTranslate;
    return P ? P(Text) : Text;
}

QString TranslateMsg(const QString& Text)
{
    QString S = Translate(Text);
    S.replace(QLatin1String("/n"), QLatin1String("\n"));
    return S;
}
