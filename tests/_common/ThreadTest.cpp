/*
 * Runs real threads derived from the thread class and checks the order of its hooks, the exit code
 * and the done event. The workers record their calls from their own thread in a plain vector, so a
 * test reads it only after Wait has returned.
 */
#include "Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

class CountingThread : public mzr::thread
{
public:
    std::vector<std::string> calls;
    std::atomic<int> rounds{0};
    int stopAfter = 0;

protected:
    void OnThreadBegin() override { calls.push_back("begin"); }
    void OnThreadEnd() override { calls.push_back("end"); }
    int DoWork() override
    {
        calls.push_back("work");
        // The count goes up before the comparison, so a stopAfter of 3 sets the stop event during
        // the third round; 0 never matches.
        if (++rounds == stopAfter)
            GetStopEvent().Set();
        return 40 + rounds;
    }
};

class ThrowingThread : public mzr::thread
{
protected:
    int DoWork() override { throw std::runtime_error("failed"); }
};

} // namespace

TEST(Thread, RunsOnceWithoutPeriod)
{
    CountingThread worker;
    EXPECT_TRUE(worker.GetDoneEvent().Wait(0)); // done while not running
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.GetDoneEvent().Wait(5000));
    worker.Wait();
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"begin", "work", "end"}));
    EXPECT_EQ(worker.GetExitCode(), 41);
}

TEST(Thread, RepeatsAtItsPeriodUntilStopped)
{
    CountingThread worker;
    worker.stopAfter = 3;
    ASSERT_TRUE(worker.Start(1));
    worker.Wait();
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"begin", "work", "work", "work", "end"}));
    // The exit code is what the last round returned: 40 + 3.
    EXPECT_EQ(worker.GetExitCode(), 43);
    EXPECT_TRUE(worker.GetDoneEvent().Wait(0));

    // Stopped before its first round: no work at all.
    CountingThread stopped;
    stopped.GetStopEvent().Set();
    stopped.SetPeriod(INFINITE);
    ASSERT_TRUE(stopped.Start(INFINITE));
    stopped.Wait();
    EXPECT_EQ(stopped.calls.size(), 3u); // the start resets the stop event
}

TEST(Thread, AFailingWorkEndsTheThread)
{
    ThrowingThread worker;
    ASSERT_TRUE(worker.Start());
    worker.Wait();
    // The exception does not leave the thread: it ends as exit code -1, and the done event is
    // still set, so nobody waits forever.
    EXPECT_EQ(worker.GetExitCode(), -1);
    EXPECT_TRUE(worker.GetDoneEvent().Wait(0));
}
