#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace threading {

namespace {

// The cores that "one per core" means on this thread: all of them, or the
// share of an outer split that this thread runs a part of.
thread_local int t_Cores = 0;

int Cores()
{
    return t_Cores > 0 ? t_Cores : int(std::max(1u, std::thread::hardware_concurrency()));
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
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(parts - 1));
    for (int p = 1; p < parts; ++p)
        workers.emplace_back([&body, share, first = int(std::int64_t(count) * p / parts),
                              last = int(std::int64_t(count) * (p + 1) / parts)] {
            WithCores(share, [&] { body(first, last); });
        });
    WithCores(share, [&] { body(0, int(std::int64_t(count) / parts)); });
    for (auto& t : workers)
        t.join();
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
    std::atomic<int> next{0};
    const auto run = [&] {
        WithCores(cores / n, [&] {
            for (int i = next++; i < count; i = next++)
                body(i);
        });
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(n - 1));
    for (int t = 1; t < n; ++t)
        workers.emplace_back(run);
    run();
    for (auto& t : workers)
        t.join();
}

} // namespace threading
