/*
 * Tests a list of file paths that can be split into one common base folder and entries relative to
 * it. GetFile returns an entry as it stands against the base and GetPath joins the two, so many
 * checks come down to full paths surviving a change of base. Entries can also carry named data
 * blocks, which stay the caller's unless the list has a disposer for the name. Files added as
 * temporary are deleted when the list is destroyed, and a small counter object records how often
 * the list reports a change.
 */
#include "Common/FileList.h"

#include "Common/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct ChangeCounter : TObject {
    int Count = 0;
    void OnChange(TObject*) { ++Count; }
};

QStringList Files(const TFileList& list) { return list.GetStringList(); }

QStringList Paths(const TFileList& list)
{
    QStringList paths;
    for (int i = 0; i < list.Count(); ++i) paths << list.GetPath(i);
    return paths;
}

TEST(FileList, AddKeepsEntriesInOrder)
{
    TFileList list;
    EXPECT_EQ(list.Add(QStringLiteral("/home/u/Mail/a.eml")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("Inbox\\Work\\12")), 1);
    EXPECT_EQ(list.Add(QStringLiteral("bare.msg")), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Files(list), (QStringList{QStringLiteral("/home/u/Mail/a.eml"), QStringLiteral("Inbox\\Work\\12"),
                                        QStringLiteral("bare.msg")}));
    EXPECT_EQ(Paths(list), Files(list));
    // Only the last part of the entry is replaced; the folder it was added with stays.
    list.SetFile(0, QStringLiteral("b.eml"));
    EXPECT_EQ(list.GetPath(0), QStringLiteral("/home/u/Mail/b.eml"));
}

TEST(FileList, FindBasePath)
{
    struct Case {
        QStringList added;
        QString base;
        QStringList files;
    };
    // The base is the longest run of whole folders that the entries share: /m/ab/ and /m/ac/ have
    // the letters "/m/a" in common but only the folder "/m/". Entries without a common folder, or
    // a mix of absolute and relative ones, get an empty base and stay as they were added.
    const Case cases[] = {
        {{"/home/u/Mail/A/x.eml", "/home/u/Mail/B/y.eml"}, "/home/u/Mail/", {"A/x.eml", "B/y.eml"}},
        {{"/m/a/b/x.eml", "/m/a/y.eml"}, "/m/a/", {"b/x.eml", "y.eml"}},
        {{"/m/ab/x.eml", "/m/ac/y.eml"}, "/m/", {"ab/x.eml", "ac/y.eml"}},
        {{"/data/x.eml", "/srv/y.eml"}, "/", {"data/x.eml", "srv/y.eml"}},
        {{"Inbox\\Work\\1", "Inbox\\2"}, "Inbox\\", {"Work\\1", "2"}},
        {{"Inbox\\1", "Sent\\2"}, "", {"Inbox\\1", "Sent\\2"}},
        {{"/m/x.eml", "y.eml"}, "", {"/m/x.eml", "y.eml"}},
        // Folders that differ only in letter case are different folders.
        {{"/m/Mail/x.eml", "/m/MAIL/y.eml"}, "/m/", {"Mail/x.eml", "MAIL/y.eml"}},
        // ':' belongs to the names; it never ends a folder.
        {{"/data/re: a/x.eml", "/data/re: b/y.eml"}, "/data/", {"re: a/x.eml", "re: b/y.eml"}},
        {{"/m/re: hello.eml"}, "/m/", {"re: hello.eml"}},
    };
    for (const Case& c : cases) {
        TFileList list;
        ChangeCounter changes;
        list.SetOnChange(TNotifyEvent(&changes, &ChangeCounter::OnChange));
        for (const QString& f : c.added) list.Add(f);
        list.FindBasePath();
        EXPECT_EQ(list.BasePath(), c.base) << c.added.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Files(list), c.files) << c.added.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Paths(list), c.added);
        // Adding entries reports nothing; the one event comes from the search, and it comes even
        // when no common folder was found.
        EXPECT_EQ(changes.Count, 1);

        // Once a base is set, a second search changes nothing and fires nothing.
        list.FindBasePath();
        EXPECT_EQ(list.BasePath(), c.base);
        // An empty base looks the same as no search yet, so in those cases the second call
        // searches again and reports a second time.
        EXPECT_EQ(changes.Count, c.base.isEmpty() ? 2 : 1);

        // The base is joined back onto the entries, which restores them exactly as they were
        // added.
        list.RemoveBasePath();
        EXPECT_EQ(list.BasePath(), QString());
        EXPECT_EQ(Files(list), c.added);
    }
}

TEST(FileList, FoldersAreStoredExactly)
{
    TFileList list;
    list.Add(QStringLiteral("/m/Mail/y.eml"));
    // If known folders were looked up without regard to case, this entry would come back as
    // /m/Mail/x.eml.
    list.Add(QStringLiteral("/m/MAIL/x.eml"));
    list.Add(QStringLiteral("/m/Mail/z.eml"));
    EXPECT_EQ(Paths(list), (QStringList{QStringLiteral("/m/Mail/y.eml"), QStringLiteral("/m/MAIL/x.eml"),
                                        QStringLiteral("/m/Mail/z.eml")}));
}

TEST(FileList, SetBasePathOnEmptyListThenRelativeEntries)
{
    TFileList list;
    ChangeCounter changes;
    list.SetOnChange(TNotifyEvent(&changes, &ChangeCounter::OnChange));
    list.SetBasePath(QStringLiteral("/home/u/out"));
    // The missing separator is added, so that base and entry can be joined as they are.
    EXPECT_EQ(list.BasePath(), QStringLiteral("/home/u/out/"));
    EXPECT_EQ(changes.Count, 1);
    list.Add(QStringLiteral("a/x.eml"));
    EXPECT_EQ(list.GetFile(0), QStringLiteral("a/x.eml"));
    EXPECT_EQ(list.GetPath(0), QStringLiteral("/home/u/out/a/x.eml"));

    // A new base first restores the old one.
    list.SetBasePath(QStringLiteral("/home/u/"));
    // The old base and the entry join to /home/u/out/a/x.eml, and taking off /home/u/ leaves
    // out/a/x.eml. The file meant stays the same; only the split moves.
    EXPECT_EQ(list.GetFile(0), QStringLiteral("out/a/x.eml"));
    EXPECT_EQ(list.GetPath(0), QStringLiteral("/home/u/out/a/x.eml"));
}

TEST(FileList, IndexOF)
{
    TFileList list;
    list.Add(QStringLiteral("/m/A/x.eml"));
    list.Add(QStringLiteral("/m/B/y.eml"));
    // Differs from the entry before it only in the case of its file name, so each lookup below has
    // to find its own spelling.
    list.Add(QStringLiteral("/m/B/Y.eml"));
    EXPECT_EQ(list.IndexOF(QStringLiteral("/m/B/y.eml")), 1);
    EXPECT_EQ(list.IndexOF(QStringLiteral("/m/B/Y.eml")), 2);
    EXPECT_EQ(list.IndexOF(QStringLiteral("/m/A/X.eml")), -1);
    EXPECT_EQ(list.IndexOF(QStringLiteral("/m/C/x.eml")), -1);
    list.FindBasePath();
    // Lookups take the full path even when the entries are stored relative to a base; a path
    // outside the base is simply not found.
    EXPECT_EQ(list.IndexOF(QStringLiteral("/m/A/x.eml")), 0);
    EXPECT_EQ(list.IndexOF(QStringLiteral("/M/A/x.eml")), -1);
    EXPECT_EQ(list.IndexOF(QStringLiteral("/other/A/x.eml")), -1);

    // Remove takes a full path too, and a path that is not in the list is ignored.
    list.Remove(QStringLiteral("/m/B/y.eml"));
    list.Remove(QStringLiteral("/nowhere/y.eml"));
    EXPECT_EQ(Files(list), (QStringList{QStringLiteral("A/x.eml"), QStringLiteral("B/Y.eml")}));
}

TEST(FileList, ExtensionExists)
{
    TFileList list;
    list.Add(QStringLiteral("/m/re: note.EML"));
    list.Add(QStringLiteral("/m/v1.2/README"));
    list.Add(QStringLiteral("Inbox.old\\7"));
    // The argument is a list separated by semicolons. Letter case does not matter and a leading
    // dot is optional, so the second item matches "re: note.EML".
    EXPECT_TRUE(list.ExtensionExists(QStringLiteral("msg;eml")));
    EXPECT_TRUE(list.ExtensionExists(QStringLiteral(".Eml")));
    // A dot in a folder name starts no extension: /m/v1.2/README and Inbox.old\7 have none, so not
    // one of these items matches.
    EXPECT_FALSE(list.ExtensionExists(QStringLiteral("2/README;.2;.old;old\\7")));
    // An empty argument matches nothing, although the list does hold files without an extension.
    EXPECT_FALSE(list.ExtensionExists(QString()));
}

TEST(FileList, InfoBlocks)
{
    TFileList list;
    list.Add(QStringLiteral("/m/a.eml"));
    int first = 1, second = 2;
    // Reading leaves an unnamed empty head behind, which the write fills.
    EXPECT_EQ(list.GetInfo(0, QStringLiteral("mail")), nullptr);
    // The head is kept to show that the write below fills this very node instead of putting a new
    // one in its place.
    PCustomInfo head = list.GetCustomInfo(0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->FName, 0);
    list.SetInfo(0, QStringLiteral("mail"), &first);
    EXPECT_EQ(list.GetCustomInfo(0), head);
    EXPECT_NE(head->FName, 0);
    // A second write under the name keeps one node; the first block is the caller's.
    list.SetInfo(0, QStringLiteral("Mail"), &second);
    EXPECT_EQ(head->FNext, nullptr);
    EXPECT_EQ(list.GetInfo(0, QStringLiteral("mail")), &second);
    EXPECT_EQ(first, 1);
    EXPECT_THROW(list.GetInfo(1, QStringLiteral("mail")), EListError);
}

TEST(FileList, ListDisposersFreeBlocksOnClearDeleteAndDestruction)
{
    QStringList freed;
    auto list = std::make_unique<TFileList>();
    // The disposer notes the value in a block before freeing it, so the list of strings shows
    // which blocks went and in which order.
    list->SetOnDestroyCustomInfo(QStringLiteral("mail"), [&freed](void* p) {
        freed << QString::number(*static_cast<int*>(p));
        delete static_cast<int*>(p);
    });
    EXPECT_TRUE(static_cast<bool>(list->GetOnDestroyCustomInfo(QStringLiteral("mail"))));
    // Disposers are looked up by exact spelling, while block names ignore case: the block stored
    // as "MAIL" below is still freed by the "mail" disposer.
    EXPECT_FALSE(static_cast<bool>(list->GetOnDestroyCustomInfo(QStringLiteral("MAIL"))));

    for (int i = 0; i < 4; ++i) list->Add(QStringLiteral("Inbox\\%1").arg(i));
    list->SetInfo(0, QStringLiteral("mail"), new int(0));
    // A number stored in the pointer itself. No disposer is set for this name, so the list must
    // leave the value alone; freeing it as an address would be an error.
    list->SetInfo(1, QStringLiteral("recno"), reinterpret_cast<void*>(quintptr(41)));
    list->SetInfo(2, QStringLiteral("recno"), reinterpret_cast<void*>(quintptr(42)));
    // Entry 2 now carries two blocks, and the one without a disposer must not keep the other from
    // being freed.
    list->SetInfo(2, QStringLiteral("MAIL"), new int(2));
    list->SetInfo(3, QStringLiteral("mail"), new int(3));

    // Only the deleted entry's block goes at this point; the other entries keep theirs until
    // Clear.
    list->Delete(3);
    EXPECT_EQ(freed, QStringList{QStringLiteral("3")});
    list->Clear();
    // Clear adds 0 and 2 in the order of the entries. Entry 1 leaves no trace, as it held only a
    // number.
    EXPECT_EQ(freed, (QStringList{QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("2")}));
    EXPECT_EQ(list->Count(), 0);

    // Disposers survive Clear.
    list->Add(QStringLiteral("Inbox\\9"));
    list->SetInfo(0, QStringLiteral("mail"), new int(9));
    list.reset();
    EXPECT_EQ(freed.last(), QStringLiteral("9"));
}

TEST(FileList, AssignCopiesEntriesWithoutBlocks)
{
    TFileList source;
    source.Add(QStringLiteral("/m/A/x.eml"));
    source.Add(QStringLiteral("/m/B/y.eml"));
    source.FindBasePath();
    int block = 1;
    source.SetInfo(0, QStringLiteral("recno"), &block);

    TFileList copy;
    copy.Add(QStringLiteral("/old/z.eml"));
    ChangeCounter changes;
    copy.SetOnChange(TNotifyEvent(&changes, &ChangeCounter::OnChange));
    // Assign replaces the old entry and the base, unlike TDataList, where it appends; the whole
    // copy reports one change.
    copy.Assign(source);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(copy.BasePath(), QStringLiteral("/m/"));
    EXPECT_EQ(Files(copy), Files(source));
    EXPECT_EQ(Paths(copy), Paths(source));
    // Blocks stay with the source. If both lists held the same pointer, a disposer in each could
    // free it twice.
    EXPECT_EQ(copy.GetInfo(0, QStringLiteral("recno")), nullptr);
}

TEST(FileList, MoveAndSort)
{
    TFileList list;
    for (const char* f : {"/m/c", "/m/a", "/m/d", "/m/b", "/m/e"}) list.Add(QString::fromLatin1(f));
    // Five entries make 0 to 4 the valid positions, so Count itself is already one too far.
    list.Move(0, list.Count()); // out of range: nothing
    list.Move(-1, 0);
    EXPECT_EQ(Files(list).join(QString()), QStringLiteral("/m/c/m/a/m/d/m/b/m/e"));
    list.Move(0, 4);
    EXPECT_EQ(list.GetFile(4), QStringLiteral("/m/c"));

    // The comparison gets the list and two positions instead of the entries themselves; swapping i
    // and j, as in the second sort, reverses the order.
    list.Sort([](TFileList& l, int i, int j) { return l.GetFile(i).compare(l.GetFile(j)); });
    EXPECT_EQ(Files(list), (QStringList{"/m/a", "/m/b", "/m/c", "/m/d", "/m/e"}));
    list.Sort([](TFileList& l, int i, int j) { return l.GetFile(j).compare(l.GetFile(i)); });
    EXPECT_EQ(Files(list), (QStringList{"/m/e", "/m/d", "/m/c", "/m/b", "/m/a"}));
}

TEST(FileList, TemporaryFilesGoWithTheList)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("job"));
    // The inner folder is there to show that a temporary folder goes with everything below it, not
    // just with the file that was added.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    const QString inFolder = folder + QStringLiteral("/a.eml");
    const QString single = root.filePath(QStringLiteral("b.eml"));
    const QString keep = root.filePath(QStringLiteral("keep.eml"));
    for (const QString& f : {inFolder, single, keep}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        TFileList list;
        // True gives up the whole folder of the file, here job; false gives up the file alone,
        // which is why the root folder and keep.eml are still there at the end.
        EXPECT_EQ(list.AddTemp(inFolder, true), 0);
        list.AddTemp(single, false);
        list.Add(keep);
        list.AddTemp(root.filePath(QStringLiteral("missing.eml")), false); // failures are ignored
        // Clear drops the entries but not the record of what is temporary, so the deletion still
        // happens when the list goes out of scope.
        list.Clear();
        EXPECT_TRUE(QFile::exists(inFolder)); // only destruction deletes them
    }
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(QFile::exists(single));
    EXPECT_TRUE(QFile::exists(keep));
    EXPECT_TRUE(QDir(root.path()).exists());
}

TEST(FileList, BadPositionsRaiseTheIndexError)
{
    TFileList list;
    list.Add(QStringLiteral("/m/a"));
    // Reading or deleting at a bad position raises an error, whereas Move ignores one.
    EXPECT_THROW(list.GetFile(1), EListError);
    EXPECT_THROW(list.GetPath(-1), EListError);
    EXPECT_THROW(list.Delete(5), EListError);
}

} // namespace
