#include "Platform/Office/OfficeHtml.h"

#include "Common/xFileUtil.h"
#include "Platform/Html/HtmlActiveContent.h"
#include "Platform/Html/HtmlTags.h"
#include "Platform/Html/StylePictures.h"
#include "Platform/Office/OfficeFiles.h"
#include "Platform/Office/OfficeSession.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <zlib.h>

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

// A link the document keeps: one SafeLinkAddress lets through, a jump
// within the document, or the caller's own link to a file beside the
// output ("file:" and a path that is not relative; a message's were taken
// out before). Any other target, a relative one too, keeps its text only:
// a relative one would be read beside the file the office program is
// given, in our private temporary folder, and the output would name it.
bool IsKeptLink(const QString& Value)
{
    return IsInDocumentLink(Value) || !SafeLinkAddress(Value).isEmpty()
           || (IsFileLinkTarget(Value) && !IsRelativeLinkTarget(Value));
}

// A link's target as the office program is given it: plain ASCII that it
// keeps as it is. Its HTML import drops targets that hold user information
// and decodes escapes of characters outside ASCII, and its DOCX export
// decodes every escape, so that "%22" became a quote that ends the
// target. The helper (office_helper.py, LINK_PLACEHOLDER) puts the target
// itself in the stored document.
QString LinkPlaceholder(const QString& Target)
{
    return QStringLiteral("http://wendlore-link.invalid/") + QString::fromLatin1(Target.toUtf8().toHex());
}

// Why a picture is left out of the document.
const QString kEmpty = QStringLiteral("it is empty");
const QString kUnreadable = QStringLiteral("it can not be read");
const QString kOfficeUnreadable = QStringLiteral("the office program can not read it");

// The bytes of a "data:" address, none when it holds none.
QByteArray DataAddressBytes(const QString& Address)
{
    const qsizetype Comma = Address.indexOf(u',');
    if (Comma < 0) return {};
    const QByteArray Payload = Address.mid(Comma + 1).toLatin1();
    return Address.left(Comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
               ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(Payload))
               : QByteArray::fromPercentEncoding(Payload);
}

// The picture our decoder of Format reads of Data; a null one when it
// can't read it whole.
QImage Decoded(const QByteArray& Data, const QByteArray& Format)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, Format);
    Reader.setDecideFormatFromContent(false);
    QImage Image;
    return Reader.read(&Image) ? Image : QImage();
}

// Whether a PNG's chunks are whole: each one's CRC right, its image data
// one zlib stream that ends with its checksum right. Our decoder forgives
// a wrong checksum at the end of the stream, once the rows are whole; the
// office program need not.
bool WholePng(const QByteArray& Data)
{
    z_stream Stream{};
    if (inflateInit(&Stream) != Z_OK) return false;
    const auto End = qScopeGuard([&] { inflateEnd(&Stream); });
    bool Ended = false; // the image data's stream
    char Out[65536];
    const auto* Bytes = reinterpret_cast<const uchar*>(Data.constData());
    for (qsizetype At = 8; At + 12 <= Data.size();) {
        const quint32 Length = qFromBigEndian<quint32>(Bytes + At);
        if (Length > quint64(Data.size() - At - 12)) return false;
        const uchar* Kind = Bytes + At + 4;
        if (crc32(0, Kind, Length + 4) != qFromBigEndian<quint32>(Bytes + At + 8 + Length)) return false;
        const QByteArrayView Name(Kind, 4);
        if (Name == "IEND") return Ended;
        if (Name == "IDAT") {
            if (Ended) return false;
            Stream.next_in = const_cast<uchar*>(Kind + 4);
            Stream.avail_in = Length;
            while (Stream.avail_in > 0 && !Ended) {
                Stream.next_out = reinterpret_cast<Bytef*>(Out);
                Stream.avail_out = sizeof Out;
                const int R = inflate(&Stream, Z_NO_FLUSH);
                if (R == Z_STREAM_END) Ended = true;
                else if (R != Z_OK) return false;
            }
            // Bytes after the stream's end.
            if (Ended && Stream.avail_in > 0) return false;
        }
        At += 12 + qsizetype(Length);
    }
    return false;
}

// Whether a reference of a drawing leads inside it: to a part of it
// ("#id"), or to a picture of another kind held in a "data:" address, read
// as QtSvg reads it (after its last "base64,").
bool InnerReference(QStringView Value)
{
    Value = Value.trimmed();
    if (Value.startsWith(u'#')) return true;
    if (!Value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return false;
    const qsizetype At = Value.lastIndexOf(QLatin1String("base64,"));
    if (At < 0) return false;
    QByteArray Payload = QByteArray::fromBase64(Value.mid(At + 7).toLatin1());
    QBuffer Buffer(&Payload);
    Buffer.open(QIODevice::ReadOnly);
    const QByteArray Format = QImageReader::imageFormat(&Buffer);
    return !Format.isEmpty() && !Format.startsWith("svg");
}

// A drawing as our decoder may read it: its references that lead outside
// it go. QtSvg draws in a picture a drawing names by its path
// ("/home/..."), one of the user's files; a browser that shows a drawing
// as a picture loads nothing. Empty when it is not well-formed.
QByteArray InertDrawing(const QByteArray& Svg)
{
    QXmlStreamReader In(Svg);
    In.setNamespaceProcessing(false);
    QByteArray Out;
    QXmlStreamWriter Writer(&Out);
    while (!In.atEnd()) {
        switch (In.readNext()) {
        case QXmlStreamReader::Invalid: return {};
        // Its declarations stay behind: entities are read into the text.
        case QXmlStreamReader::DTD: break;
        case QXmlStreamReader::StartElement: {
            QXmlStreamAttributes Kept;
            for (const QXmlStreamAttribute& A : In.attributes()) {
                const QStringView Name = A.qualifiedName();
                if (!(Name == QLatin1String("href") || Name.endsWith(QLatin1String(":href"))) || InnerReference(A.value()))
                    Kept.append(Name.toString(), A.value().toString());
            }
            // A picture that led outside is none.
            const QStringView Element = In.qualifiedName();
            if (Kept.size() < In.attributes().size()
                && (Element == QLatin1String("image") || Element.endsWith(QLatin1String(":image")))) {
                In.skipCurrentElement();
                break;
            }
            Writer.writeStartElement(Element.toString());
            Writer.writeAttributes(Kept);
            break;
        }
        default: Writer.writeCurrentToken(In);
        }
    }
    return In.hasError() ? QByteArray() : Out;
}

// The bytes the office program gets for a picture: its own when they are
// GIF, PNG or JPEG our decoders read whole; else, when our decoders read it
// (another kind, a drawing, a PNG whose checksums fail), a PNG of what they
// read. Empty when they can't read it. Type gets the type of the bytes.
QByteArray OfficePictureBytes(const QByteArray& Data, QString& Type)
{
    Type = OfficePictureType(Data);
    QImage Image;
    if (!Type.isEmpty()) {
        Image = Decoded(Data, Type.section(u'/', 1).toLatin1());
        if (Image.isNull()) return {};
        if (Type != QLatin1String("image/png") || WholePng(Data)) return Data;
    } else {
        QByteArray Copy = Data;
        QBuffer Buffer(&Copy);
        Buffer.open(QIODevice::ReadOnly);
        const QByteArray Format = QImageReader::imageFormat(&Buffer);
        // A compressed drawing can't be made inert; no browser shows one.
        if (Format.isEmpty() || Format == "svgz") return {};
        Image = Format == "svg" ? Decoded(InertDrawing(Data), Format) : Decoded(Data, Format);
        if (Image.isNull()) return {};
    }
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, "png");
    if (!Writer.write(Image)) return {};
    Type = QStringLiteral("image/png");
    return Png;
}

class TRewriter {
public:
    // HoldLinks: targets as placeholders (LinkPlaceholder), but jumps
    // within the document. Met gets the pictures met.
    TRewriter(const TOfficePictureLookup& Pictures, bool HoldLinks, QList<TOfficePicture>* Met)
        : FPictures(Pictures), FHoldLinks(HoldLinks), FMet(Met)
    {
    }

    // The data address of a picture reference, empty when there is none;
    // Name gets the picture's name in the document.
    QString Picture(const QString& Written, QString* Name = nullptr)
    {
        const QString Reference = DecodeAttribute(Written);
        if (Reference.isEmpty()) return {};
        auto It = FDone.constFind(Reference);
        if (It == FDone.constEnd()) It = FDone.insert(Reference, Carried(Reference));
        if (Name) *Name = It->Name;
        return It->Address;
    }

    QString Tag(const THtmlTag& T)
    {
        QString Out = QStringLiteral("<");
        if (T.Closing) Out += u'/';
        Out += T.Name;
        if (!T.Closing) {
            const bool ImageElement = T.Name == QLatin1String("img") || T.Name == QLatin1String("input");
            const bool LinkElement = T.Name == QLatin1String("a") || T.Name == QLatin1String("area");
            QString Shown; // the name of the picture an image shows
            for (const auto& [Name, Value] : T.Attributes) {
                QString V = Value;
                if (IsEventAttribute(Name) || DroppedAttributes().contains(Name)) continue;
                // An image is named by its picture alone.
                if (ImageElement && Name == QLatin1String("name")) continue;
                if (Name == QLatin1String("href")) {
                    if (!LinkElement || !IsKeptLink(Value)) continue;
                    // As every output writes it: the office program reads
                    // other forms as paths beside the file it is given.
                    const QString Safe = SafeLinkAddress(Value);
                    if (FHoldLinks && !IsInDocumentLink(Value))
                        V = LinkPlaceholder(Safe.isEmpty() ? DecodeAttribute(Value) : Safe);
                    else if (!Safe.isEmpty())
                        V = QString(Safe).replace(u'&', QLatin1String("&amp;"));
                } else if (Name == QLatin1String("src") || Name == QLatin1String("background")) {
                    if (Name == QLatin1String("src") && !ImageElement) continue;
                    V = Picture(Value, Name == QLatin1String("src") ? &Shown : nullptr);
                    if (V.isEmpty()) continue;
                } else if (Name == QLatin1String("style")) {
                    V = InertStyle(V);
                }
                V.replace(u'"', QLatin1String("&quot;"));
                Out += u' ' + Name + QStringLiteral("=\"") + V + u'"';
            }
            if (!Shown.isEmpty()) Out += QStringLiteral(" name=\"") + Shown + u'"';
            if (T.SelfClosing) Out += QStringLiteral(" /");
        }
        return Out + u'>';
    }

private:
    struct TCarried {
        QString Address;
        QString Name;
    };

    // A picture the document carries inside (a "data:" address of its own,
    // or one made of the bytes looked up), as the office program may read
    // it (OfficePictureBytes), named by those bytes. A reference that finds
    // no picture is none; one whose picture can't be shown is met, and left
    // out.
    TCarried Carried(const QString& Reference)
    {
        QByteArray Data;
        if (Reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) Data = DataAddressBytes(Reference);
        else if (!FPictures || !FPictures(Reference, Data)) return {};
        QString Type;
        const QByteArray Shown = Data.isEmpty() ? QByteArray() : OfficePictureBytes(Data, Type);
        TOfficePicture Met{Reference, {}, {}};
        if (Shown.isEmpty()) {
            Met.LeftOut = Data.isEmpty() ? kEmpty : kUnreadable;
            if (FMet) FMet->append(Met);
            return {};
        }
        Met.Name = QStringLiteral("picture ")
                   + QString::fromLatin1(QCryptographicHash::hash(Shown, QCryptographicHash::Sha1).toHex().left(16));
        if (FMet) FMet->append(Met);
        return {QStringLiteral("data:") + Type + QStringLiteral(";base64,") + QString::fromLatin1(Shown.toBase64()), Met.Name};
    }

    const TOfficePictureLookup& FPictures;
    const bool FHoldLinks;
    QList<TOfficePicture>* FMet;
    QHash<QString, TCarried> FDone;
};

// Text as written between tags, without comments and declarations, its
// blanks collapsed as a browser shows them.
QString ShownText(const QString& Between)
{
    QString Text;
    qsizetype From = 0;
    for (qsizetype i = NextHtmlDeclaration(Between, 0); i >= 0; i = NextHtmlDeclaration(Between, From)) {
        Text += QStringView(Between).mid(From, i - From);
        From = HtmlDeclarationEnd(Between, i);
    }
    Text += QStringView(Between).mid(From);
    return Text.simplified();
}

// An attribute value as written, as text of the document: its references
// stay, so only "<" must not begin a tag.
QString AttributeAsText(const QString& Value)
{
    return QString(Value).replace(u'<', QLatin1String("&lt;")).simplified();
}

// Form controls become the text they show: the office program makes
// controls of them, which in a DOCX are ActiveX controls Word asks about
// before it opens the document. The tags of form, button and textarea go
// (a button's label and a textarea's content stay); an input shows its
// value, a check box or radio button its state; a select shows its
// selected options, else its first.
bool IsFormElement(const QString& Name)
{
    return Name == QLatin1String("form") || Name == QLatin1String("button") || Name == QLatin1String("textarea")
           || Name == QLatin1String("select");
}

// The text an input element shows; an image button stays a picture (Picture).
QString InputText(const THtmlTag& T, bool& Picture)
{
    const QString Type = DecodeAttribute(T.Attr(QStringLiteral("type"))).toLower();
    Picture = Type == QLatin1String("image");
    const bool Checked = T.HasAttr(QStringLiteral("checked"));
    if (Type == QLatin1String("checkbox")) return Checked ? QStringLiteral("\u2612") : QStringLiteral("\u2610");
    if (Type == QLatin1String("radio")) return Checked ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB");
    // What shows no text of its own, or hides it.
    static const QSet<QString> Silent{QStringLiteral("hidden"), QStringLiteral("password"), QStringLiteral("file"),
                                      QStringLiteral("image"),  QStringLiteral("color"),    QStringLiteral("range")};
    if (Silent.contains(Type)) return {};
    return AttributeAsText(T.Attr(QStringLiteral("value")));
}

// The options of a select element, read up to its end, and the text that
// stands for them.
class TSelect {
public:
    bool Open() const { return FOpen; }

    void Start(const THtmlTag& T)
    {
        *this = TSelect();
        FOpen = true;
        FMultiple = T.HasAttr(QStringLiteral("multiple"));
    }

    void Text(const QString& Between)
    {
        if (FInOption) FOption += u' ' + ShownText(Between);
    }

    // A tag inside the select; false when it ends the select (an end tag of
    // it, or a start tag a browser ends it with), which is then for the
    // caller to write.
    bool Tag(const THtmlTag& T)
    {
        static const QSet<QString> Ending{QStringLiteral("select"), QStringLiteral("input"),
                                          QStringLiteral("textarea"), QStringLiteral("keygen")};
        if (T.Name == QLatin1String("select") || (!T.Closing && Ending.contains(T.Name))) return false;
        if (T.Name == QLatin1String("option") || T.Name == QLatin1String("optgroup")) {
            EndOption();
            if (T.Name == QLatin1String("option") && !T.Closing) {
                FInOption = true;
                FSelected = T.HasAttr(QStringLiteral("selected"));
                FLabel = T.HasAttr(QStringLiteral("label")) ? AttributeAsText(T.Attr(QStringLiteral("label"))) : QString();
            }
        }
        return true;
    }

    // What the select shows; it is closed.
    QString Shown()
    {
        EndOption();
        FOpen = false;
        if (FChosen.isEmpty() && !FMultiple && !FFirst.isEmpty()) return FFirst;
        return FChosen.join(QStringLiteral(", "));
    }

private:
    void EndOption()
    {
        if (!FInOption) return;
        const QString Shown = FLabel.isEmpty() ? FOption.simplified() : FLabel;
        if (FFirst.isEmpty()) FFirst = Shown;
        if (FSelected && !Shown.isEmpty()) FChosen << Shown;
        FInOption = false;
        FOption.clear();
    }

    bool FOpen = false;
    bool FMultiple = false;
    bool FInOption = false;
    bool FSelected = false;
    QString FOption;
    QString FLabel;
    QString FFirst;
    QStringList FChosen;
};

// The office program reads the content of some raw-text elements (textarea,
// plaintext, noframes) as markup, and the content of those whose tags go
// (iframe, noscript, noembed) is shown: every such content is cleaned as
// markup too, but a script's, which goes, and a style's, which is made inert.
class TCleaner {
public:
    TCleaner(const TOfficePictureLookup& Pictures, bool HoldLinks, QList<TOfficePicture>* Met)
        : FRewriter(Pictures, HoldLinks, Met)
    {
    }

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
        TSelect Select;
        auto PutContent = [&](const QString& Text) {
            if (Select.Open()) {
                if (Raw.isEmpty()) Select.Text(Text);
            } else if (Raw.isEmpty()) {
                Put(Text);
            } else if (Raw == QLatin1String("script")) {
                Joined = true;
            } else if (Raw == QLatin1String("style")) {
                Put(InertStyle(Text));
            } else if (Depth < kMaxDepth) {
                Put(Run(Text, Depth + 1));
            } else {
                Put(QString(Text).replace(u'<', QLatin1String("&lt;")));
            }
        };
        // What stands for something left out: a "<" before it must not
        // begin a tag with it either.
        auto PutInstead = [&](const QString& Text) {
            Joined = true;
            Put(Text);
        };
        // Template elements are left out with what they hold, as a browser
        // shows nothing of them; this many are open.
        int Templates = 0;
        qsizetype Last = 0;
        ScanHtmlTags(Html, [&](const THtmlTag& T) {
            if (Templates > 0) Joined = true;
            else PutContent(Html.mid(Last, T.Start - Last));
            Last = T.End;
            Raw = !T.Closing && T.Complete && IsRawTextElement(T.Name) ? T.Name : QString();
            if (T.Name == QLatin1String("template")) {
                if (!T.Closing) ++Templates;
                else if (Templates > 0) --Templates;
                Joined = true;
                return true;
            }
            if (Templates > 0) return true;
            if (Select.Open()) {
                if (Select.Tag(T)) return true;
                PutInstead(Select.Shown());
            }
            if (T.Name == QLatin1String("select") && !T.Closing) {
                Select.Start(T);
            } else if (T.Name == QLatin1String("input") && !T.Closing) {
                bool Picture = false;
                const QString Text = InputText(T, Picture);
                if (Picture) {
                    THtmlTag Image = T;
                    Image.Name = QStringLiteral("img");
                    Image.Attributes.removeIf([](const auto& A) { return A.first == QLatin1String("type"); });
                    Put(FRewriter.Tag(Image));
                } else {
                    PutInstead(Text);
                }
            } else if (IsDroppedElement(T.Name) || IsFormElement(T.Name)) {
                Joined = true;
            } else {
                Put(FRewriter.Tag(T));
            }
            return true;
        });
        if (Templates == 0) PutContent(Html.mid(Last));
        if (Select.Open()) PutInstead(Select.Shown());
        return Out;
    }

private:
    TRewriter FRewriter;
};

QString OfficePage(const QString& Html, const TOfficePictureLookup& Pictures, bool HoldLinks,
                   QList<TOfficePicture>* Met)
{
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n")
           + TCleaner(Pictures, HoldLinks, Met).Run(Html);
}

} // namespace

QString OfficePictureType(const QByteArray& Data)
{
    if (Data.startsWith("GIF87a") || Data.startsWith("GIF89a")) return QStringLiteral("image/gif");
    if (Data.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (Data.startsWith("\xff\xd8\xff")) return QStringLiteral("image/jpeg");
    return {};
}

QString SelfContainedHtml(const QString& Html, const TOfficePictureLookup& Pictures, QList<TOfficePicture>* Met)
{
    return OfficePage(Html, Pictures, false, Met);
}

QString HtmlWithPicturesInside(const QString& Html, const TOfficePictureLookup& Pictures)
{
    QHash<QString, QString> Done; // address of each reference met
    // The "data:" address of a reference; empty when the lookup finds none.
    auto Address = [&](const QString& Reference) -> const QString& {
        auto It = Done.constFind(Reference);
        if (It == Done.constEnd()) {
            QByteArray Data;
            QString A;
            if (Pictures(Reference, Data) && !Data.isEmpty()) {
                QString Type = OfficePictureType(Data);
                if (Type.isEmpty()) Type = QMimeDatabase().mimeTypeForData(Data).name();
                A = QStringLiteral("data:") + Type + QStringLiteral(";base64,") + QString::fromLatin1(Data.toBase64());
            }
            It = Done.insert(Reference, A);
        }
        return *It;
    };
    // A style may show a picture only by its content id.
    auto Style = [&](const QString& Css) { return ReplaceStylePictures(Css, Address); };
    QString Out;
    qsizetype Pos = 0;
    qsizetype StyleStart = -1; // where the content of a style element begins
    ScanHtmlTags(Html, [&](const THtmlTag& T) {
        if (T.Name == QLatin1String("style")) {
            const QString Css = T.Closing && StyleStart >= 0 ? Html.mid(StyleStart, T.Start - StyleStart) : QString();
            if (const QString Inside = Style(Css); Inside != Css) {
                Out += QStringView(Html).mid(Pos, StyleStart - Pos);
                Out += Inside;
                Pos = T.Start;
            }
            StyleStart = T.Closing ? -1 : T.End;
        }
        if (T.Closing) return true;
        const bool ImageElement = T.Name == QLatin1String("img") || T.Name == QLatin1String("input");
        for (qsizetype i = 0; i < T.Attributes.size(); ++i) {
            const QString& Name = T.Attributes[i].first;
            const auto [From, To] = T.ValueRanges.value(i, {-1, -1});
            if (From < 0) continue;
            if (Name == QLatin1String("style")) {
                const QString& Value = T.Attributes[i].second;
                const QString Inside = Style(Value);
                if (Inside == Value) continue;
                Out += QStringView(Html).mid(Pos, From - Pos);
                Out += Inside;
                Pos = To;
                continue;
            }
            if (!((Name == QLatin1String("src") && ImageElement) || Name == QLatin1String("background"))) continue;
            const QString Reference = DecodeAttribute(T.Attributes[i].second);
            if (Reference.isEmpty() || Reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) continue;
            const QString& A = Address(Reference);
            if (A.isEmpty()) continue;
            // An address written without quotes gets them.
            const bool Quoted = From > 0 && (Html.at(From - 1) == u'"' || Html.at(From - 1) == u'\'');
            Out += QStringView(Html).mid(Pos, From - Pos);
            Out += Quoted ? A : u'"' + A + u'"';
            Pos = To;
        }
        return true;
    });
    if (Pos == 0) return Html;
    return Out + Html.mid(Pos);
}

QList<TOfficePicture> ConvertHtmlThroughOffice(const QString& Html, const TOfficePictureLookup& Pictures,
                                               const QString& Dest, TOfficeFormat Format, const TOfficePaper* Paper)
{
    const QString Temp = GetTempFileNameEx(QStringLiteral("html"));
    auto Remove = qScopeGuard([&] { QFile::remove(Temp); });
    QList<TOfficePicture> Met;
    // A page cut short by a full disk would be converted as it is.
    WriteOfficeFile(Temp, OfficePage(Html, Pictures, true, &Met).toUtf8());
    const TOfficeLeftOut Office = TOfficeSession::Instance().Convert(Temp, TOfficeInput::HTML, Dest, Format, Paper);
    QList<TOfficePicture> LeftOut;
    for (TOfficePicture& P : Met) {
        if (P.LeftOut.isEmpty()) P.LeftOut = OfficeLeftOutReason(Office, P.Name);
        if (!P.LeftOut.isEmpty()) LeftOut << P;
    }
    return LeftOut;
}

QString OfficeLeftOutReason(const TOfficeLeftOut& LeftOut, const QString& Name)
{
    return LeftOut.Unreadable.contains(Name) ? kOfficeUnreadable : QString();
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
