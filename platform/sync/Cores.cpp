/*
 * Works out how many cores are worth using: the CPUs in the calling thread's affinity mask, cut
 * down to the smallest CPU quota of its control groups. UsableCores reads the group list once and
 * hands the text to CpuQuotaCores, which walks each named group's folder up to the mount and reads
 * the quota files there. A quota file that is missing or holds no plain number counts as no quota,
 * so it leaves the result alone.
 */
#include "platform/sync/Cores.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>
#include <vector>

namespace threading {

namespace {

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Takes digits only, so "max", "-1" and the empty line of an unreadable file all give -1, as does
// a number too large for stoll, which throws.
std::int64_t Number(const std::string& text)
{
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    try {
        return std::stoll(text);
    } catch (...) {
        return -1;
    }
}

// Whole cores for a quota of `quota` per `period`; 0 when there is none.
int QuotaCores(std::int64_t quota, std::int64_t period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 per 100000 gives (150000 + 99999) / 100000 = 2. The cap keeps the cast to
    // int in range.
    return int(std::min<std::int64_t>((quota + period - 1) / period, 1 << 20));
}

// The group's folder and each folder above it, up to the mount.
std::vector<std::string> FoldersUp(const std::string& mount, std::string path)
{
    std::vector<std::string> folders;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        folders.push_back(mount + path);
        if (path.empty())
            break;
        // "/a/b" becomes "/a" and then "", which stands for the mount itself and ends the loop.
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
    return folders;
}

int CpuAffinityCount()
{
    // The kernel answers EINVAL when the mask is smaller than its own, so the size doubles until
    // the call succeeds.
    for (int size = 1024; size <= 1 << 16; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool got = sched_getaffinity(0, bytes, set) == 0;
        const int count = got ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got)
            return count;
        if (errno != EINVAL)
            break;
    }
    return int(std::thread::hardware_concurrency());
}

} // namespace

int CpuQuotaCores(const std::string& cgroupRoot, const std::string& procSelfCgroup)
{
    int least = 0;
    const auto take = [&](int cores) {
        if (cores > 0 && (least == 0 || cores < least))
            least = cores;
    };
    std::istringstream lines(procSelfCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // "id:controllers:path"
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string id = line.substr(0, a);
        // The added commas make the search match whole names: "cpuset" becomes ",cpuset,", which
        // does not contain ",cpu,".
        const std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
        const std::string path = line.substr(b + 1);
        if (id == "0" && controllers == ",,") {
            for (const std::string& folder : FoldersUp(cgroupRoot, path)) {
                std::istringstream max(FirstLine(folder + "/cpu.max"));
                std::string quota, period;
                max >> quota >> period;
                take(QuotaCores(Number(quota), Number(period)));
            }
        } else if (controllers.find(",cpu,") != std::string::npos) {
            // The controller's folder may have any of these names; those that don't exist add no
            // quota.
            for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
                for (const std::string& folder : FoldersUp(cgroupRoot + mount, path))
                    take(QuotaCores(Number(FirstLine(folder + "/cpu.cfs_quota_us")),
                                    Number(FirstLine(folder + "/cpu.cfs_period_us"))));
        }
    }
    return least;
}

int UsableCores()
{
    static const int quota = [] {
        std::ifstream in("/proc/self/cgroup");
        std::stringstream text;
        text << in.rdbuf();
        return CpuQuotaCores("/sys/fs/cgroup", text.str());
    }();
    int cores = CpuAffinityCount();
    if (quota > 0)
        cores = std::min(cores, quota);
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1, cores);
}

} // namespace threading
