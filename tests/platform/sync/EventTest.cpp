/*
 * Exercises events, waits on several items at once and the reentrant mutex with real threads. The
 * tests block some threads, signal from another and count who got through. Short sleeps give the
 * threads time to block or to go wrong, while time-outs of about three seconds keep most failed
 * waits from hanging the run. Zero time-outs are used to probe a state without blocking, though a
 * successful probe of an auto-reset event also consumes its signal.
 */
#include "platform/sync/Event.h"
#include "platform/sync/ReentrantMutex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using threading::Event;
using threading::WaitItem;

namespace {

// Starts n threads that each wait once for the event (with a time-out long
// enough for a slow machine) and counts those released.
struct Waiters
{
    // The threads keep references to the event and to this object, so both must stay in place
    // until Join has returned.
    Waiters(Event& event, int n)
    {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&event, this] {
                ready.fetch_add(1);
                if (event.Wait(3000))
                    released.fetch_add(1);
            });
        // A thread counts itself ready just before it waits, so this loop proves only that all
        // have started. The sleep after it gives them time to block.
        while (ready.load() < n)
            std::this_thread::yield();
        std::this_thread::sleep_for(50ms); // let them reach the wait
    }
    // Has to be called before the object goes away, because destroying a std::thread that is still
    // joinable ends the program. The result is final only after the joins.
    int Join()
    {
        for (auto& t : threads)
            t.join();
        return released.load();
    }
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<int> released{0};
};

} // namespace

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Event event(false, false);
    Waiters waiters(event, 3);
    for (int expected = 1; expected <= 3; ++expected) {
        event.Set();
        // Long enough for a second waiter to show up if one set released two. The three rounds
        // take about 450 ms, well within the waiters' 3000 ms, so none of them should time out
        // first.
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(waiters.released.load(), expected);
    }
    EXPECT_EQ(waiters.Join(), 3);
    EXPECT_FALSE(event.Wait(0)) << "the last waiter consumed the event";
}

TEST(Event, AutoResetSetWithoutWaiterIsKeptForOne)
{
    Event event(false, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    // The event is a flag and not a counter: this set finds it already set and adds nothing.
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)) << "two sets without a waiter release one wait";
}

TEST(Event, ManualResetReleasesAllAndStaysSet)
{
    Event event(true, false);
    Waiters waiters(event, 4);
    event.Set();
    // One set has to release all four, since nothing sets the event again.
    EXPECT_EQ(waiters.Join(), 4);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WaitTimesOut)
{
    Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(WaitForAny, ReportsFirstSignalledItem)
{
    Event autoEvent(false, false), manual(true, false);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    // The result is WAIT_OBJECT_0 plus the position in this list: 0 for the auto-reset event, 1
    // for the manual one and 2 for the pipe.
    auto waitAll = [&](DWORD timeout) {
        return threading::WaitForAny({autoEvent, manual, WaitItem::Readable(pipeFds[0])}, timeout);
    };
    EXPECT_EQ(waitAll(50), WAIT_TIMEOUT);

    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 2);

    manual.Set();
    autoEvent.Set();
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 0) << "list order decides";
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 1) << "the auto-reset event was consumed, no other";
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 1) << "a manual-reset event stays set";
    manual.Reset();
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 2) << "unread pipe data still counts";

    // Draining the pipe leaves nothing signalled, as the manual event is reset and the auto-reset
    // one consumed. The next wait therefore has to block until the setter thread acts.
    char c;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        autoEvent.Set();
    });
    EXPECT_EQ(waitAll(3000), WAIT_OBJECT_0 + 0) << "a set from another thread wakes the wait";
    setter.join();

    // With the write end closed the read end reports a hang-up, although no data is left. Once the
    // read end is closed too, its descriptor is invalid and the wait fails.
    close(pipeFds[1]);
    EXPECT_EQ(waitAll(0), WAIT_OBJECT_0 + 2) << "a hang-up counts as signalled";
    close(pipeFds[0]);
    EXPECT_EQ(waitAll(0), WAIT_FAILED);
}

TEST(WaitForAny, AutoResetEventGoesToOnlyOneOfTwoWaiters)
{
    Event shared(false, false);
    Event stopA(true, false), stopB(true, false);
    std::atomic<int> gotShared{0};
    auto waiter = [&](Event& stop) {
        // Only position 0 counts. The thread that loses the shared event wakes through its own
        // stop event, gets WAIT_OBJECT_0 + 1 and adds nothing.
        if (threading::WaitForAny({shared, stop}, 3000) == WAIT_OBJECT_0)
            gotShared.fetch_add(1);
    };
    std::thread a(waiter, std::ref(stopA)), b(waiter, std::ref(stopB));
    std::this_thread::sleep_for(50ms);
    shared.Set();
    // The stop events come after this pause, so a second thread wrongly released by the shared
    // event has time to be counted.
    std::this_thread::sleep_for(100ms);
    stopA.Set();
    stopB.Set();
    a.join();
    b.join();
    EXPECT_EQ(gotShared.load(), 1);
}

TEST(ReentrantMutex, NestedLocksAndTimedWaitOfOtherThreads)
{
    threading::ReentrantMutex mutex;
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock(0));
    EXPECT_EQ(mutex.RecursionCount(), 3);
    EXPECT_EQ(mutex.Owner(), std::this_thread::get_id());

    // Joined at once, so this thread still holds the mutex three deep during both attempts, and
    // neither may change the count.
    std::thread([&] {
        EXPECT_FALSE(mutex.Unlock()) << "a thread that does not own it cannot unlock it";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mutex.Lock(100));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    }).join();
    EXPECT_EQ(mutex.RecursionCount(), 3);

    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        ASSERT_TRUE(mutex.Lock(INFINITE));
        otherHasIt = true;
        EXPECT_EQ(mutex.RecursionCount(), 1);
        mutex.Unlock();
    });
    // Two unlocks take the count from 3 to 1, which must keep the other thread blocked.
    mutex.Unlock();
    mutex.Unlock();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(otherHasIt.load()) << "free only after the third unlock";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(otherHasIt.load());
    EXPECT_EQ(mutex.RecursionCount(), 0);
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
}

TEST(ReentrantMutex, NeverTwoOwners)
{
    threading::ReentrantMutex mutex;
    // Plain integers on purpose: the mutex is their only protection. Two owners at once could push
    // maxInside to 2 or lose an increment of total, which should end at 4 * 2000 = 8000.
    int inside = 0, maxInside = 0;
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::scoped_lock outer(mutex);
                // Locks the mutex its own thread already holds. It is released first, in reverse
                // order of construction, so the outer lock still covers the whole body.
                std::scoped_lock nested(mutex);
                maxInside = std::max(maxInside, ++inside);
                ++total;
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(total, 8000);
}
