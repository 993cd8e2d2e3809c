// Sets of outputs written apart and named together: an earlier file stays
// until the whole new set replaces it, and a set that is dropped, or can't be
// named whole, leaves the earlier files as they were.

#include "Common/Exceptions.h"
#include "Common/OutputSet.h"
#include "Common/xFileUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>

namespace {

class OutputSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString P(const QString& Rel) const { return FDir.path() + u'/' + Rel; }

    static void Write(const QString& Path, const QByteArray& Data)
    {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(Data), Data.size());
    }

    // Every file and folder below the test's folder (hidden ones too, with
    // Hidden), with the contents of the files.
    QStringList Tree(bool Hidden = true) const
    {
        QStringList Out;
        QDir::Filters Filters = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
        if (Hidden) Filters |= QDir::Hidden;
        QDirIterator It(FDir.path(), Filters, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString F = It.next();
            const QString Rel = F.mid(FDir.path().size() + 1);
            Out << (QFileInfo(F).isDir() ? Rel + u'/' : Rel + u'=' + QString::fromUtf8(ReadFileBytes(F, -1)));
        }
        Out.sort();
        return Out;
    }

    // An earlier run's outputs: a document with two pages and a picture.
    void WriteEarlierRun()
    {
        Write(P(QStringLiteral("out/Inbox/X.jpg")), "old page 1");
        Write(P(QStringLiteral("out/Inbox/X2.jpg")), "old page 2");
        Write(P(QStringLiteral("out/Inbox/X_files/pic.png")), "old picture");
        Write(P(QStringLiteral("out/other.txt")), "not ours");
    }

    // The new run's files of the same document, written at the set's place
    // (the second page by a name made from the first one's).
    void WriteNewRun(TOutputSet& Set)
    {
        const QString Page1 = Set.Place(P(QStringLiteral("out/Inbox/X.jpg")));
        Write(Page1, "new page 1");
        Write(Page1.chopped(4) + QStringLiteral("2.jpg"), "new page 2");
        Write(ExtractPathEx(Page1) + QStringLiteral("X_files/pic.png"), "new picture");
        Write(ExtractPathEx(Page1) + QStringLiteral("Y.jpg"), "new Y");
    }

    QTemporaryDir FDir;
};

const QStringList kEarlier{QStringLiteral("out/"),
                           QStringLiteral("out/Inbox/"),
                           QStringLiteral("out/Inbox/X.jpg=old page 1"),
                           QStringLiteral("out/Inbox/X2.jpg=old page 2"),
                           QStringLiteral("out/Inbox/X_files/"),
                           QStringLiteral("out/Inbox/X_files/pic.png=old picture"),
                           QStringLiteral("out/other.txt=not ours")};

} // namespace

TEST_F(OutputSetTest, ASetIsNamedWholeOverTheEarlierFiles)
{
    WriteEarlierRun();
    TOutputSet Set(P(QStringLiteral("out")));
    WriteNewRun(Set);
    const QString Placed = Set.Place(P(QStringLiteral("out/Inbox/X.jpg")));
    EXPECT_NE(Placed, P(QStringLiteral("out/Inbox/X.jpg")));
    EXPECT_TRUE(Set.Holds(Placed));
    EXPECT_EQ(Set.TargetOf(Placed), P(QStringLiteral("out/Inbox/X.jpg")));
    EXPECT_EQ(Set.TargetOf(P(QStringLiteral("out/other.txt"))), P(QStringLiteral("out/other.txt")));
    // Until then the earlier files are there as they were, and a log names
    // the new ones by their targets.
    EXPECT_EQ(Tree(false), kEarlier);
    EXPECT_EQ(TOutputSet::Shown(QStringLiteral("Cannot write \"%1\".").arg(Placed)),
              QStringLiteral("Cannot write \"%1\".").arg(P(QStringLiteral("out/Inbox/X.jpg"))));
    EXPECT_EQ(TOutputSet::Shown(QStringLiteral("Cannot create folder \"%1\"").arg(ExtractPathEx(Placed).chopped(1))),
              QStringLiteral("Cannot create folder \"%1\"").arg(P(QStringLiteral("out/Inbox"))));

    const QStringList Named = Set.Commit();
    EXPECT_EQ(Named, (QStringList{P(QStringLiteral("out/Inbox/X.jpg")), P(QStringLiteral("out/Inbox/X2.jpg")),
                                  P(QStringLiteral("out/Inbox/X_files/pic.png")), P(QStringLiteral("out/Inbox/Y.jpg"))}));
    // The set's own folder stays, empty but for its lock, for more, and
    // goes with the set.
    const QStringList After{QStringLiteral("out/"),
                            QStringLiteral("out/Inbox/"),
                            QStringLiteral("out/Inbox/X.jpg=new page 1"),
                            QStringLiteral("out/Inbox/X2.jpg=new page 2"),
                            QStringLiteral("out/Inbox/X_files/"),
                            QStringLiteral("out/Inbox/X_files/pic.png=new picture"),
                            QStringLiteral("out/Inbox/Y.jpg=new Y"),
                            QStringLiteral("out/other.txt=not ours")};
    EXPECT_EQ(Tree(false), After);
    EXPECT_EQ(Tree().size(), After.size() + 2);
    // A second set of the same object: one more file.
    Write(Set.Place(P(QStringLiteral("out/Z.txt"))), "z");
    EXPECT_EQ(Set.Commit(), QStringList{P(QStringLiteral("out/Z.txt"))});
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("out/Z.txt")), -1), QByteArray("z"));
}

TEST_F(OutputSetTest, ADroppedSetLeavesTheEarlierFilesAsTheyWere)
{
    WriteEarlierRun();
    {
        TOutputSet Set(P(QStringLiteral("out")));
        WriteNewRun(Set);
        Set.Discard();
        EXPECT_EQ(Tree(false), kEarlier);
        // Dropped without a word, by going.
        WriteNewRun(Set);
    }
    EXPECT_EQ(Tree(), kEarlier);
}

// A file that can't be given its name (a folder in its way, a file the run
// reads): the files named before it give way to the earlier ones again, the
// new ones that had no earlier file go, and the reason is told.
TEST_F(OutputSetTest, ASetThatCanNotBeNamedWholeLeavesTheEarlierFiles)
{
    Write(P(QStringLiteral("archive.olm")), "the archive");
    const struct {
        const char* Name;
        const char* Blocked;
        const char* Reason;
    } Cases[] = {
        {"a folder in the way", "out/Inbox/Y.jpg/", "Is a directory"},
        {"a file the run reads", "out/Inbox/Y.jpg", "Can not convert file to itself"},
        {"a file where a folder goes", "out/Inbox/X_files", "Not a directory"},
    };
    for (const auto& C : Cases) {
        QDir(P(QStringLiteral("out"))).removeRecursively();
        WriteEarlierRun();
        const QString Blocked = P(QString::fromLatin1(C.Blocked));
        std::optional<TRunSources> Sources;
        if (Blocked.endsWith(u'/')) {
            QDir().mkpath(Blocked);
        } else if (Blocked.endsWith(QLatin1String("X_files"))) {
            QDir(Blocked).removeRecursively();
            Write(Blocked, "in the way");
        } else {
            ASSERT_TRUE(QFile::link(P(QStringLiteral("archive.olm")), Blocked));
            Sources.emplace(QStringList{P(QStringLiteral("archive.olm"))});
        }
        const QStringList Before = Tree();
        TOutputSet Set(P(QStringLiteral("out")));
        WriteNewRun(Set);
        try {
            Set.Commit();
            ADD_FAILURE() << C.Name << ": named";
        } catch (const EOutputWriteError& E) {
            EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Cannot write file \"") + P(QStringLiteral("out/Inbox/"))))
                << C.Name << ": " << E.Message().toStdString();
            EXPECT_TRUE(E.Message().endsWith(QString::fromLatin1(C.Reason))) << C.Name << ": " << E.Message().toStdString();
        }
        EXPECT_EQ(Tree(false), Before) << C.Name;
    }
}

TEST_F(OutputSetTest, TargetsOutsideTheRootAreWrittenBesideThemselves)
{
    Write(P(QStringLiteral("elsewhere/x.pdf")), "old");
    {
        TOutputSet Set(P(QStringLiteral("out")));
        const QString Placed = Set.Place(P(QStringLiteral("elsewhere/x.pdf")));
        EXPECT_EQ(ExtractPathEx(ExtractPathEx(Placed).chopped(1)), P(QStringLiteral("elsewhere/")));
        Write(Placed, "new");
        EXPECT_EQ(Set.Commit(), QStringList{P(QStringLiteral("elsewhere/x.pdf"))});
    }
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("elsewhere/"), QStringLiteral("elsewhere/x.pdf=new")}));
}

// A run killed before its set could go leaves the set's folder; the next
// set made in that folder removes it. Nothing else goes: not the folder of a
// set that lives (here, in this process), not a folder of the set's name
// without its lock, not a link, not a folder of another name.
TEST_F(OutputSetTest, TheFolderOfAKilledRunGoesWithTheNextSet)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString Out = P(QStringLiteral("out"));
    Write(P(QStringLiteral("out/.wendlore.abc.part/x.pdf")), "not made by a set");
    Write(P(QStringLiteral("out/.wendlore.abd.partly/.lock")), "");
    Write(P(QStringLiteral("elsewhere/.lock")), "");
    Write(P(QStringLiteral("elsewhere/y.pdf")), "kept");
    ASSERT_TRUE(QFile::link(P(QStringLiteral("elsewhere")), P(QStringLiteral("out/.wendlore.abe.part"))));
    const auto Folders = [&] {
        QStringList Names = QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        Names.sort();
        return Names;
    };

    TOutputSet Living(Out);
    Write(Living.Place(P(QStringLiteral("out/living.pdf"))), "living");
    const QStringList WithLiving = Folders();
    EXPECT_EXIT(
        {
            TOutputSet Killed(Out);
            QFile F(Killed.Place(P(QStringLiteral("out/Inbox/killed.pdf"))));
            if (F.open(QIODevice::WriteOnly)) F.write("half");
            F.close();
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_EQ(Folders().size(), WithLiving.size() + 1) << "the killed run left no folder";

    {
        TOutputSet Next(Out);
        Write(Next.Place(P(QStringLiteral("out/next.pdf"))), "next");
        EXPECT_EQ(Next.Commit(), QStringList{P(QStringLiteral("out/next.pdf"))});
    }
    // The killed run's folder is gone; the living set's is there, and so is
    // every folder no set made.
    QStringList Expected = WithLiving;
    Expected << QStringLiteral("next.pdf");
    Expected.sort();
    EXPECT_EQ(Folders(), Expected);
    EXPECT_EQ(Living.Commit(), QStringList{P(QStringLiteral("out/living.pdf"))});
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("out/living.pdf")), -1), QByteArray("living"));
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("out/.wendlore.abc.part/x.pdf")), -1), QByteArray("not made by a set"));
    EXPECT_EQ(ReadFileBytes(P(QStringLiteral("elsewhere/y.pdf")), -1), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("out/Inbox/killed.pdf"))));
}
