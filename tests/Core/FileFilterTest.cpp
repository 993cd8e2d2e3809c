/*
 * Checks the file filters from the simplest to the combined ones: extension lists, size texts,
 * conditions on name, size and date, and wildcard masks. Tables of inputs and results cover the
 * parsing rules, while the advanced filter is tried on two real files that differ in name, size
 * and age. The last tests take filter settings through an in-memory XML tree into a filter, and
 * check how the record lists copy and own their items.
 */
#include "CoreFixtures.h"

#include "Common/TxmlNode.h"
#include "Common/xFileUtil.h"
#include "Common/xUtils.h"
#include "Converter/Core/FileFilter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileFilterExt, Table)
{
    // An empty list or "*" accepts any name, even one without an extension. Case, a leading dot
    // and stray semicolons don't matter. The last extension alone counts, so "a.olm.txt" fails for
    // olm, and a dot in a folder name is no extension.
    struct {
        const char* Ext;
        const char* Name;
        bool Accepted;
    } Cases[] = {
        {"", "a.xyz", true},          {"*", "noext", true},           {"olm;EML", "a.OLM", true},
        {"olm;EML", "/x/b.eml", true}, {"olm;EML", "noext", false},    {"olm;EML", "a.olm.txt", false},
        {".msg", "m.MSG", true},      {";;msg;", "m.msg", true},      {"olm", "/dir.olm/file", false},
    };
    for (const auto& C : Cases) {
        TFileFilter F(QString::fromLatin1(C.Ext));
        EXPECT_EQ(F.IsValidFile(QString::fromLatin1(C.Name)), C.Accepted) << C.Ext << " " << C.Name;
    }
    TFileFilter F(QStringLiteral("eml"));
    // Accept already holds true for a.eml when the callback runs. Joining it with && lets the
    // callback narrow the result but never widen it.
    F.SetOnCustomFilter([](const QString& Name, bool& Accept) { Accept = Accept && !Name.contains(QLatin1String("x")); });
    EXPECT_TRUE(F.IsValidFile(QStringLiteral("a.eml")));
    EXPECT_FALSE(F.IsValidFile(QStringLiteral("x.eml")));
}

TEST(FileFilterSize, Texts)
{
    // Units are powers of 1024, so "1.5 M" is 1.5 * 1048576 = 1572864, and a comma works as a
    // decimal point. In "10 KB 3" the digits join to 103. In "3 m k" the k decides, giving 3072.
    // Halves round to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    struct {
        const char* Text;
        qint64 Bytes;
    } Cases[] = {
        {"1.5 M", 1572864},   {"2,5k", 2560},        {"10 KB 3", 103 * 1024}, {"", 0},
        {"abc", 0},           {"1.5.5", 2},          {"0.5", 0},              {"1.5", 2},
        {"2.5", 2},           {"1G", 1073741824LL},  {"3 m k", 3072},         {"100", 100},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TAdvancedFilterSize::ParseSize(QString::fromLatin1(C.Text)), C.Bytes) << C.Text;

    TAdvancedFilterSize S;
    // An unset limit reads back as empty text, not as a size of 0.
    EXPECT_EQ(S.LessThan(), QString());
    S.SetLessThan(QStringLiteral("1.5 M"));
    EXPECT_EQ(S.LessThanBytes(), 1572864);
    // The text read back is the byte count formatted again, so it need not match what was typed.
    EXPECT_EQ(S.LessThan(), FormatFileSize(1572864, false));
}

TEST(FileFilterAdvanced, NameSizeDate)
{
    QTemporaryDir Dir;
    const QString Small = Dir.filePath(QStringLiteral("Small.eml"));
    const QString Big = Dir.filePath(QStringLiteral("big.eml"));
    WriteAll(Small, QByteArray(100, 'x'));
    WriteAll(Big, QByteArray(5000, 'x'));
    QFile F(Big);
    // QFile sets a file time only while the file is open, and ReadWrite keeps the 5000 bytes that
    // WriteOnly would cut off.
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    F.setFileTime(QDateTime(QDate(2001, 6, 1), QTime(12, 0)), QFileDevice::FileModificationTime);
    F.close();

    TAdvancedFileFilter A(QStringLiteral("eml"));
    EXPECT_TRUE(A.IsValidFile(Small));
    // Matches "Small.eml", so case is ignored.
    A.Advanced().FileName().SetContains(QStringLiteral("SMALL"));
    EXPECT_TRUE(A.IsValidFile(Small));
    EXPECT_FALSE(A.IsValidFile(Big));
    // Conditions add up, so each one is cleared before the next is tried.
    A.Advanced().FileName().SetContains(QString());
    A.Advanced().FileName().SetNotContains(QStringLiteral("big"));
    EXPECT_FALSE(A.IsValidFile(Big));
    A.Advanced().FileName().SetNotContains(QString());

    // 1k is 1024 bytes, which lies between the two sizes of 100 and 5000.
    A.Advanced().Size().SetMoreThan(QStringLiteral("1k"));
    EXPECT_FALSE(A.IsValidFile(Small));
    EXPECT_TRUE(A.IsValidFile(Big));
    // The lower limit still holds, so sizes from 1024 to 4096 are wanted and Big is now too large.
    A.Advanced().Size().SetLessThan(QStringLiteral("4k"));
    EXPECT_FALSE(A.IsValidFile(Big));
    A.Advanced().Size().SetLessThan(QString());
    A.Advanced().Size().SetMoreThan(QString());

    // Big was dated 2001 above, while Small keeps the time at which it was just written.
    A.Advanced().Date().SetOlderThan(DateTimeUtil::EncodeDate(2010, 1, 1));
    EXPECT_TRUE(A.IsValidFile(Big));
    EXPECT_FALSE(A.IsValidFile(Small));
    // A date of 0 switches the limit off.
    A.Advanced().Date().SetOlderThan(0);
    A.Advanced().Date().SetNewerThan(DateTimeUtil::EncodeDate(2010, 1, 1));
    EXPECT_FALSE(A.IsValidFile(Big));
    EXPECT_TRUE(A.IsValidFile(Small));
    EXPECT_FALSE(A.IsValidFile(Dir.filePath(QStringLiteral("missing.eml"))));
    // With both dates 0 the date condition accepts files that do not exist.
    A.Advanced().Date().SetNewerThan(0);
    EXPECT_TRUE(A.IsValidFile(Dir.filePath(QStringLiteral("missing.eml"))));
}

TEST(FileFilterMask, Table)
{
    // A mask without a dot is taken as an extension: "olm" means "*.olm", and "report*" matches
    // "a.report1" but not "report1.olm". The start isn't anchored, so "a*.txt" finds "banana.txt".
    // "?" needs exactly one character, brackets and parentheses stand for themselves, and an
    // exclude match wins over the filter.
    struct {
        const char* Filter;
        const char* Exclude;
        const char* Name;
        bool Accepted;
    } Cases[] = {
        {"*.olm;*.pst", "", "x.OLM", true},
        {"*.olm;*.pst", "", "x.eml", false},
        {"olm", "", "x.olm", true},
        {"olm", "", "xolm", false},
        {"report*", "", "a.report1", true},
        {"report*", "", "report1.olm", false},
        {"report*.*", "", "report1.olm", true},
        {"a*.txt", "", "banana.txt", true},
        {"a?c.txt", "", "abc.txt", true},
        {"a?c.txt", "", "ac.txt", false},
        {"*", "", "anything", true},
        {"*.*", "", "noext", true},
        {"  ", "", "noext", true},
        {"(x).txt", "", "(x).txt", true},
        {"(x).txt", "", "x.txt", false},
        {"*.eml, *.msg", "spam*.*", "spam1.eml", false},
        {"*.eml, *.msg", "spam*.*", "ham.msg", true},
        {"", "*.tmp", "a.tmp", false},
        {"[ab].txt", "", "a.txt", false},
        {"[ab].txt", "", "[ab].txt", true},
    };
    for (const auto& C : Cases) {
        TRegExFileFilter F(QString::fromLatin1(C.Filter), QString::fromLatin1(C.Exclude));
        EXPECT_EQ(F.IsValidFile(QString::fromLatin1(C.Name)), C.Accepted) << C.Filter << " | " << C.Exclude << " | " << C.Name;
    }
    // Each mask becomes one alternative, anchored at its end alone, and "pst" gains the "*." that
    // it lacks.
    EXPECT_EQ(TRegExFileFilter::MaskToRegEx(QStringLiteral("*.olm;pst")),
              QStringLiteral("(?i)((.*\\.olm)$)|((.*\\.pst)$)"));
    EXPECT_THROW(TRegExFileFilter(QStringLiteral("+.txt")), EInvalidParam);
}

TEST(FileFilterSettings, SaveLoadAndAssign)
{
    TFilterProperties A(QStringLiteral("eml;msg"));
    // An extension list alone doesn't count as an advanced condition.
    EXPECT_FALSE(A.AdvancedUsed());
    A.FSizeLessThan = QStringLiteral("2 M");
    A.FNameContains = QStringLiteral("Inbox");
    // The added half checks that a date survives saving with its fraction.
    A.FDateNewerThan = DateTimeUtil::EncodeDate(2020, 2, 29) + 0.5;
    EXPECT_TRUE(A.AdvancedUsed());
    TxmlNode Tree;
    // The tree is declared before the ini that points to it, so it is also destroyed after it.
    TXMLIni Ini(&Tree);
    Ini.OpenKey(QStringLiteral("\\Filter"), true);
    A.SaveToIni(Ini);
    TFilterProperties B;
    // Reads from the key that is still open from saving.
    B.LoadFromIni(Ini);
    EXPECT_EQ(B.FExtensions, QStringLiteral("eml;msg"));
    EXPECT_EQ(B.FSizeLessThan, QStringLiteral("2 M"));
    EXPECT_EQ(B.FNameContains, QStringLiteral("Inbox"));
    EXPECT_DOUBLE_EQ(B.FDateNewerThan, A.FDateNewerThan);

    TAdvancedFileFilter F;
    B.AssignTo(F);
    EXPECT_EQ(F.Ext(), QStringLiteral("eml;msg"));
    // The settings hold the size as text; it has become bytes by the time it is in the filter.
    EXPECT_EQ(F.Advanced().Size().LessThanBytes(), 2 * 1048576);
    EXPECT_EQ(F.Advanced().FileName().Contains(), QStringLiteral("Inbox"));
    EXPECT_DOUBLE_EQ(F.Advanced().Date().NewerThan(), A.FDateNewerThan);
}

TEST(FileFilterLists, RecordLists)
{
    TFileIDList L;
    L.Add(3, QVariant(QStringLiteral("id-a")));
    L.Add(7, QVariant(42));
    TFileIDList M;
    M.Add(1, QVariant());
    M.Assign(L);
    // Assign adds to the list instead of replacing it: one item plus two gives 3, with those of L
    // at indexes 1 and 2.
    ASSERT_EQ(M.Count(), 3);
    EXPECT_EQ(M.GetID(2)->RecNo, 7);
    EXPECT_EQ(M.GetID(1)->ID.toString(), QStringLiteral("id-a"));

    // Counts destructor calls, to show who frees the objects.
    struct TCounted : TObject {
        int* Count;
        explicit TCounted(int* C) : Count(C) {}
        ~TCounted() override { ++*Count; }
    };
    int Freed = 0;
    {
        TFileInfoList I;
        I.Add(1, new TCounted(&Freed));
        I.Add(2, new TCounted(&Freed));
        EXPECT_EQ(I.GetInfo(1)->RecNo, 2);
    }
    // The list owns the objects passed to Add, so leaving the scope frees both; a caller must not
    // delete them too.
    EXPECT_EQ(Freed, 2);
    TFileFilterItem Item;
    EXPECT_EQ(Item.ImageIndex, -1);
}
