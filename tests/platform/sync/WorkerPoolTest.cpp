#include "platform/icm/ColorTransform.h"
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "platform/sync/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
    transform->Apply(in.data(), 600 * 3, oneThread.data(), 600 * 3, 600, 600, 1);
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
    EXPECT_LE(threading::WorkerPool::ThreadsStarted(), pool.Size());
}

TEST(WorkerPool, SplitsInsideSplitsFinishWhenEveryThreadIsBusy)
{
    // More nested splits than threads, each asking for every core, with the
    // outer items waiting on inner ones that have to find threads too.
    const int cores = std::max(2, threading::UsableCores());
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

} // namespace
