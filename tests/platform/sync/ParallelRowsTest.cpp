#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ParallelItems, RunsEveryItemOnceOnUpToTheThreadsGiven)
{
    for (const int count : {0, 1, 7, 100}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::mutex lock;
        std::set<std::thread::id> threads;
        threading::ParallelItems(
            count,
            [&](int i) {
                ++runs[std::size_t(i)];
                const std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            },
            4);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(runs[std::size_t(i)], 1) << count << " " << i;
        EXPECT_LE(threads.size(), 4u);
    }
}

TEST(ParallelItems, WorkSplitInsideAnItemSharesTheCores)
{
    // With as many items as cores, each item's rows stay on its own thread.
    const int cores = threading::UsableCores();
    std::atomic<int> splitRows{0};
    threading::ParallelItems(cores, [&](int) {
        const std::thread::id self = std::this_thread::get_id();
        threading::ParallelRows(1000, [&](int first, int last) {
            if (std::this_thread::get_id() != self)
                splitRows += last - first;
        });
    });
    EXPECT_EQ(splitRows, 0);

    // One item alone may use them all again: every part waits for the others
    // to start, so they must run at once, one per core.
    std::mutex lock;
    std::condition_variable allStarted;
    std::set<std::thread::id> threads;
    int started = 0;
    threading::ParallelItems(1, [&](int) {
        threading::ParallelRows(16 * cores, [&](int, int) {
            std::unique_lock guard(lock);
            threads.insert(std::this_thread::get_id());
            ++started;
            allStarted.notify_all();
            allStarted.wait_for(guard, std::chrono::seconds(10), [&] { return started == cores; });
        });
    });
    EXPECT_EQ(int(threads.size()), cores);
}

} // namespace
