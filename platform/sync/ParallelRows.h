#pragma once
// Splitting row-by-row work over the cores.
#include <functional>

namespace threading {

// Runs body(first, last) over parts of [0, count), at least 16 rows a part,
// on up to `threads` threads (0 = one per core); the calling thread takes the
// first part and returns when all are done.
void ParallelRows(int count, const std::function<void(int, int)>& body, int threads = 0);

} // namespace threading
