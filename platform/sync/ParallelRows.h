#pragma once
// Splitting row-by-row work over the cores.
#include <functional>

namespace threading {

// Runs body(first, last) over parts of [0, count), at least 16 rows a part,
// on up to `threads` threads (0 = one per core the calling thread may run on,
// see UsableCores); the calling thread takes the first part and returns when
// all are done.
void ParallelRows(int count, const std::function<void(int, int)>& body, int threads = 0);

// Runs body(i) for every i in [0, count) on up to `threads` threads (0 = one
// per core), each thread taking the next index when it is done with one; the
// calling thread takes part and returns when all are done. Inside body, work
// split again (ParallelRows, ParallelItems) shares the cores: each of n
// threads counts one n-th of them as "one per core". body must not throw.
void ParallelItems(int count, const std::function<void(int)>& body, int threads = 0);

// The cores that "one per core" means on the calling thread: those it may
// run on, or its share of them inside a split.
int ThreadCores();

} // namespace threading
