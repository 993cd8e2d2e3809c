// What the office program is given of a document: pictures inside it,
// nothing it could fetch.
#include "OfficeFixtures.h"
#include "Platform/Office/OfficeHtml.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const QByteArray kPng = MakePng(4, 3);
const QByteArray kJpeg = MakeJpeg(4, 3);
// A GIF of 4 by 3 pixels: Qt writes none.
const QByteArray kGif = QByteArray::fromHex("474946383961040003008100001c2e2bb8569d806c1251dcc92c00000000040003000002"
                                            "08d488706044845a01003b");

bool Cache(const QString& Reference, QByteArray& Data)
{
    if (Reference == QLatin1String("attach://1")) Data = kPng;
    else if (Reference == QLatin1String("photo.jpeg")) Data = kJpeg;
    else if (Reference == QLatin1String("a&b.png") || Reference == QLatin1String("cid:tile@x")) Data = kPng;
    else if (Reference == QLatin1String("note.txt")) Data = "plain text";
    else return false;
    return true;
}

// A piece of HTML and the body SelfContainedHtml makes of it.
struct TRewrite {
    const char* Html;
    const char* Out;
};

// The body made of Html, after the meta element.
QString Body(const char* Html)
{
    return SelfContainedHtml(QString::fromUtf8(Html), Cache).section(u'\n', 1);
}

} // namespace

TEST(OfficeHtml, PicturesTravelInsideTheDocument)
{
    const QString Out = SelfContainedHtml(QStringLiteral("<p><img src=\"attach://1\" width=4><img src='photo.jpeg'>"
                                                         "<img src=\"a&amp;b.png\"><td background=\"attach://1\">"),
                                          Cache);
    const QString Png = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64());
    EXPECT_EQ(Out.count(Png), 3);
    // The kind is told by the bytes, not by the name's last letters.
    EXPECT_TRUE(Out.contains(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(kJpeg.toBase64())));
    EXPECT_TRUE(Out.contains(QStringLiteral("width=\"4\"")));
    EXPECT_TRUE(Out.startsWith(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")));
}

namespace {

// Png with its image data's zlib stream ending in a wrong checksum, in an
// IDAT chunk of its own (each chunk's CRC right): its rows are whole before
// the checksum comes, so our decoder warns and reads them.
QByteArray WithBadChecksum(const QByteArray& Png)
{
    // A chunk of its kind and data.
    const auto Chunk = [](const QByteArray& Body) {
        QByteArray Out(4, '\0');
        qToBigEndian<quint32>(quint32(Body.size() - 4), Out.data());
        Out += Body + QByteArray(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(Body.constData()), uInt(Body.size()))),
                              Out.data() + Out.size() - 4);
        return Out;
    };
    const qsizetype At = Png.indexOf("IDAT") - 4;
    const auto Length = qsizetype(qFromBigEndian<quint32>(Png.constData() + At));
    const QByteArray Data = Png.mid(At + 8, Length);
    return Png.left(At) + Chunk("IDAT" + Data.chopped(4)) + Chunk(QByteArray("IDAT\xde\xad\xbe\xef", 8))
           + Png.mid(At + 12 + Length);
}

// The picture of a "data:" address the document gives the image named Name.
QImage CarriedPicture(const QString& Html, const QString& Name)
{
    const QRegularExpression Image(QStringLiteral("src=\"data:([^;]*);base64,([^\"]*)\" name=\"%1\"").arg(Name));
    const QRegularExpressionMatch M = Image.match(Html);
    if (!M.hasMatch()) return {};
    EXPECT_EQ(M.captured(1), QStringLiteral("image/png")) << Name.toStdString();
    return QImage::fromData(QByteArray::fromBase64(M.captured(2).toLatin1()), "PNG");
}

} // namespace

// The office program fails on the whole document for some pictures it
// can't read (a GIF cut short), and may read nothing of pictures our
// decoders read (a PNG whose data fails its checksum, other kinds): every
// picture our decoders read is carried, as its own bytes when they are
// GIF, PNG or JPEG read whole, else as a PNG of what they read; one they
// can't read, or of no bytes, is left out and told, by whatever reference
// the document shows it. A picture carried is named by the bytes carried.
TEST(OfficeHtml, EveryPictureOurDecodersReadIsCarried)
{
    QByteArray BadCrc = kPng;
    BadCrc[BadCrc.indexOf("IEND") - 5] ^= 0x55; // the CRC of the image data
    const QImage Bands = [] {
        QImage Image(6, 5, QImage::Format_RGB32);
        Image.fill(Qt::blue);
        for (int x = 0; x < 6; ++x) Image.setPixel(x, 2, qRgb(200, 40, 20));
        return Image;
    }();
    const auto Encoded = [](const QImage& Image, const char* Format) {
        QByteArray Bytes;
        QBuffer B(&Bytes);
        B.open(QIODevice::WriteOnly);
        Image.save(&B, Format);
        return Bytes;
    };
    const QByteArray BandsPng = Encoded(Bands, "PNG");
    const QByteArray Drawing("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                             "<rect width=\"30\" height=\"20\" fill=\"#2a6\"/></svg>");
    const QString PngAddress = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64());
    enum TCarried { Own, AsPng, None };
    const struct {
        QString Reference;
        QByteArray Bytes; // what the lookup finds
        TCarried Carried;
        QString Why;
        QImage Shows; // what a picture carried as PNG shows
    } Cases[] = {
        {QStringLiteral("good.png"), kPng, Own, {}, {}},
        {QStringLiteral("same.png"), kPng, Own, {}, {}},
        {QStringLiteral("good.gif"), kGif, Own, {}, {}},
        {QStringLiteral("good.jpg"), kJpeg, Own, {}, {}},
        {QStringLiteral("cut.gif"), kGif.left(30), None, QStringLiteral("it can not be read"), {}},
        {QStringLiteral("badcrc.png"), BadCrc, None, QStringLiteral("it can not be read"), {}},
        {QStringLiteral("cut.jpg"), kJpeg.left(kJpeg.size() / 2), None, QStringLiteral("it can not be read"), {}},
        {QStringLiteral("checksum.png"), WithBadChecksum(BandsPng), AsPng, {}, Bands},
        {QStringLiteral("bands.bmp"), Encoded(Bands, "BMP"), AsPng, {}, Bands},
        {QStringLiteral("drawing.svg"), Drawing, AsPng, {}, QImage(30, 20, QImage::Format_ARGB32)},
        {QStringLiteral("empty.png"), {}, None, QStringLiteral("it is empty"), {}},
        {QStringLiteral("note.txt"), "plain text", None, QStringLiteral("it can not be read"), {}},
        {QStringLiteral("data:image/gif;base64,R0lGODlhAQABAA=="), {}, None, QStringLiteral("it can not be read"), {}},
        {QStringLiteral("data:image/gif;base64,"), {}, None, QStringLiteral("it is empty"), {}},
        {QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(kGif.toBase64()), {}, Own, {}, {}},
        {QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(Drawing.toBase64()), {}, AsPng, {},
         QImage(30, 20, QImage::Format_ARGB32)},
    };
    QString Html;
    for (const auto& C : Cases) Html += QStringLiteral("<p><img name=\"theirs\" src=\"%1\"></p>").arg(C.Reference);
    const auto Lookup = [&](const QString& Reference, QByteArray& Data) {
        for (const auto& C : Cases)
            if (Reference == C.Reference && !Reference.startsWith(QLatin1String("data:"))) {
                Data = C.Bytes;
                return true;
            }
        return false;
    };
    QList<TOfficePicture> Met;
    const QString Out = SelfContainedHtml(Html + QStringLiteral("<img src=\"missing.png\">"), Lookup, &Met);
    // A reference the lookup does not find is no picture met.
    ASSERT_EQ(Met.size(), qsizetype(std::size(Cases)));
    QHash<QString, QString> Names; // by reference
    int Carried = 0;
    for (qsizetype i = 0; i < Met.size(); ++i) {
        const auto& C = Cases[i];
        SCOPED_TRACE(C.Reference.left(40).toStdString());
        EXPECT_EQ(Met[i].Reference, C.Reference);
        EXPECT_EQ(Met[i].LeftOut, C.Why);
        EXPECT_EQ(Met[i].Name.isEmpty(), C.Carried == None);
        if (C.Carried == None) continue;
        ++Carried;
        EXPECT_TRUE(Out.contains(QStringLiteral("name=\"") + Met[i].Name + u'"'));
        if (!C.Bytes.isEmpty()) {
            EXPECT_EQ(Out.contains(QStringLiteral(";base64,") + QString::fromLatin1(C.Bytes.toBase64()) + u'"'), C.Carried == Own);
        }
        if (C.Carried == AsPng) {
            const QImage Shown = CarriedPicture(Out, Met[i].Name);
            ASSERT_FALSE(Shown.isNull());
            EXPECT_EQ(Shown.size(), C.Shows.size());
            if (C.Shows.format() == QImage::Format_RGB32) {
                EXPECT_EQ(Shown.convertToFormat(QImage::Format_RGB32), C.Shows);
            }
        }
        Names.insert(Met[i].Reference, Met[i].Name);
    }
    // Every image that shows a picture is named by it alone.
    EXPECT_EQ(Out.count(QLatin1String("<img src=")), Carried);
    EXPECT_EQ(Out.count(QLatin1String(" name=")), Carried);
    EXPECT_FALSE(Out.contains(QLatin1String("theirs")));
    EXPECT_EQ(Out.count(PngAddress), 2);
    EXPECT_EQ(Names.value(QStringLiteral("good.png")), Names.value(QStringLiteral("same.png")));
    EXPECT_EQ(Names.value(QStringLiteral("good.gif")), Names.value(Cases[14].Reference));
    EXPECT_EQ(Names.value(QStringLiteral("drawing.svg")), Names.value(Cases[15].Reference));
    EXPECT_NE(Names.value(QStringLiteral("good.png")), Names.value(QStringLiteral("good.gif")));
    EXPECT_NE(Names.value(QStringLiteral("good.png")), Names.value(QStringLiteral("good.jpg")));
    // Pictures of the same pixels made PNG are the same bytes.
    EXPECT_EQ(Names.value(QStringLiteral("checksum.png")), Names.value(QStringLiteral("bands.bmp")));
}

// A drawing is drawn with the pictures it holds and none of the files it
// names: QtSvg draws a picture named by its path or a "file:" address in,
// one of the user's files, also from a drawing the drawing holds.
TEST(OfficeHtml, ADrawingIsDrawnWithoutTheFilesItNames)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Red = Dir.filePath(QStringLiteral("red.png"));
    WriteAll(Red, MakePng(10, 10));
    QImage BlueImage(10, 10, QImage::Format_RGB32);
    BlueImage.fill(Qt::blue);
    QByteArray Blue;
    QBuffer B(&Blue);
    B.open(QIODevice::WriteOnly);
    BlueImage.save(&B, "PNG");
    const auto Drawing = [](const QByteArray& Images) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
               "height=\"10\">"
               + Images + "</svg>";
    };
    const auto Image = [](int X, const QByteArray& Href) {
        return "<image x=\"" + QByteArray::number(X) + "\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" + Href + "\"/>";
    };
    const QByteArray Inner = Drawing(Image(0, Red.toUtf8()));
    const QByteArray Outer =
        Drawing(Image(0, Red.toUtf8()) + Image(10, QUrl::fromLocalFile(Red).toEncoded())
                + Image(20, "data:image/svg+xml;base64," + Inner.toBase64()) + Image(30, "data:image/png;base64," + Blue.toBase64()));
    QList<TOfficePicture> Met;
    const QString Out = SelfContainedHtml(QStringLiteral("<img src=\"cid:drawing\">"), [&](const QString&, QByteArray& Data) {
        Data = Outer;
        return true;
    }, &Met);
    ASSERT_EQ(Met.size(), 1);
    const QImage Shown = CarriedPicture(Out, Met[0].Name).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(Shown.size(), QSize(40, 10));
    for (const int X : {5, 15, 25}) EXPECT_EQ(qAlpha(Shown.pixel(X, 5)), 0) << X;
    EXPECT_EQ(Shown.pixel(35, 5), qRgb(0, 0, 255));
}

// For the layout engine: the pictures go inside, written as they stood
// (quoted or not), and nothing else changes.
TEST(OfficeHtml, PicturesInsideAndTheRestAsItWas)
{
    const QString Png = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64());
    const QString Jpeg = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(kJpeg.toBase64());
    const QString Out = HtmlWithPicturesInside(
        QStringLiteral("<style>p { color: red }</style><p style=\"margin:0\"><img src=attach://1 width=4>"
                       "<img alt='x' src='photo.jpeg'><img src=\"missing.png\"><img src=\"data:image/gif;base64,R0\">"
                       "<td background=\"attach://1\"><a src=\"attach://1\" href=\"note.txt\">note</a>"),
        Cache);
    EXPECT_EQ(Out, QStringLiteral("<style>p { color: red }</style><p style=\"margin:0\"><img src=\"") + Png
                       + QStringLiteral("\" width=4><img alt='x' src='") + Jpeg
                       + QStringLiteral("'><img src=\"missing.png\"><img src=\"data:image/gif;base64,R0\"><td background=\"")
                       + Png + QStringLiteral("\"><a src=\"attach://1\" href=\"note.txt\">note</a>"));
}

// A picture a style names by content id goes inside too, in a style
// attribute as in a style element; other addresses of styles stay.
TEST(OfficeHtml, StylePicturesInside)
{
    const QString Png = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64());
    const QString Out = HtmlWithPicturesInside(
        QStringLiteral("<style>.a{background-image:url('cid:tile@x')} .b{background:url(x.png)}</style>"
                       "<div style=\"background:url(cid:tile@x);width:4px\">t</div><p style='color:red'>p</p>"
                       "<p style=\"background:url(cid:other@x)\">o</p>"),
        Cache);
    EXPECT_EQ(Out, QStringLiteral("<style>.a{background-image:url(") + Png + QStringLiteral(")} .b{background:url(x.png)}</style>"
                                                                                        "<div style=\"background:url(")
                       + Png + QStringLiteral(");width:4px\">t</div><p style='color:red'>p</p>"
                                              "<p style=\"background:url(cid:other@x)\">o</p>"));
}

TEST(OfficeHtml, NothingOutsideTheDocumentIsLeft)
{
    struct TCase {
        const char* Html;
        const char* Gone;   // must not be in the result
        const char* Kept;   // must be in the result ("" for nothing)
    };
    const TCase Cases[] = {
        {"<img src=\"http://example.invalid/a.png\">x", "example.invalid", "<img>x"},
        {"<img src=\"file:///etc/hostname\">", "hostname", "<img>"},
        {"<img src=\"note.txt\">", "note.txt", "<img>"},
        {"<link rel=stylesheet href=\"http://h.invalid/s.css\"><p>t</p>", "h.invalid", "<p>t</p>"},
        {"<style>@import url(http://h.invalid/a.css); p{background:url('x.png')}</style>", "h.invalid", "p{background:none}"},
        {"<p style=\"background-image:url(http://h.invalid/b.png)\">t</p>", "h.invalid", "background-image:none"},
        {"<script>document.write('http://h.invalid/')</script><p>after</p>", "h.invalid", "<p>after</p>"},
        {"<iframe src=\"http://h.invalid/\">fallback</iframe>", "h.invalid", "fallback"},
        {"<object data=\"http://h.invalid/o\"></object><embed src=\"x.swf\">", "h.invalid", ""},
        {"<meta http-equiv=refresh content=\"0;url=http://h.invalid/\">", "h.invalid", ""},
        {"<base href=\"http://h.invalid/\"><img srcset=\"http://h.invalid/2x.png 2x\">", "h.invalid", ""},
        {"<body onload=\"alert(1)\">t", "alert", "<body>t"},
        {"<a href=\" &#106;avascript:alert(1)\">link</a>", "alert", "<a>link</a>"},
        {"<a href=\"http://example.org/\">link</a>", "", "<a href=\"http://example.org/\">link</a>"},
        {"<a href=\"data:text/html,x\">d</a><a href=\"VBScript:x\">v</a>", "href", "<a>d</a><a>v</a>"},
        // What a browser without scripts or plugins shows, cleaned as the
        // rest; the office program fails on the elements themselves.
        {"<noscript><p>inside</p><img src=\"http://h.invalid/x.png\"></noscript>", "h.invalid", "<p>inside</p><img>"},
        {"<NOEMBED><a href=\"javascript:alert(1)\">e</a></NOEMBED>", "alert", "<a>e</a>"},
        {"<noscript><noscript>1</noscript>2</noscript>", "noscript", "12"},
        // The office program reads what these hold as markup.
        {"<textarea><a href=\"javascript:alert(1)\">t</a><noscript>n</noscript></textarea>", "alert", "<a>t</a>n"},
        {"<plaintext><img src=\"http://h.invalid/p.png\">", "h.invalid", "<plaintext><img>"},
        {"<iframe><img src=\"http://h.invalid/i.png\">fallback</iframe>", "h.invalid", "<img>fallback"},
        {"<noframes><a href=\"javascript:alert(1)\">f</a></noframes>", "alert", "<noframes><a>f</a></noframes>"},
        // A "<" before what goes does not begin a tag with what follows.
        {"<<noscript>a href=\"javascript:x\">t", "<a", "&lt;a href"},
    };
    for (const TCase& C : Cases) {
        const QString Out = SelfContainedHtml(QString::fromUtf8(C.Html), Cache);
        EXPECT_FALSE(Out.contains(QLatin1String("noscript"), Qt::CaseInsensitive)) << C.Html;
        EXPECT_FALSE(Out.contains(QLatin1String("noembed"), Qt::CaseInsensitive)) << C.Html;
        if (*C.Gone) EXPECT_FALSE(Out.contains(QString::fromUtf8(C.Gone))) << C.Html << " -> " << Out.toStdString();
        EXPECT_TRUE(Out.contains(QString::fromUtf8(C.Kept))) << C.Html << " -> " << Out.toStdString();
    }
}

TEST(OfficeHtml, FormControlsBecomeTheTextTheyShow)
{
    // The office program makes controls of them (ActiveX in a DOCX).
    const TRewrite Cases[] = {
        {"<form action=\"x\"><p>a</p></form>", "<p>a</p>"},
        {"<input value=\"Quay &amp; pier\">|<input type=TEXT value='v'>|<input>", "Quay &amp; pier|v|"},
        {"<input type=submit value=\"Send\">|<button type=button><b>Go</b></button>", "Send|<b>Go</b>"},
        {"<input type=hidden value=h>|<input type=password value=secret>|<input type=file>", "||"},
        {"<input type=checkbox checked>|<input type=checkbox>|<input type=radio checked>|<input type=radio>",
         "\u2612|\u2610|\u25C9|\u25CB"},
        {"<input value=\"<b>\">", "&lt;b>"},
        {"<<input value=\"b>\">|<<select><option>i>x</select>", "&lt;b>|&lt;i>x"},
        {"<select><option>North</option><option selected>South</option></select>", "South"},
        {"<select name=s><optgroup label=G><option>First<option>Second</optgroup></select>", "First"},
        {"<select multiple><option selected>A<option>B<option selected label=\"Cee\">C</select>", "A, Cee"},
        {"<select multiple><option>A</select>|<select></select>", "|"},
        {"<select><option>  two\n words <!-- note --> </option></select>", "two words"},
        {"<select><option>A<input value=v>", "Av"},
        {"<select><option>A", "A"},
        {"<textarea>Notes <b>kept</b></textarea>", "Notes <b>kept</b>"},
        {"<input type=image src=\"attach://1\" alt=\"Go\">", "<img src=\"data:image/png;base64,"},
    };
    for (const TRewrite& C : Cases) {
        const QString Out = Body(C.Html);
        EXPECT_TRUE(Out.startsWith(QString::fromUtf8(C.Out))) << C.Html << " -> " << Out.toStdString();
        for (const char* Control : {"<form", "<input", "<button", "<select", "<option", "<textarea"})
            EXPECT_FALSE(Out.contains(QLatin1String(Control))) << C.Html << " -> " << Out.toStdString();
    }
}

TEST(OfficeHtml, LinksKeepNoTargetBesideTheDocument)
{
    // The office program reads a relative target beside the file it is
    // given, in the private temporary folder, and writes that folder's name.
    const TRewrite Cases[] = {
        {"<a href=\"relative-page\">r</a>", "<a>r</a>"},
        {"<a href=\"sub/page.html#part\">s</a><a href=\"/root\">t</a><a href=\"//host/x\">u</a>", "<a>s</a><a>t</a><a>u</a>"},
        {"<a href=\"\">e</a><a href=\"?q=1\">q</a><a href=\" &#10;page\">p</a>", "<a>e</a><a>q</a><a>p</a>"},
        {"<a href=\"file:page\">f</a><a href=\"FILE:\">g</a><area href=\"map.html\">", "<a>f</a><a>g</a><area>"},
        {"<a href=\"#top\">t</a>", "<a href=\"#top\">t</a>"},
        {"<a href=\"https://h.example/p\">h</a><a href=\"mailto:a@h.example\">m</a>",
         "<a href=\"https://h.example/p\">h</a><a href=\"mailto:a@h.example\">m</a>"},
        // Web and mail targets as every output writes them: blanks around
        // them and breaks inside read as part of a path beside the file.
        {"<a href=\"  https://h.example/lead \">l</a><a href=\"&#9;mai&#10;lto:a@h.example\">m</a>",
         "<a href=\"https://h.example/lead\">l</a><a href=\"mailto:a@h.example\">m</a>"},
        {"<a href=\"https:h.example/n\">n</a><a href=\"http:\\\\h.example\\b?x=1&amp;y=&quot;\">b</a>",
         "<a href=\"https://h.example/n\">n</a><a href=\"http://h.example/b?x=1&amp;y=%22\">b</a>"},
        // Other schemes and shares lead nowhere a message may lead; the
        // program's own links to attachments beside the output ("file:"
        // and a path) stay.
        {"<a href=\"file:///srv/share/a.pdf\">a</a><a href=\"cid:x@y\">c</a>",
         "<a href=\"file:///srv/share/a.pdf\">a</a><a>c</a>"},
        {"<a href=\"smb://server/share/d.txt\">s</a><a href=\"\\\\server\\share\\d.txt\">u</a>", "<a>s</a><a>u</a>"},
    };
    for (const TRewrite& C : Cases) EXPECT_EQ(Body(C.Html), QString::fromUtf8(C.Out)) << C.Html;
}

TEST(OfficeHtml, TemplatesAreLeftOutWithWhatTheyHold)
{
    // A browser shows nothing of a template element; a "</template>" in a
    // raw-text element inside one ends nothing.
    const TRewrite Cases[] = {
        {"a<template><p>hidden</p></template>b", "ab"},
        {"a<template>x<template>y</template>z</template>b", "ab"},
        {"a<template><textarea></template></textarea>hidden</template>b", "ab"},
        {"a</template>b<TEMPLATE>hidden", "ab"},
        {"<noscript><template>hidden</template>shown</noscript>", "shown"},
        {"<select><option>A<template>B</template></select>", "A"},
    };
    for (const TRewrite& C : Cases) EXPECT_EQ(Body(C.Html), QString::fromUtf8(C.Out)) << C.Html;
}

TEST(OfficeHtml, FolderPicturesStayInsideTheFolder)
{
    QTemporaryDir Dir;
    QDir().mkpath(Dir.path() + QStringLiteral("/doc/img"));
    WriteAll(Dir.path() + QStringLiteral("/doc/img/in.png"), kPng);
    WriteAll(Dir.path() + QStringLiteral("/outside.png"), kPng);
    const TOfficePictureLookup Lookup = FolderPictures(Dir.path() + QStringLiteral("/doc/"));
    const struct {
        const char* Reference;
        bool Found;
    } Cases[] = {
        {"img/in.png", true}, {"file:img/in.png", true}, {"img/in%2Epng", true}, {"img/in.png?x=1", true},
        {"../outside.png", false}, {"img/../../outside.png", false}, {"/etc/hostname", false},
        {"http://example.invalid/img/in.png", false}, {"img/missing.png", false},
    };
    for (const auto& C : Cases) {
        QByteArray Data;
        EXPECT_EQ(Lookup(QString::fromUtf8(C.Reference), Data), C.Found) << C.Reference;
        if (C.Found) EXPECT_EQ(Data, kPng);
    }
}
