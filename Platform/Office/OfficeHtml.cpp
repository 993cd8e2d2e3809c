#include "Platform/Office/OfficeHtml.h"

#include "Common/xFileUtil.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Office/OfficeSession.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>

namespace {

// Elements taken out with their tags (their content stays, except a
// script's): they run or load something or change where addresses point.
bool IsDroppedElement(const QString& Name)
{
    static const QSet<QString> Set{
        QStringLiteral("link"),  QStringLiteral("base"),   QStringLiteral("param"), QStringLiteral("audio"),
        QStringLiteral("video"), QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("meta"),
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
                if (Name == QLatin1String("href") && (!LinkElement || IsScriptAddress(Value))) continue;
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
    TRewriter Rewriter(Pictures);
    QString Out = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n");
    qsizetype Last = 0;
    QString Open; // "script" or "style" while inside one
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        const QString Text = Html.mid(Last, T.Start - Last);
        if (Open == QLatin1String("style")) Out += InertStyle(Text);
        else if (Open.isEmpty()) Out += Text;
        Last = T.End;
        if (!Open.isEmpty() && !(T.Closing && T.Name == Open)) return true;
        if ((T.Name == QLatin1String("script") || T.Name == QLatin1String("style")) && !T.SelfClosing)
            Open = T.Closing ? QString() : T.Name;
        if (!IsDroppedElement(T.Name)) Out += Rewriter.Tag(T);
        return true;
    });
    if (Open.isEmpty()) Out += Html.mid(Last);
    else if (Open == QLatin1String("style")) Out += InertStyle(Html.mid(Last));
    return Out;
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
