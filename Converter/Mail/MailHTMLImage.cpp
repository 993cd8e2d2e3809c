/*
 * Decides whether the HTML body of a message refers to an attachment. IsHTMLNeedImage gathers the
 * body's references when the message changes and reuses them for its further attachments.
 * MatchAttachReference then compares them with the attachment's content ID, file name and
 * location, using URLDecode for the file name.
 */
#include "Converter/Mail/MailHTMLImage.h"

#include "Common/TxmlNode.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Html/StylePictures.h"

#include <QRegularExpression>

// Works on bytes: "a%20b+c" gives "a b c", "100%%" gives "100%", and "%C3%A9" gives two bytes that
// the caller then reads as UTF-8. From the first bad escape on nothing more is decoded, so
// "a+5%zz+1" gives "a 5%zz+1".
QByteArray URLDecode(const QByteArray& S)
{
    QByteArray R;
    R.reserve(S.size());
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = S[i];
        if (c == '+') {
            R += ' ';
        } else if (c == '%' && i + 1 < n && S[i + 1] == '%') {
            R += '%';
            ++i;
        } else if (c == '%' && i + 2 < n && isxdigit(uchar(S[i + 1])) && isxdigit(uchar(S[i + 2]))) {
            R += char(QByteArray(S.constData() + i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else if (c == '%') {
            // Not an escape: the rest is copied as it stands.
            R += S.mid(i);
            break;
        } else {
            R += c;
        }
    }
    return R;
}

bool MatchAttachReference(const QString& Reference, const IMailAttachPtr& Attach)
{
    if (Reference.isEmpty() || !Attach) return false;
    auto Same = [&Reference](const QString& S) { return Reference.compare(S, Qt::CaseInsensitive) == 0; };
    const QString ID = Attach->ContentID();
    if (!ID.isEmpty() && (Same(QStringLiteral("cid:") + ID) || Same(QStringLiteral("\\htmlbase ") + ID))) return true;
    const QString Name = Attach->FileName();
    if (!Name.isEmpty()) {
        const QString Decoded = QString::fromUtf8(URLDecode(Reference.toUtf8()));
        if (Name.compare(Decoded, Qt::CaseInsensitive) == 0 || Same(QStringLiteral("\\htmlbase ") + Name)) return true;
    }
    // The location is compared with the reference as written and after XMLUnescape, but not after
    // URLDecode.
    const QString Location = Attach->ContentLocation();
    if (!Location.isEmpty() && (Same(Location) || Location.compare(XMLUnescape(Reference), Qt::CaseInsensitive) == 0))
        return true;
    return false;
}

bool TMailHTMLImage::IsHTMLNeedImage(const IMailMessagePtr& Msg, const IMailAttachPtr& Attach)
{
    // The message pointer is the cache key: a body changed behind the same pointer is not scanned
    // again. The lists are cleared first, so no reference of the previous message can match.
    if (Msg != FMsg) {
        FMsg = Msg;
        FImages.clear();
        FVML.clear();
        FStyled.clear();
        const QString Html = Msg ? Msg->Body(mbtHTML) : QString();
        if (!Html.isEmpty()) {
            qsizetype StyleStart = -1; // where the content of a style element begins
            ScanHtmlTags(Html, [&](const THtmlTag& T) {
                if (!T.Closing && T.Name == QLatin1String("img")) FImages.push_back({T.Attr(QStringLiteral("src")), T.Attr(QStringLiteral("alt"))});
                if (!T.Closing) FStyled << StylePictureReferences(T.Attr(QStringLiteral("style")));
                if (T.Name == QLatin1String("style")) {
                    // The content runs from the end of the opening tag to the start of the closing
                    // one; a closing tag without an opening one finds -1 and is passed over.
                    if (T.Closing && StyleStart >= 0) FStyled << StylePictureReferences(Html.mid(StyleStart, T.Start - StyleStart));
                    StyleStart = T.Closing ? -1 : T.End;
                }
                return true;
            });
            static const QRegularExpression VML(QStringLiteral("<v:imagedata.*src=(.*)/>"));
            for (auto It = VML.globalMatch(Html); It.hasNext();) {
                QString Src = It.next().captured(1);
                // The pattern captures the quotes too. The size check keeps a lone quote, which
                // both starts and ends the text, from counting as a pair.
                if (Src.size() >= 2 && Src.startsWith(QLatin1Char('"')) && Src.endsWith(QLatin1Char('"'))) Src = Src.mid(1, Src.size() - 2);
                FVML << Src;
            }
        }
    }
    for (const TImage& I : FImages)
        if (MatchAttachReference(I.Src, Attach) || MatchAttachReference(I.Alt, Attach)) return true;
    for (const QStringList* L : {&FVML, &FStyled})
        for (const QString& S : *L)
            if (MatchAttachReference(S, Attach)) return true;
    return false;
}
