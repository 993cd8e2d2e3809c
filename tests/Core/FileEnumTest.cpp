/*
 * Checks the folder enumerator against a small tree of real files in a temporary folder. The
 * enumerator reports files and folders to a client, and it is the client that descends, by calling
 * EnumFiles again from inside AddFolder. TRecorder plays that client and keeps what it was told,
 * so a test sets up filters, flags or events, starts the walk and then compares the recorded
 * lists. Further tests cover stopping a walk, lists and dropped files, and the lifetime link
 * between client and enumerator.
 */
#include "CoreFixtures.h"

#include "Converter/Core/FileEnum.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class FileEnumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One .eml file at each of three depths, plus a .txt file for the filters to drop.
        // WriteAll makes the folders on the way.
        for (const char* F : {"top/a.eml", "top/b.txt", "top/sub/c.eml", "top/sub/deep/d.eml"})
            WriteAll(Path(QString::fromLatin1(F)), "x");
    }
    QString Path(const QString& Rel) const { return Dir.path() + QLatin1Char('/') + Rel; }
    // The extra 1 drops the slash after the folder. Full must lie below Dir, as nothing checks the
    // prefix.
    QString Rel(const QString& Full) const { return Full.mid(Dir.path().size() + 1); }

    QTemporaryDir Dir;
};

// Records what it is told; descends into every folder when Recurse is set.
class TRecorder : public IFileEnumClient {
public:
    explicit TRecorder(bool Recurse) : FRecurse(Recurse) {}
    void AddFile(IFileEnum& Enum, const QString& FileName) override
    {
        Files << FileName;
        Levels << Enum.CurrentRecurseLevel();
        // The record may be null, and an empty name is then stored so that Names stays in step
        // with Files.
        Names << (Enum.CurrentSearchRec() ? Enum.CurrentSearchRec()->Name : QString());
        // The file is recorded before the abort, so the aborting file is the last entry in Files.
        if (FileName == AbortAt) Enum.Abort();
    }
    void AddFolder(IFileEnum& Enum, const QString& Folder) override
    {
        Folders << Folder;
        // This nested call runs while the outer EnumFiles is still looping over the parent folder,
        // and it raises the recurse level by one.
        if (FRecurse) Enum.EnumFiles(Folder);
    }
    QStringList Files, Folders, Names;
    QList<int> Levels;
    QString AbortAt;

private:
    bool FRecurse;
};

// Keeps the checks free of the order in which a folder's entries are reported.
QStringList Sorted(QStringList L)
{
    L.sort();
    return L;
}

} // namespace

TEST_F(FileEnumTest, TopFolderOnlyWithoutDescending)
{
    auto C = std::make_shared<TRecorder>(false);
    TFileFilter Filter(QStringLiteral("eml"));
    IFileEnumPtr E = CreateFileEnum(C, &Filter);
    E->EnumFiles(Path(QStringLiteral("top/")));
    ASSERT_EQ(C->Files.size(), 1);
    EXPECT_EQ(Rel(C->Files[0]), QStringLiteral("top/a.eml"));
    EXPECT_EQ(C->Names, QStringList{QStringLiteral("a.eml")});
    EXPECT_EQ(C->Levels, QList<int>{0});
    ASSERT_EQ(C->Folders.size(), 1);
    EXPECT_EQ(Rel(C->Folders[0]), QStringLiteral("top/sub/"));
    // The search record is valid during a callback; after the walk there is none.
    EXPECT_EQ(E->CurrentSearchRec(), nullptr);
}

TEST_F(FileEnumTest, DepthFirstWalkWithLevels)
{
    auto C = std::make_shared<TRecorder>(true);
    TFileFilter Filter(QStringLiteral("eml"));
    IFileEnumPtr E = CreateFileEnum(C, &Filter);
    E->EnumFiles(Path(QStringLiteral("top/")));
    QStringList Rels;
    // Joins path and level, as in "top/sub/c.eml:1", so that sorting keeps each level with its
    // file.
    for (int i = 0; i < C->Files.size(); ++i) Rels << Rel(C->Files[i]) + QLatin1Char(':') + QString::number(C->Levels[i]);
    EXPECT_EQ(Sorted(Rels), (QStringList{"top/a.eml:0", "top/sub/c.eml:1", "top/sub/deep/d.eml:2"}));
    // A folder handed over again is not read again.
    C->Files.clear();
    E->EnumFiles(Path(QStringLiteral("top/sub/")));
    EXPECT_TRUE(C->Files.isEmpty());
}

TEST_F(FileEnumTest, SymlinkLoopIsWalkedOnce)
{
    // The link leads from the deepest folder back to the top, so a walk that kept following it
    // would go round through top/sub/deep/up/sub/deep without end.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("top")), Path(QStringLiteral("top/sub/deep/up"))));
    for (TFileEnumFlags Flags : {TFileEnumFlags{feResolveShortcuts}, TFileEnumFlags{}}) {
        auto C = std::make_shared<TRecorder>(true);
        IFileEnumPtr E = CreateFileEnum(C, nullptr);
        E->SetFlags(Flags);
        E->EnumFiles(Path(QStringLiteral("top/")));
        // The four files from SetUp, once each; without a filter b.txt is included.
        EXPECT_EQ(C->Files.size(), 4);
        EXPECT_EQ(C->Folders.size(), 3); // sub, deep and the link back up
    }
}

TEST_F(FileEnumTest, LinkToFileIsFilteredByTarget)
{
    WriteAll(Path(QStringLiteral("other/target.eml")), "x");
    // The link's own name ends in .bin, so it can pass the eml filter only through its target. It
    // is reported under its own path, not the target's.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("other/target.eml")), Path(QStringLiteral("top/link.bin"))));
    auto C = std::make_shared<TRecorder>(false);
    TFileFilter Filter(QStringLiteral("eml"));
    IFileEnumPtr E = CreateFileEnum(C, &Filter);
    E->EnumFiles(Path(QStringLiteral("top/")));
    EXPECT_EQ(Sorted(C->Files), (QStringList{Path(QStringLiteral("top/a.eml")), Path(QStringLiteral("top/link.bin"))}));
}

TEST_F(FileEnumTest, AbortStopsNestedAndParentLoops)
{
    // These two files give both the loop over sub/ and the loop over top/ something that could
    // still be reported after the abort.
    WriteAll(Path(QStringLiteral("top/sub/c2.eml")), "x");
    WriteAll(Path(QStringLiteral("top/z.eml")), "x");
    auto C = std::make_shared<TRecorder>(true);
    IFileEnumPtr E = CreateFileEnum(C, nullptr);
    // Abort at the first file of sub/: nothing after it is reported.
    C->AbortAt = QStringLiteral("-");
    // The order of files isn't known beforehand, so this event picks the first path it sees under
    // sub/ and stores it for AddFile to abort on. "-" means that none is picked yet.
    E->SetOnFilterItem([&](const QString& P, bool&) {
        if (P.contains(QLatin1String("/sub/")) && C->AbortAt == QLatin1String("-")) C->AbortAt = P;
    });
    E->EnumFiles(Path(QStringLiteral("top/")));
    ASSERT_FALSE(C->Files.isEmpty());
    EXPECT_EQ(C->Files.last(), C->AbortAt);
    // c.eml, c2.eml and d.eml all lie under sub/, so a count of 1 shows that the others were held
    // back.
    EXPECT_EQ(C->Files.filter(QStringLiteral("/sub/")).size(), 1);
}

TEST_F(FileEnumTest, ProgressCancelAndFilterEvent)
{
    auto C = std::make_shared<TRecorder>(true);
    IFileEnumPtr E = CreateFileEnum(C, nullptr);
    QStringList Seen;
    E->SetOnProgress([&](const QString& Folder, bool& Cancel) {
        Seen << Rel(Folder);
        // The event comes before the folder's files are reported, so cancelling here keeps d.eml
        // out although deep/ itself is in Seen.
        Cancel = Folder.endsWith(QLatin1String("/deep/"));
    });
    E->SetOnFilterItem([](const QString& P, bool& Accept) { Accept = !P.endsWith(QLatin1String(".txt")); });
    E->EnumFiles(Path(QStringLiteral("top/")));
    // Needs no sorting, because the folders form a single chain.
    EXPECT_EQ(Seen, (QStringList{"top/", "top/sub/", "top/sub/deep/"}));
    EXPECT_TRUE(E->Canceled());
    // b.txt is dropped by the filter event and d.eml by the cancel.
    EXPECT_EQ(Sorted(C->Files), (QStringList{Path(QStringLiteral("top/a.eml")), Path(QStringLiteral("top/sub/c.eml"))}));
}

TEST_F(FileEnumTest, ListsAndDroppedFiles)
{
    auto C = std::make_shared<TRecorder>(false);
    TFileFilter Filter(QStringLiteral("eml"));
    IFileEnumPtr E = CreateFileEnum(C, &Filter);
    E->EnumFiles(QStringList{Path(QStringLiteral("top/b.txt")), Path(QStringLiteral("top/sub/c.eml")),
                             Path(QStringLiteral("missing.eml")), Path(QStringLiteral("top/sub/deep"))});
    // b.txt fails the filter and the missing file is passed over without an error. The folder in
    // the list is read, so d.eml arrives even though this client doesn't descend.
    EXPECT_EQ(C->Files, (QStringList{Path(QStringLiteral("top/sub/c.eml")), Path(QStringLiteral("top/sub/deep/d.eml"))}));

    auto D = std::make_shared<TRecorder>(false);
    IFileEnumPtr E2 = CreateFileEnum(D, nullptr);
    QMimeData Drop;
    // The web address has no local file behind it and is left out of the result.
    Drop.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("top/a.eml"))), QUrl(QStringLiteral("https://example.org/x.eml"))});
    E2->EnumFiles(Drop);
    EXPECT_EQ(D->Files, QStringList{Path(QStringLiteral("top/a.eml"))});
}

TEST_F(FileEnumTest, CallbackHelpers)
{
    QStringList Got;
    EXPECT_TRUE(EnumFilesByExt(Path(QStringLiteral("top/")),
                               [&](IFileEnum&, const QString& F, bool IsFolder) {
                                   Got << Rel(F) + (IsFolder ? QStringLiteral(" folder") : QString());
                               },
                               QStringLiteral("txt")));
    // The folder is reported although the extension filter is "txt"; the callback tells the two
    // apart by IsFolder.
    EXPECT_EQ(Sorted(Got), (QStringList{"top/b.txt", "top/sub/ folder"}));
}

TEST_F(FileEnumTest, ClientIsToldItsEnumerator)
{
    // Implements the second interface as well, through which the enumerator hands over a raw
    // pointer to itself.
    struct TClient2 : TRecorder, IFileEnumClient2 {
        TClient2() : TRecorder(false) {}
        IFileEnum* GetFileEnum() const override { return Enum; }
        void SetFileEnum(IFileEnum* E) override { Enum = E; }
        IFileEnum* Enum = nullptr;
    };
    auto C = std::make_shared<TClient2>();
    {
        IFileEnumPtr E = CreateFileEnum(C, nullptr);
        EXPECT_EQ(C->Enum, E.get());
    }
    // The client outlives the enumerator here, so its pointer has to be cleared when the last
    // IFileEnumPtr goes, or it would dangle.
    EXPECT_EQ(C->Enum, nullptr);
}
