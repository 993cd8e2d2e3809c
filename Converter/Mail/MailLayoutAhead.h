#pragma once
// Lays out the messages that come next while the run's own thread converts
// the current one, so that a run on several threads keeps as many messages
// in the layout engine at once as it has threads. Each message the workers
// have read is built by a task of its own (over a copy of the options that
// writes no log) into the markup the run's task will build, and laid out
// ahead; when the run's task comes to that message and lays out the same
// markup with the same resources, it takes that layout over (see
// THtmlLayoutDocument::Anticipate). Naming, logging and writing stay with
// the run's task, in order.

#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <deque>
#include <memory>
#include <vector>

class TMailProperties;
class TMailTaskOther;
class TObject;

class TMailLayoutAhead {
public:
    // The number of messages laid out at once by a run of ThreadCount
    // threads (0: one per core, at most six; never more than
    // TMailProperties::MostRenderedAtOnce()).
    static int DepthFor(int ThreadCount);

    // Owner is the run's task; Depth the number of messages laid out at once.
    TMailLayoutAhead(TMailTaskOther& Owner, int Depth);
    ~TMailLayoutAhead();
    TMailLayoutAhead(const TMailLayoutAhead&) = delete;
    TMailLayoutAhead& operator=(const TMailLayoutAhead&) = delete;

    // Entry Index is about to be laid out: the entries after it are laid
    // out ahead as far as the workers have read them, Depth at once.
    void Advance(int Index);
    // Entry Index is done: what was laid out ahead for it, and before it, goes.
    void Done(int Index);

private:
    struct TScout {
        std::unique_ptr<TMailProperties> Options;
        std::unique_ptr<TMailTaskOther> Task;
        ~TScout();
    };
    struct TSlot {
        int Index = 0;
        std::unique_ptr<TScout> Scout;
        std::unique_ptr<TObject> Context;
        std::unique_ptr<THtmlLayoutAhead> Layout;
    };

    // Lays out ahead what fits; with NewScouts false, only with the scouts
    // at hand.
    void Fill(bool NewScouts);
    std::unique_ptr<TScout> TakeScout();
    void Release(TSlot& Slot);

    TMailTaskOther& FOwner;
    const int FDepth;  // documents being laid out at once
    const int FWindow; // entries ahead of the current one at most
    std::deque<TSlot> FSlots; // by entry
    std::vector<std::unique_ptr<TScout>> FFree;
    int FCurrent = 0; // the entry the run's task is at
    int FNext = 0;
    bool FFilling = false;
};
