#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace threading {

void ParallelRows(int count, const std::function<void(int, int)>& body, int threads)
{
    if (count <= 0)
        return;
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const int parts = std::clamp(count / 16, 1, threads);
    if (parts == 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(parts - 1));
    for (int p = 1; p < parts; ++p)
        workers.emplace_back(body, int(std::int64_t(count) * p / parts),
                             int(std::int64_t(count) * (p + 1) / parts));
    body(0, int(std::int64_t(count) / parts));
    for (auto& t : workers)
        t.join();
}

} // namespace threading
