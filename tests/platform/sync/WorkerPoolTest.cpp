/*
 * Puts the shared worker pool under repeated, nested and forked use. Work reaches the pool through
 * the row and item splits and through a colour transform, and the tests check that each piece of
 * work is counted and that the number of threads started stays within the pool's size. The fork
 * test runs the same splits in child processes, which the parent watches with a deadline so that a
 * stuck child fails the test and does not hang it.
 */
#include "platform/icm/ColorTransform.h"
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "platform/sync/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace icm;

TEST(WorkerPool, RepeatedSplitsReuseThePoolsThreads)
{
    threading::WorkerPool& pool = threading::WorkerPool::Instance();
    const auto transform =
        ColorTransform::Make(ColorProfile::Named(9), PixelFormat::Rgb24, ColorProfile::Srgb(),
                             PixelFormat::Rgb24, kIntentPerceptual, nullptr);
    ASSERT_TRUE(transform);
    std::vector<std::uint8_t> in(600 * 600 * 3), out(in.size()), oneThread(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::uint8_t(i * 7);
    // The result on one thread is the reference: splitting the same picture over 8 must give the
    // same bytes.
    transform->Apply(in.data(), 600 * 3, oneThread.data(), 600 * 3, 600, 600, 1);
    // Atomic because the row ranges are added from several threads at once.
    std::atomic<long> rows{0};
    for (int call = 0; call < 300; ++call) {
        threading::ParallelRows(
            1000, [&](int first, int last) { rows += last - first; }, 8);
        threading::ParallelItems(
            8, [](int) {}, 8);
        transform->Apply(in.data(), 600 * 3, out.data(), 600 * 3, 600, 600, 8);
    }
    EXPECT_EQ(rows, 300 * 1000);
    EXPECT_EQ(out, oneThread);
    // The loop asks for three splits in each of 300 rounds. Threads started anew for each split
    // would soon pass this bound.
    EXPECT_LE(threading::WorkerPool::ThreadsStarted(), pool.Size());
}

TEST(WorkerPool, SplitsInsideSplitsFinishWhenEveryThreadIsBusy)
{
    // More nested splits than threads, each asking for every core, with the
    // outer items waiting on inner ones that have to find threads too.
    const int cores = std::max(2, threading::UsableCores());
    // Each of the 4 * cores outer items covers 32 * cores rows, and each row becomes one inner
    // item. With 4 cores that is 16 * 128 = 2048 cells, however the rows are cut into ranges.
    std::atomic<long> cells{0};
    threading::ParallelItems(
        4 * cores,
        [&](int) {
            threading::ParallelRows(
                32 * cores,
                [&](int first, int last) {
                    threading::ParallelItems(
                        last - first, [&](int) { ++cells; }, cores);
                },
                cores);
        },
        cores);
    EXPECT_EQ(cells, long(4 * cores) * 32 * cores);
}

TEST(WorkerPool, AForkedChildSplitsWorkOnItsOwnThread)
{
    // Children made while the pool's threads wait for work or are still
    // waking from the last split: they have none of those threads and must
    // still finish their own splits.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::atomic<long> rows{0};
        threading::ParallelRows(
            1000, [&](int first, int last) { rows += last - first; }, 8);
        ASSERT_EQ(rows, 1000);
        // A fork copies only the calling thread, while the pool's memory still describes the
        // threads of the parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A plain long is enough when the splits stay on the child's one thread. It should
            // reach 1000 rows + 16 items = 1016. The child reports through its exit code and
            // leaves with _exit, so it runs none of the exit handlers copied from the parent.
            long done = 0;
            threading::ParallelRows(
                1000, [&](int first, int last) { done += last - first; }, 8);
            threading::ParallelItems(
                16, [&](int) { ++done; }, 8);
            ::_exit(done == 1016 ? 0 : 1);
        }
        int status = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls without blocking, so that after 20 seconds the child can be killed and reaped
        // before the test fails.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                FAIL() << "child " << attempt << " did not finish its splits";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // False if a signal ended the child, in which case there is no exit code to read.
        ASSERT_TRUE(WIFEXITED(status)) << attempt;
        EXPECT_EQ(WEXITSTATUS(status), 0) << attempt;
    }
}

} // namespace
