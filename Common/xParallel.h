#pragma once
// Work over a range of indexes shared out to threads: for passes whose steps
// are independent of each other and each too small for a task of its own.

#include <functional>

// The most threads one run may use: four per core. More add no speed, only
// threads (which every program of the machine draws on) and memory.
int MostRunThreads();

// How many ranges ParallelRanges cuts Count steps into: one per core, none
// of fewer than MinPerRange steps, at least one.
int ParallelRangeCount(int Count, int MinPerRange);

// Calls Work(From, To, Range) once for each of the ParallelRangeCount
// consecutive ranges [From, To) of [0, Count), Range numbering them from 0
// in order, each on a thread of its own (the first on the calling thread),
// and returns when all have ended. The first exception a range raised is
// raised again then.
void ParallelRanges(int Count, int MinPerRange, const std::function<void(int From, int To, int Range)>& Work);
