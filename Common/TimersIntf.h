#pragma once
// Named one-shot timers on the main thread.

#include "Common/Method.h"

#include <QFlags>
#include <QString>
#include <QtGlobal>

enum TTimerOptionType {
    toReset = 0x1, // re-arm a pending timer of the same name with the new interval and handler
};
Q_DECLARE_FLAGS(TTimerOptions, TTimerOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTimerOptions)

class ITimers {
public:
    virtual ~ITimers() = default;

    // Runs Event once after Interval milliseconds and returns the timer's
    // handle. A non-empty Name that a pending timer has already (letter case
    // ignored) returns that timer's handle; with toReset the timer is re-armed
    // with Interval and Event, without it nothing changes.
    virtual quintptr AddTimer(int Interval, const TNotifyEvent& Event, const QString& Name = QString(),
                              TTimerOptions Options = {}) = 0;
    // The same with the arguments in the order (interval, name, options, event).
    quintptr AddTimer(int Interval, const QString& Name, TTimerOptions Options, const TNotifyEvent& Event)
    {
        return AddTimer(Interval, Event, Name, Options);
    }
    // Removes the pending timer with that handle; nothing when there is none.
    virtual void DelTimer(quintptr Handle) = 0;
    // Removes the pending timer with that name, letter case ignored.
    virtual void DelTimer(const QString& Name) = 0;
    // Removes every pending timer whose handler belongs to Obj.
    virtual void DelTimers(const void* Obj) = 0;
};
