/*
 * Checks reading a ZIP archive from bytes in memory by two routes: the TZipArchive constructor,
 * which goes by the central directory, and FromLocalHeaders, which goes by the header in front of
 * each item. The first route over an undamaged fixture supplies the offsets at which tests cut or
 * change bytes, and is the yardstick for what the second must find. Archives read the caller's
 * bytes in place, so each test keeps its mapping or byte array alive as long as the archive.
 */
#include "Platform/Zip/ZipArchive.h"
#include "Converter/Mail/OLM/mFilePointer.h"
#include "OlmFixtures.h"
#include "tests/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryFile>

namespace {

// Gives the first entry whose name matches exactly, or -1 when there is none.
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
        // If ExtractBytes succeeds here, the failure is only recorded, and the first error still
        // goes on to the caller.
        try {
            Arc.ExtractBytes(Idx);
            ADD_FAILURE() << "only one way fails";
        } catch (const EZipError& Again) {
            EXPECT_EQ(Again.Message(), E.Message());
        }
        // The inner handler has ended by now, so this passes on E, the error from ExtractItem;
        // callers rely on it for EXPECT_THROW.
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
        // 1048577 is 1024 * 1024 + 1: copying in blocks of any power of two up to 1 MiB leaves one
        // last byte, which a wrong end condition would lose.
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

// An item the disk does not take (here a file-size limit) is told in the
// system's words, not as "Unknown error".
TEST(ZipArchive, AnItemTheDiskDoesNotTakeSaysWhy)
{
    TmFilePointer map(OlmFixture(QStringLiteral("basic.olm")));
    ASSERT_NE(map.Ptr(), nullptr);
    TZipArchive arc(map.Ptr(), map.Size());
    const int larger = IndexOf(arc, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/larger.bin"));
    ASSERT_GE(larger, 0);
    QTemporaryFile out;
    ASSERT_TRUE(out.open());
    QString Error;
    try {
        // Declared inside the try block so that it covers the extraction and the flush and is gone
        // before the result is checked. The item's 1048577 bytes are far above the limit of
        // 100000.
        const TFileSizeLimit Limit(100 * 1000);
        arc.ExtractItem(larger, &out);
        out.flush();
    } catch (const EZipError& E) {
        Error = E.Message();
    }
    // Error is filled only by a caught EZipError, so an extraction that reports nothing leaves it
    // empty and fails here too. Only the ending is compared; what stands before the colon is free
    // to change.
    EXPECT_TRUE(Error.endsWith(QStringLiteral(": File too large"))) << Error.toStdString();
}

TEST(ZipArchive, RefusesTruncatedAndForeignFiles)
{
    TmFilePointer map(OlmFixture(QStringLiteral("truncated.olm")));
    ASSERT_NE(map.Ptr(), nullptr);
    EXPECT_THROW(TZipArchive(map.Ptr(), map.Size()), EZipError);

    const QByteArray text("just some text, no archive at all, long enough to be searched");
    // A ZIP end record takes at least 22 bytes and this text has 61, so it is its content that
    // must be refused, not its length.
    EXPECT_THROW(TZipArchive(reinterpret_cast<const uchar*>(text.constData()), text.size()), EZipError);
    EXPECT_THROW(TZipArchive(nullptr, 0), EZipError);
}

TEST(ZipArchive, DamagedDataFailsOnlyThatItem)
{
    TmFilePointer map(OlmFixture(QStringLiteral("basic.olm")));
    // A deep copy, so the change below touches neither the mapping nor the fixture.
    QByteArray bytes(reinterpret_cast<const char*>(map.Ptr()), int(map.Size()));
    TZipArchive clean(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    const int figures = IndexOf(clean, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/figures.txt"));
    const int png = IndexOf(clean, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/pixel.png"));
    // The offset has to be read before the change. Both archives look at the same buffer, so after
    // it "clean" sees the damaged byte as well and serves only for positions and indexes.
    const quint64 at = clean.DataOffset(figures) + 3;
    // XOR with 0xFF flips all eight bits, so the byte is sure to differ whatever it held.
    bytes[int(at)] = char(bytes[int(at)] ^ 0xFF);

    TZipArchive damaged(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    EXPECT_THROW(Extract(damaged, figures), EZipError);
    EXPECT_TRUE(Extract(damaged, png).startsWith("\x89PNG"));
}

TEST(ZipArchive, NamesWithoutUtf8AreReadInThePcCodePage)
{
    // With false as second argument the bytes themselves decide: a lone 0x82 cannot be UTF-8 and
    // becomes é as in code pages 437 and 850, while the valid pair C3 A9 is still read as UTF-8.
    EXPECT_EQ(DecodeZipName(QByteArray("caf\x82.txt"), false), QStringLiteral("café.txt"));
    EXPECT_EQ(DecodeZipName(QByteArray("caf\xc3\xa9.txt"), false), QStringLiteral("café.txt"));
    EXPECT_EQ(DecodeZipName(QByteArray("plain.txt"), true), QStringLiteral("plain.txt"));
}

// ---- Items from their local headers ---------------------------------------------

namespace {

QByteArray FixtureBytes(const char* Name)
{
    TmFilePointer map(OlmFixture(QString::fromLatin1(Name)));
    return QByteArray(reinterpret_cast<const char*>(map.Ptr()), int(map.Size()));
}

// The archive reads Bytes where they are: they must outlive it.
std::unique_ptr<TZipArchive> FromHeaders(const QByteArray& Bytes)
{
    return TZipArchive::FromLocalHeaders(reinterpret_cast<const uchar*>(Bytes.constData()), Bytes.size());
}

// The lifetime rule of FromHeaders holds here too: Bytes must not be a temporary, nor be changed
// while the archive is in use.
TZipArchive Whole(const QByteArray& Bytes)
{
    return TZipArchive(reinterpret_cast<const uchar*>(Bytes.constData()), Bytes.size());
}

// Every item read from the local headers has the name and the bytes that
// the central directory of the whole archive gives its item at that place.
void ExpectSameItems(const TZipArchive& Headers, const TZipArchive& Whole, int Count)
{
    // Stops the comparison when the counts differ, since the loop would index past the end. It
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(Headers.Count(), Count);
    for (int i = 0; i < Count; ++i) {
        SCOPED_TRACE(Whole.EntryName(i).toStdString());
        EXPECT_EQ(Headers.EntryName(i), Whole.EntryName(i));
        EXPECT_EQ(Headers.Entry(i).IsDirectory, Whole.Entry(i).IsDirectory);
        EXPECT_EQ(Headers.Entry(i).LocalHeaderOffset, Whole.Entry(i).LocalHeaderOffset);
        if (!Whole.Entry(i).IsDirectory) EXPECT_EQ(Extract(Headers, i), Extract(Whole, i));
    }
}

} // namespace

TEST(ZipArchive, WithoutItsDirectoryEveryItemIsReadFromItsLocalHeader)
{
    for (const char* name : {"basic.olm", "zip64.olm"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = FixtureBytes(name);
        const TZipArchive whole = Whole(bytes);
        // The copy ends where the last item ends: the directory is gone.
        const QByteArray cut = bytes.left(int(whole.DataOffset(whole.Count() - 1) + whole.Entry(whole.Count() - 1).CompressedSize));
        // The constructor finds no directory and refuses. The scan accepts the same bytes without
        // reporting damage, because they end on an item's boundary, and gives -1 as the announced
        // count since no end record is left to state one.
        EXPECT_THROW(TZipArchive(reinterpret_cast<const uchar*>(cut.constData()), cut.size()), EZipError);
        const auto headers = FromHeaders(cut);
        EXPECT_TRUE(headers->FromHeaders());
        EXPECT_TRUE(headers->Damage().empty());
        EXPECT_EQ(headers->AnnouncedCount(), -1);
        ExpectSameItems(*headers, whole, whole.Count());
    }
}

TEST(ZipArchive, ACopyCutShortKeepsTheItemsBeforeTheCut)
{
    const QByteArray bytes = FixtureBytes("basic.olm");
    const TZipArchive whole = Whole(bytes);
    const int figures = IndexOf(whole, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/figures.txt"));
    // Deflated with its sizes in a data descriptor after the data.
    const int sent = IndexOf(whole, QStringLiteral("Accounts/Harbour Mail/com.microsoft.__Messages/Sent Items/message_00001.xml"));
    const quint64 figuresAt = whole.Entry(figures).LocalHeaderOffset;
    const quint64 sentData = whole.DataOffset(sent);
    const quint64 sentEnd = sentData + whole.Entry(sent).CompressedSize;
    // Each cut falls in another part of an item. A local header has 30 fixed bytes and then the
    // name: a cut at 10 leaves no name to report, one at 40 leaves its first 10 characters,
    // "Local/com.". A data descriptor takes at least 12 bytes, so 6 past the data ends inside it.
    struct Case {
        const char* where;
        quint64 cut;
        int item;         // the first item lost
        QString name;     // what the damage names
        const char* says;
    } cases[] = {
        {"in the fixed header", figuresAt + 10, figures, QString(), "inside an item's header"},
        {"in the name", figuresAt + 40, figures, QStringLiteral("Local/com."), "inside the item's header"},
        {"in the data", whole.DataOffset(figures) + 20, figures, whole.EntryName(figures), "inside the item's data"},
        {"in deferred-size data", sentData + 100, sent, whole.EntryName(sent), "inside the item's data"},
        {"in the data descriptor", sentEnd + 6, sent, whole.EntryName(sent), "inside the item's data descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QByteArray cut = bytes.left(int(c.cut));
        const auto headers = FromHeaders(cut);
        // The index of the first lost item is also the number of items that must survive before
        // it.
        ExpectSameItems(*headers, whole, c.item);
        ASSERT_EQ(headers->Damage().size(), 1u);
        EXPECT_EQ(headers->Damage()[0].Offset, whole.Entry(c.item).LocalHeaderOffset);
        // An empty expected name matches any text, so the fixed-header case does not check the
        // name.
        EXPECT_TRUE(headers->Damage()[0].Name.startsWith(c.name)) << headers->Damage()[0].Name.toStdString();
        EXPECT_TRUE(headers->Damage()[0].Text.contains(QLatin1String(c.says))) << headers->Damage()[0].Text.toStdString();
        EXPECT_FALSE(headers->ReachedDirectory());
    }
}

TEST(ZipArchive, ADamagedDirectoryIsReadThroughItsLocalHeaders)
{
    // The count of items comes from the ZIP64 end record where there is one.
    for (const char* name : {"basic.olm", "zip64.olm"}) {
        SCOPED_TRACE(name);
        const QByteArray original = FixtureBytes(name);
        const TZipArchive whole = Whole(original);
        const QByteArray bytes = WithDirectoryDamaged(original);
        // Guards the test itself: without a real change, the expectations below would say nothing
        // about damage.
        ASSERT_NE(bytes, original);
        EXPECT_THROW(TZipArchive(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), EZipError);
        const auto headers = FromHeaders(bytes);
        EXPECT_TRUE(headers->ReachedDirectory());
        EXPECT_EQ(headers->AnnouncedCount(), whole.Count());
        EXPECT_TRUE(headers->Damage().empty());
        ExpectSameItems(*headers, whole, whole.Count());
    }
}

TEST(ZipArchive, AHeaderThatLostItsSignatureLosesOnlyItsItem)
{
    const QByteArray original = FixtureBytes("basic.olm");
    const TZipArchive whole = Whole(original);
    // Shares its data with original until the first write, which detaches it, so whole goes on
    // reading intact bytes.
    QByteArray bytes = original;
    const int figures = IndexOf(whole, QStringLiteral("Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/figures.txt"));
    const int at = int(whole.Entry(figures).LocalHeaderOffset);
    // A local header starts with "PK", 3, 4; the fourth byte turns from 4 into 5.
    bytes[at + 3] = 5;
    // Cuts at the start of the last item's header, so that item goes as well: two fewer than in
    // the whole archive.
    bytes.chop(bytes.size() - int(whole.Entry(whole.Count() - 1).LocalHeaderOffset)); // no directory either
    const auto headers = FromHeaders(bytes);
    ASSERT_EQ(headers->Count(), whole.Count() - 2);
    // i counts the whole archive and j the scanned one; from the lost item on, j is one behind.
    for (int i = 0, j = 0; i < whole.Count() - 1; ++i) {
        if (i == figures) continue;
        EXPECT_EQ(headers->EntryName(j), whole.EntryName(i));
        if (!whole.Entry(i).IsDirectory) EXPECT_EQ(Extract(*headers, j), Extract(whole, i));
        ++j;
    }
    ASSERT_EQ(headers->Damage().size(), 1u);
    EXPECT_EQ(headers->Damage()[0].Offset, quint64(at));
}

TEST(ZipArchive, StoredDataWithDeferredSizesEndsAtItsDescriptor)
{
    // The stored item's data holds what looks like a local header.
    const QByteArray bytes = FixtureBytes("scantrap.olm");
    const TZipArchive whole = Whole(bytes);
    // Ends 10 bytes into the second item's header, so just the first item is complete. Taking the
    // lookalike header in its data for a real one would end that item early or add another.
    const QByteArray cut = bytes.left(int(whole.Entry(1).LocalHeaderOffset) + 10);
    const auto headers = FromHeaders(cut);
    ExpectSameItems(*headers, whole, 1);
    const auto all = FromHeaders(bytes);
    EXPECT_TRUE(all->ReachedDirectory());
    ExpectSameItems(*all, whole, 2);
}

TEST(ZipArchive, BytesWithoutAnyHeaderHoldNoItem)
{
    const QByteArray text("just some text, no archive at all, long enough to be searched");
    // Finding nothing is no error on this route: the result is an empty archive, where the
    // constructor throws for the same text and for null with size 0.
    EXPECT_EQ(FromHeaders(text)->Count(), 0);
    EXPECT_EQ(TZipArchive::FromLocalHeaders(nullptr, 0)->Count(), 0);
}
