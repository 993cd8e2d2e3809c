/*
 * Finds the url() values holding a cid: reference in style text with one shared pattern, to list
 * the references or replace them in one pass.
 */
#include "Platform/Html/StylePictures.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& StylePictureUrl()
{
    // The closing quote must repeat the opening one, or both be absent: url('cid:a') captures
    // cid:a, url('cid:a") is no match.
    static const QRegularExpression Url(QStringLiteral(R"re(url\(\s*(["']?)\s*(cid:[^"'()\s]+)\s*\1\s*\))re"),
                                        QRegularExpression::CaseInsensitiveOption);
    return Url;
}

} // namespace

QStringList StylePictureReferences(const QString& Css)
{
    QStringList Refs;
    if (!Css.contains(QLatin1String("cid:"), Qt::CaseInsensitive)) return Refs;
    for (auto It = StylePictureUrl().globalMatch(Css); It.hasNext();) Refs << It.next().captured(2);
    return Refs;
}

QString ReplaceStylePictures(const QString& Css, const std::function<QString(const QString& Reference)>& Address)
{
    if (!Css.contains(QLatin1String("cid:"), Qt::CaseInsensitive)) return Css;
    QString Out;
    qsizetype From = 0;
    for (auto It = StylePictureUrl().globalMatch(Css); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const QString A = Address(M.captured(2));
        // From stays put, so this url() is copied unchanged with the text before the next
        // replacement, or with the tail.
        if (A.isEmpty()) continue;
        Out += Css.mid(From, M.capturedStart() - From) + QStringLiteral("url(") + A + u')';
        From = M.capturedEnd();
    }
    // A match ends past 0, so From is 0 only when nothing was replaced.
    return From == 0 ? Css : Out + Css.mid(From);
}
