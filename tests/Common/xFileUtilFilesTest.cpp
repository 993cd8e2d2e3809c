// Files and folders on disk: existence, unique and temporary names, reading,
// writing, deleting, listing.

#include "Common/Exceptions.h"
#include "Common/PIDLAPI.h"
#include "Common/xFileUtil.h"
#include "tests/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Gives each TEST_F a temporary folder of its own, deleted together with the fixture. P turns a
// relative name into a path inside it, which keeps the tests off each other's files.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString P(const QString& rel) const { return FDir.path() + QLatin1Char('/') + rel; }

    // Creates the folders above the file as needed, and empties a file that already exists. A
    // failed ASSERT_TRUE in here leaves only this helper, so the calling test carries on.
    void Touch(const QString& rel, const QByteArray& data = {}) const
    {
        QDir().mkpath(QFileInfo(P(rel)).absolutePath());
        QFile f(P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir FDir;
};

std::string Show(const QString& s)
{
    return s.toStdString();
}

// Uses lstat, so a link is judged by itself and not by its target. If the call fails, the zeroed
// struct gives mode 0, which matches none of the modes expected here. The mask drops the file type
// and keeps the permission bits along with setuid, setgid and sticky.
mode_t ModeOf(const QString& path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(FileUtilTest, UniqueFileNameCountsBeforeTheExtension)
{
    EXPECT_EQ(GetUniqueFileName(P("report.pdf")), P("report.pdf"));
    Touch("report.pdf");
    EXPECT_EQ(GetUniqueFileName(P("report.pdf")), P("report0.pdf"));
    Touch("report0.pdf");
    QDir().mkdir(P("report1.pdf"));
    // A dangling link still holds its name.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(P("report2.pdf")).constData()), 0);
    // Counting starts at 0, and whatever holds a name makes it taken: report0 is a file, report1 a
    // folder, report2 a link to nothing. A check that followed links would wrongly offer report2.
    EXPECT_EQ(GetUniqueFileName(P("report.pdf")), P("report3.pdf"));
}

TEST_F(FileUtilTest, UniqueNameByPattern)
{
    // The number of '?' sets the width of the counter, so three of them start at 000.
    EXPECT_EQ(GetUniqueNameByPattern(P("x_???.eml")), P("x_000.eml"));
    Touch("x_000.eml");
    EXPECT_EQ(GetUniqueNameByPattern(P("x_???.eml")), P("x_001.eml"));
    // '?' spread over the pattern make one counter at the first of them.
    EXPECT_EQ(GetUniqueNameByPattern(P("a?b?.c?")), P("a000b.c"));
    // '%' is an ordinary character.
    EXPECT_EQ(GetUniqueNameByPattern(P("%d%s?")), P("%d%s0"));
    // Takes all ten one-digit names, n0 to n9. The counter then grows past its width to n10
    // instead of giving up.
    for (int i = 0; i < 10; ++i) Touch(QStringLiteral("n%1.txt").arg(i));
    EXPECT_EQ(GetUniqueNameByPattern(P("n?.txt")), P("n10.txt"));
    // No '?': returned as it is, taken or not.
    EXPECT_EQ(GetUniqueNameByPattern(P("x_000.eml")), P("x_000.eml"));
}

TEST_F(FileUtilTest, ExistenceSizeAndWildcards)
{
    Touch("a.eml", "12345");
    QDir().mkdir(P("sub"));
    EXPECT_TRUE(FileOrFolderExists(P("a.eml")));
    EXPECT_TRUE(FileOrFolderExists(P("sub")));
    EXPECT_TRUE(FileOrFolderExists(P("sub/")));
    EXPECT_TRUE(FileOrFolderExists(P("*.eml")));
    EXPECT_TRUE(FileOrFolderExists(P("?.eml")));
    EXPECT_FALSE(FileOrFolderExists(P("*.msg")));
    EXPECT_FALSE(FileOrFolderExists(P("b.eml")));
    EXPECT_FALSE(FileOrFolderExists(QString()));

    // A missing file answers -1 and a folder 0, so callers can tell an absent file from an empty
    // one but not an empty file from a folder.
    EXPECT_EQ(GetFileSizeByName(P("a.eml")), 5);
    EXPECT_EQ(GetFileSizeByName(P("missing")), -1);
    EXPECT_EQ(GetFileSizeByName(P("sub")), 0);
}

TEST_F(FileUtilTest, FileDateTimeInTwoSecondSteps)
{
    Touch("t.txt");
    // DOS times count seconds in steps of two, so the odd 31 is expected back as 30.
    const QDateTime when(QDate(2021, 3, 4), QTime(10, 20, 31), Qt::LocalTime);
    utimbuf times{};
    times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(P("t.txt")).constData(), &times), 0);
    const QDateTime got = DateTimeUtil::ToQDateTime(GetFileDateTime(P("t.txt")));
    EXPECT_EQ(got, QDateTime(QDate(2021, 3, 4), QTime(10, 20, 30), Qt::LocalTime));

    // 1975 has no DOS date.
    times.actime = times.modtime = static_cast<time_t>(
        QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(P("t.txt")).constData(), &times), 0);
    // 0 stands both for a date that can't be expressed, as DOS dates begin in 1980, and for a file
    // that isn't there.
    EXPECT_EQ(GetFileDateTime(P("t.txt")), 0);
    EXPECT_EQ(GetFileDateTime(P("missing")), 0);
}

TEST(FileTimeToLocalDateTime, ConvertsFrom1601Units)
{
    // 2000-01-01 00:00:00 UTC in 100-ns units since 1601.
    const quint64 ft = (946684800ULL + 11644473600ULL) * 10000000ULL;
    // The sum is built from 11644473600 seconds between 1601 and 1970 and 946684800 from there to
    // 2000, times ten million for 100-ns units. The function answers local time, so the expected
    // value is converted from UTC.
    const QDateTime expected = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(ft), DateTimeUtil::FromQDateTime(expected));
    EXPECT_EQ(FileTimeToLocalDateTime(0xFFFFFFFFFFFFFFFFULL), 0);
}

TEST_F(FileUtilTest, ReadOnlyFolderProbe)
{
    EXPECT_FALSE(IsFolderReadOnly(FDir.path()));
    EXPECT_FALSE(IsFolderReadOnly(FDir.path() + QLatin1Char('/')));
    // The probe may not leave anything behind, and hidden entries are listed so that a dot file
    // would be noticed too.
    EXPECT_TRUE(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(IsFolderReadOnly(P("missing")));
    // Root can write to a folder whatever its permission bits say, so the 0555 folder would not
    // count as read-only for it.
    if (::geteuid() != 0) {
        QDir().mkdir(P("ro"));
        ::chmod(QFile::encodeName(P("ro")).constData(), 0555);
        EXPECT_TRUE(IsFolderReadOnly(P("ro")));
        ::chmod(QFile::encodeName(P("ro")).constData(), 0755);
    }
}

TEST_F(FileUtilTest, SaveAndReadFiles)
{
    const QString text = QStringLiteral("Gr\u00FC\u00DFe \u4E2D");
    SaveTextFile(text, P("deep/er/u.txt"), true);
    // With the flag set the text is preceded by the UTF-8 byte order mark. Saving again without it
    // replaces the whole file, so the mark must be gone.
    EXPECT_EQ(ReadFileBytes(P("deep/er/u.txt"), 0), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    SaveTextFile(text, P("deep/er/u.txt"), false);
    EXPECT_EQ(ReadFileBytes(P("deep/er/u.txt"), -1), text.toUtf8());
    // The limit counts bytes, not characters: three bytes are "Gr" and the first half of the
    // two-byte ü. Limits of 0 and -1 mean the whole file, and one far beyond the size gives just
    // what is there.
    EXPECT_EQ(ReadFileBytes(P("deep/er/u.txt"), 3), text.toUtf8().left(3));
    EXPECT_EQ(ReadFileBytes(P("deep/er/u.txt"), 1LL << 40), text.toUtf8());
    EXPECT_TRUE(ReadFileBytes(P("missing"), 0).isEmpty());

    Touch("plain");
    // "plain" is a file, so no folder of that name can be made for x.txt.
    EXPECT_THROW(SaveTextFile(text, P("plain/x.txt"), true), EInOutError);
}

TEST_F(FileUtilTest, ForceFolder)
{
    EXPECT_FALSE(ForceFolder(QString()));
    EXPECT_TRUE(ForceFolder(P("a/b/c")));
    EXPECT_TRUE(QFileInfo(P("a/b/c")).isDir());
    // A folder that already exists counts as success, with or without the slash at the end.
    EXPECT_TRUE(ForceFolder(P("a/b/c/")));
}

TEST_F(FileUtilTest, WhatKeepsAnOutputFromBeingWrittenIsNamed)
{
    Touch("file");
    ASSERT_TRUE(QDir().mkpath(P("folder.eml")));
    // A folder that must be there, and what is in its way.
    MakeFolder(QString());
    MakeFolder(P("made/below"));
    EXPECT_TRUE(QFileInfo(P("made/below")).isDir());
    // The two rows put the file in the way at different places: in the middle of the path, and as
    // the wanted folder itself. Both give the same reason.
    const std::pair<const char*, const char*> Folders[] = {{"file/sub", "Not a directory"}, {"file", "Not a directory"}};
    for (const auto& [Folder, Reason] : Folders) {
        try {
            MakeFolder(P(QString::fromLatin1(Folder)));
            // Reached only if MakeFolder returned without throwing.
            ADD_FAILURE() << Folder;
        } catch (const EInOutError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Cannot create folder \"%1\". %2").arg(P(QString::fromLatin1(Folder)),
                                                                                       QString::fromLatin1(Reason)));
        }
    }
    // A folder where the output goes: the reason survives the closing of the file.
    for (const bool Unnamed : {false, true}) {
        TOutputFile F(P("folder.eml"));
        // Opening works although a folder holds the name, because the target isn't touched until
        // Commit. That is where the conflict shows.
        ASSERT_TRUE(F.Open(false, Unnamed));
        F.write("text");
        EXPECT_FALSE(F.Commit());
        EXPECT_EQ(F.errorString(), QStringLiteral("Is a directory")) << Unnamed;
    }
}

TEST_F(FileUtilTest, DeleteFolderNeverFollowsLinks)
{
    // keep.txt can be reached through victim/link. A delete that went down into links would take
    // it along, though it lies outside the folder to be deleted.
    Touch("outside/keep.txt");
    Touch("victim/a.txt");
    Touch("victim/sub/b.txt");
    ASSERT_EQ(::symlink(QFile::encodeName(P("outside")).constData(),
                        QFile::encodeName(P("victim/link")).constData()), 0);

    EXPECT_TRUE(DeleteFolder(P("victim"), true, true));
    EXPECT_FALSE(QFileInfo::exists(P("victim")));
    EXPECT_TRUE(QFileInfo::exists(P("outside/keep.txt")));

    // A link to a folder is not a folder to delete.
    ASSERT_EQ(::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(P("l2")).constData()), 0);
    EXPECT_FALSE(DeleteFolder(P("l2"), true, true));
    EXPECT_TRUE(QFileInfo::exists(P("outside/keep.txt")));
    EXPECT_FALSE(DeleteFolder(P("missing"), true, true));
}

// The second argument asks for the folder itself to go, the third for its subfolders to be
// entered. Both calls work on the same tree: the first removes a.txt and answers false because d
// remains, the second removes sub/b.txt and answers true because the root was not asked for.
TEST_F(FileUtilTest, DeleteFolderRootAndRecursion)
{
    Touch("d/a.txt");
    Touch("d/sub/b.txt");
    // Not recursive: files go, subfolders stay untouched.
    // The root is asked for but cannot go while it holds a folder.
    EXPECT_FALSE(DeleteFolder(P("d"), true, false));
    EXPECT_FALSE(QFileInfo::exists(P("d/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(P("d/sub/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(P("d")));

    // Recursive without the root: every file goes, the folders stay.
    EXPECT_TRUE(DeleteFolder(P("d"), false, true));
    EXPECT_FALSE(QFileInfo::exists(P("d/sub/b.txt")));
    EXPECT_TRUE(QFileInfo(P("d/sub")).isDir());
}

TEST_F(FileUtilTest, FindFilesByExtensionWords)
{
    Touch("a.EML");
    Touch("b.emlx");
    Touch("c.msg");
    Touch("noext");
    Touch("sub/d.eml");
    Touch("sub/deeper/e.msg");
    Touch("x_f.eml");

    const QString root = FDir.path();
    // The order in which files are found isn't part of what is tested, so both sides are sorted
    // before they are compared.
    auto sorted = [](QStringList l) { l.sort(); return l; };

    QStringList list;
    FindFiles(root, list, false, QString(), QStringLiteral("eml;msg"), false);
    // Extensions match as whole words and without regard to case: a.EML is found for "eml", b.emlx
    // is not. The files under sub stay out because the search isn't recursive.
    EXPECT_EQ(sorted(list), sorted({P("a.EML"), P("c.msg"), P("x_f.eml")}));

    list.clear();
    FindFiles(root + QLatin1Char('/'), list, true, QString(), QStringLiteral("eml"), true);
    // The last argument adds folders to the list. sub, which holds d.eml, is named; sub/deeper,
    // which holds nothing but an .msg file, is not.
    EXPECT_EQ(sorted(list), sorted({P("a.EML"), P("x_f.eml"), P("sub"), P("sub/d.eml")}));

    list.clear();
    FindFiles(root, list, false, QStringLiteral("x_"), QString(), false);
    EXPECT_EQ(list, QStringList{P("x_f.eml")});

    list.clear();
    FindFiles(root, list, true, QString(), QString(), false);
    // With no filter all seven files made above are found, noext included, and no folder is
    // counted.
    EXPECT_EQ(list.size(), 7);
}

TEST_F(FileUtilTest, ShortcutsAreSymbolicLinks)
{
    Touch("target.eml");
    // The link holds a relative target, which must be resolved against the folder of the link and
    // not the working directory. Whatever isn't a link answers an empty path.
    ASSERT_EQ(::symlink("target.eml", QFile::encodeName(P("link.lnk")).constData()), 0);
    EXPECT_EQ(ResolveShortcut(P("link.lnk")), QFileInfo(P("target.eml")).absoluteFilePath());
    EXPECT_TRUE(ResolveShortcut(P("target.eml")).isEmpty());
    EXPECT_TRUE(ResolveShortcut(P("missing")).isEmpty());
}

TEST_F(FileUtilTest, ShellOpenOfAMissingFile)
{
    EXPECT_EQ(ShellOpen(P("missing.pdf"), QString(), QString(), 1), 2);
    EXPECT_EQ(ShellOpen(QString(), QString(), QString(), 1), 2);
}

TEST(TempFolder, IsPrivateAndStable)
{
    const QString t = GetTempFolder();
    EXPECT_TRUE(t.endsWith(QLatin1Char('/')));
    // Repeated calls must agree, since the tests below find new names by comparing them with this
    // folder.
    EXPECT_EQ(t, GetTempFolder());
    EXPECT_TRUE(QFileInfo(t).isDir());
    EXPECT_EQ(ModeOf(t), 0700u);
    EXPECT_TRUE(t.startsWith(QDir::tempPath() + QLatin1Char('/')));
}

TEST(TempFolder, TempFileNamesAreCreatedAndOurs)
{
    const QString a = GetTempFileNameEx(QStringLiteral("pdf"));
    // The extension may be given with or without its dot; both forms end in a single one.
    const QString b = GetTempFileNameEx(QStringLiteral(".pdf"));
    EXPECT_NE(a, b);
    for (const QString& n : {a, b}) {
        EXPECT_TRUE(n.startsWith(GetTempFolder()));
        EXPECT_TRUE(n.endsWith(QStringLiteral("_000.pdf"))) << Show(n);
        // The file exists as soon as its name is handed out, which keeps the name from being given
        // twice. Removing it is left to the caller.
        EXPECT_TRUE(QFileInfo(n).isFile());
        EXPECT_EQ(ModeOf(n), 0600u);
        QFile::remove(n);
    }
}

TEST(TempFolder, NewTempFolders)
{
    const QString a = GetNewTempFolderName();
    const QString b = GetNewTempFolderName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(GetTempFolder()));
    EXPECT_FALSE(a.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(a).isDir());
    // What follows the temp folder must be a plain decimal number; toLongLong reports false for
    // anything else. This also shows that the new folder lies directly in the temp folder.
    bool numeric = false;
    a.mid(GetTempFolder().size()).toLongLong(&numeric);
    EXPECT_TRUE(numeric);
    QDir().rmdir(a);
    QDir().rmdir(b);
}

TEST(TemporaryFileStream, AnonymousReadWriteAndClear)
{
    // The folder is shared by the whole process and may hold other entries, so the test compares
    // with this listing instead of expecting an empty folder.
    const QStringList before =
        QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        TTemporaryFileStream s;
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(s.write("hello world"), 11);
        // "hello " is six bytes long, so position 6 is the start of "world".
        EXPECT_TRUE(s.seek(6));
        EXPECT_EQ(s.read(5), QByteArray("world"));
        EXPECT_EQ(s.size(), 11);
        // No name of it is left in the folder.
        EXPECT_EQ(QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // Clear must also go back to the start. After the read the position is 11, and a one-byte
        // write there would make the size 12, not 1.
        s.Clear();
        EXPECT_EQ(s.size(), 0);
        EXPECT_EQ(s.pos(), 0);
        EXPECT_EQ(s.write("x"), 1);
        EXPECT_EQ(s.size(), 1);
    }
    EXPECT_EQ(QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST(Locations, ExeAppDataAndSpecialFolders)
{
    const QString exe = GetExeFolder();
    EXPECT_TRUE(exe.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(exe + QStringLiteral("test_common")).exists()) << Show(exe);

    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // The environment belongs to the whole process, so the old value is kept and put back for the
    // tests that follow. qgetenv answers an empty array when the variable isn't set, and in that
    // case it is unset again.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_EQ(GetAppDataFolder(), config.path());
    QString path;
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_APPDATA, path));
    EXPECT_EQ(path, config.path());
    if (old.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", old);

    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_PERSONAL, path));
    EXPECT_FALSE(path.isEmpty());
    // path still holds the folder found just before, so an empty value afterwards shows that a
    // failed lookup clears it.
    EXPECT_FALSE(GetSpecialFolder(0x7FFF, path));
    EXPECT_TRUE(path.isEmpty());
}

TEST(LastErrorText, FromErrno)
{
    errno = ENOENT;
    EXPECT_EQ(Show(GetLastErrorText()), "No such file or directory");
    // An error number the system has no text for must give an empty string, not a general phrase
    // about an unknown error.
    errno = 99999;
    EXPECT_TRUE(GetLastErrorText().isEmpty());
}

TEST_F(FileUtilTest, ShortPathIsTheLongPath)
{
    Touch("dir/f.txt");
    // An existing folder comes back with a slash at its end, added once. Files, missing paths and
    // the empty string come back as given.
    EXPECT_EQ(GetShortPath(P("dir")), P("dir/"));
    EXPECT_EQ(GetShortPath(P("dir/")), P("dir/"));
    EXPECT_EQ(GetShortPath(P("dir/f.txt")), P("dir/f.txt"));
    EXPECT_EQ(GetShortPath(P("missing")), P("missing"));
    EXPECT_EQ(GetShortPath(QString()), QString());
}

TEST_F(FileUtilTest, OutputFilesAppearWholeUnderTheirNameOnly)
{
    const QString Target = P(QStringLiteral("out.eml"));
    // Not committed: nothing is left behind.
    for (const bool Unnamed : {false, true}) {
        // F is destroyed at the end of each pass without a Commit, and that alone must discard
        // what was written.
        TOutputFile F(Target);
        ASSERT_TRUE(F.Open(false, Unnamed));
        ASSERT_EQ(F.write("half"), 4);
    }
    EXPECT_TRUE(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // A new target, then one that exists and is replaced, read back too,
    // with and without a name while written.
    int Round = 0;
    for (const QByteArray Text : {QByteArray("first"), QByteArray("second, longer"), QByteArray("3"), QByteArray("four")}) {
        TOutputFile F(Target);
        // The four passes cover each pairing: the first creates the target and the second replaces
        // it, both with a temporary name. The third starts by removing the target, so it creates
        // it again, and the fourth replaces it, both without a name. Round has already been raised
        // when Open compares it with 2.
        if (Round++ == 2) QFile::remove(Target);
        ASSERT_TRUE(F.Open(true, Round > 2));
        ASSERT_EQ(F.write(Text), Text.size());
        ASSERT_TRUE(F.seek(0));
        EXPECT_EQ(F.readAll(), Text);
        // Not seen under its name before Commit.
        EXPECT_FALSE(QFile::exists(Target) && ReadFileBytes(Target, -1) == Text);
        ASSERT_TRUE(F.Commit()) << F.errorString().toStdString();
        EXPECT_EQ(ReadFileBytes(Target, -1), Text);
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("out.eml")});
    // The umask can't be read without setting it, so it is set to 0 and put back at once.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    struct stat Info;
    ASSERT_EQ(::stat(QFile::encodeName(Target).constData(), &Info), 0);
    // The finished file has the rights of any newly created one, such as 0644 under a umask of
    // 022, and not those of a private temporary file.
    EXPECT_EQ(Info.st_mode & 0777, 0666 & ~Mask);
    // A folder that does not exist fails at once, with the reason.
    for (const bool Unnamed : {false, true}) {
        TOutputFile Missing(P(QStringLiteral("no/such/out.eml")));
        EXPECT_FALSE(Missing.Open(false, Unnamed));
        EXPECT_FALSE(Missing.errorString().isEmpty());
    }
}

// A disk that does not take the bytes (here a file-size limit): the
// system's reason, however the bytes came (small writes the device holds
// back, one large write, a copy), and the target as it was, nothing beside it.
TEST_F(FileUtilTest, AWriteTheDiskDoesNotTakeIsToldInTheSystemsWords)
{
    const QString Target = P(QStringLiteral("out.eml"));
    Touch("out.eml", "as it was");
    Touch("source.bin", QByteArray(200 * 1024, 'c'));
    enum { Small, Large, Copy };
    for (const int How : {Small, Large, Copy})
        for (const bool Unnamed : {false, true}) {
            TOutputFile F(Target);
            ASSERT_TRUE(F.Open(false, Unnamed));
            bool Written = true;
            {
                // The limit covers just the writing and the Commit. It is lifted before the
                // checks, so errorString must still know the reason by then.
                const TFileSizeLimit Limit(64 * 1024);
                if (How == Copy) {
                    EXPECT_EQ(CopyFileInto(P(QStringLiteral("source.bin")), F), QStringLiteral("File too large"));
                } else {
                    // Both ways go well past the 65536 bytes allowed: up to 200 pieces of 1000
                    // bytes, or a single piece of 153600.
                    const QByteArray Piece(How == Small ? 1000 : 150 * 1024, 'x');
                    for (int i = 0; i < 200 && Written; ++i) Written = F.write(Piece) == Piece.size();
                }
                // Small writes may report success while their bytes are still held back, so
                // Written is not checked. Commit is the call that must notice the failure.
                EXPECT_FALSE(F.Commit()) << How << Unnamed;
            }
            EXPECT_EQ(F.errorString(), QStringLiteral("File too large")) << How << Unnamed;
            EXPECT_EQ(ReadFileBytes(Target, -1), QByteArray("as it was"));
            EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{QStringLiteral("out.eml"), QStringLiteral("source.bin")}));
        }
}

// A file moved to another file system is copied beside its target and named
// when whole; one the disk does not take leaves both where they were.
TEST_F(FileUtilTest, AFileMovedToAnotherFileSystemArrivesWhole)
{
    QTemporaryDir Other(QStringLiteral("/dev/shm/wendlore-XXXXXX"));
    struct stat A, B;
    // On one file system a move can be a mere renaming and would not test the copy. Differing
    // device numbers show that there are two.
    if (!Other.isValid() || ::stat(QFile::encodeName(FDir.path()).constData(), &A) != 0
        || ::stat(QFile::encodeName(Other.path()).constData(), &B) != 0 || A.st_dev == B.st_dev)
        GTEST_SKIP() << "no second file system";
    const QByteArray Bytes(300 * 1024, 'm');
    Touch("big.pdf", Bytes);
    const QString Target = Other.path() + QStringLiteral("/big.pdf");
    {
        const TFileSizeLimit Limit(64 * 1024);
        // MoveFileTo answers the reason for a failure, and an empty string for success. The 300
        // KiB file can't fit under the 64 KiB limit.
        EXPECT_EQ(MoveFileTo(P(QStringLiteral("big.pdf")), Target), QStringLiteral("File too large"));
    }
    EXPECT_FALSE(QFile::exists(Target));
    // Lists hidden entries too, so a partial copy left beside the target would be seen.
    EXPECT_EQ(QDir(Other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("big.pdf")), -1), Bytes);
    EXPECT_EQ(MoveFileTo(P(QStringLiteral("big.pdf")), Target), QString());
    EXPECT_EQ(ReadFileBytes(Target, -1), Bytes);
    EXPECT_FALSE(QFile::exists(P(QStringLiteral("big.pdf"))));
}

TEST_F(FileUtilTest, AFileWrittenBeforeItsNameIsNamedInAFolderBelow)
{
    Touch("sub/deeper/kept.eml");
    Touch("sub/deeper/replaced.eml");
    const struct {
        const char* Name;
        QByteArray Text;
    } Cases[] = {{"top.eml", "at the top"}, {"sub/deeper/new.eml", "below"}, {"sub/deeper/replaced.eml", "replacing"}};
    for (const auto& C : Cases) {
        // Unnamed is given a folder, not a file name; the name follows with CommitAs once the
        // bytes are written. It may lie deeper than that folder, and may already be taken by a
        // file to replace.
        std::unique_ptr<TOutputFile> F = TOutputFile::Unnamed(FDir.path());
        ASSERT_TRUE(F);
        ASSERT_EQ(F->write(C.Text), C.Text.size());
        ASSERT_TRUE(F->CommitAs(P(QString::fromLatin1(C.Name)))) << F->errorString().toStdString();
        EXPECT_EQ(ReadFileBytes(P(QString::fromLatin1(C.Name)), -1), C.Text);
    }
    // Touch made this neighbour empty, and it must still be so after the others were named beside
    // it.
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("sub/deeper/kept.eml")), -1), QByteArray());
    // Not named: nothing is left; no folder, no file.
    {
        const std::unique_ptr<TOutputFile> Dropped = TOutputFile::Unnamed(FDir.path());
        ASSERT_TRUE(Dropped);
        Dropped->write("dropped");
    }
    // Looks at files directly in the top folder, where the dropped one was written, so those named
    // below it don't appear.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("top.eml")});
    // A folder that can't be used gives a null pointer, which callers have to check before
    // writing.
    EXPECT_FALSE(TOutputFile::Unnamed(P(QStringLiteral("no/such"))));
    EXPECT_FALSE(TOutputFile::Unnamed(QString()));
    // A name on another file system can't be given: the caller writes anew.
    QTemporaryDir Other(QStringLiteral("/dev/shm/wendlore-XXXXXX"));
    struct stat A, B;
    if (!Other.isValid() || ::stat(QFile::encodeName(FDir.path()).constData(), &A) != 0
        || ::stat(QFile::encodeName(Other.path()).constData(), &B) != 0 || A.st_dev == B.st_dev)
        GTEST_SKIP() << "no second file system";
    std::unique_ptr<TOutputFile> F = TOutputFile::Unnamed(FDir.path());
    ASSERT_TRUE(F);
    F->write("elsewhere");
    // Giving a name can't carry the bytes to another file system, so CommitAs answers false and
    // nothing appears at the target.
    EXPECT_FALSE(F->CommitAs(Other.path() + QStringLiteral("/x.eml")));
    EXPECT_FALSE(QFile::exists(Other.path() + QStringLiteral("/x.eml")));
}
