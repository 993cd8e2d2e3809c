/*
 * Tests chains of named data blocks: how a name turns into a number, how a chain finds, adds and
 * replaces blocks, and who frees a block that is replaced. The name table is a single shared
 * instance and dispose routines are registered by name outside any one chain, so a test that
 * depends on either uses a name of its own. Each chain is owned by a smart pointer that destroys
 * its nodes when the test ends, while the blocks are locals or heap integers that the tests look
 * after.
 */
#include "Common/CustomInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Deletes a whole chain, as its owner does.
struct ChainDeleter {
    void operator()(TCustomInfo* head) const
    {
        // Destroy leaves the head itself allocated, so the head is deleted separately, and last.
        head->Destroy();
        delete head;
    }
};
using Chain = std::unique_ptr<TCustomInfo, ChainDeleter>;

TEST(CustomInfo, NamesBecomeIdsIgnoringCase)
{
    TInfoHash& ids = TInfoHash::Instance();
    // An empty name has the id 0, which also marks a head that has no name yet.
    EXPECT_EQ(ids.GetID(QString()), 0);
    const int a = ids.GetID(QStringLiteral("test.ids.alpha"));
    const int b = ids.GetID(QStringLiteral("test.ids.beta"));
    EXPECT_GT(a, 0);
    // New names get consecutive numbers, so nothing may register another name between the two
    // calls above.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ids.GetID(QStringLiteral("TEST.IDS.Alpha")), a);
}

TEST(CustomInfo, ChainHoldsOneBlockPerName)
{
    int contact = 1, task = 2, other = 3;
    Chain head(NewCustomInfo(QStringLiteral("contact"), &contact));
    TCustomInfo* taskNode = head->Add(QStringLiteral("mail_task"), &task);
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("Contact")), &contact);
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("mail_task")), &task);
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("absent")), nullptr);
    EXPECT_EQ(FindCustomInfo(nullptr, QStringLiteral("contact")), nullptr);

    // Storing under a present name replaces the block in its node.
    EXPECT_EQ(head->Add(QStringLiteral("MAIL_TASK"), &other), taskNode);
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("mail_task")), &other);
    // The chain still ends at this node, so the replacement appended nothing.
    EXPECT_EQ(taskNode->FNext, nullptr);
}

TEST(CustomInfo, UnnamedHeadTakesTheFirstName)
{
    int value = 1;
    Chain head(TCustomInfo::Create(QString(), nullptr));
    EXPECT_EQ(head->FName, 0);
    // The head itself comes back: a nameless node is filled before another one is appended.
    EXPECT_EQ(head->Add(QStringLiteral("recno"), &value), head.get());
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("recno")), &value);
    EXPECT_EQ(head->FNext, nullptr);
}

TEST(CustomInfo, ReplacedBlockIsFreedByTheRegisteredRoutine)
{
    // The routines add 1 or 100, so a count of exactly 1 shows that the first routine ran, and ran
    // once.
    static int freed = 0;
    TCustomInfo::RegisterDispose(QStringLiteral("test.owned"), [](const QString&, void* p) {
        ++freed;
        delete static_cast<int*>(p);
    });
    // A later routine for the same name is ignored.
    TCustomInfo::RegisterDispose(QStringLiteral("TEST.OWNED"), [](const QString&, void*) { freed += 100; });

    Chain head(TCustomInfo::Create(QString(), nullptr));
    int* first = new int(1);
    int* second = new int(2);
    head->Add(QStringLiteral("test.owned"), first);
    head->Add(QStringLiteral("test.owned"), second);
    EXPECT_EQ(freed, 1);
    // Storing the block a node holds already keeps it alive.
    head->Add(QStringLiteral("test.owned"), second);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(*static_cast<int*>(FindCustomInfo(head.get(), QStringLiteral("test.owned"))), 2);
    // The chain still points at this block when it is destroyed a moment later, so the test relies
    // on Destroy leaving the block alone.
    delete second;
}

TEST(CustomInfo, ReplacedBlockWithoutRoutineIsLeftToItsOwner)
{
    int first = 1, second = 2;
    Chain head(NewCustomInfo(QStringLiteral("test.unowned"), &first));
    head->Add(QStringLiteral("test.unowned"), &second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(FindCustomInfo(head.get(), QStringLiteral("test.unowned")), &second);
}

} // namespace
