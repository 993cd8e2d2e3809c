#pragma once
// The process's timer service: named one-shot timers fired from the Qt event
// loop of the main thread.

#include "Common/TimersIntf.h"
#include "Common/TObject.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

// One pending timer.
struct TxTimerEvent {
    QString Name;
    int Interval = 0;
    bool Enabled = false;
    TNotifyEvent OnTimer;
    quintptr Handle = 0;
    qint64 Due = 0;          // ms on the list's clock
    quint64 Armed = 0;       // changes each time the timer is (re-)armed
};

// The list behind the service. One single-shot QTimer wakes the list at the
// earliest due item; an item is removed after its handler has run unless the
// handler re-armed or deleted it.
class TxTimerList {
public:
    explicit TxTimerList(TObject* Sender);
    ~TxTimerList();
    TxTimerList(const TxTimerList&) = delete;
    TxTimerList& operator=(const TxTimerList&) = delete;

    TxTimerEvent* Add(const QString& Name);
    TxTimerEvent* FindName(const QString& Name) const;
    TxTimerEvent* FindHandle(quintptr Handle) const;
    int Count() const { return int(FItems.size()); }
    TxTimerEvent* Items(int Index) const { return FItems.at(Index).get(); }
    // Arms the item: due after its interval from now.
    void Arm(TxTimerEvent* Item);
    void Disarm(TxTimerEvent* Item);
    // Frees the item (unmarking it when it is the one firing).
    void Remove(TxTimerEvent* Item);
    bool Active() const { return FActive; }
    void SetActive(bool Value);

private:
    void Fire(TxTimerEvent* Item);
    void FireDue();
    void Schedule();

    TObject* FSender;
    std::vector<std::unique_ptr<TxTimerEvent>> FItems;
    TxTimerEvent* FDeleteEvent = nullptr; // fired item, removed after its handler unless unmarked
    quintptr FNextHandle = 0;
    quint64 FNextArm = 0;
    bool FActive = false;
    QElapsedTimer FClock;
    QTimer FTimer;
};

class TTimers : public TObject, public ITimers {
public:
    TTimers();
    ~TTimers() override;

    using ITimers::AddTimer;
    quintptr AddTimer(int Interval, const TNotifyEvent& Event, const QString& Name = QString(),
                      TTimerOptions Options = {}) override;
    void DelTimer(quintptr Handle) override;
    void DelTimer(const QString& Name) override;
    void DelTimers(const void* Obj) override;

private:
    std::unique_ptr<TxTimerList> FTimers;
};
