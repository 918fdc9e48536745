// The idle driver: counts from 0 after activity, rising while more is wanted,
// and silence once nothing is wanted.
#include "Velmor/shell/ui/IdleDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the event loop for ms milliseconds.
void RunLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The counts split into runs of calls, each starting at 0.
std::vector<std::vector<std::int32_t>> Bursts(const std::vector<std::int32_t>& counts)
{
    std::vector<std::vector<std::int32_t>> bursts;
    for (std::int32_t count : counts) {
        if (count == 0 || bursts.empty())
            bursts.emplace_back();
        bursts.back().push_back(count);
    }
    return bursts;
}

// Events left over from earlier work in the process (deferred deletions,
// timers of other objects) may cut a burst short and start the count again;
// whatever is cut, each burst counts up from 0, and once nothing else arrives
// the last one rises to 3 and stops there.
TEST(IdleDriver, CountsRiseWhileMoreIsWantedThenStop)
{
    std::vector<std::int32_t> counts;
    IdleDriver driver([&](std::int32_t count) {
        counts.push_back(count);
        return count < 3;
    });
    RunLoop(50);
    const auto bursts = Bursts(counts);
    ASSERT_FALSE(bursts.empty());
    for (const auto& burst : bursts) {
        ASSERT_LE(burst.size(), 4u);
        for (std::size_t i = 0; i < burst.size(); ++i)
            EXPECT_EQ(burst[i], static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(bursts.back(), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(IdleDriver, ActivityStartsTheCountAgainAndSilenceCallsNothing)
{
    std::vector<std::int32_t> counts;
    IdleDriver driver([&](std::int32_t count) {
        counts.push_back(count);
        return count < 2;
    });
    RunLoop(20);
    counts.clear();
    QObject receiver;
    QEventLoop loop;
    QTimer::singleShot(10, &receiver, [] {});
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
    // Whole bursts only, one after the timer at least, and nothing while
    // silent in between (setting up the loop may count as one more burst).
    ASSERT_EQ(counts.size() % 3, 0u);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_LE(counts.size(), 12u);
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], static_cast<std::int32_t>(i % 3));
}

TEST(IdleDriver, AlwaysWantingKeepsCallingUntilAnEventArrives)
{
    std::vector<std::int32_t> counts;
    bool timerRan = false;
    IdleDriver driver([&](std::int32_t count) {
        counts.push_back(count);
        return true;
    });
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&] {
        timerRan = true;
        loop.quit();
    });
    loop.exec();
    // Events still get through, and the count kept rising before them.
    EXPECT_TRUE(timerRan);
    ASSERT_GT(counts.size(), 10u);
    EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 10);
}

TEST(IdleDriver, TheTicksOfAnIdleTimerAreNotActivity)
{
    QTimer idleTimer;
    IdleDriver::MarkIdleTimer(idleTimer);
    QTimer other;
    QEvent tick(QEvent::Timer);
    EXPECT_FALSE(IdleDriver::CountsAsActivity(tick, &idleTimer));
    EXPECT_TRUE(IdleDriver::CountsAsActivity(tick, &other));
    // Other events of the idle timer's object still count.
    EXPECT_TRUE(IdleDriver::CountsAsActivity(QEvent(QEvent::DeferredDelete), &idleTimer));

    // A timer that ticks on while the program is idle starts no idle passes:
    // the loop's own start and end may, its ticks do not.
    int passes = 0;
    int ticks = 0;
    IdleDriver driver([&](std::int32_t) {
        ++passes;
        return false;
    });
    // One loop, until the timer has ticked ten times (a loaded machine may
    // give it fewer ticks in a set time): each loop's start and end may count.
    QEventLoop loop;
    idleTimer.setInterval(5);
    QObject::connect(&idleTimer, &QTimer::timeout, [&] {
        if (++ticks == 10)
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    idleTimer.start();
    loop.exec();
    EXPECT_GE(ticks, 10);
    EXPECT_LE(passes, 3);
}

TEST(IdleDriver, PaintAndOwnWakeUpsAreNotActivity)
{
    EXPECT_FALSE(IdleDriver::CountsAsActivity(QEvent(QEvent::Paint)));
    EXPECT_FALSE(IdleDriver::CountsAsActivity(QEvent(QEvent::UpdateRequest)));
    EXPECT_TRUE(IdleDriver::CountsAsActivity(QEvent(QEvent::Timer)));
    EXPECT_TRUE(IdleDriver::CountsAsActivity(QEvent(QEvent::KeyPress)));
}

} // namespace
