/*
 * Checks the reading of zip-format .olm archives from the lowest layer up: the byte search, the
 * scan for local headers, the file mapping, and the archive object that joins them with the
 * central directory. The scan tests build their headers by hand, write them to a temporary file
 * and let the scanner index it. The archive tests open prepared fixtures, or copies damaged on
 * purpose, and go from FindFile to GetItem to Unpacked. After a damaged archive is opened, its
 * Damage list must tell what was wrong and whether anything was lost.
 */
#include "Converter/Mail/OLM/OLMZip.h"
#include "Converter/Mail/OLM/ZipScan.h"
#include "Converter/Mail/OLM/mFilePointer.h"
#include "Converter/Mail/OLM/xSearch.h"
#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"
#include "OlmFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

namespace {

// Collects match offsets until the search answers with a negative one. Next is given no buffer, so
// Block has to stay alive and unchanged through the whole loop.
std::vector<qint64> FindAll(TxSearch& S, const QByteArray& Block)
{
    std::vector<qint64> found;
    for (qint64 o = S.FindFirst(reinterpret_cast<const uchar*>(Block.constData()), quint64(Block.size())); o >= 0; o = S.Next())
        found.push_back(o);
    return found;
}

// Low byte first, as zip fields are stored: 20 becomes 14 00 in hex.
void Put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Put32(QByteArray& b, quint32 v) { Put16(b, int(v & 0xFFFF)); Put16(b, int(v >> 16)); }

// Builds one zip local header with its data. The fixed part is 30 bytes: signature 4, five 16-bit
// fields 10, three 32-bit fields 12, two lengths 4. CompressedSize is passed apart from Data so
// that a test can declare a size that doesn't match the bytes that follow.
QByteArray LocalHeader(const QByteArray& Name, quint32 CompressedSize, const QByteArray& Data, const QByteArray& Extra = {})
{
    QByteArray b("PK\x03\x04", 4);
    Put16(b, 20); Put16(b, 0); Put16(b, 0); Put16(b, 0); Put16(b, 0);
    // The checksum is written as 0 whatever the data is, so these headers suit tests of the scan,
    // not of unpacking.
    Put32(b, 0); Put32(b, CompressedSize); Put32(b, quint32(Data.size()));
    Put16(b, int(Name.size())); Put16(b, int(Extra.size()));
    return b + Name + Extra + Data;
}

// The flush matters: the reader opens the file by name through a handle of its own and would miss
// bytes still in this object's buffer. The caller keeps File, because the temporary file is
// deleted with it; declared before the reader, it is also destroyed after it.
QString WriteTemp(QTemporaryFile& File, const QByteArray& Bytes)
{
    File.open();
    File.write(Bytes);
    File.flush();
    return File.fileName();
}

// Item names are asked for with backslashes, although the archive itself stores them with forward
// slashes.
QString Attachment(const char* Name)
{
    return QStringLiteral("Local\\com.microsoft.__Messages\\Inbox\\com.microsoft.__Attachments\\") + QLatin1String(Name);
}

} // namespace

TEST(xSearch, FindsMatchesWithoutOverlap)
{
    struct Case { const char* pattern; bool sensitive; bool whole; QByteArray block; std::vector<qint64> expected; };
    // In nine letters "a" the pattern "aaaa" matches at 0 and 4; the next try starts at 8, where
    // one byte is left. With whole words on, "cat" is refused inside "concat" and before the
    // underscore of "cat_x", which counts as part of a word, but accepted before the full stop at
    // 17. An empty pattern matches nowhere, so the loop in FindAll ends at once.
    const Case cases[] = {
        {"a", true, false, "banana", {1, 3, 5}},
        {"aaaa", true, false, "aaaaaaaaa", {0, 4}},
        {"PK\x03\x04", true, false, QByteArray("xxPK\x03\x04yyPK\x03\x04", 12), {2, 8}},
        {"<contact ", false, false, "<CONTACT a><contact b><contacts c>", {0, 11}},
        {"<contact ", true, false, "<CONTACT a><contact b>", {11}},
        {"cat", true, true, "cat concat cat_x cat.", {0, 17}},
        {"", true, false, "anything", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A new searcher for each case, so that no option or position carries over from the one
        // before.
        TxSearch s;
        s.SetSensitive(c.sensitive);
        s.SetWhole(c.whole);
        s.SetPattern(QByteArray(c.pattern));
        EXPECT_EQ(FindAll(s, c.block), c.expected);
    }
}

TEST(xSearch, ShiftSkipsBytesAndStopsAtTheEnd)
{
    TxSearch s;
    s.SetSensitive(true);
    s.SetPattern("ab");
    const QByteArray block("ab ab ab");
    EXPECT_EQ(s.FindFirst(reinterpret_cast<const uchar*>(block.constData()), quint64(block.size())), 0);
    // The matches lie at 0, 3 and 6. The search goes on behind the first match, at 2, and three
    // skipped bytes take it to 5, past the match at 3.
    s.Shift(3);
    EXPECT_EQ(s.Next(), 6);
    // A skip far beyond the 8-byte block must end the search with -1.
    s.Shift(100);
    EXPECT_EQ(s.Next(), -1);
}

TEST(ZipScan, IndexesLocalHeadersBySignature)
{
    QByteArray bytes;
    bytes += LocalHeader("Dir/Same.txt", 3, "one");
    // The name has a zero byte in the middle. ItemName gives the part before it, while the scan
    // must still step over all 8 bytes to reach the next header.
    bytes += LocalHeader(QByteArray("cut\0tail", 8), 1, "x");
    bytes += LocalHeader("dir/same.TXT", 3, "two");
    // A size of FFFFFFFF counts as 0: the scan goes on right after the extra field
    // and meets the header that the data holds.
    bytes += LocalHeader("deferred", 0xFFFFFFFF, LocalHeader("inner", 0, {}), "EX");
    QTemporaryFile file;
    TZipScan scan(WriteTemp(file, bytes));

    ASSERT_EQ(scan.Count(), 5);
    EXPECT_EQ(scan.ItemName(1), QByteArray("cut"));
    // The first entry takes 30 + 12 + 3 = 45 bytes and the second 30 + 8 + 1 = 39, which puts the
    // third header at 84.
    EXPECT_EQ(scan.GetItem(2)->Offset, 30 + 12 + 3 + 30 + 8 + 1);
    EXPECT_EQ(scan.ItemName(4), QByteArray("inner"));
    // Find ignores letter case and takes a backslash for a slash, so this name fits items 0 and 2;
    // the first one wins. FindOffset is the way to reach the other.
    ASSERT_NE(scan.Find(QStringLiteral("DIR\\SAME.TXT")), nullptr);
    EXPECT_EQ(scan.Find(QStringLiteral("DIR\\SAME.TXT"))->Idx, 0);
    EXPECT_EQ(scan.Find(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(scan.FindOffset(scan.GetItem(2)->Offset)->Idx, 2);
}

TEST(ZipScan, FindsAHeaderAcrossTheSearchBlocks)
{
    // A deferred size makes the scan search the data; the next header
    // straddles the end of the first megabyte searched.
    const QByteArray first = LocalHeader("deferred", 0xFFFFFFFF, {});
    // The search starts behind the first header, at 38. With filler two bytes short of a megabyte,
    // "PK" ends one search block and the other two signature bytes begin the next, so a search
    // that treats the blocks separately would miss it.
    QByteArray bytes = first + QByteArray((1 << 20) - 2, 'x') + LocalHeader("next", 1, "y");
    QTemporaryFile file;
    TZipScan scan(WriteTemp(file, bytes));
    ASSERT_EQ(scan.Count(), 2);
    EXPECT_EQ(scan.GetItem(1)->Offset, first.size() + (1 << 20) - 2);
    EXPECT_EQ(scan.ItemName(1), QByteArray("next"));
}

TEST(ZipScan, StopsAtHeadersThatRunPastTheEnd)
{
    QByteArray bytes = LocalHeader("first", 2, "ok");
    // The full header is 30 + 23 = 53 bytes. Cut to 40, it keeps its fixed part and 10 letters of
    // the name, so the name length points past the end of the file.
    bytes += LocalHeader("second-with-a-long-name", 0, {}).left(40);
    QTemporaryFile file;
    TZipScan scan(WriteTemp(file, bytes));
    ASSERT_EQ(scan.Count(), 1);
    EXPECT_EQ(scan.ItemName(0), QByteArray("first"));

    // A file that can't be opened gives an empty scan without an exception; TOLMZipFile throws for
    // the same path.
    TZipScan empty(QStringLiteral("/nonexistent/archive.olm"));
    EXPECT_EQ(empty.Count(), 0);
}

TEST(mFilePointer, MapsWholeFilesAndNothingElse)
{
    QTemporaryFile file;
    TmFilePointer view(WriteTemp(file, "mapped bytes"));
    ASSERT_NE(view.Ptr(), nullptr);
    // The length is passed because mapped bytes have no terminating zero to stop at.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(view.Ptr()), int(view.Size())), QByteArray("mapped bytes"));
    // When the new file can't be mapped, the old view must be gone too; a pointer left over from
    // the first file would pass for the second one's content.
    view.SetFileName(QStringLiteral("/nonexistent/file"));
    EXPECT_EQ(view.Ptr(), nullptr);
    EXPECT_EQ(view.Size(), 0);
}

class OLMZipFileTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { Zip = std::make_unique<TOLMZipFile>(OlmFixture(QString::fromLatin1(GetParam()))); }
    // Looks an item up by name. The check is an EXPECT because gtest's fatal checks need a
    // function that returns void; the name is added to the message to tell which lookup failed.
    POLMZipItem Item(const QString& Name)
    {
        const int idx = Zip->FindFile(Name);
        EXPECT_GE(idx, 0) << Name.toStdString();
        return Zip->GetItem(idx);
    }
    // Rewinds first, so the result doesn't depend on where an earlier read or write left the
    // device.
    static QByteArray All(QIODevice& D)
    {
        D.seek(0);
        return D.readAll();
    }
    // Held by the fixture, so the archive and its mapping outlive the streams that a test body
    // takes from it.
    std::unique_ptr<TOLMZipFile> Zip;
};

TEST_P(OLMZipFileTest, StoredItemIsAFixedViewOfTheMapping)
{
    // An argument of 0 asks for the whole item; a positive one asks for at most that many bytes
    // from its start.
    auto s = Item(Attachment("pixel.png"))->Unpacked(0);
    ASSERT_NE(dynamic_cast<TFixedMemStream*>(s.get()), nullptr);
    EXPECT_EQ(s->size(), 69);
    EXPECT_TRUE(All(*s).startsWith("\x89PNG"));
    s->seek(0);
    // The stream shows the mapping itself, so a write has to be refused: 0 bytes are taken and the
    // picture is unchanged.
    EXPECT_EQ(s->write("XXXX", 4), 0);
    EXPECT_TRUE(All(*s).startsWith("\x89PNG"));
}

TEST_P(OLMZipFileTest, LargeItemsGoToATemporaryFile)
{
    // The limit is inclusive: 1048576 bytes still stay in memory, and one byte more goes to a
    // temporary file.
    auto exact = Item(Attachment("exact.bin"))->Unpacked(0);
    EXPECT_NE(dynamic_cast<QBuffer*>(exact.get()), nullptr);
    EXPECT_EQ(All(*exact).size(), 1048576);
    auto larger = Item(Attachment("larger.bin"))->Unpacked(0);
    EXPECT_NE(dynamic_cast<TTemporaryFileStream*>(larger.get()), nullptr);
    EXPECT_EQ(All(*larger).size(), 1048577);
}

TEST_P(OLMZipFileTest, PartialReadsDecodeOnlyTheFirstBytes)
{
    // The item has 16 bytes, fewer than asked for, and comes back whole without padding.
    auto small = Item(Attachment("Notes.txt"))->Unpacked(255);
    EXPECT_EQ(All(*small), QByteArray("upper-case notes"));
    auto big = Item(Attachment("figures.txt"))->Unpacked(255);
    const QByteArray head = All(*big);
    EXPECT_EQ(head.size(), 255);
    // One line is 33 bytes, so eight make 264, just enough to cut the expected 255 from.
    EXPECT_EQ(head, QByteArray("Quarterly figures, line by line.\n").repeated(8).left(255));
    // Random bytes barely compress: the first bytes still come out right.
    auto random = Item(Attachment("larger.bin"))->Unpacked(1000);
    auto whole = Item(Attachment("larger.bin"))->Unpacked(0);
    EXPECT_EQ(All(*random), All(*whole).left(1000));
}

TEST_P(OLMZipFileTest, DirectoriesUnpackToNull)
{
    const POLMZipItem dir = Item(QStringLiteral("Local\\Calendar"));
    EXPECT_TRUE(dir->IsFolder());
    // A folder has no stream, so code that walks over items must test for null before it reads.
    EXPECT_EQ(dir->Unpacked(0), nullptr);
}

TEST_P(OLMZipFileTest, FindFilePrefersTheExactSpelling)
{
    EXPECT_EQ(All(*Item(Attachment("Notes.txt"))->Unpacked(0)), QByteArray("upper-case notes"));
    EXPECT_EQ(All(*Item(Attachment("notes.txt"))->Unpacked(0)), QByteArray("lower-case notes, other bytes"));
    // Neither item is spelt this way. The search then falls back on ignoring case, where both
    // would fit, and settles on "Notes.txt".
    EXPECT_EQ(Zip->FindFile(Attachment("NOTES.TXT")), Zip->FindFile(Attachment("Notes.txt")));
    EXPECT_EQ(Zip->FindFile(QStringLiteral("local\\CALENDAR\\calendar.XML")), Zip->FindFile(QStringLiteral("Local\\Calendar\\Calendar.xml")));
    EXPECT_EQ(Zip->FindFile(QStringLiteral("nothing")), -1);
}

TEST_P(OLMZipFileTest, ItemsWithTheSameNameInAnotherCaseKeepTheirOwnBytes)
{
    // Joined by header offset, the capitalised folder's message is its own.
    const QString lower = QStringLiteral("Local\\com.microsoft.__Messages\\Inbox\\message_00001.xml");
    const QString upper = QStringLiteral("Local\\com.microsoft.__Messages\\INBOX\\message_00001.xml");
    // The two paths differ only in the case of one folder. A join by name that ignores case would
    // hand one message's bytes to both.
    EXPECT_TRUE(All(*Item(lower)->Unpacked(0)).contains("Quarterly figures"));
    EXPECT_TRUE(All(*Item(upper)->Unpacked(0)).contains("Capital inbox"));
}

// Both archives must give the same answers, so each test above runs once for either format.
INSTANTIATE_TEST_SUITE_P(Archives, OLMZipFileTest, ::testing::Values("basic.olm", "zip64.olm"));

TEST(OLMZipFile, MissingArchivesAndOtherFilesFailCleanly)
{
    EXPECT_THROW(TOLMZipFile(QStringLiteral("/nonexistent/archive.olm")), EFileNotFound);
    QTemporaryFile text;
    EXPECT_THROW(TOLMZipFile(WriteTemp(text, "just some text, no archive at all, long enough to be searched")), Exception);
}

TEST(OLMZipFile, ATruncatedArchiveKeepsItsWholeItemsAndSaysWhatIsLost)
{
    // The copy of basic.olm stops halfway, inside larger.bin.
    const QString name = OlmFixture(QStringLiteral("truncated.olm"));
    TOLMZipFile zip(name);
    // The central directory stands at the end of a zip file and went with the cut, so the items
    // before it are read through their local headers.
    const QByteArray figures = zip.GetItem(zip.FindFile(Attachment("figures.txt")))->Unpacked(0)->readAll();
    EXPECT_EQ(figures, QByteArray("Quarterly figures, line by line.\n").repeated(300));
    EXPECT_EQ(zip.GetItem(zip.FindFile(Attachment("exact.bin")))->Unpacked(0)->size(), 1048576);
    // The item that was cut is not offered for reading; it appears in Damage instead. An item
    // beyond the cut is simply not found, and no entry of its own tells of it.
    EXPECT_EQ(zip.FindFile(Attachment("larger.bin")), -1);
    EXPECT_EQ(zip.FindFile(QStringLiteral("Local\\com.microsoft.__Messages\\Inbox\\message_00001.xml")), -1);
    ASSERT_EQ(zip.Damage().size(), 2u);
    EXPECT_EQ(zip.Damage()[0].Name, name);
    EXPECT_TRUE(zip.Damage()[0].Lost);
    EXPECT_TRUE(zip.Damage()[0].Text.contains(QLatin1String("no end of central directory")));
    EXPECT_EQ(zip.Damage()[1].Name, Attachment("larger.bin"));
    EXPECT_TRUE(zip.Damage()[1].Lost);
}

TEST(OLMZipFile, ADamagedDirectoryWhoseItemsAreAllReadLosesNothing)
{
    for (const char* Fixture : {"basic.olm", "zip64.olm"}) {
        SCOPED_TRACE(Fixture);
        QTemporaryDir dir;
        // The helper breaks the signature of the first directory record and leaves the items' data
        // alone, so reading by local headers can recover everything. Damage is still reported, but
        // with Lost false.
        const QString path = WriteOlmCopy(dir, QStringLiteral("directory.olm"),
                                          WithDirectoryDamaged(OlmFixtureBytes(QString::fromLatin1(Fixture))));
        TOLMZipFile zip(path);
        EXPECT_EQ(zip.Count(), 36);
        ASSERT_EQ(zip.Damage().size(), 1u);
        EXPECT_EQ(zip.Damage()[0].Name, path);
        EXPECT_FALSE(zip.Damage()[0].Lost);
        EXPECT_TRUE(zip.Damage()[0].Text.contains(QLatin1String("all 36 items were read from their local headers")))
            << zip.Damage()[0].Text.toStdString();
    }
}

TEST(OLMZipFile, ANameThatDiffersFromItsLocalHeaderIsTold)
{
    QTemporaryDir dir;
    // "Inbox" becomes "Incox" in the directory; the local header keeps it.
    const QString path = WriteOlmCopy(dir, QStringLiteral("name.olm"),
                                      WithDirectoryNameChanged(OlmFixtureBytes(QStringLiteral("basic.olm")),
                                                               "Local/com.microsoft.__Messages/Inbox/message_00001.xml", 33, 'c'));
    TOLMZipFile zip(path);
    const QString damaged = QStringLiteral("Local\\com.microsoft.__Messages\\Incox\\message_00001.xml");
    ASSERT_EQ(zip.Damage().size(), 1u);
    EXPECT_EQ(zip.Damage()[0].Name, damaged);
    // Counted as lost although the bytes can be read, because the name in the directory no longer
    // agrees with the local header. The text gives the other name.
    EXPECT_TRUE(zip.Damage()[0].Lost);
    EXPECT_TRUE(zip.Damage()[0].Text.contains(QLatin1String("Local\\com.microsoft.__Messages\\Inbox\\message_00001.xml")));
    // Read under the directory's name all the same: its bytes are checked.
    auto item = zip.GetItem(zip.FindFile(damaged))->Unpacked(0);
    item->seek(0);
    EXPECT_TRUE(item->readAll().contains("Quarterly figures"));
    EXPECT_TRUE(TOLMZipFile(OlmFixture(QStringLiteral("basic.olm"))).Damage().empty());
}

TEST(OLMZipFile, AHeaderTheDirectoryMissesIsFoundByItsName)
{
    // The directory's offset of one message points 7 bytes past its local
    // header; the message of the same name in another letter case keeps its own.
    struct Case {
        QByteArray Moved;
        const char* Text;
    };
    const Case Cases[] = {{"Local/com.microsoft.__Messages/Inbox/message_00001.xml", "Quarterly figures"},
                          {"Local/com.microsoft.__Messages/INBOX/message_00001.xml", "Capital inbox"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Moved.constData());
        QTemporaryDir dir;
        const QByteArray Basic = OlmFixtureBytes(QStringLiteral("basic.olm"));
        const QByteArray Damaged = WithDirectoryOffsetMoved(Basic, C.Moved, 7);
        // The helper returns its input unchanged when it doesn't find the name; without this check
        // the test would run on an intact archive.
        ASSERT_NE(Damaged, Basic);
        TOLMZipFile zip(WriteOlmCopy(dir, QStringLiteral("offset.olm"), Damaged));
        const QString Name = QString::fromLatin1(C.Moved).replace(QLatin1Char('/'), QLatin1Char('\\'));
        const POLMZipItem Item = zip.GetItem(zip.FindFile(Name));
        auto Whole = Item->Unpacked(0);
        Whole->seek(0);
        const QByteArray Bytes = Whole->readAll();
        EXPECT_TRUE(Bytes.contains(C.Text));
        // A partial read must find the moved header as well, so it is compared with the start of
        // the whole item.
        auto Start = Item->Unpacked(40);
        Start->seek(0);
        EXPECT_EQ(Start->readAll(), Bytes.left(40));
        ASSERT_EQ(zip.Damage().size(), 1u);
        EXPECT_EQ(zip.Damage()[0].Name, Name);
        EXPECT_FALSE(zip.Damage()[0].Lost);
        EXPECT_TRUE(zip.Damage()[0].Text.contains(QLatin1String("local header of its name"))) << zip.Damage()[0].Text.toStdString();
    }
}

TEST(InflateRawPartial, ReturnsZeroOnDamagedInput)
{
    // Deflate keeps the block type in bits 1 and 2 of the first byte. In FF both are set, which is
    // the reserved type, so decoding fails before a byte is written.
    const QByteArray junk(64, '\xff');
    QByteArray out(32, '\0');
    EXPECT_EQ(InflateRawPartial(junk.constData(), junk.size(), out.data(), int(out.size())), 0);
}

TEST(OLMZipFile, HeadersTheScanSteppedOverAreStillFound)
{
    TOLMZipFile zip(OlmFixture(QStringLiteral("scantrap.olm")));
    ASSERT_EQ(zip.Count(), 2);
    auto behind = zip.GetItem(zip.FindFile(QStringLiteral("behind.txt")))->Unpacked(0);
    behind->seek(0);
    EXPECT_EQ(behind->readAll(), QByteArray("found behind the trap ").repeated(10));
    auto trap = zip.GetItem(zip.FindFile(QStringLiteral("trap.bin")))->Unpacked(0);
    trap->seek(0);
    const QByteArray bytes = trap->readAll();
    // The beginning and the end are both checked, so an item that stops at whatever lies in its
    // middle would fail.
    EXPECT_TRUE(bytes.startsWith("before"));
    EXPECT_TRUE(bytes.endsWith("after"));
}
