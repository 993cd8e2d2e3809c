/*
 * Delivers messages by subject to clients and handlers, synchronously and in the caller's thread.
 * FEvents maps each subject to a list of TSubscriber records; a list is made with the first
 * subscription and deleted with the last. Publishing copies the matching records first and checks
 * each one by its serial just before the call, so handlers may change the tables meanwhile.
 * Variant messages and raw-pointer messages reach separate kinds of subscriber, and FInscribeData
 * holds the disposers for raw data.
 */
#include "Common/MessageBus.h"

#include "Common/DataList.h"
#include "Common/xHash.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The records live in raw blocks of a TDataList, which knows only their size, so the destructor
// that releases the client and the handlers has to be called by hand.
void FinaliseSubscriber(void* Data)
{
    static_cast<TSubscriber*>(Data)->~TSubscriber();
}

} // namespace

TMessageBus::TMessageBus()
    : FEvents(std::make_unique<TWideStringObjectHash>(true, true))
{
}

TMessageBus::~TMessageBus()
{
    // Frees every subscriber list and with it every client reference.
    FEvents.reset();
    // The hash stores these objects as plain integers, so they have to be deleted here. Deleted
    // slots are skipped, as they hold no object to free.
    if (FInscribeData) {
        for (int i = 0; i < FInscribeData->Count(); ++i)
            if (!FInscribeData->IsDeleted(i))
                delete reinterpret_cast<TInscribeData*>(FInscribeData->Numbers(i));
        FInscribeData.reset();
    }
}

TDataList* TMessageBus::FindList(const QString& Subject) const
{
    return static_cast<TDataList*>(FEvents->Get(Subject));
}

bool TMessageBus::HasSubject(const QString& Subject) const
{
    return FEvents->Exists(Subject);
}

// Duplicates are not checked: subscribing the same client twice gives two records and two
// deliveries.
void TMessageBus::AddSubscription(const QString& Subject, const TSubscriber& Record)
{
    TDataList* list = FindList(Subject);
    if (!list) {
        auto fresh = std::make_unique<TDataList>(int(sizeof(TSubscriber)), TClearDataRef(FinaliseSubscriber));
        list = fresh.get();
        FEvents->Add(Subject, fresh.release());
    }
    void* block = list->Add();
    // Constructed in place, because the block holds no TSubscriber yet that could be assigned to.
    auto* rec = new (block) TSubscriber(Record);
    // Replaces the copied 0. Serials start at 1 and are not reused, so a later subscription is not
    // taken for an earlier one.
    rec->Serial = ++FNextSerial;
}

void TMessageBus::Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
{
    for (const QString& subject : Subjects) {
        TSubscriber rec;
        rec.ClientType = ctClient;
        rec.Client = Client;
        AddSubscription(subject, rec);
    }
}

void TMessageBus::Subscribe(const QStringList& Subjects, const TMessageBusClientEvent& ClientEvent)
{
    for (const QString& subject : Subjects) Subscribe(subject, ClientEvent);
}

void TMessageBus::Subscribe(const QString& Subject, const TMessageBusClientEvent& ClientEvent)
{
    TSubscriber rec;
    rec.ClientType = ctEvent;
    rec.ClientEvent = ClientEvent;
    AddSubscription(Subject, rec);
}

void TMessageBus::Subscribe(const QString& Subject, const TMessageBusClientDataEvent& ClientEvent,
                            const TDisposeRecordRef& Dispose)
{
    TSubscriber rec;
    rec.ClientType = ctDataEvent;
    rec.ClientDataEvent = ClientEvent;
    AddSubscription(Subject, rec);
    if (Dispose) Inscribe(Subject, Dispose);
}

template <typename Match>
void TMessageBus::RemoveSubscriptions(const QString& Subject, Match match, bool All,
                                      std::vector<std::shared_ptr<IMessageBusClient>>& Released)
{
    for (;;) {
        // Looked up anew in each round, since removing the last record deletes the subject and its
        // list.
        TDataList* list = FindList(Subject);
        if (!list) return;
        int found = -1;
        for (int i = 0; i < list->Count(); ++i)
            if (match(*static_cast<TSubscriber*>(list->Items(i)))) {
                found = i;
                break;
            }
        if (found < 0) return;
        // The client is released only after the tables are consistent again:
        // its destructor may well talk to the bus.
        Released.push_back(std::move(static_cast<TSubscriber*>(list->Items(found))->Client));
        // The client reference has been moved out, so destroying the record does not run the
        // client's destructor.
        list->Delete(found);
        if (list->Count() == 0) FEvents->Delete(Subject);
        if (!All) return;
    }
}

// A copy of the keys, because the caller deletes subjects while it goes through them.
QStringList TMessageBus::SubjectsLastFirst() const
{
    QStringList subjects;
    for (int i = FEvents->Count() - 1; i >= 0; --i)
        if (!FEvents->IsDeleted(i)) subjects.append(FEvents->Keys(i));
    return subjects;
}

template <typename Match>
void TMessageBus::RemoveFromAll(Match match, bool All)
{
    // Destroyed on return, when all the subjects are done; only then can the last reference to a
    // client go.
    std::vector<std::shared_ptr<IMessageBusClient>> released;
    for (const QString& subject : SubjectsLastFirst()) RemoveSubscriptions(subject, match, All, released);
}

void TMessageBus::Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
{
    std::vector<std::shared_ptr<IMessageBusClient>> released;
    // A null Client must match nothing: method subscriptions have a null Client too and would
    // otherwise be removed.
    auto match = [&Client](const TSubscriber& s) { return Client && s.Client == Client; };
    for (const QString& subject : Subjects) RemoveSubscriptions(subject, match, false, released);
}

void TMessageBus::Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client)
{
    // Takes one subscription per subject: a client entered twice under "a" and once under "b"
    // keeps one under "a".
    RemoveFromAll([&Client](const TSubscriber& s) { return Client && s.Client == Client; }, false);
}

void TMessageBus::Unsubscribe(const QStringList& Subjects, const void* Client)
{
    std::vector<std::shared_ptr<IMessageBusClient>> released;
    auto match = [Client](const TSubscriber& s) { return s.MethodBelongsTo(Client); };
    for (const QString& subject : Subjects) RemoveSubscriptions(subject, match, false, released);
}

void TMessageBus::Unsubscribe(const QString& Subject, const void* Client)
{
    Unsubscribe(QStringList{Subject}, Client);
}

void TMessageBus::Unsubscribe(const void* Client)
{
    // Unlike the overloads that name subjects, this removes every method subscription of the
    // object, so none is left that would call into it.
    RemoveFromAll([Client](const TSubscriber& s) { return s.MethodBelongsTo(Client); }, true);
}

void TMessageBus::Unsubscribe(const TMessageBusClientEvent& ClientEvent)
{
    if (!ClientEvent) return;
    // The method slot is compared whatever the subscription's kind, so a
    // data-event handler named by its code and object goes too.
    RemoveFromAll([&ClientEvent](const TSubscriber& s) {
        return s.ClientEvent.SameMethod(ClientEvent) || s.ClientDataEvent.SameMethod(ClientEvent);
    }, false);
}

// Finds the list again by subject, as a handler may have caused the one Publish started with to be
// deleted.
bool TMessageBus::StillSubscribed(const QString& Subject, quint64 Serial) const
{
    const TDataList* list = FindList(Subject);
    if (!list) return false;
    for (void* p : *list)
        if (static_cast<const TSubscriber*>(p)->Serial == Serial) return true;
    return false;
}

void TMessageBus::Publish(const QString& Subject, const QVariant& Data)
{
    const TDataList* list = FindList(Subject);
    if (!list) return;
    // Handlers may subscribe and unsubscribe while this runs: deliver to the
    // subscriptions present at the start that are still present at their turn.
    std::vector<TSubscriber> targets;
    targets.reserve(size_t(list->Count()));
    for (void* p : *list) {
        const auto* s = static_cast<const TSubscriber*>(p);
        // Data-event handlers expect a raw pointer and are served by the void* overload.
        if (s->ClientType != ctDataEvent) targets.push_back(*s);
    }
    for (const TSubscriber& s : targets) {
        if (!StillSubscribed(Subject, s.Serial)) continue;
        // The copied record holds its own reference, so a client that unsubscribes inside Notify
        // stays alive until the delivery is over.
        if (s.ClientType == ctClient) {
            if (s.Client) s.Client->Notify(Subject, QVariant(Data));
        } else if (s.ClientEvent) {
            s.ClientEvent(static_cast<TObject*>(this), Subject, Data);
        }
    }
}

void TMessageBus::Publish(const QString& Subject)
{
    Publish(Subject, QVariant());
}

void TMessageBus::Publish(const QString& Subject, const QVariantList& Data)
{
    // The explicit QVariant selects the variant overload; Data alone would call this one again.
    Publish(Subject, QVariant(Data));
}

void TMessageBus::Publish(const QString& Subject, void* Data, bool bFreeData)
{
    // With bFreeData the bus owns Data and frees it once, also when nobody subscribes or a handler
    // throws. Handlers must not keep the pointer.
    try {
        if (const TDataList* list = FindList(Subject)) {
            std::vector<TSubscriber> targets;
            for (void* p : *list) {
                const auto* s = static_cast<const TSubscriber*>(p);
                if (s->ClientType == ctDataEvent) targets.push_back(*s);
            }
            for (const TSubscriber& s : targets)
                if (s.ClientDataEvent && StillSubscribed(Subject, s.Serial))
                    s.ClientDataEvent(static_cast<TObject*>(this), Subject, Data);
        }
    } catch (...) {
        if (bFreeData) FreeData(Subject, Data);
        throw;
    }
    if (bFreeData) FreeData(Subject, Data);
}

void TMessageBus::FreeData(const QString& Subject, void* Data)
{
    if (FInscribeData && FInscribeData->Exists(Subject)) {
        const auto* inscribe = reinterpret_cast<const TInscribeData*>(FInscribeData->Get(Subject));
        if (inscribe && inscribe->Dispose) {
            inscribe->Dispose(Data);
            return;
        }
    }
    // Without a disposer Data must come from malloc; anything made with new needs one inscribed.
    std::free(Data);
}

void TMessageBus::Inscribe(const QString& Subject, const TDisposeRecordRef& Dispose)
{
    if (!FInscribeData) FInscribeData = std::make_unique<TWideStringIntegerHash>();
    // The first disposer of a subject stays; later ones are ignored.
    if (FInscribeData->Exists(Subject)) return;
    auto data = std::make_unique<TInscribeData>();
    data->Dispose = Dispose;
    FInscribeData->Add(Subject, reinterpret_cast<qintptr>(data.get()));
    // Given up only after Add has returned, so the record is still freed if Add throws.
    data.release();
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue(const QVariant& Default)
{
    return std::make_shared<TOutputValue>(Default);
}
