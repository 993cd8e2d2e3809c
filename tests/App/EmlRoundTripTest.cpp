// The program converts a generated archive to EML; every file is read back
// by the MIME parser and compared with the archive's manifest (what the
// generator put into each message).

#include "RunScripted.h"

#include "Platform/Mime/MimeMessage.h"
#include "TestPaths.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the built program once over bulk.olm and checks each EML file it wrote against one entry of
// bulk.json. The entries sit in a hash by marker, and the marker found in a message's body picks
// its entry, so file names and order don't matter. People puts parsed addresses into the
// manifest's JSON shape, and UniqueNames works out the names repeated attachments should get, so
// both sides compare directly. The set of seen markers shows a message written twice and, by its
// final size, one not written at all.
QJsonArray People(const QList<TMimeAddress>& L)
{
    QJsonArray A;
    for (const TMimeAddress& M : L) A.append(QJsonArray{M.Name, M.Address});
    return A;
}

// The names an attachment list gets inside one message: a repeated name
// (letter case ignored) takes " (n)" before its extension.
QStringList UniqueNames(const QStringList& Names)
{
    // Order and count stay those of Names, which the caller relies on to pair by index. Example:
    // a.txt, A.txt, a.txt give a.txt, A (1).txt, a (2).txt, as the third finds "a (1).txt" taken
    // once case is folded.
    QStringList Out;
    QSet<QString> Taken;
    for (QString N : Names) {
        if (Taken.contains(N.toCaseFolded())) {
            // Only the last dot counts: x.tar.gz becomes x.tar (1).gz, and a name without a dot
            // takes the number at its end.
            const qsizetype Dot = N.lastIndexOf(QLatin1Char('.'));
            const QString Stem = Dot < 0 ? N : N.left(Dot);
            const QString Ext = Dot < 0 ? QString() : N.mid(Dot);
            for (int i = 1;; ++i) {
                const QString C = Stem + QStringLiteral(" (%1)").arg(i) + Ext;
                if (!Taken.contains(C.toCaseFolded())) {
                    N = C;
                    break;
                }
            }
        }
        // The name given is recorded, not the one asked for, so a later attachment really called
        // "a (1).txt" clashes too and becomes "a (1) (1).txt".
        Taken.insert(N.toCaseFolded());
        Out << N;
    }
    return Out;
}

} // namespace

TEST(EmlRoundTrip, EveryMessageOfTheArchiveComesBackFromItsFile)
{
    const QString Fixtures = QStringLiteral(WENDLORE_OLM_FIXTURES);
    QFile ManifestFile(Fixtures + QStringLiteral("/bulk.json"));
    ASSERT_TRUE(ManifestFile.open(QIODevice::ReadOnly));
    QHash<QString, QJsonObject> Manifest;
    for (const QJsonValue V : QJsonDocument::fromJson(ManifestFile.readAll()).array())
        Manifest.insert(V[QStringLiteral("marker")].toString(), V.toObject());
    // Unreadable JSON gives an empty array; without this check, no entries and no files would
    // count as a match at the end.
    ASSERT_GT(Manifest.size(), 100);

    QTemporaryDir Out;
    QProcess P;
    P.start(QStringLiteral(WENDLORE_BINARY),
            {QStringLiteral("root"), Out.path() + QLatin1Char('/'), QStringLiteral("-olm"), Fixtures + QStringLiteral("/bulk.olm"),
             QStringLiteral("-c"), QStringLiteral("EML"), QStringLiteral("-log"), Out.path() + QStringLiteral("/run.log")});
    ASSERT_TRUE(P.waitForFinished(kRunLimit));
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();

    QSet<QString> Seen;
    static const QRegularExpression Marker(QStringLiteral("Message (m\\d{6}) "));
    // The log lies in the same folder; the name filter keeps it out.
    for (QDirIterator It(Out.path(), {QStringLiteral("*.eml")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext();) {
        const QString Path = It.next();
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const auto E = TMimeMessage::Parse(F.readAll());
        const QString Html = E->HtmlPart() ? E->Text(*E->HtmlPart()) : QString();
        const QString Text = E->TextPart() ? E->Text(*E->TextPart()) : QString();
        // Without a match the key is empty, and the next check stops the test with the file's
        // path.
        const QString Key = Marker.match(Html.isEmpty() ? Text : Html).captured(1);
        ASSERT_TRUE(Manifest.contains(Key)) << Path.toStdString();
        EXPECT_FALSE(Seen.contains(Key)) << "written twice: " << Key.toStdString();
        Seen.insert(Key);
        const QJsonObject M = Manifest.value(Key);
        SCOPED_TRACE(Path.toStdString());
        EXPECT_EQ(E->Subject().trimmed(), M[QStringLiteral("subject")].toString().trimmed());
        // The manifest holds one [name, address] pair here, so it is wrapped in an array, which
        // also demands exactly one sender; "to" and "cc" are lists of pairs already.
        EXPECT_EQ(People(E->Addresses(TMimeAddressKind::From)), QJsonArray{M[QStringLiteral("from")]});
        EXPECT_EQ(People(E->Addresses(TMimeAddressKind::To)), M[QStringLiteral("to")].toArray());
        EXPECT_EQ(People(E->Addresses(TMimeAddressKind::Cc)), M[QStringLiteral("cc")].toArray());
        EXPECT_EQ(E->Header("Message-ID"), QLatin1Char('<') + M[QStringLiteral("message_id")].toString() + QLatin1Char('>'));
        // The archive's times are wall-clock times: the date line shows them as they are.
        const QDateTime Want = QDateTime::fromString(M[QStringLiteral("date")].toString(), Qt::ISODate);
        const QDateTime Got = QDateTime::fromString(E->DateText(), Qt::RFC2822Date);
        // Only the clock reading at the date's own offset is compared: 09:30 +0200 matches 09:30
        // in the manifest.
        EXPECT_EQ(Got.toOffsetFromUtc(Got.offsetFromUtc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                  Want.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        if (M[QStringLiteral("kind")].toString() == QLatin1String("html")) {
            // Line ends become LF and the text UTF-8 before hashing, so neither the file's line
            // ends nor its charset changes the hash.
            EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(QString(Html).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8(),
                                                                   QCryptographicHash::Sha256).toHex()),
                      M[QStringLiteral("html_sha256")].toString());
            // The text part is text made from the HTML, not the HTML again.
            EXPECT_FALSE(Text.contains(QStringLiteral("<p"))) << Text.left(200).toStdString();
        } else {
            EXPECT_TRUE(Html.isEmpty());
            // XML readers take CR LF in element text as LF.
            EXPECT_EQ(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(),
                      M[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
        }
        // Pictures the HTML shows stand beside it, the rest after the body:
        // compared as a set of (name, bytes); an attached message by its type.
        QStringList WantNames;
        // Runs parallel to WantNames: entry i belongs to name i.
        QList<QString> Hashes;
        for (const QJsonValue A : M[QStringLiteral("attachments")].toArray()) {
            WantNames << A[QStringLiteral("name")].toString();
            Hashes << (A[QStringLiteral("inner")].isString() ? QStringLiteral("message") : A[QStringLiteral("sha256")].toString());
        }
        QStringList WantParts, GotParts;
        const QStringList Names = UniqueNames(WantNames);
        for (qsizetype i = 0; i < Names.size(); ++i) WantParts << Names[i] + QLatin1Char(' ') + Hashes[i];
        for (const TMimePart& Part : E->Parts())
            if (Part.IsAttachment)
                GotParts << Part.FileName + QLatin1Char(' ')
                           + (Part.ContentType == QLatin1String("message/rfc822")
                                  ? QStringLiteral("message")
                                  : QString::fromLatin1(QCryptographicHash::hash(E->Content(Part), QCryptographicHash::Sha256).toHex()));
        // Sorting drops the order but keeps repeats, so a missing or extra part still shows.
        WantParts.sort();
        GotParts.sort();
        EXPECT_EQ(GotParts, WantParts);
    }
    // Each seen key was found in the manifest, so equal sizes mean no entry is left over.
    EXPECT_EQ(Seen.size(), Manifest.size());
}
