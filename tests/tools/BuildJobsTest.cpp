// tools/build-jobs on made-up control groups: the jobs follow the cores,
// the CPU quota and the free memory, whichever is least, and are never none.
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

using namespace tooltest;

namespace {

// One made-up machine: the control group files and free memory the script sees, and the job count
// it must print.
struct JobsCase
{
    const char* name;
    const char* cgroupLines;                                // the process's /proc/self/cgroup
    // Pairs of path and content; a case lists just the files its machine has.
    std::vector<std::pair<const char*, const char*>> files; // below the cgroup root
    long long memAvailableKiB;
    const char* expected;
};

// The KiB in one GiB, as /proc/meminfo counts in KiB: 5 * kGiB is 5242880.
constexpr long long kGiB = 1024 * 1024;

class BuildJobs : public ::testing::TestWithParam<JobsCase>
{
};

TEST_P(BuildJobs, TakesTheLeastBound)
{
    const JobsCase& c = GetParam();
    testsupport::TempDir dir;
    const auto put = [&](const std::string& rel, const std::string& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(dir.file(rel))).path()));
        ASSERT_TRUE(WriteFile(dir.file(rel), QByteArray::fromStdString(text)));
    };
    put("proc/self/cgroup", c.cgroupLines);
    // MemTotal stays at 64 GiB in each case, so a result that follows the total instead of the
    // available memory shows up.
    put("proc/meminfo", "MemTotal: " + std::to_string(64 * kGiB) +
                            " kB\nMemAvailable: " + std::to_string(c.memAvailableKiB) + " kB\n");
    for (const auto& [path, text] : c.files)
        put(std::string("cg/") + path, text);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the bound of the cores at 8, however many the testing machine has.
    env.insert("OMP_NUM_THREADS", "8"); // what nproc reports
    env.insert("VELMOR_PROC_ROOT", QString::fromStdString(dir.file("proc")));
    env.insert("VELMOR_CGROUP_ROOT", QString::fromStdString(dir.file("cg")));
    // A value inherited from the caller's environment must not reach the script, or the expected
    // counts could shift.
    env.remove("VELMOR_JOB_MIB");
    const ProgramRun run = RunProgram(VELMOR_SOURCE_DIR "/tools/build-jobs", {}, env);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.output.trimmed().toStdString(), c.expected) << run.output.toStdString();
}

// A quota of 150000 in a period of 100000 is 1.5 cores and gives 2 jobs. In ParentMemoryLimit 4
// GiB less 1 GiB in use plus 0.5 GiB of inactive cache leaves 3.5 GiB, which gives 2. The memory
// cases all fit 1.5 GiB a job, rounded down: 6 GiB gives 4, 5 GiB gives 3, and 0.5 GiB would give
// 0 but is raised to 1.
const JobsCase kCases[] = {
    {"NoLimits", "0::/\n", {}, 64 * kGiB, "8"},
    {"QuotaRoundsUp", "0::/ci/job\n", {{"ci/job/cpu.max", "150000 100000\n"}}, 64 * kGiB, "2"},
    {"NoQuotaNoMemoryLimit",
     "0::/ci\n",
     {{"ci/cpu.max", "max 100000\n"}, {"ci/memory.max", "max\n"}},
     64 * kGiB,
     "8"},
    // A parent's limit holds for the groups below it; the inactive page
    // cache counts as free.
    {"ParentMemoryLimit",
     "0::/ci/job\n",
     {{"ci/job/cpu.max", "max 100000\n"},
      {"ci/memory.max", "4294967296\n"},
      {"ci/memory.current", "1073741824\n"},
      {"ci/memory.stat", "anon 536870912\ninactive_file 536870912\n"}},
     64 * kGiB,
     "2"},
    {"CgroupV1QuotaAndNoLimit",
     "4:memory:/docker/x\n2:cpu,cpuacct:/docker/x\n",
     {{"cpu,cpuacct/docker/x/cpu.cfs_quota_us", "300000\n"},
      {"cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"},
      {"memory/docker/x/memory.limit_in_bytes", "9223372036854771712\n"},
      {"memory/docker/x/memory.usage_in_bytes", "0\n"}},
     64 * kGiB,
     "3"},
    {"CgroupV1MemoryLimit",
     "4:memory:/docker/x\n",
     {{"memory/docker/x/memory.limit_in_bytes", "6442450944\n"},
      {"memory/docker/x/memory.usage_in_bytes", "0\n"}},
     64 * kGiB,
     "4"},
    {"MemoryAvailable", "0::/\n", {}, 5 * kGiB, "3"},
    {"NeverNone", "0::/\n", {}, kGiB / 2, "1"},
};

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Machines, BuildJobs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
