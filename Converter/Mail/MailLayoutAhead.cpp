#include "Converter/Mail/MailLayoutAhead.h"

#include "Converter/Core/MailProp.h"
#include "Converter/HTML/gtHtmlViewIntfEx.h"
#include "Converter/Mail/MailReadAhead.h"
#include "Converter/Mail/MailTaskOther.h"
#include "Platform/Pdf/PdfPageRaster.h"

#include <QScopeGuard>

#include <algorithm>

// "One per core" lays out as many at once as there are cores, at most six.
int TMailLayoutAhead::DepthFor(int ThreadCount)
{
    const int Most = TMailProperties::MostRenderedAtOnce();
    if (ThreadCount > 0) return std::min(ThreadCount, Most);
    constexpr int kAutoAtOnce = 6;
    return std::min({RunThreadCount(0), kAutoAtOnce, Most});
}

TMailLayoutAhead::TScout::~TScout()
{
    // The task goes before the options it works on.
    Task.reset();
}

TMailLayoutAhead::TMailLayoutAhead(TMailTaskOther& Owner, int Depth)
    : FOwner(Owner), FDepth(std::max(1, Depth)), FWindow(3 * FDepth)
{
    // While the run's task waits for a document, a page that comes free
    // goes to the next document read. New scouts are made between entries
    // only, when the run's options are as set for a whole message.
    THtmlLayoutDocument::SetOnPageFreed([this] { Fill(false); });
}

TMailLayoutAhead::~TMailLayoutAhead()
{
    THtmlLayoutDocument::SetOnPageFreed(nullptr);
    for (TSlot& S : FSlots) Release(S);
    // Pages drawn ahead for the run and not taken are not taken any more.
    TPdfPageRaster::DropAhead();
}

std::unique_ptr<TMailLayoutAhead::TScout> TMailLayoutAhead::TakeScout()
{
    if (!FFree.empty()) {
        std::unique_ptr<TScout> S = std::move(FFree.back());
        FFree.pop_back();
        return S;
    }
    auto S = std::make_unique<TScout>();
    S->Options = std::make_unique<TMailProperties>();
    S->Options->Assign(*FOwner.Properties());
    // What the scout meets is the run's task's to log, in its turn.
    S->Options->SetLog(nullptr);
    S->Options->SetXMLLog(nullptr);
    // A new task counts stamped pages from nought; the run's count stays.
    const int Stamped = ProcessPageCounter();
    std::unique_ptr<TMailTask> T = FOwner.NewTask(S->Options.get());
    ProcessPageCounter() = Stamped;
    auto* Other = dynamic_cast<TMailTaskOther*>(T.get());
    if (!Other) return nullptr;
    T.release();
    S->Task.reset(Other);
    return S;
}

void TMailLayoutAhead::Release(TSlot& Slot)
{
    // The layout refers to the scout's task, which serves its loads.
    Slot.Layout.reset();
    Slot.Context.reset();
    if (Slot.Scout) FFree.push_back(std::move(Slot.Scout));
}

void TMailLayoutAhead::Advance(int Index)
{
    while (!FSlots.empty() && FSlots.front().Index < Index) {
        Release(FSlots.front());
        FSlots.pop_front();
    }
    FCurrent = Index;
    Fill(true);
}

void TMailLayoutAhead::Fill(bool NewScouts)
{
    TMailReadAhead* Reader = FOwner.ReadAhead();
    if (!Reader || FFilling) return;
    FFilling = true;
    const auto Filled = qScopeGuard([this] { FFilling = false; });
    // Depth documents at most keep a page of the engine busy at once; those
    // whose layout is done wait with its results only, so a document that
    // takes long holds up no page but its own.
    int Busy = 0;
    for (const TSlot& S : FSlots) Busy += S.Layout->HoldsPage() ? 1 : 0;
    FNext = std::max(FNext, FCurrent + 1);
    for (; FNext <= FCurrent + FWindow && Busy < FDepth; ++FNext) {
        if (!NewScouts && FFree.empty()) return;
        const IMailMessagePtr Msg = Reader->Peek(FNext);
        if (!Msg) return; // not read yet: tried again later
        TSlot Slot;
        Slot.Index = FNext;
        Slot.Scout = TakeScout();
        if (!Slot.Scout) return;
        try {
            Slot.Layout = Slot.Scout->Task->LayOutAhead(Msg, FNext, FOwner, Slot.Context);
        } catch (...) {
            // The entry is converted in its turn, where its error is met.
            Slot.Layout.reset();
        }
        if (Slot.Layout) {
            FSlots.push_back(std::move(Slot));
            ++Busy;
        } else {
            Release(Slot);
        }
    }
}

void TMailLayoutAhead::Done(int Index)
{
    while (!FSlots.empty() && FSlots.front().Index <= Index) {
        Release(FSlots.front());
        FSlots.pop_front();
    }
}
