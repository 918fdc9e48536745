#pragma once
// What the season benchmarks share: the folder where their jobs and pictures
// are made once and kept, and steps run in a fresh process each (this
// program started again), which report their wall and processor time and
// the process's peak memory.
//
// The folder: $VELMOR_BENCH_FILES, else $XDG_CACHE_HOME/velmor-bench, else
// ~/.cache/velmor-bench. A later run reads what an earlier one made (delete
// the folder to make them anew).
#include "bench/support/Processes.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

inline std::filesystem::path SeasonFolder()
{
    if (const char* own = std::getenv("VELMOR_BENCH_FILES"); own && *own)
        return own;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::filesystem::path(cache) / "velmor-bench";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".cache" / "velmor-bench";
}

// The counts a variable lists ("50000,200000"), else those of byDefault.
inline std::vector<int> SeasonCounts(const char* variable, const char* byDefault)
{
    const char* text = std::getenv(variable);
    std::stringstream in(text && *text ? text : byDefault);
    std::vector<int> counts;
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            counts.push_back(std::stoi(item));
    return counts;
}

// The pictures' job that the season's benchmarks share.
inline std::string SeasonPicturesJob(int pictures)
{
    return (SeasonFolder() / ("pictures-" + std::to_string(pictures) + ".hvj")).string();
}

// What one step's process measured.
struct StepFigures
{
    bool ok = false;
    double seconds = 0, cpuSeconds = 0, peakMB = 0;
};

inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The process's peak resident memory so far, in MB (VmHWM).
inline double PeakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// What a step wrote into its report; not ok when there is none.
inline StepFigures ReadStepReport(const std::string& report)
{
    StepFigures step;
    if (FILE* f = std::fopen(report.c_str(), "r")) {
        step.ok = std::fscanf(f, "%lf %lf %lf", &step.seconds, &step.cpuSeconds, &step.peakMB) == 3;
        std::fclose(f);
    }
    return step;
}

// Runs program with the arguments, a report file's path put after the first
// of them, and reads what the step measured.
inline StepFigures RunStep(const std::string& program, const std::string& stepSwitch,
                           const std::vector<std::string>& args)
{
    QTemporaryDir dir;
    const std::string report = dir.path().toStdString() + "/step.txt";
    std::vector<std::string> command = {program, stepSwitch, report};
    command.insert(command.end(), args.begin(), args.end());
    if (!RunTool(command))
        return {};
    return ReadStepReport(report);
}

// The step's own side: times work (after an untimed set-up, if any) and
// writes the report; 1 when either failed.
inline int MeasureStep(const std::string& report, const std::function<bool()>& setUp,
                       const std::function<bool()>& work)
{
    if (setUp && !setUp())
        return 1;
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    FILE* f = std::fopen(report.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "%.6f %.6f %.3f\n", seconds, cpuSeconds, PeakResidentMB());
    std::fclose(f);
    return 0;
}

inline std::string Megabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// One line of bench/tools/perf-table (PAIR): ours against the tool's time
// and peak (a goal's time and no peak where the tool is a goal). The work
// names our processor time and peak memory, and the tool's processor time
// where it is given (toolCpuSeconds not below 0).
inline void PrintStep(const std::string& work, const StepFigures& ours, const std::string& tool,
                      double toolSeconds, double toolPeakMB, double toolCpuSeconds = -1)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    char cpu[96];
    if (toolCpuSeconds >= 0)
        std::snprintf(cpu, sizeof cpu, "CPU %.2f s against %.2f s", ours.cpuSeconds,
                      toolCpuSeconds);
    else
        std::snprintf(cpu, sizeof cpu, "CPU %.2f s", ours.cpuSeconds);
    char text[768];
    std::snprintf(text, sizeof text,
                  "PAIR\twork=%s (%s, peak %.0f MB)\tours_ms=%.1f\ttool=%s\ttool_ms=%.1f"
                  "\tratio=%.3f\tours_peak_MiB=%.1f\ttool_peak_MiB=%.1f\tpairs=1\tcores=%d\n",
                  work.c_str(), cpu, ours.peakMB, ours.seconds * 1000, tool.c_str(),
                  toolSeconds * 1000, toolSeconds > 0 ? ours.seconds / toolSeconds : 0,
                  ours.peakMB / 1.048576, toolPeakMB / 1.048576, CPU_COUNT(&cpus));
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace bench
