/*
 * Tests a lock that its owning thread may enter again and that opens to others only after as many
 * exits as entries. It can be held through guards from Lock and LockInfinite or by hand with
 * Acquire and Unlock, and both act on the same count. Because the owner can re-enter, whether the
 * lock is free has to be asked from a second thread.
 */
#include "ReentrantLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Whether another thread could enter the lock right now.
bool FreeForOthers(CReentrantLock& lock)
{
    // launch::async forces a new thread; a deferred call would run on the owner and simply
    // re-enter. The guard lets go when the lambda returns.
    return std::async(std::launch::async,
                      [&] {
                          auto guard = lock.Lock(0);
                          return guard.IsAcquired();
                      })
        .get();
}

} // namespace

TEST(ReentrantLock, SameThreadEntersThreeDeep)
{
    CReentrantLock lock;
    {
        auto outer = lock.LockInfinite();
        ASSERT_TRUE(outer);
        {
            auto middle = lock.Lock(0);
            ASSERT_TRUE(middle);
            ASSERT_TRUE(lock.Acquire(0));
            lock.Unlock();
            EXPECT_FALSE(FreeForOthers(lock));
        }
        EXPECT_FALSE(FreeForOthers(lock));
        outer.Release();
        outer.Release(); // once only
        // The second Release took nothing off the count, and neither may the guard's destructor
        // below.
        EXPECT_TRUE(FreeForOthers(lock));
    }
    EXPECT_TRUE(FreeForOthers(lock));
}

TEST(ReentrantLock, OtherThreadsWait)
{
    using Clock = std::chrono::steady_clock;
    CReentrantLock lock;
    ASSERT_TRUE(lock.Acquire(INFINITE));
    ASSERT_TRUE(lock.Acquire(INFINITE));

    const auto start = Clock::now();
    auto timed = std::async(std::launch::async, [&] { return lock.Acquire(100); });
    EXPECT_FALSE(timed.get());
    // Only the lower bound is checked, as a busy machine may take longer.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));

    // A waiter without limit gets the lock with the owner's last Unlock.
    std::atomic<bool> ownerDone{false};
    auto waiter = std::async(std::launch::async, [&] {
        auto guard = lock.LockInfinite();
        return guard.IsAcquired() && ownerDone.load();
    });
    lock.Unlock();
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must be set before the last Unlock, or the waiter could get in and still read false.
    ownerDone = true;
    lock.Unlock();
    EXPECT_TRUE(waiter.get());

    // An Unlock by a thread that does not own the lock changes nothing.
    ASSERT_TRUE(lock.Acquire(INFINITE));
    std::async(std::launch::async, [&] { lock.Unlock(); }).get();
    EXPECT_FALSE(FreeForOthers(lock));
    lock.Unlock();
}

TEST(ReentrantLock, NeverTwoOwners)
{
    CReentrantLock lock;
    // Plain ints on purpose: the lock alone protects them.
    int inside = 0;
    int entries = 0;
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto guard = lock.LockInfinite();
                auto nested = lock.Lock(0);
                if (++inside != 1)
                    overlap = true;
                ++entries;
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(entries, 2000);
}
