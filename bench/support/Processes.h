#pragma once
// Running other programs from a benchmark, for comparisons in which both
// sides are whole processes (start, work, write their file, exit).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// Starts a program with its output thrown away; 0 when it could not start.
inline pid_t StartTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline double CpuSecondsOf(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user + system) of every program this process has waited for
// so far, with the children each of them waited for (GNU time's child, a
// shell's). Read it before and after a run for the run's CPU.
inline double ChildCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return CpuSecondsOf(usage);
}

// CPU seconds (user + system) this process has used so far, all its threads.
inline double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSecondsOf(usage);
}

// Waits for a started program; false when it did not start or did not exit
// with 0.
inline bool WaitTool(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs a program with its output thrown away and waits; false when it could
// not start or did not exit with 0.
inline bool RunTool(const std::vector<std::string>& args)
{
    return WaitTool(StartTool(args));
}

// Runs the programs side by side and waits for all; false when any failed.
inline bool RunTools(const std::vector<std::vector<std::string>>& runs)
{
    std::vector<pid_t> pids;
    for (const auto& args : runs)
        pids.push_back(StartTool(args));
    bool ok = true;
    for (pid_t pid : pids)
        ok = WaitTool(pid) && ok;
    return ok;
}

// Runs chains of programs side by side: each chain's programs one after
// another, a chain's next started as soon as its last ended. False when any
// failed.
inline bool RunChains(const std::vector<std::vector<std::vector<std::string>>>& chains)
{
    std::vector<std::size_t> next(chains.size(), 0);
    std::vector<pid_t> running(chains.size(), 0);
    bool ok = true;
    std::size_t busy = 0;
    const auto start = [&](std::size_t c) {
        while (next[c] < chains[c].size()) {
            running[c] = StartTool(chains[c][next[c]++]);
            if (running[c] > 0) {
                ++busy;
                return;
            }
            ok = false;
        }
        running[c] = 0;
    };
    for (std::size_t c = 0; c < chains.size(); ++c)
        start(c);
    while (busy > 0) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid <= 0)
            return false;
        const auto c =
            std::size_t(std::find(running.begin(), running.end(), pid) - running.begin());
        if (c == running.size())
            continue;
        --busy;
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        start(c);
    }
    return ok;
}

// vipsthumbnail over the files as `processes` programs side by side, each
// with every processes-th file and one thread (VIPS_CONCURRENCY=1), so that
// it runs with the same parallelism as a program using that many threads.
// size is "WxH", output vipsthumbnail's -o pattern.
inline std::vector<std::vector<std::string>>
VipsThumbnailRuns(const std::vector<std::string>& files, std::size_t processes,
                  const std::string& size, const std::string& output)
{
    std::vector<std::vector<std::string>> runs;
    for (std::size_t p = 0; p < processes && p < files.size(); ++p) {
        std::vector<std::string> args = {
            "env", "VIPS_CONCURRENCY=1", "vipsthumbnail", "--size", size, "-o", output};
        for (std::size_t i = p; i < files.size(); i += processes)
            args.push_back(files[i]);
        runs.push_back(std::move(args));
    }
    return runs;
}

// The wall and CPU (user + system) seconds of some work.
struct Timed
{
    double wall = 0, cpu = 0;
};

// The wall time of one run in seconds; a failed run clears ok.
inline double SecondsOf(const std::vector<std::string>& args, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = RunTool(args) && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The wall and CPU seconds of one run; a failed run clears ok.
inline Timed TimeOf(const std::vector<std::string>& args, bool& ok)
{
    const double cpu = ChildCpuSeconds();
    const double wall = SecondsOf(args, ok);
    return {wall, ChildCpuSeconds() - cpu};
}

// The peak resident memory of a run in MB, measured by GNU time (a child of
// the bench would count the bench's own pages); -1 when it failed. The
// report goes to a file in the given folder.
inline double PeakOf(std::vector<std::string> args, const std::filesystem::path& dir)
{
    const std::string report = (dir / "peak.txt").string();
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    if (!RunTool(args))
        return -1;
    FILE* f = std::fopen(report.c_str(), "r");
    double kb = -1;
    if (f && std::fscanf(f, "%lf", &kb) != 1)
        kb = -1;
    if (f)
        std::fclose(f);
    return kb / 1024.0;
}

// Runs the programs side by side, each under GNU time, and waits for all.
// Gives the wall time in seconds and, in *peakSum, the sum of their peak
// resident memories in MB (what they hold at once, at most); a failed run
// clears ok. The reports go to files in the given folder.
inline double SecondsAndPeaksOf(const std::vector<std::vector<std::string>>& runs,
                                const std::filesystem::path& dir, double* peakSum, bool& ok)
{
    std::vector<std::string> reports;
    std::vector<pid_t> pids;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& run : runs) {
        reports.push_back((dir / ("peak" + std::to_string(reports.size()) + ".txt")).string());
        std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", reports.back()};
        args.insert(args.end(), run.begin(), run.end());
        pids.push_back(StartTool(args));
    }
    for (pid_t pid : pids)
        ok = WaitTool(pid) && ok;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peakSum = 0;
    for (const auto& report : reports) {
        FILE* f = std::fopen(report.c_str(), "r");
        double kb = 0;
        if (!f || std::fscanf(f, "%lf", &kb) != 1)
            ok = false;
        if (f)
            std::fclose(f);
        *peakSum += kb / 1024.0;
    }
    return seconds;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The times of both sides of a pair, run after run.
struct Pairs
{
    std::vector<double> oursWall, oursCpu, toolWall, toolCpu, wallRatios, cpuRatios;

    void Add(Timed ours, Timed tool)
    {
        oursWall.push_back(ours.wall);
        oursCpu.push_back(ours.cpu);
        toolWall.push_back(tool.wall);
        toolCpu.push_back(tool.cpu);
        wallRatios.push_back(ours.wall / tool.wall);
        cpuRatios.push_back(tool.cpu > 0 ? ours.cpu / tool.cpu : 0);
    }
};

// This benchmark program itself, to be run as a whole process.
inline std::string ThisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The cores this process may run on (its affinity, as taskset sets it).
inline int CoresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The first of the CPUs in `all`, alone: to hold a thread to one core.
inline cpu_set_t FirstCpuOf(const cpu_set_t& all)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    return one;
}

// One pair's result as one line, for the table of where the program stands:
// the work, ours and the outside tool's median times in milliseconds, the
// median ratio of the pairs (ours / tool), each side's peak resident memory
// in MiB, the number of pairs and the cores the bench ran on. Tab-separated
// key=value fields after "PAIR".
inline void PrintPair(const std::string& work, double oursMs, const std::string& tool,
                      double toolMs, double ratio, double oursPeakMiB, double toolPeakMiB,
                      std::size_t pairs)
{
    std::printf("PAIR\twork=%s\tours_ms=%.1f\ttool=%s\ttool_ms=%.1f\tratio=%.3f"
                "\tours_peak_MiB=%.1f\ttool_peak_MiB=%.1f\tpairs=%zu\tcores=%d\n",
                work.c_str(), oursMs, tool.c_str(), toolMs, ratio, oursPeakMiB, toolPeakMiB, pairs,
                CoresAllowed());
    std::fflush(stdout);
}

// The same with CPU (user + system) beside wall: each side's median CPU
// seconds and the median ratio of the pairs' CPU, as cpu fields.
inline void PrintPair(const std::string& work, const Pairs& p, const std::string& tool,
                      double oursPeakMiB, double toolPeakMiB)
{
    std::printf("PAIR\twork=%s\tours_ms=%.1f\tours_cpu_ms=%.1f\ttool=%s\ttool_ms=%.1f"
                "\ttool_cpu_ms=%.1f\tratio=%.3f\tcpu_ratio=%.3f\tours_peak_MiB=%.1f"
                "\ttool_peak_MiB=%.1f\tpairs=%zu\tcores=%d\n",
                work.c_str(), Median(p.oursWall) * 1000, Median(p.oursCpu) * 1000, tool.c_str(),
                Median(p.toolWall) * 1000, Median(p.toolCpu) * 1000, Median(p.wallRatios),
                Median(p.cpuRatios), oursPeakMiB, toolPeakMiB, p.wallRatios.size(), CoresAllowed());
    std::fflush(stdout);
}

} // namespace bench
