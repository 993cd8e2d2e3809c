// A combined DOC run through the program: the one Word document holds what
// the documents of each item hold, pictures and contacts included.
#include "RunScripted.h"

#include "Platform/Office/OfficeSession.h"
#include "Platform/Zip/ZipArchive.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The members of a ZIP file by name.
QMap<QString, QByteArray> ZipMembers(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return {};
    const QByteArray Data = F.readAll();
    QMap<QString, QByteArray> Out;
    TZipArchive Zip(reinterpret_cast<const uchar*>(Data.constData()), Data.size(), FileName);
    for (int i = 0; i < Zip.Count(); ++i) {
        QBuffer B(&Out[Zip.EntryName(i)]);
        B.open(QIODevice::WriteOnly);
        Zip.ExtractItem(i, &B);
    }
    return Out;
}

} // namespace

TEST(CombinedDoc, HoldsEveryPictureOfItsMessagesAndItsContacts)
{
    if (!TOfficeSession::Available()) GTEST_SKIP() << "the office program is not installed";
    // Pictures by "cid:", by a name an attachment serves, as a "data:"
    // address, and a contact with a picture.
    QTemporaryDir Out;
    const QString Doc = Out.filePath(QStringLiteral("all.docx"));
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral(WENDLORE_BINARY),
            {QStringLiteral("root"), Doc, QStringLiteral("-olm"), QStringLiteral(WENDLORE_OLM_FIXTURES "/cards.olm"),
             QStringLiteral("-c"), QStringLiteral("DOC"), QStringLiteral("-combine")});
    ASSERT_TRUE(P.waitForFinished(kRunLimit));
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().toStdString();

    const QMap<QString, QByteArray> Members = ZipMembers(Doc);
    const QString Rels = QString::fromUtf8(Members.value(QStringLiteral("word/_rels/document.xml.rels")));
    const QString Document = QString::fromUtf8(Members.value(QStringLiteral("word/document.xml")));
    // Each picture once in the package, each shown by the document.
    QStringList Media;
    for (auto It = Members.cbegin(); It != Members.cend(); ++It)
        if (It.key().startsWith(QLatin1String("word/media/"))) Media << It.key().mid(5);
    EXPECT_EQ(Media.size(), 4) << Media.join(u' ').toStdString();
    for (const QString& Name : Media) {
        const QRegularExpressionMatch Rel =
            QRegularExpression(QStringLiteral("Id=\"([^\"]+)\"[^>]*Target=\"") + QRegularExpression::escape(Name))
                .match(Rels);
        ASSERT_TRUE(Rel.hasMatch()) << Name.toStdString();
        EXPECT_TRUE(Document.contains(QStringLiteral("r:embed=\"") + Rel.captured(1) + u'"')) << Name.toStdString();
    }
    // The messages' text, then the contact's card.
    const qsizetype Buoy = Document.indexOf(QStringLiteral("The buoy"));
    EXPECT_GT(Buoy, Document.indexOf(QStringLiteral("The lantern at dusk")));
    EXPECT_GT(Document.indexOf(QStringLiteral("Harbour Office")), Buoy);
    for (const char* Want : {"Odile Ferrand", "odile@home.example", "Nowhere, 40021, Coast, Saltmere, 1 Quay Road"})
        EXPECT_TRUE(Document.contains(QString::fromUtf8(Want))) << Want;
}
