/*
 * Cuts an index range into near-equal consecutive pieces and runs a callback on them in parallel,
 * with piece 0 on the calling thread and the first exception caught held until the threads are
 * joined.
 */
#include "Common/xParallel.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int MostRunThreads()
{
    return 4 * std::max(1, QThread::idealThreadCount());
}

int ParallelRangeCount(int Count, int MinPerRange)
{
    const int Cores = std::max(1, QThread::idealThreadCount());
    return std::clamp(Count / std::max(1, MinPerRange), 1, Cores);
}

void ParallelRanges(int Count, int MinPerRange, const std::function<void(int From, int To, int Range)>& Work)
{
    const int Ranges = ParallelRangeCount(Count, MinPerRange);
    // Ten steps in three ranges get the bounds 0, 3, 6 and 10; the product is taken in 64 bits so
    // that it cannot overflow.
    auto Bound = [&](int Range) { return int(qint64(Count) * Range / Ranges); };
    std::exception_ptr First;
    std::mutex Lock;
    auto Run = [&](int Range) {
        // An exception leaving the function of a std::thread would end the program.
        try {
            Work(Bound(Range), Bound(Range + 1), Range);
        } catch (...) {
            std::lock_guard<std::mutex> G(Lock);
            if (!First) First = std::current_exception();
        }
    };
    std::vector<std::thread> Threads;
    Threads.reserve(size_t(Ranges - 1));
    for (int r = 1; r < Ranges; ++r) Threads.emplace_back(Run, r);
    Run(0);
    for (std::thread& T : Threads) T.join();
    if (First) std::rethrow_exception(First);
}
