/*
 * Pins down the contracts of the small mail types: the shortened caption of a recipient list, its
 * enumerator, the empty sender, the helper that collects extracted attachments, and two records.
 * Two minimal subclasses feed in plain strings, so the caption and the stepping checked here come
 * from the base list class. Later checks lean on order: an enumerator must step before it has a
 * current recipient, and a written stream must be rewound before it is read.
 */
#include "Converter/Mail/MailIntf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TLetter : public IMailRecipient {
public:
    explicit TLetter(QString C) : FC(std::move(C)) {}
    QString Caption() override { return FC; }
    QString Name() override { return FC; }
    QString EMail() override { return {}; }
    TMailAddressType EMailType() override { return matSMTP; }

private:
    QString FC;
};

class TLetters : public TCustomMailRecipientList {
public:
    explicit TLetters(QStringList L) : FL(std::move(L)) {}
    // Makes a new recipient on each call, so the tests compare captions and not pointers.
    IMailRecipientPtr GetRecipient(int Index) override { return std::make_shared<TLetter>(FL[Index]); }
    int Count() override { return int(FL.size()); }

private:
    QStringList FL;
};

} // namespace

TEST(MailIntf, RecipientListCaption)
{
    struct Case { QStringList letters; int maxChars; const char* expected; };
    // The limit does not count the closing dots and never cuts into a caption: with 2, "A" is kept
    // and the result "A,..." has five characters. 0 means no limit, and a lone caption longer than
    // the limit stays whole.
    const Case cases[] = {
        {{"A", "B", "C"}, 0, "A,B,C"},
        {{"A", "B", "C"}, 2, "A,..."},
        {{"A", "B", "C"}, 3, "A,B,..."},
        {{"A", "B", "C"}, 100, "A,B,C"},
        {{"Long caption"}, 2, "Long caption"},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        auto list = std::make_shared<TLetters>(c.letters);
        EXPECT_EQ(list->Caption(c.maxChars), QString::fromUtf8(c.expected)) << c.maxChars;
    }
}

TEST(MailIntf, EnumeratorStepsOverTheList)
{
    IMailRecipientListPtr list = std::make_shared<TLetters>(QStringList{"A", "B"});
    auto e = list->GetEnumerator();
    EXPECT_EQ(e->GetCurrent(), nullptr);
    QStringList seen;
    while (e->MoveNext()) seen << e->GetCurrent()->Caption();
    EXPECT_EQ(seen, QStringList({"A", "B"}));
    // Goes back to before the first entry, so "A" needs another step.
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent()->Caption(), QStringLiteral("A"));

    // The enumerator holds its list.
    auto held = std::make_shared<TLetters>(QStringList{"C"})->GetEnumerator();
    ASSERT_TRUE(held->MoveNext());
    EXPECT_EQ(held->GetCurrent()->Caption(), QStringLiteral("C"));

    EXPECT_FALSE(std::make_shared<TLetters>(QStringList{})->GetEnumerator()->MoveNext());

    // The second interface of a list is reached by a cast.
    EXPECT_NE(std::dynamic_pointer_cast<IMailRecipientList2>(list), nullptr);
}

TEST(MailIntf, EmptySender)
{
    TEmptySender s;
    EXPECT_TRUE(s.Caption().isEmpty());
    EXPECT_TRUE(s.Name().isEmpty());
    EXPECT_TRUE(s.EMail().isEmpty());
    EXPECT_EQ(s.EMailType(), matSMTP);
}

TEST(MailIntf, UnpackHelperCollectsStreamsUnderCleanNames)
{
    TAttachUnpackHelper helper;
    // Steps to a parent folder are dropped, not resolved: the second name keeps its "a" and gives
    // "a\b.txt", separator unchanged.
    const char* names[] = {"..\\report.pdf", "..\\..\\a\\..\\b.txt", "dir/../c.txt", "plain.txt"};
    for (const char* n : names) {
        QString name = QString::fromLatin1(n);
        QIODevice* stream = nullptr;
        bool owns = true;
        // The helper supplies the stream, empties the name and clears owns, so the caller must not
        // delete what it was given.
        EXPECT_TRUE(helper.DoExtract(nullptr, 0, name, stream, owns));
        EXPECT_TRUE(name.isEmpty());
        EXPECT_FALSE(owns);
        ASSERT_NE(stream, nullptr);
        stream->write(n);
    }
    ASSERT_EQ(helper.Count(), 4);
    EXPECT_EQ(helper.GetFileName(0), QStringLiteral("report.pdf"));
    EXPECT_EQ(helper.GetFileName(1), QStringLiteral("a\\b.txt"));
    EXPECT_EQ(helper.GetFileName(2), QStringLiteral("dir/c.txt"));
    EXPECT_EQ(helper.GetFileName(3), QStringLiteral("plain.txt"));
    // The streams outlive the helper; whoever takes them owns them.
    std::vector<std::unique_ptr<QIODevice>> taken;
    for (int i = 0; i < helper.Count(); ++i) taken.emplace_back(helper.GetData(i));
    // Writing left the position at the end, where readAll would return nothing.
    taken[3]->seek(0);
    EXPECT_EQ(taken[3]->readAll(), QByteArray("plain.txt"));
}

TEST(MailIntf, FileListInfoFreesItsBlock)
{
    auto* info = new TFileListInfo;
    info->Data = std::malloc(16); // LeakSanitizer checks that it is freed
    delete info;
    std::unique_ptr<TMailMessage> request(TMailMessage::Create(nullptr, 7));
    EXPECT_EQ(request->FIndex, 7);
    EXPECT_EQ(request->Msg, nullptr);
}
