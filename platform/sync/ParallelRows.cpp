#include "platform/sync/ParallelRows.h"

#include "platform/sync/Cores.h"
#include "platform/sync/WorkerPool.h"

#include <algorithm>
#include <cstdint>

namespace threading {

namespace {

// The cores that "one per core" means on this thread: all of them, or the
// share of an outer split that this thread runs a part of.
thread_local int t_Cores = 0;

int Cores()
{
    return t_Cores > 0 ? t_Cores : UsableCores();
}

// Runs f with the thread's share of the cores set to `cores`.
template <class F>
void WithCores(int cores, const F& f)
{
    const int before = t_Cores;
    t_Cores = std::max(1, cores);
    f();
    t_Cores = before;
}

} // namespace

int ThreadCores()
{
    return Cores();
}

void ParallelRows(int count, const std::function<void(int, int)>& body, int threads)
{
    if (count <= 0)
        return;
    const int cores = Cores();
    if (threads <= 0)
        threads = cores;
    const int parts = std::clamp(count / 16, 1, threads);
    if (parts == 1) {
        body(0, count);
        return;
    }
    const int share = cores / parts;
    WorkerPool::Instance().Run(
        parts,
        [&](int p) {
            WithCores(share, [&] {
                body(int(std::int64_t(count) * p / parts),
                     int(std::int64_t(count) * (p + 1) / parts));
            });
        },
        parts - 1);
}

void ParallelItems(int count, const std::function<void(int)>& body, int threads)
{
    if (count <= 0)
        return;
    const int cores = Cores();
    if (threads <= 0)
        threads = cores;
    const int n = std::clamp(count, 1, threads);
    if (n == 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    WorkerPool::Instance().Run(
        count, [&](int i) { WithCores(cores / n, [&] { body(i); }); }, n - 1);
}

} // namespace threading
