#pragma once
// How many cores this process may run on, for sizing thread pools, splits of
// work and how far ahead workers read.
#include <string>

namespace threading {

// The cores the calling thread may run on (its affinity mask, as taskset sets
// it), bounded by the CPU quota of the control groups the process runs in
// (a container's cpu.max, or cfs_quota_us under cgroup v1); at least 1. The
// machine's processor count (std::thread::hardware_concurrency) knows neither.
// The affinity is read on every call; the quota once per process.
int UsableCores();

// The smallest CPU quota, in whole cores rounded up, of the control groups
// that /proc/self/cgroup's text (procSelfCgroup) names under the cgroup mount
// cgroupRoot, each group and every group above it; 0 when none sets one.
// Reads cgroup v2's cpu.max and cgroup v1's cpu.cfs_quota_us with
// cpu.cfs_period_us.
int CpuQuotaCores(const std::string& cgroupRoot, const std::string& procSelfCgroup);

} // namespace threading
