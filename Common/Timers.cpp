/*
 * Runs named one-shot callbacks from a single QTimer that is kept set to the earliest due item.
 * AddTimer finds or makes an item and arms it; arming, disarming, removing and switching the list
 * on or off end in Schedule, which sets the QTimer anew. When that timer runs out, FireDue notes
 * what is due, hands those items to Fire in order of due time and schedules again. Handlers may
 * add, re-arm or delete timers while they run, so the FDeleteEvent mark and the Armed stamp decide
 * what becomes of an item.
 */
#include "Common/Timers.h"

#include <algorithm>
#include <limits>

TxTimerList::TxTimerList(TObject* Sender) : FSender(Sender)
{
    // Due times are readings of this clock, so it has to run before the first Arm.
    FClock.start();
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { FireDue(); });
}

TxTimerList::~TxTimerList()
{
    FTimer.stop();
}

TxTimerEvent* TxTimerList::Add(const QString& Name)
{
    auto item = std::make_unique<TxTimerEvent>();
    item->Name = Name;
    item->Handle = ++FNextHandle;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TxTimerEvent* TxTimerList::FindName(const QString& Name) const
{
    // Unnamed timers are never found by name, so each AddTimer without a name makes a timer of its
    // own.
    if (Name.isEmpty()) return nullptr;
    for (const auto& item : FItems)
        if (item->Name.compare(Name, Qt::CaseInsensitive) == 0) return item.get();
    return nullptr;
}

TxTimerEvent* TxTimerList::FindHandle(quintptr Handle) const
{
    for (const auto& item : FItems)
        if (item->Handle == Handle) return item.get();
    return nullptr;
}

void TxTimerList::Arm(TxTimerEvent* Item)
{
    Item->Due = FClock.elapsed() + std::max(0, Item->Interval);
    // A new stamp lets FireDue tell an item re-armed during its round from the one it noted.
    Item->Armed = ++FNextArm;
    Item->Enabled = true;
    // A handler re-arming its own timer takes the mark off, so Fire leaves the item in the list.
    if (FDeleteEvent == Item) FDeleteEvent = nullptr;
    Schedule();
}

void TxTimerList::Disarm(TxTimerEvent* Item)
{
    Item->Enabled = false;
    if (FDeleteEvent == Item) FDeleteEvent = nullptr;
    Schedule();
}

void TxTimerList::Remove(TxTimerEvent* Item)
{
    if (FDeleteEvent == Item) FDeleteEvent = nullptr;
    auto it = std::find_if(FItems.begin(), FItems.end(), [Item](const auto& p) { return p.get() == Item; });
    if (it == FItems.end()) return;
    // Keep the handler alive until this function returns: it may be the one running.
    std::unique_ptr<TxTimerEvent> gone = std::move(*it);
    FItems.erase(it);
    Schedule();
}

void TxTimerList::SetActive(bool Value)
{
    FActive = Value;
    Schedule();
}

void TxTimerList::Fire(TxTimerEvent* Item)
{
    FDeleteEvent = Item;
    // A copy of the handler: the handler may delete or re-arm its own timer.
    const TNotifyEvent handler = Item->OnTimer;
    // Disabled before the handler runs, so that a Schedule called from within it passes this item
    // over.
    Item->Enabled = false;
    if (handler) handler(FSender);
    // Only the pointer is compared, as the handler may have freed the item; Remove and Arm clear
    // the mark.
    if (FDeleteEvent == Item) Remove(Item);
}

void TxTimerList::FireDue()
{
    if (!FActive) return;
    // Only what is due now fires in this round, so a handler that re-arms
    // itself with interval 0 runs again in a later round, not in a loop here.
    const qint64 now = FClock.elapsed();
    // Handles rather than pointers are noted, because an earlier handler of the round may free a
    // later item.
    struct Due { qint64 at; quintptr handle; quint64 armed; };
    std::vector<Due> due;
    for (const auto& item : FItems)
        if (item->Enabled && item->Due <= now) due.push_back({item->Due, item->Handle, item->Armed});
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.at != b.at ? a.at < b.at : a.handle < b.handle;
    });
    for (const Due& d : due) {
        TxTimerEvent* item = FindHandle(d.handle);
        if (item && item->Enabled && item->Armed == d.armed) Fire(item);
    }
    Schedule();
}

void TxTimerList::Schedule()
{
    qint64 next = std::numeric_limits<qint64>::max();
    if (FActive)
        for (const auto& item : FItems)
            if (item->Enabled) next = std::min(next, item->Due);
    if (next == std::numeric_limits<qint64>::max()) {
        FTimer.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(0, next - FClock.elapsed());
    // A wait beyond the int range is cut short; FireDue then finds nothing due and schedules the
    // rest.
    FTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

TTimers::TTimers() : FTimers(std::make_unique<TxTimerList>(this)) {}

TTimers::~TTimers() = default;

quintptr TTimers::AddTimer(int Interval, const TNotifyEvent& Event, const QString& Name, TTimerOptions Options)
{
    TxTimerEvent* item = FTimers->FindName(Name);
    if (item) {
        if (!Options.testFlag(toReset)) return item->Handle;
        FTimers->Disarm(item);
    } else {
        item = FTimers->Add(Name);
    }
    item->Interval = Interval;
    item->OnTimer = Event;
    FTimers->Arm(item);
    FTimers->SetActive(true);
    return item->Handle;
}

void TTimers::DelTimer(quintptr Handle)
{
    if (TxTimerEvent* item = FTimers->FindHandle(Handle)) FTimers->Remove(item);
}

void TTimers::DelTimer(const QString& Name)
{
    if (TxTimerEvent* item = FTimers->FindName(Name)) FTimers->Remove(item);
}

void TTimers::DelTimers(const void* Obj)
{
    // Backwards, since Remove shifts the items after the removed one.
    for (int i = FTimers->Count() - 1; i >= 0; --i) {
        TxTimerEvent* item = FTimers->Items(i);
        if (item->OnTimer.BelongsTo(Obj)) FTimers->Remove(item);
    }
}
