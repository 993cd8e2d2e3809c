#include "Platform/Office/OfficeHtml.h"

#include "Common/xFileUtil.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Office/OfficeSession.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>

namespace {

// Elements taken out with their tags (their content stays, except a
// script's): they run or load something or change where addresses point.
// So do noscript and noembed: what they hold is what a browser without
// scripts or plugins shows, and the office program fails on them.
bool IsDroppedElement(const QString& Name)
{
    static const QSet<QString> Set{
        QStringLiteral("link"),  QStringLiteral("base"),   QStringLiteral("param"), QStringLiteral("audio"),
        QStringLiteral("video"), QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("meta"),
        QStringLiteral("noscript"), QStringLiteral("noembed"),
    };
    return IsActiveElement(Name) || Set.contains(Name);
}

// Attributes that name something to load, whatever the element.
const QSet<QString>& DroppedAttributes()
{
    static const QSet<QString> Set{
        QStringLiteral("srcset"), QStringLiteral("lowsrc"), QStringLiteral("dynsrc"), QStringLiteral("poster"),
        QStringLiteral("longdesc"), QStringLiteral("data"), QStringLiteral("codebase"), QStringLiteral("archive"),
        QStringLiteral("classid"), QStringLiteral("manifest"), QStringLiteral("profile"), QStringLiteral("formaction"),
        QStringLiteral("action"), QStringLiteral("xmlns"),
    };
    return Set;
}

QString DecodeAttribute(QString Value)
{
    Value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    Value.replace(QLatin1String("&#39;"), QLatin1String("'"));
    Value.replace(QLatin1String("&lt;"), QLatin1String("<"));
    Value.replace(QLatin1String("&gt;"), QLatin1String(">"));
    Value.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return Value.trimmed();
}

// Style text without any address or import.
QString InertStyle(QString Css)
{
    static const QRegularExpression Url(QStringLiteral(R"(url\s*\([^)]*\)?)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Import(QStringLiteral(R"(@import[^;]*;?)"), QRegularExpression::CaseInsensitiveOption);
    Css.replace(Url, QStringLiteral("none"));
    Css.replace(Import, QString());
    return Css;
}

class TRewriter {
public:
    explicit TRewriter(const TOfficePictureLookup& Pictures) : FPictures(Pictures) {}

    // The data address of a picture reference; empty when there is none.
    QString Picture(const QString& Written)
    {
        const QString Reference = DecodeAttribute(Written);
        if (Reference.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) return Reference;
        if (Reference.isEmpty() || !FPictures) return {};
        if (const auto It = FDone.constFind(Reference); It != FDone.constEnd()) return It.value();
        QByteArray Data;
        QString Address;
        if (FPictures(Reference, Data)) {
            const QString Type = OfficePictureType(Data);
            if (!Type.isEmpty())
                Address = QStringLiteral("data:") + Type + QStringLiteral(";base64,") + QString::fromLatin1(Data.toBase64());
        }
        FDone.insert(Reference, Address);
        return Address;
    }

    QString Tag(const THtmlTag& T)
    {
        QString Out = QStringLiteral("<");
        if (T.Closing) Out += u'/';
        Out += T.Name;
        if (!T.Closing) {
            const bool ImageElement = T.Name == QLatin1String("img") || T.Name == QLatin1String("input");
            const bool LinkElement = T.Name == QLatin1String("a") || T.Name == QLatin1String("area");
            for (const auto& [Name, Value] : T.Attributes) {
                QString V = Value;
                if (IsEventAttribute(Name) || DroppedAttributes().contains(Name)) continue;
                if (Name == QLatin1String("href") && (!LinkElement || IsActiveLinkTarget(Value))) continue;
                if (Name == QLatin1String("src") || Name == QLatin1String("background")) {
                    if (Name == QLatin1String("src") && !ImageElement) continue;
                    V = Picture(Value);
                    if (V.isEmpty()) continue;
                } else if (Name == QLatin1String("style")) {
                    V = InertStyle(V);
                }
                V.replace(u'"', QLatin1String("&quot;"));
                Out += u' ' + Name + QStringLiteral("=\"") + V + u'"';
            }
            if (T.SelfClosing) Out += QStringLiteral(" /");
        }
        return Out + u'>';
    }

private:
    const TOfficePictureLookup& FPictures;
    QHash<QString, QString> FDone;
};

// The office program reads the content of some raw-text elements (textarea,
// plaintext, noframes) as markup, and the content of those whose tags go
// (iframe, noscript, noembed) is shown: every such content is cleaned as
// markup too, but a script's, which goes, and a style's, which is made inert.
class TCleaner {
public:
    explicit TCleaner(const TOfficePictureLookup& Pictures) : FRewriter(Pictures) {}

    // Raw text inside raw text is cleaned this deep; deeper, its markup is
    // made text.
    static constexpr int kMaxDepth = 8;

    QString Run(const QString& Html, int Depth = 0)
    {
        QString Out;
        bool Joined = false; // something was left out just before what comes next
        auto Put = [&](const QString& Text) {
            if (Text.isEmpty()) return;
            // A "<" left before what was taken out must not begin a tag
            // with what follows it ("<" + "a href=...>").
            if (Joined && Out.endsWith(u'<')) {
                Out.chop(1);
                Out += QLatin1String("&lt;");
            }
            Joined = false;
            Out += Text;
        };
        QString Raw; // the raw-text element whose content comes next
        auto PutContent = [&](const QString& Text) {
            if (Raw.isEmpty()) Put(Text);
            else if (Raw == QLatin1String("script")) Joined = true;
            else if (Raw == QLatin1String("style")) Put(InertStyle(Text));
            else if (Depth < kMaxDepth) Put(Run(Text, Depth + 1));
            else Put(QString(Text).replace(u'<', QLatin1String("&lt;")));
        };
        qsizetype Last = 0;
        ScanHtmlTags(Html, [&](const THtmlTag& T) {
            PutContent(Html.mid(Last, T.Start - Last));
            Last = T.End;
            Raw = !T.Closing && T.Complete && IsRawTextElement(T.Name) ? T.Name : QString();
            if (IsDroppedElement(T.Name)) Joined = true;
            else Put(FRewriter.Tag(T));
            return true;
        });
        PutContent(Html.mid(Last));
        return Out;
    }

private:
    TRewriter FRewriter;
};

} // namespace

QString OfficePictureType(const QByteArray& Data)
{
    if (Data.startsWith("GIF87a") || Data.startsWith("GIF89a")) return QStringLiteral("image/gif");
    if (Data.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (Data.startsWith("\xff\xd8\xff")) return QStringLiteral("image/jpeg");
    return {};
}

QString SelfContainedHtml(const QString& Html, const TOfficePictureLookup& Pictures)
{
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n")
           + TCleaner(Pictures).Run(Html);
}

QString HtmlWithPicturesInside(const QString& Html, const TOfficePictureLookup& Pictures)
{
    QString Out;
    qsizetype Pos = 0;
    QHash<QString, QString> Done;  // address of each reference met
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        if (T.Closing) return true;
        const bool ImageElement = T.Name == QLatin1String("img") || T.Name == QLatin1String("input");
        for (qsizetype i = 0; i < T.Attributes.size(); ++i) {
            const QString& Name = T.Attributes[i].first;
            const auto [From, To] = T.ValueRanges.value(i, {-1, -1});
            if (From < 0 || !((Name == QLatin1String("src") && ImageElement) || Name == QLatin1String("background"))) continue;
            const QString Reference = DecodeAttribute(T.Attributes[i].second);
            if (Reference.isEmpty() || Reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) continue;
            auto It = Done.constFind(Reference);
            if (It == Done.constEnd()) {
                QByteArray Data;
                QString Address;
                if (Pictures(Reference, Data) && !Data.isEmpty()) {
                    QString Type = OfficePictureType(Data);
                    if (Type.isEmpty()) Type = QMimeDatabase().mimeTypeForData(Data).name();
                    Address = QStringLiteral("data:") + Type + QStringLiteral(";base64,") + QString::fromLatin1(Data.toBase64());
                }
                It = Done.insert(Reference, Address);
            }
            if (It->isEmpty()) continue;
            // An address written without quotes gets them.
            const bool Quoted = From > 0 && (Html.at(From - 1) == u'"' || Html.at(From - 1) == u'\'');
            Out += QStringView(Html).mid(Pos, From - Pos);
            Out += Quoted ? *It : u'"' + *It + u'"';
            Pos = To;
        }
        return true;
    });
    if (Pos == 0) return Html;
    return Out + Html.mid(Pos);
}

void ConvertHtmlThroughOffice(const QString& Html, const TOfficePictureLookup& Pictures, const QString& Dest,
                              TOfficeFormat Format, const TOfficePaper* Paper)
{
    const QString Temp = GetTempFileNameEx(QStringLiteral("html"));
    auto Remove = qScopeGuard([&] { QFile::remove(Temp); });
    QFile F(Temp);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(SelfContainedHtml(Html, Pictures).toUtf8()) < 0)
        throw EInOutError(QStringLiteral("Cannot write the temporary file \"%1\"").arg(Temp));
    F.close();
    TOfficeSession::Instance().Convert(Temp, TOfficeInput::HTML, Dest, Format, Paper);
}

TOfficePictureLookup FolderPictures(const QString& Folder)
{
    const QString Root = QDir(Folder).canonicalPath();
    return [Root](const QString& Reference, QByteArray& Data) {
        QString Ref = Reference;
        if (Ref.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) Ref = Ref.mid(5);
        if (Root.isEmpty() || Ref.isEmpty() || Ref.startsWith(u'/') || Ref.contains(QLatin1String("://"))) return false;
        Ref = QUrl::fromPercentEncoding(Ref.section(u'?', 0, 0).section(u'#', 0, 0).toUtf8());
        const QString Path = QFileInfo(Root + u'/' + Ref).canonicalFilePath();
        if (Path.isEmpty() || !Path.startsWith(Root + u'/')) return false;
        QFile F(Path);
        if (F.size() > (qint64(64) << 20) || !F.open(QIODevice::ReadOnly)) return false;
        Data = F.readAll();
        return true;
    };
}

QString OutputTempName(const TOutputFile& Out)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(Out.handle())).symLinkTarget();
}
