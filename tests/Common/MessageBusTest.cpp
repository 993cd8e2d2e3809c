/*
 * Checks a bus that delivers messages by subject to three kinds of subscriber: client objects,
 * handlers that take a variant and handlers that take a raw pointer. Listener and Client write
 * down what reaches them, and the tests compare those texts, order included, with the calls they
 * expect. A pointer published with true as its last argument is disposed of by the bus, through a
 * routine registered for the subject or else the C allocator. Several handlers change the
 * subscriptions during a delivery, which fixes what a running publish may still call. The last
 * tests cover the helpers that pack values into variants and split subjects.
 */
#include "Common/MessageBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// A subscriber object with two handlers of each kind; every call is logged.
struct Listener : TObject {
    // Borrowed from the test, so several listeners can write to one log and their order of calls
    // shows.
    QStringList* Log;
    QString Tag;
    Listener(QStringList* log, QString tag) : Log(log), Tag(std::move(tag)) {}

    // Writes entries such as "a:file.add=2", with "null" for a variant without a value.
    void OnEvent(TObject*, const QString& Subject, const QVariant& Data)
    {
        Log->append(Tag + QLatin1Char(':') + Subject + QLatin1Char('=') +
                    (Data.isNull() ? QStringLiteral("null") : Data.toString()));
    }
    // The "-other" mark shows which of the two variant handlers ran; the data is left out.
    void OnOther(TObject*, const QString& Subject, const QVariant&) { Log->append(Tag + QStringLiteral("-other:") + Subject); }
    // Reads the payload as an int, so whoever publishes to this handler must pass a pointer to an
    // int or null.
    void OnData(TObject*, const QString& Subject, void* Data)
    {
        Log->append(Tag + QStringLiteral("-data:") + Subject + QLatin1Char('=') +
                    (Data ? QString::number(*static_cast<int*>(Data)) : QStringLiteral("nil")));
    }

    // Each call builds a new event value, yet two values made from the same object and method
    // count as the same handler when unsubscribing.
    TMessageBusClientEvent Event() { return TMessageBusClientEvent(this, &Listener::OnEvent); }
    TMessageBusClientEvent Other() { return TMessageBusClientEvent(this, &Listener::OnOther); }
    TMessageBusClientDataEvent Data() { return TMessageBusClientDataEvent(this, &Listener::OnData); }
};

// Keeps a log of its own, so delivery to a client can be told apart from delivery to handlers,
// which write to the shared log.
struct Client : IMessageBusClient {
    QStringList Log;
    void Notify(const QString& Subject, const QVariant& Data) override
    {
        Log.append(Subject + QLatin1Char('=') + Data.toString());
    }
};

// A new fixture is built for each test, so subscriptions and log start out empty. Listeners are
// locals of the test bodies and are destroyed before the bus, some of them while still subscribed.
class MessageBusTest : public ::testing::Test {
protected:
    TMessageBus Bus;
    QStringList Log;
};

TEST_F(MessageBusTest, SubjectsMatchExactlyButDisposeRoutinesIgnoreCase)
{
    Listener a(&Log, QStringLiteral("a"));
    Bus.Subscribe(QStringLiteral("file.add"), a.Event());
    // The case differs from the subscribed subject, so only the next publish, with the value 2,
    // reaches the log.
    Bus.Publish(QStringLiteral("File.Add"), QVariant(1));
    Bus.Publish(QStringLiteral("file.add"), QVariant(2));
    EXPECT_EQ(Log, QStringList{QStringLiteral("a:file.add=2")});

    int disposed = 0;
    Bus.Inscribe(QStringLiteral("req.block"), [&disposed](void* p) { ++disposed; delete static_cast<int*>(p); });
    // Nobody subscribes to this subject, but the routine is found in spite of the different case.
    // It has to be, since an int made with new must not go to the C allocator.
    Bus.Publish(QStringLiteral("REQ.Block"), new int(7), true);
    EXPECT_EQ(disposed, 1);
}

TEST_F(MessageBusTest, FirstDisposeRoutineStaysInForce)
{
    QStringList used;
    Bus.Inscribe(QStringLiteral("s"), [&used](void* p) { used << "first"; delete static_cast<int*>(p); });
    Bus.Inscribe(QStringLiteral("S"), [&used](void* p) { used << "second"; delete static_cast<int*>(p); });
    Listener a(&Log, QStringLiteral("a"));
    // A routine can also come with a subscription, but it does not replace the one inscribed
    // first. If more than one ran, the int would be deleted twice.
    Bus.Subscribe(QStringLiteral("s"), a.Data(), [&used](void* p) { used << "third"; delete static_cast<int*>(p); });
    Bus.Publish(QStringLiteral("s"), new int(1), true);
    EXPECT_EQ(used, QStringList{QStringLiteral("first")});
}

TEST_F(MessageBusTest, VariantAndPointerPublishesReachTheirOwnKindOnly)
{
    auto client = std::make_shared<Client>();
    Listener a(&Log, QStringLiteral("a"));
    Bus.Subscribe(QStringList{QStringLiteral("x")}, client);
    Bus.Subscribe(QStringLiteral("x"), a.Data());
    Bus.Subscribe(QStringLiteral("x"), a.Event());

    int value = 5;
    // Only the data handler is called. The payload is a local variable, so false keeps the bus
    // from disposing of it.
    Bus.Publish(QStringLiteral("x"), &value, false);
    EXPECT_TRUE(client->Log.isEmpty());
    EXPECT_EQ(Log, QStringList{QStringLiteral("a-data:x=5")});

    Log.clear();
    // Clients belong to the variant side: the client and the variant handler are both called, the
    // data handler is not.
    Bus.Publish(QStringLiteral("x"), QVariant(QStringLiteral("hi")));
    EXPECT_EQ(client->Log, QStringList{QStringLiteral("x=hi")});
    EXPECT_EQ(Log, QStringList{QStringLiteral("a:x=hi")});
}

TEST_F(MessageBusTest, PointerPublishToNobodyStillFreesThePayload)
{
    int disposed = 0;
    Bus.Inscribe(QStringLiteral("with.routine"), [&disposed](void* p) { ++disposed; delete static_cast<int*>(p); });
    Bus.Publish(QStringLiteral("with.routine"), new int(1), true);
    EXPECT_EQ(disposed, 1);
    // Without a routine the block goes back to the C allocator (checked by the sanitizer build).
    Bus.Publish(QStringLiteral("without.routine"), std::malloc(32), true);
    // Without bFreeData the payload stays the publisher's.
    int kept = 3;
    // The subject does have a routine, but it must not run here, as it would delete a local
    // variable. The count therefore stays at 1.
    Bus.Publish(QStringLiteral("with.routine"), &kept, false);
    EXPECT_EQ(disposed, 1);
}

TEST_F(MessageBusTest, SameHandlerTwiceIsCalledTwiceAndUnsubscribedOnce)
{
    Listener a(&Log, QStringLiteral("a"));
    Bus.Subscribe(QStringLiteral("s"), a.Event());
    // The bus does not merge equal subscriptions, so one publish gives two log entries.
    Bus.Subscribe(QStringLiteral("s"), a.Event());
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    EXPECT_EQ(Log.size(), 2);

    Log.clear();
    // Takes away one of the two equal entries. Code that subscribes twice has to unsubscribe
    // twice.
    Bus.Unsubscribe(a.Event());
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    EXPECT_EQ(Log.size(), 1);
}

TEST_F(MessageBusTest, UnsubscribeByMethodAlsoRemovesDataEventHandlers)
{
    Listener a(&Log, QStringLiteral("a")), b(&Log, QStringLiteral("b"));
    Bus.Subscribe(QStringLiteral("s"), a.Data(), nullptr);
    Bus.Subscribe(QStringLiteral("s"), b.Data(), nullptr);
    // Handlers made from callables get code numbers of their own: an event
    // handler of a's never stands for a data handler of a's.
    const TMessageBusClientDataEvent Lambda(&a, [this](TObject*, const QString&, void*) { Log << QStringLiteral("lambda"); });
    Bus.Subscribe(QStringLiteral("s"), Lambda, nullptr);
    const TMessageBusClientEvent OtherLambda(&a, [](TObject*, const QString&, const QVariant&) {});

    // All three share the object a with two of the data handlers but carry different code, so none
    // of these calls may remove anything. The publish below still reaches all three data handlers.
    for (const TMessageBusClientEvent& NotSubscribed : {a.Event(), a.Other(), OtherLambda})
        Bus.Unsubscribe(NotSubscribed);
    int value = 5;
    Bus.Publish(QStringLiteral("s"), &value, false);
    EXPECT_EQ(Log, (QStringList{QStringLiteral("a-data:s=5"), QStringLiteral("b-data:s=5"), QStringLiteral("lambda")}));

    // Builds a variant event with the object and code of a data event, which lets this form of
    // Unsubscribe find data handlers. The handler of b uses the same method on another object and
    // stays.
    Bus.Unsubscribe(TMessageBusClientEvent::SameCodeAs(a.Data()));
    Bus.Unsubscribe(TMessageBusClientEvent::SameCodeAs(Lambda));
    Log.clear();
    Bus.Publish(QStringLiteral("s"), &value, false);
    EXPECT_EQ(Log, QStringList{QStringLiteral("b-data:s=5")});
    Bus.Unsubscribe(TMessageBusClientEvent::SameCodeAs(b.Data()));
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("s")));
}

TEST_F(MessageBusTest, UnsubscribeObjectFromOneSubjectRemovesFirstHandlerPerCall)
{
    Listener a(&Log, QStringLiteral("a"));
    Bus.Subscribe(QStringLiteral("s"), a.Event());
    Bus.Subscribe(QStringLiteral("s"), a.Other());

    // With a subject and an object, one call removes one handler, the earliest subscribed. OnEvent
    // goes first and OnOther is left, so the caller repeats the call until none remain.
    Bus.Unsubscribe(QStringLiteral("s"), &a);
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    EXPECT_EQ(Log, QStringList{QStringLiteral("a-other:s")});

    Bus.Unsubscribe(QStringLiteral("s"), &a);
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("s")));
}

TEST_F(MessageBusTest, UnsubscribeObjectEverywhereRemovesAllItsHandlers)
{
    Listener a(&Log, QStringLiteral("a")), b(&Log, QStringLiteral("b"));
    Bus.Subscribe(QStringList{QStringLiteral("s"), QStringLiteral("t")}, a.Event());
    Bus.Subscribe(QStringLiteral("s"), a.Other());
    Bus.Subscribe(QStringLiteral("s"), a.Data());
    Bus.Subscribe(QStringLiteral("s"), b.Event());

    // Without a subject, one call removes all four registrations of a: OnEvent on "s" and "t",
    // OnOther on "s" and the data handler on "s". Of the three publishes below, only the first
    // finds a handler, that of b.
    Bus.Unsubscribe(&a);
    int value = 1;
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    Bus.Publish(QStringLiteral("t"), QVariant(1));
    Bus.Publish(QStringLiteral("s"), &value, false);
    EXPECT_EQ(Log, QStringList{QStringLiteral("b:s=1")});
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("t")));
}

TEST_F(MessageBusTest, ClientUnsubscribeAndRelease)
{
    auto client = std::make_shared<Client>();
    // Watches the client without keeping it alive, so the end of the test can see when its last
    // owner lets go.
    std::weak_ptr<Client> watch = client;
    Bus.Subscribe(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, client);
    // Only the named subject is given up; "b" and "c" stay subscribed.
    Bus.Unsubscribe(QStringList{QStringLiteral("a")}, client);
    Bus.Publish(QStringLiteral("a"), QVariant(1));
    Bus.Publish(QStringLiteral("b"), QVariant(2));
    EXPECT_EQ(client->Log, QStringList{QStringLiteral("b=2")});

    // Without a list of subjects the client leaves all that remain, here "b" and "c".
    Bus.Unsubscribe(client);
    Bus.Publish(QStringLiteral("b"), QVariant(3));
    Bus.Publish(QStringLiteral("c"), QVariant(4));
    EXPECT_EQ(client->Log, QStringList{QStringLiteral("b=2")});
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("b")));

    // The bus holds its clients until they are unsubscribed or it goes away.
    {
        // A second bus in its own scope, because the fixture's bus outlives the test body and its
        // destruction could not be checked here.
        TMessageBus bus;
        bus.Subscribe(QStringList{QStringLiteral("z")}, client);
        // The local bus is now the only owner, so the client must live until the closing brace and
        // no longer.
        client.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(MessageBusTest, LastUnsubscribeDropsTheSubjectAndSubscribeStartsAfresh)
{
    Listener a(&Log, QStringLiteral("a"));
    Bus.Subscribe(QStringLiteral("s"), a.Event());
    EXPECT_TRUE(Bus.HasSubject(QStringLiteral("s")));
    Bus.Unsubscribe(a.Event());
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("s")));
    // Uses another handler than before, so the log would show it if the old subscription came back
    // with the subject.
    Bus.Subscribe(QStringLiteral("s"), a.Other());
    Bus.Publish(QStringLiteral("s"));
    EXPECT_EQ(Log, QStringList{QStringLiteral("a-other:s")});
}

TEST_F(MessageBusTest, HandlerSubscribingDuringDeliveryIsCalledFromTheNextPublish)
{
    Listener late(&Log, QStringLiteral("late"));
    Listener host(&Log, QStringLiteral("host"));
    // The handler adds to the very subject being delivered. The first publish must not go on to
    // the new entry, so its log holds "host" alone.
    Bus.Subscribe(QStringLiteral("s"), TMessageBusClientEvent(&host, [&](TObject*, const QString&, const QVariant&) {
        Log << QStringLiteral("host");
        Bus.Subscribe(QStringLiteral("s"), late.Event());
    }));
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    EXPECT_EQ(Log, QStringList{QStringLiteral("host")});
    Log.clear();
    // The handler subscribes late again here, yet late logs once: only the entry added during the
    // first publish counts, and the new one waits for a third.
    Bus.Publish(QStringLiteral("s"), QVariant(2));
    EXPECT_EQ(Log, (QStringList{QStringLiteral("host"), QStringLiteral("late:s=2")}));
}

TEST_F(MessageBusTest, HandlerUnsubscribingDuringDelivery)
{
    // The first handler removes itself and the third; the second still runs,
    // the third does not, and nothing reads freed memory.
    Listener first(&Log, QStringLiteral("first")), second(&Log, QStringLiteral("second")),
        third(&Log, QStringLiteral("third"));
    // The lambda is tied to the object first, which is how Unsubscribe by object finds it.
    Bus.Subscribe(QStringLiteral("s"), TMessageBusClientEvent(&first, [&](TObject*, const QString&, const QVariant&) {
        Log << QStringLiteral("first");
        // The handler drops its own subscription and then still uses its captures, so the bus must
        // keep the callable alive until it returns.
        Bus.Unsubscribe(&first);
        Bus.Unsubscribe(&third);
    }));
    Bus.Subscribe(QStringLiteral("s"), second.Event());
    Bus.Subscribe(QStringLiteral("s"), third.Event());
    Bus.Publish(QStringLiteral("s"), QVariant(1));
    EXPECT_EQ(Log, (QStringList{QStringLiteral("first"), QStringLiteral("second:s=1")}));
}

TEST_F(MessageBusTest, LastHandlerUnsubscribingEverythingDuringDelivery)
{
    // Removing the last subscriptions frees the subject's list mid-delivery.
    Listener a(&Log, QStringLiteral("a")), b(&Log, QStringLiteral("b"));
    int value = 4;
    Bus.Subscribe(QStringLiteral("s"), TMessageBusClientDataEvent(&a, [&](TObject*, const QString&, void*) {
        Log << QStringLiteral("a");
        // After this call and the next, no subscription to "s" is left, so delivery has to end
        // without going back to the old list.
        Bus.Unsubscribe(&a);
        Bus.Unsubscribe(&b);
    }));
    Bus.Subscribe(QStringLiteral("s"), b.Data());
    Bus.Publish(QStringLiteral("s"), &value, false);
    // b was subscribed when the publish began but is not called. Removals take effect within a
    // running delivery, whereas additions wait for the next publish.
    EXPECT_EQ(Log, QStringList{QStringLiteral("a")});
    EXPECT_FALSE(Bus.HasSubject(QStringLiteral("s")));
}

TEST_F(MessageBusTest, NullArrayAndBaseInterfacePublishes)
{
    Listener a(&Log, QStringLiteral("a"));
    QVariant seen;
    Bus.Subscribe(QStringLiteral("s"), TMessageBusClientEvent(&a, [&](TObject* Sender, const QString&, const QVariant& Data) {
        // The sender passed to handlers is the bus itself, seen as a TObject.
        EXPECT_EQ(Sender, static_cast<TObject*>(&Bus));
        seen = Data;
    }));
    // A publish with a subject alone gives the handlers a null variant.
    Bus.Publish(QStringLiteral("s"));
    EXPECT_TRUE(seen.isNull());

    IMessageBus& base = Bus;
    // The call goes through the base interface and must reach the same handlers as a call on the
    // class.
    base.Publish(QStringLiteral("s"), QVariant(42));
    EXPECT_EQ(seen, QVariant(42));

    // The list travels as one variant, so the handler gets both elements in a single call.
    Bus.Publish(QStringLiteral("s"), QVariantList{1, QStringLiteral("two")});
    EXPECT_EQ(seen.toList(), (QVariantList{1, QStringLiteral("two")}));
}

TEST_F(MessageBusTest, HandlerExceptionEndsDeliveryAndStillFreesThePayload)
{
    Listener a(&Log, QStringLiteral("a")), b(&Log, QStringLiteral("b"));
    int disposed = 0;
    // This handler comes first and throws, so b shows whether delivery goes on after an exception.
    Bus.Subscribe(QStringLiteral("s"), TMessageBusClientDataEvent(&a, [](TObject*, const QString&, void*) {
        throw EInvalidParam(QStringLiteral("bad"));
    }), [&disposed](void* p) { ++disposed; delete static_cast<int*>(p); });
    Bus.Subscribe(QStringLiteral("s"), b.Data());
    // The exception reaches the publisher, but the payload was handed over with true and must
    // still be disposed of, exactly once.
    EXPECT_THROW(Bus.Publish(QStringLiteral("s"), new int(1), true), EInvalidParam);
    EXPECT_EQ(disposed, 1);
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(MessageBusTest, RequestAndReply)
{
    // Variant form: the last subscriber to answer wins.
    Listener a(&Log, QStringLiteral("a")), b(&Log, QStringLiteral("b"));
    // Makes a handler that answers with a fixed reply. The inner lambda copies the reply, because
    // the argument no longer exists when the handler runs.
    auto answer = [](const QVariant& reply) {
        return [reply](TObject*, const QString&, const QVariant& Data) { VarToOutputValue(Data)->SetValue(reply); };
    };
    Bus.Subscribe(QStringLiteral("request.name"), TMessageBusClientEvent(&a, answer(QStringLiteral("first"))));
    Bus.Subscribe(QStringLiteral("request.name"), TMessageBusClientEvent(&b, answer(QStringLiteral("second"))));
    // The slot starts with "none", the value the publisher would read if nobody answered.
    std::shared_ptr<IOutputValue> slot = Bus.CreateOutputValue(QStringLiteral("none"));
    EXPECT_EQ(slot->GetValue(), QVariant(QStringLiteral("none")));
    // The variant carries a reference to the slot and not a copy of its value, so what handlers
    // set is visible to the publisher. They run in the order of subscription, and "second"
    // overwrites "first".
    Bus.Publish(QStringLiteral("request.name"), OutputValueToVariant(slot));
    EXPECT_EQ(slot->GetValue(), QVariant(QStringLiteral("second")));
    EXPECT_TRUE(Bus.CreateOutputValue()->GetValue().isNull());

    // Pointer form: the subscriber fills the publisher's record.
    struct Request { int In; int Out; };
    Bus.Subscribe(QStringLiteral("request.double"), TMessageBusClientDataEvent(&a, [](TObject*, const QString&, void* Data) {
        auto* r = static_cast<Request*>(Data);
        r->Out = r->In * 2;
    }));
    Request r{21, 0};
    // The record is local, hence false. Handlers have finished when Publish returns, so the
    // answer, 21 * 2 = 42, can be read at once.
    Bus.Publish(QStringLiteral("request.double"), &r, false);
    EXPECT_EQ(r.Out, 42);
}

TEST(MessageBusIntf, VarToOutputValue)
{
    EXPECT_EQ(VarToOutputValue(QVariant()), nullptr);
    // A variant made from a null slot gives null, just like an empty variant. A variant of another
    // type, such as the 5 below, throws instead.
    EXPECT_EQ(VarToOutputValue(OutputValueToVariant(nullptr)), nullptr);
    auto slot = std::make_shared<TOutputValue>(QVariant(1));
    EXPECT_EQ(VarToOutputValue(OutputValueToVariant(slot)), slot);
    EXPECT_THROW(VarToOutputValue(QVariant(5)), EVariantTypeCastError);
}

TEST(MessageBusIntf, ObjectToVariantKeepsTheWholeReference)
{
    TObject obj;
    // The variant holds the address as a quintptr, an integer wide enough for a pointer. It does
    // not keep the object alive.
    const QVariant v = ObjectToVariant(&obj);
    EXPECT_EQ(reinterpret_cast<TObject*>(v.value<quintptr>()), &obj);
}

// Parts are counted from 1 and split at dots. Empty parts count, so in "a..b" part 2 is empty and
// "b" is part 3. A number out of range, such as 0 or 4 for "file.can.next", also gives an empty
// string, so the result alone does not tell a missing part from an empty one.
TEST(MessageBusIntf, GetSubjectPart)
{
    struct Case { const char* subject; int n; const char* part; };
    const Case cases[] = {
        {"file.can.next", 1, "file"}, {"file.can.next", 2, "can"}, {"file.can.next", 3, "next"},
        {"file.can.next", 4, ""},     {"file.can.next", 0, ""},    {"", 1, ""},
        {"a..b", 2, ""},              {"a..b", 3, "b"},            {"single", 1, "single"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSubjectPart(QString::fromLatin1(c.subject), c.n), QString::fromLatin1(c.part))
            << c.subject << " part " << c.n;
}

} // namespace
