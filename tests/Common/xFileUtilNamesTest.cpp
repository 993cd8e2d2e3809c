// Name and path texts: safe names, delimiters, name parts, normalising.

#include "Common/xFileUtil.h"

#include <gtest/gtest.h>

namespace {

struct PrepareCase {
    QString name;
    TPrepareFileNameOptions options;
    // Bytes taken off the length limit when trimming: with 10, the 300-character name comes out as
    // 241 + 4 = 245 bytes, not 255.
    int reserve;
    QString expected;
};

// Gives gtest UTF-8 text that it can print and compare with plain literals. A null and an empty
// QString both become "", so checks made through it can't tell the two apart.
std::string Show(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(PrepareFileName, CleansTrimsAndCuts)
{
    const QString long300 = QString(296, QLatin1Char('n')) + QStringLiteral(".pdf");
    // Control characters at the ends are trimmed, but inside the name they become '_'. Dots at the
    // end go in groups of three: six leave nothing, four leave one. With pfnSharepointCompatible
    // the trimmed length falls from 255 to 123 (119 + 4), and a dot right after a kept dot turns
    // into '_', so "a...b" gives "a._.b". Without pfnTrim the long name passes uncut.
    const PrepareCase cases[] = {
        {QStringLiteral(" a:b?c "), {}, 0, QStringLiteral("a_b_c")},
        {QStringLiteral("x#y..z~"), {pfnSharepointCompatible}, 0, QStringLiteral("x_y._z_")},
        {QStringLiteral("a...b"), {pfnSharepointCompatible}, 0, QStringLiteral("a._.b")},
        {QStringLiteral("a.#.b"), {pfnSharepointCompatible}, 0, QStringLiteral("a.__b")},
        {QStringLiteral("x#y..z~"), {}, 0, QStringLiteral("x#y..z~")},
        {QStringLiteral("\ta\x01" "b\n"), {}, 0, QStringLiteral("a_b")},
        // DEL is a control character too.
        {QStringLiteral("a\x7F" "b.txt"), {}, 0, QStringLiteral("a_b.txt")},
        {QStringLiteral("a\x7F" "b"), {pfnSharepointCompatible}, 0, QStringLiteral("a_b")},
        {QStringLiteral("a\u200Eb.txt"), {}, 0, QStringLiteral("ab.txt")},
        // What XML can't hold is left out, as the XML log leaves it out of
        // the names it records; a surrogate pair stays.
        {QStringLiteral("a\uFFFEb\uFFFF.txt"), {}, 0, QStringLiteral("ab.txt")},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QStringLiteral("\U0001F6A2.txt"), {}, 0,
         QStringLiteral("ab\U0001F6A2.txt")},
        {QStringLiteral("name..."), {}, 0, QStringLiteral("name")},
        {QStringLiteral("name......"), {}, 0, QStringLiteral("name")},
        {QStringLiteral("name...."), {}, 0, QStringLiteral("name.")},
        {QStringLiteral("\u00E9t\u00E9 \u4E2D"), {}, 0, QStringLiteral("\u00E9t\u00E9 \u4E2D")},
        {long300, {pfnTrim}, 0, QString(251, QLatin1Char('n')) + QStringLiteral(".pdf")},
        {long300, {pfnTrim, pfnSharepointCompatible}, 0, QString(119, QLatin1Char('n')) + QStringLiteral(".pdf")},
        {long300, {pfnTrim}, 10, QString(241, QLatin1Char('n')) + QStringLiteral(".pdf")},
        {long300, {}, 0, long300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Show(PrepareFileName(c.name, c.options, c.reserve)), Show(c.expected)) << Show(c.name);
}

TEST(PrepareFileName, NeverGivesAPathOrAHiddenName)
{
    // In the entry with U+200E the mark is dropped, so the two dots come to the front only during
    // cleaning; the guard against a leading dot has to act on the cleaned text.
    const QStringList nasty = {
        QStringLiteral("."), QStringLiteral(".."), QStringLiteral("...."), QStringLiteral(" .. "),
        QStringLiteral(".bashrc"), QStringLiteral("../../etc/passwd"), QStringLiteral("..\\..\\boot.ini"),
        QStringLiteral("a/b\\c"), QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("\u200E.."),
        QStringLiteral(". hidden"),
    };
    const TPrepareFileNameOptions optionSets[] = {{}, {pfnTrim}, {pfnSharepointCompatible}, {pfnTrim, pfnSharepointCompatible}};
    for (const QString& n : nasty) {
        for (const auto& o : optionSets) {
            const QString r = PrepareFileName(n, o, 0);
            EXPECT_FALSE(r.contains(QLatin1Char('/')) || r.contains(QLatin1Char('\\'))) << Show(n);
            EXPECT_FALSE(r.startsWith(QLatin1Char('.'))) << Show(n) << " -> " << Show(r);
            EXPECT_NE(r, QStringLiteral("."));
            EXPECT_NE(r, QStringLiteral(".."));
        }
    }
    EXPECT_EQ(Show(PrepareFileName(QStringLiteral(".."), {}, 0)), "_.");
    EXPECT_EQ(Show(PrepareFileName(QStringLiteral(".bashrc"), {}, 0)), "_bashrc");
    // The three dots count as one trailing group and go away, so a caller has to expect an empty
    // name.
    EXPECT_EQ(Show(PrepareFileName(QStringLiteral("..."), {}, 0)), "");
}

TEST(PrepareFileName, TrimCountsBytesOfTheNameOnDisk)
{
    // 200 Cyrillic letters are 400 bytes: too long for a file name here.
    const QString cyrillic = QString(200, QChar(0x0436)) + QStringLiteral(".eml");
    // The extension takes 4 of the 255 bytes and leaves 251. That holds 125 letters of 2 bytes
    // (250), as a 126th would need 252, so the result has 254 bytes.
    const QString r = PrepareFileName(cyrillic, {pfnTrim}, 0);
    EXPECT_TRUE(r.endsWith(QStringLiteral(".eml")));
    EXPECT_LE(r.toUtf8().size(), 255);
    EXPECT_EQ(r.size(), 125 + 4);  // 125 letters of 2 bytes + ".eml"

    // Emoji (surrogate pairs, 4 bytes) are never split.
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUcs4(U"\U0001F600");
    // A reserve of 3 lowers the limit to 252; without the 4 bytes of ".txt", 248 are left, room
    // for 62 whole emoji.
    const QString e = PrepareFileName(emoji + QStringLiteral(".txt"), {pfnTrim}, 3);
    EXPECT_LE(e.toUtf8().size(), 252);
    EXPECT_FALSE(e.toUtf8().contains("\xEF\xBF\xBD"));
    EXPECT_TRUE(e.endsWith(QStringLiteral(".txt")));
    // With the extension taken off, an odd number of UTF-16 units would mean that half a pair was
    // left behind.
    EXPECT_EQ((e.size() - 4) % 2, 0);

    // A long text after a dot is no extension to keep whole.
    const QString subject = QStringLiteral("Re. ") + QString(300, QLatin1Char('w'));
    // The last dot is followed by 301 characters, more than the whole limit. The name is therefore
    // cut at its end, from 304 down to 255.
    EXPECT_EQ(PrepareFileName(subject, {pfnTrim}, 0).size(), 255);
}

TEST(Delimiters, IncludeAndExclude)
{
    struct Case { QString in, include, exclude; };
    // A path that holds a '/' gets a '/', the other non-empty ones get a backslash, and a
    // delimiter already at the end isn't doubled. The roots "/" and "C:\" keep theirs even on
    // exclusion, since without it they would no longer name the root.
    const Case cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("a/b"), QStringLiteral("a/b/"), QStringLiteral("a/b")},
        {QStringLiteral("/home/u/out"), QStringLiteral("/home/u/out/"), QStringLiteral("/home/u/out")},
        {QStringLiteral("/home/u/out/"), QStringLiteral("/home/u/out/"), QStringLiteral("/home/u/out")},
        // Archive folder paths keep their backslashes; a bare name is one of them.
        {QStringLiteral("Inbox"), QStringLiteral("Inbox\\"), QStringLiteral("Inbox")},
        {QStringLiteral("Inbox\\Work"), QStringLiteral("Inbox\\Work\\"), QStringLiteral("Inbox\\Work")},
        {QStringLiteral("Inbox\\Work\\"), QStringLiteral("Inbox\\Work\\"), QStringLiteral("Inbox\\Work")},
        // A one-letter folder name is a name, not a drive.
        {QStringLiteral("C"), QStringLiteral("C\\"), QStringLiteral("C")},
        {QStringLiteral("C:\\"), QStringLiteral("C:\\"), QStringLiteral("C:\\")},
        {QStringLiteral("C:\\x\\"), QStringLiteral("C:\\x\\"), QStringLiteral("C:\\x")},
        {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(IncludeDelimiter(c.in)), Show(c.include)) << Show(c.in);
        EXPECT_EQ(Show(IncludeTrailingDelimiter(c.in)), Show(c.include)) << Show(c.in);
        EXPECT_EQ(Show(ExcludeDelimiter(c.in)), Show(c.exclude)) << Show(c.in);
        EXPECT_EQ(Show(ExcludeTrailingDelimiter(c.in)), Show(c.exclude)) << Show(c.in);
    }
}

TEST(NameParts, SplitAtEitherDelimiter)
{
    // The path keeps its last delimiter, so path and name joined give the input back; a bare name
    // has an empty path.
    EXPECT_EQ(Show(ExtractPathEx(QStringLiteral("/a/b.eml"))), "/a/");
    EXPECT_EQ(Show(ExtractPathEx(QStringLiteral("Inbox\\Work\\3"))), "Inbox\\Work\\");
    EXPECT_EQ(Show(ExtractPathEx(QStringLiteral("b.eml"))), "");
    EXPECT_EQ(Show(ExtractNameEx(QStringLiteral("a/b\\c.eml"))), "c.eml");
    EXPECT_EQ(Show(ExtractNameEx(QStringLiteral("a/"))), "");

    // The extension comes back in lower case. The next line shows that a dot in a folder name
    // doesn't count as the start of one.
    EXPECT_EQ(Show(ExtractFileExtNoDot(QStringLiteral("/x/Report.PDF"))), "pdf");
    EXPECT_EQ(Show(ExtractFileExtNoDot(QStringLiteral("/x.d/report"))), "");
    EXPECT_EQ(Show(ExtractFileBaseName(QStringLiteral("/x/a.b.pdf"), false)), "a.b");
    EXPECT_EQ(Show(ExtractFileBaseName(QStringLiteral("/x/a.b.pdf"), true)), "/x/a.b");
    EXPECT_EQ(Show(ExtractFileBaseName(QStringLiteral("/x.d/a"), true)), "/x.d/a");

    // The extension may be given with or without its dot. It is added only if the last part of the
    // path has none of its own.
    EXPECT_EQ(Show(AddDefaultExt(QStringLiteral("a"), QStringLiteral("pdf"))), "a.pdf");
    EXPECT_EQ(Show(AddDefaultExt(QStringLiteral("a"), QStringLiteral(".pdf"))), "a.pdf");
    EXPECT_EQ(Show(AddDefaultExt(QStringLiteral("a.doc"), QStringLiteral("pdf"))), "a.doc");
    EXPECT_EQ(Show(AddDefaultExt(QStringLiteral("d.x/a"), QStringLiteral("pdf"))), "d.x/a.pdf");
}

TEST(NameParts, FolderPathsKeepADelimiterInsideAName)
{
    // Names of archive folders joined into a path, and split again.
    const QStringList Cases[] = {
        {QStringLiteral("Inbox"), QStringLiteral("Work")},
        {QStringLiteral("Inbox"), QStringLiteral("Back\\slash")},
        {QStringLiteral("a/b"), QStringLiteral("..")},
        {QStringLiteral("end\\"), QStringLiteral("x")},
    };
    for (const QStringList& Names : Cases) {
        QString Path = QStringLiteral("root\\");
        for (const QString& Name : Names) Path += FolderPathPart(Name) + QLatin1Char('\\');
        EXPECT_EQ(SplitFolderPath(Path), QStringList{QStringLiteral("root")} + Names) << Show(Path);
    }
    EXPECT_EQ(Show(FolderPathPart(QStringLiteral("Back\\slash"))), "Back\\\\slash");
    // Runs of other delimiters separate like one, either kind.
    EXPECT_EQ(SplitFolderPath(QStringLiteral("/a\\\\\\b//c/")), (QStringList{QStringLiteral("a\\"), QStringLiteral("b/c")}));
    // Two different delimiters side by side aren't a doubled one: neither ends up in a name, and
    // no empty part appears between them.
    EXPECT_EQ(SplitFolderPath(QStringLiteral("a/\\b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(NameParts, ExtensionTests)
{
    EXPECT_TRUE(IsFileExt(QStringLiteral("x.PDF"), QStringLiteral(".pdf")));
    EXPECT_TRUE(IsFileExt(QStringLiteral("x.PDF"), QStringLiteral("pdf")));
    EXPECT_FALSE(IsFileExt(QStringLiteral("x.pdfx"), QStringLiteral("pdf")));
    EXPECT_FALSE(IsFileExt(QStringLiteral("x.lnk/y"), QStringLiteral("lnk")));

    EXPECT_TRUE(IsFileExtIn(QStringLiteral("x.PDF"), {QStringLiteral(".pdf"), QStringLiteral(".doc")}));
    EXPECT_TRUE(IsFileExtIn(QStringLiteral("x.PDF"), {QStringLiteral("pdf")}));
    EXPECT_FALSE(IsFileExtIn(QStringLiteral("x.PDF"), {}));
    EXPECT_FALSE(IsFileExtIn(QStringLiteral("x.PDF"), {QStringLiteral("pdf.")}));
    // Case is ignored beyond ASCII as well. The last argument changes how entries are matched:
    // with false, one without a dot is accepted; with true, the entry "eml" doesn't match x.eml.
    EXPECT_TRUE(IsFileExtInList(QStringLiteral("x.\u00C9ML"), {QStringLiteral("\u00E9ml")}, false));
    EXPECT_FALSE(IsFileExtInList(QStringLiteral("x.eml"), {QStringLiteral("eml")}, true));
}

TEST(NormalizePath, ResolvesParentSegments)
{
    struct Case { QString in, out; };
    // Each ".." takes away the part before it, and a delimiter at the end stays only if the input
    // had one there: "/a/b/.." gives "/a". The root is the exception and keeps its "/". In "b.."
    // the dots don't fill the whole part, so it is an ordinary name.
    const Case cases[] = {
        {QStringLiteral("C:\\a\\b\\..\\c\\"), QStringLiteral("C:\\a\\c\\")},
        {QStringLiteral("C:\\a\\b\\.."), QStringLiteral("C:\\a")},
        {QStringLiteral("/a/b/../c"), QStringLiteral("/a/c")},
        {QStringLiteral("/a/b/../../c/"), QStringLiteral("/c/")},
        {QStringLiteral("/a/b/.."), QStringLiteral("/a")},
        {QStringLiteral("/a/.."), QStringLiteral("/")},
        {QStringLiteral("  /a/b/  "), QStringLiteral("/a/b/")},
        {QStringLiteral("/a/b../c"), QStringLiteral("/a/b../c")},
        {QStringLiteral("out/../x.pdf"), QStringLiteral("x.pdf")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(NormalizePath(c.in)), Show(c.out)) << Show(c.in);
}

TEST(AddLongPathPrefix, OnlyDriveLetterPaths)
{
    // With the 3 characters of "C:\" this makes 300, beyond the classic Windows limit of 260.
    const QString tail = QString(297, QLatin1Char('x'));
    EXPECT_EQ(AddLongPathPrefix(QStringLiteral("C:\\") + tail), QStringLiteral("\\\\?\\C:\\") + tail);
    EXPECT_EQ(AddLongPathPrefix(QStringLiteral("\\\\s\\") + tail), QStringLiteral("\\\\s\\") + tail);
    EXPECT_EQ(AddLongPathPrefix(QStringLiteral("/home/") + tail), QStringLiteral("/home/") + tail);
    EXPECT_EQ(AddLongPathPrefix(QStringLiteral("http://") + tail), QStringLiteral("http://") + tail);
    EXPECT_EQ(AddLongPathPrefix(QStringLiteral("C:\\short")), QStringLiteral("C:\\short"));
}

TEST(ParseURL, SplitsTheParts)
{
    struct Case { QString url, host; quint16 port; QString user, password, path; };
    // Values such as 1, U0, P0 and /P are the presets from the loop, expected back when the URL
    // lacks that part. A port that is present but no number, or above 65535 like 70000, gives 0
    // instead. In "a@b@host/p" the last '@' before the path ends the user name.
    const Case cases[] = {
        {QStringLiteral("http://u:p@host:8080/a/b"), QStringLiteral("host"), 8080, QStringLiteral("u"),
         QStringLiteral("p"), QStringLiteral("/a/b")},
        {QStringLiteral("ftp://host"), QStringLiteral("host"), 1, QStringLiteral("U0"), QStringLiteral("P0"),
         QStringLiteral("/P")},
        {QStringLiteral("host:x/"), QStringLiteral("host"), 0, QStringLiteral("U0"), QStringLiteral("P0"),
         QStringLiteral("/")},
        {QStringLiteral("a@b@host/p"), QStringLiteral("host"), 1, QStringLiteral("a@b"), QStringLiteral("P0"),
         QStringLiteral("/p")},
        // An '@' in the path is part of the path.
        {QStringLiteral("https://host/list/a@b"), QStringLiteral("host"), 1, QStringLiteral("U0"),
         QStringLiteral("P0"), QStringLiteral("/list/a@b")},
        {QStringLiteral("h:70000"), QStringLiteral("h"), 0, QStringLiteral("U0"), QStringLiteral("P0"),
         QStringLiteral("/P")},
    };
    for (const auto& c : cases) {
        // Set anew for each row, so that a value left by an earlier row can't pass for an
        // untouched one.
        QString host = QStringLiteral("H0"), user = QStringLiteral("U0"), password = QStringLiteral("P0"),
                path = QStringLiteral("/P");
        quint16 port = 1;
        ParseURL(c.url, host, port, user, password, path);
        EXPECT_EQ(Show(host), Show(c.host)) << Show(c.url);
        EXPECT_EQ(port, c.port) << Show(c.url);
        EXPECT_EQ(Show(user), Show(c.user)) << Show(c.url);
        EXPECT_EQ(Show(password), Show(c.password)) << Show(c.url);
        EXPECT_EQ(Show(path), Show(c.path)) << Show(c.url);
    }
    QString host = QStringLiteral("keep"), user, password, path;
    quint16 port = 5;
    ParseURL(QString(), host, port, user, password, path);
    EXPECT_EQ(Show(host), "keep");
    EXPECT_EQ(port, 5);
}
