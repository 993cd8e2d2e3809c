// Combined EMF and JPEG runs through the program: the pages of the one
// document show the pictures of every message (not only the last one's)
// and hold every contact's card, as the other combined outputs do; a run of
// the address book alone writes its cards. A JPEG document's pictures are
// named as the run names the document, and the logs name them.
#include "Platform/Zip/ZipArchive.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const QString kCards = QStringLiteral(WENDLORE_OLM_FIXTURES "/cards.olm");

// Runs the program; its output on failure.
void RunProgram(const QStringList& Arguments)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral(WENDLORE_BINARY), Arguments);
    ASSERT_TRUE(P.waitForFinished(600000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
}

// A member of the archive, as a picture.
QImage ArchivePicture(const QString& Name)
{
    QFile F(kCards);
    if (!F.open(QIODevice::ReadOnly)) return {};
    const QByteArray Data = F.readAll();
    TZipArchive Zip(reinterpret_cast<const uchar*>(Data.constData()), Data.size(), kCards);
    for (int i = 0; i < Zip.Count(); ++i) {
        if (!Zip.EntryName(i).endsWith(Name)) continue;
        QByteArray Bytes;
        QBuffer B(&Bytes);
        B.open(QIODevice::WriteOnly);
        Zip.ExtractItem(i, &B);
        return QImage::fromData(Bytes);
    }
    return {};
}

// What the EMF pages of Folder hold: the pixel sizes of their pictures
// (bitmap records) and their text.
struct TEmfPages {
    QSet<QString> Pictures;
    QString Text;
};

TEmfPages ReadEmfPages(const QString& Folder)
{
    TEmfPages Out;
    for (const QString& Name : QDir(Folder).entryList({QStringLiteral("*.emf")}, QDir::Files, QDir::Name)) {
        QFile F(QDir(Folder).filePath(Name));
        if (!F.open(QIODevice::ReadOnly)) continue;
        const QByteArray D = F.readAll();
        auto U32 = [&](qsizetype At) { return At + 4 <= D.size() ? qFromLittleEndian<quint32>(D.constData() + At) : 0u; };
        for (qsizetype At = 0; At + 8 <= D.size();) {
            const quint32 Type = U32(At), Size = std::max(8u, U32(At + 4));
            // STRETCHDIBITS and ALPHABLEND: the bitmap header's offset.
            const qsizetype Header = Type == 81 ? U32(At + 48) : Type == 114 ? U32(At + 84) : 0;
            if (Header > 0) Out.Pictures << QStringLiteral("%1x%2").arg(qint32(U32(At + Header + 4))).arg(qint32(U32(At + Header + 8)));
            if (Type == 84) {
                const quint32 Count = U32(At + 44), Offset = U32(At + 48);
                if (Offset + 2 * qsizetype(Count) <= Size)
                    Out.Text += QString::fromUtf16(reinterpret_cast<const char16_t*>(D.constData() + At + Offset), Count) + u' ';
            }
            At += Size;
        }
    }
    return Out;
}

// Whether a page picture of Folder has a pixel within a few steps of Color.
bool PagesShow(const QString& Folder, QRgb Color)
{
    for (const QString& Name : QDir(Folder).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QImage Page = QImage(QDir(Folder).filePath(Name)).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < Page.height(); ++y) {
            const QRgb* Row = reinterpret_cast<const QRgb*>(Page.constScanLine(y));
            for (int x = 0; x < Page.width(); ++x)
                if (std::abs(qRed(Row[x]) - qRed(Color)) <= 12 && std::abs(qGreen(Row[x]) - qGreen(Color)) <= 12
                    && std::abs(qBlue(Row[x]) - qBlue(Color)) <= 12)
                    return true;
        }
    }
    return false;
}

const char* const kCard[] = {"Odile Ferrand", "1 Quay Road", "odile@home.example", "+00 777 0001"};

} // namespace

TEST(CombinedPages, EmfPagesShowEveryPictureAndEveryContactCard)
{
    QTemporaryDir Out;
    RunProgram({QStringLiteral("root"), Out.filePath(QStringLiteral("all.emf")), QStringLiteral("-olm"), kCards,
         QStringLiteral("-c"), QStringLiteral("EMF"), QStringLiteral("-combine")});
    const TEmfPages Pages = ReadEmfPages(Out.path());
    // The lantern and the quay of the first message, the buoy of the
    // second, the contact's picture: each at its own size.
    for (const char* Size : {"64x48", "72x40", "56x56", "40x40"})
        EXPECT_TRUE(Pages.Pictures.contains(QLatin1String(Size))) << Size << " among " << QStringList(Pages.Pictures.values()).join(u' ').toStdString();
    for (const char* Want : kCard) EXPECT_TRUE(Pages.Text.contains(QString::fromUtf8(Want))) << Want << " in " << Pages.Text.toStdString();

    // The address book alone: its card.
    QTemporaryDir Book;
    RunProgram({QStringLiteral("Address Book"), Book.filePath(QStringLiteral("book.emf")), QStringLiteral("-olm"), kCards,
         QStringLiteral("-c"), QStringLiteral("EMF"), QStringLiteral("-combine")});
    const TEmfPages Cards = ReadEmfPages(Book.path());
    for (const char* Want : kCard) EXPECT_TRUE(Cards.Text.contains(QString::fromUtf8(Want))) << Want << " in " << Cards.Text.toStdString();
}

TEST(CombinedPages, JpegPagesShowThePicturesOfEveryMessage)
{
    QTemporaryDir Out;
    RunProgram({QStringLiteral("root"), Out.filePath(QStringLiteral("all.jpg")), QStringLiteral("-olm"), kCards,
         QStringLiteral("-c"), QStringLiteral("JPEG"), QStringLiteral("-combine")});
    // The colour of each picture's first band.
    for (const char* Name : {"/lantern", "/quay"}) {
        const QImage Picture = ArchivePicture(QLatin1String(Name));
        ASSERT_FALSE(Picture.isNull()) << Name;
        EXPECT_TRUE(PagesShow(Out.path(), Picture.pixel(Picture.width() - 1, 0))) << Name;
    }
}

namespace {

// The files the XML log Log names as written: the entries' destinations
// and the files of their groups.
QStringList FilesTheXmlLogNames(const QString& Log)
{
    QFile F(Log);
    if (!F.open(QIODevice::ReadOnly)) return {};
    // The log is a run of groups, without one element around them.
    QXmlStreamReader X(QByteArray("<log>") + F.readAll().replace("<?xml version=\"1.0\"?>", "") + "</log>");
    QStringList Named;
    bool InDestination = false;
    while (!X.atEnd()) {
        X.readNext();
        if (X.isEndElement() && X.name() == QLatin1String("destination")) InDestination = false;
        if (!X.isStartElement()) continue;
        const QXmlStreamAttributes A = X.attributes();
        if (X.name() == QLatin1String("destination")) {
            InDestination = true;
            if (A.hasAttribute(QLatin1String("path"))) Named << A.value(QLatin1String("path")).toString();
        } else if (X.name() == QLatin1String("file")) {
            if (InDestination) Named << A.value(QLatin1String("path")).toString();
            else if (A.hasAttribute(QLatin1String("destination"))) Named << A.value(QLatin1String("destination")).toString();
        }
    }
    Named.removeDuplicates();
    Named.sort();
    return Named;
}

} // namespace

// The pictures of a JPEG document are named as the run names the document:
// a combined run's first page is the destination as it was given (without
// an extension, a capital one, a bare dot), each later page that name with
// its number before the extension; "-ext JPG" gives ".JPG" files. The logs
// name exactly those files. (The first page was "all.jpg" whatever the
// destination, "-ext JPG" wrote ".jpg" files, and the logs named others.)
TEST(CombinedPages, JpegPagesAreNamedAsTheRunNamesTheDocument)
{
    const struct {
        const char* Destination;
        const char* Pages; // a regular expression of the pictures' names
        bool Combine;
    } Cases[] = {
        {"all", R"(all(\d+)?)", true},
        {"all.JPG", R"(all(\d+)?\.JPG)", true},
        {"all.", R"(all(\d+)?\.)", true},
        {"", R"(.*\.JPG)", false},
    };
    for (const auto& C : Cases) {
        QTemporaryDir Out;
        const QString Dest = Out.filePath(QStringLiteral("out/")) + QString::fromLatin1(C.Destination);
        const QString Log = Out.filePath(QStringLiteral("run.xml"));
        QStringList Args{QStringLiteral("root"), Dest, QStringLiteral("-olm"), kCards, QStringLiteral("-c"),
                         QStringLiteral("JPEG"), QStringLiteral("-xmllog"), Log};
        Args << (C.Combine ? QStringList{QStringLiteral("-combine")} : QStringList{QStringLiteral("-ext"), QStringLiteral("JPG")});
        RunProgram(Args);
        QStringList Written;
        for (QDirIterator It(Out.filePath(QStringLiteral("out")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             It.hasNext();)
            Written << It.next();
        Written.sort();
        const QRegularExpression Page(QStringLiteral("^%1$").arg(QString::fromLatin1(C.Pages)));
        ASSERT_GE(Written.size(), 2) << C.Destination;
        for (const QString& F : std::as_const(Written))
            EXPECT_TRUE(Page.match(QFileInfo(F).fileName()).hasMatch()) << C.Destination << ": " << F.toStdString();
        if (C.Combine) EXPECT_TRUE(Written.contains(Dest)) << C.Destination;
        EXPECT_EQ(FilesTheXmlLogNames(Log), Written) << C.Destination;
    }
}
