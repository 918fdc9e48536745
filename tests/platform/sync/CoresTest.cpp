/*
 * Checks that the core count follows what the process is allowed to use, not what the machine has.
 * The affinity tests narrow the CPU set through a scoped guard and then ask for the count, or run
 * both kinds of split and collect the ids of the threads that did the work. The quota test writes
 * small control group trees into a temporary directory and passes it as the mount, with the text
 * of the process's own group list, so the host's limits play no part.
 */
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "tests/support/FewerCpus.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

using testsupport::FewerCpus;

TEST(UsableCores, FollowsTheAffinityNotTheMachine)
{
    const int all = FewerCpus::Allowed();
    EXPECT_EQ(threading::UsableCores(), all);
    {
        // The narrowed set lasts as long as this object, so the inner scope has to close before
        // the last check can see the full count again.
        const FewerCpus one(1);
        EXPECT_EQ(threading::UsableCores(), 1);
    }
    EXPECT_EQ(threading::UsableCores(), all);
}

TEST(UsableCores, SplitsUseNoMoreThreadsThanTheProcessMayRunOn)
{
    if (FewerCpus::Allowed() < 3)
        GTEST_SKIP() << "needs three CPUs to tell two from all";
    const FewerCpus two(2);
    std::mutex lock;
    std::set<std::thread::id> items, rows;
    threading::ParallelItems(64, [&](int) {
        // Without the pause one thread could run through the items before another wakes, and the
        // set would stay small even if too many threads were in use.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard guard(lock);
        items.insert(std::this_thread::get_id());
    });
    threading::ParallelRows(64 * 16, [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard guard(lock);
        rows.insert(std::this_thread::get_id());
    });
    EXPECT_LE(items.size(), 2u);
    EXPECT_LE(rows.size(), 2u);
}

// Control groups as the kernel shows them, under a made-up mount.
TEST(CpuQuotaCores, TakesTheSmallestQuotaOfTheGroupAndTheGroupsAbove)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // path below the mount, text
        std::string procSelfCgroup;
        int cores;
    };
    // A result of 0 means that no limit was found. Otherwise it is quota divided by period,
    // rounded up: 250000 / 100000 is 2.5 and gives 3. For /a/b the parent allows 1 core and the
    // child 4, so 1 wins.
    const std::vector<Case> cases = {
        {"v2 two cores", {{"app/cpu.max", "200000 100000\n"}}, "0::/app\n", 2},
        {"v2 a part of a core rounds up", {{"app/cpu.max", "150000 100000\n"}}, "0::/app\n", 2},
        {"v2 no limit", {{"app/cpu.max", "max 100000\n"}}, "0::/app\n", 0},
        {"v2 the parent bounds the child",
         {{"a/cpu.max", "100000 100000\n"}, {"a/b/cpu.max", "400000 100000\n"}},
         "0::/a/b\n",
         1},
        {"v2 a namespace's root", {{"cpu.max", "300000 100000\n"}}, "0::/\n", 3},
        {"v2 garbage", {{"app/cpu.max", "lots\n"}}, "0::/app\n", 0},
        {"no files", {}, "0::/app\n", 0},
        {"v1 quota",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n3:cpu,cpuacct:/job\n",
         3},
        {"v1 no quota",
         {{"cpu/job/cpu.cfs_quota_us", "-1\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
         "2:cpu:/job\n",
         0},
        {"v1 only the memory controller",
         {{"memory/job/cpu.cfs_quota_us", "100000\n"},
          {"memory/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the files of one from bounding the next.
        const testsupport::TempDir dir;
        for (const auto& [path, text] : c.files) {
            const std::filesystem::path file = dir.path() + "/" + path;
            std::filesystem::create_directories(file.parent_path());
            testsupport::WriteFileBytes(file.string(), text);
        }
        EXPECT_EQ(threading::CpuQuotaCores(dir.path(), c.procSelfCgroup), c.cores);
    }
}

} // namespace
