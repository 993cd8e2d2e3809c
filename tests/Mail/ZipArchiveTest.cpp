#include "Platform/Zip/ZipArchive.h"
#include "Converter/Mail/OLM/mFilePointer.h"
#include "OlmFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>

namespace {

int IndexOf(const TZipArchive& Arc, const QString& Name)
{
    for (int i = 0; i < Arc.Count(); ++i)
        if (Arc.EntryName(i) == Name) return i;
    return -1;
}

// The item by both ways out of the archive, which must agree, errors too.
QByteArray Extract(const TZipArchive& Arc, int Idx)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        Arc.ExtractItem(Idx, &out);
    } catch (const EZipError& E) {
        try {
            Arc.ExtractBytes(Idx);
            ADD_FAILURE() << "only one way fails";
        } catch (const EZipError& Again) {
            EXPECT_EQ(Again.Message(), E.Message());
        }
        throw;
    }
    EXPECT_EQ(Arc.ExtractBytes(Idx), out.data());
    return out.data();
}

} // namespace

TEST(ZipArchive, ListsAndExtractsPlainAndZip64Archives)
{
    for (const char* name : {"basic.olm", "zip64.olm"}) {
        SCOPED_TRACE(name);
        TmFilePointer map(OlmFixture(QString::fromLatin1(name)));
        ASSERT_NE(map.Ptr(), nullptr);
        TZipArchive arc(map.Ptr(), map.Size());
        EXPECT_EQ(arc.Count(), 36);

        const int dir = IndexOf(arc, QStringLiteral("Local/"));
        ASSERT_GE(dir, 0);
        EXPECT_TRUE(arc.Entry(dir).IsDirectory);

        const int larger = IndexOf(arc, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/larger.bin"));
        ASSERT_GE(larger, 0);
        EXPECT_FALSE(arc.Entry(larger).IsDirectory);
        EXPECT_EQ(arc.Entry(larger).UncompressedSize, 1048577u);
        EXPECT_EQ(Extract(arc, larger).size(), 1048577);

        // Stored with a data descriptor: the sizes come from the central directory.
        const int sent = IndexOf(arc, QStringLiteral("Accounts/Harbour Mail/com.microsoft.__Messages/Sent Items/message_00001.xml"));
        ASSERT_GE(sent, 0);
        EXPECT_TRUE(Extract(arc, sent).contains("Sent with a data descriptor"));

        const int unicode = IndexOf(arc, QStringLiteral("Local/com.microsoft.__Messages/Inbox/message_00002.xml"));
        ASSERT_GE(unicode, 0);
        EXPECT_TRUE(QString::fromUtf8(Extract(arc, unicode)).contains(QStringLiteral("日本語")));
    }
}

TEST(ZipArchive, RefusesTruncatedAndForeignFiles)
{
    TmFilePointer map(OlmFixture(QStringLiteral("truncated.olm")));
    ASSERT_NE(map.Ptr(), nullptr);
    EXPECT_THROW(TZipArchive(map.Ptr(), map.Size()), EZipError);

    const QByteArray text("just some text, no archive at all, long enough to be searched");
    EXPECT_THROW(TZipArchive(reinterpret_cast<const uchar*>(text.constData()), text.size()), EZipError);
    EXPECT_THROW(TZipArchive(nullptr, 0), EZipError);
}

TEST(ZipArchive, DamagedDataFailsOnlyThatItem)
{
    TmFilePointer map(OlmFixture(QStringLiteral("basic.olm")));
    QByteArray bytes(reinterpret_cast<const char*>(map.Ptr()), int(map.Size()));
    TZipArchive clean(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    const int figures = IndexOf(clean, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/figures.txt"));
    const int png = IndexOf(clean, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/pixel.png"));
    const quint64 at = clean.DataOffset(figures) + 3;
    bytes[int(at)] = char(bytes[int(at)] ^ 0xFF);

    TZipArchive damaged(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    EXPECT_THROW(Extract(damaged, figures), EZipError);
    EXPECT_TRUE(Extract(damaged, png).startsWith("\x89PNG"));
}

TEST(ZipArchive, NamesWithoutUtf8AreReadInThePcCodePage)
{
    EXPECT_EQ(DecodeZipName(QByteArray("caf\x82.txt"), false), QStringLiteral("café.txt"));
    EXPECT_EQ(DecodeZipName(QByteArray("caf\xc3\xa9.txt"), false), QStringLiteral("café.txt"));
    EXPECT_EQ(DecodeZipName(QByteArray("plain.txt"), true), QStringLiteral("plain.txt"));
}
