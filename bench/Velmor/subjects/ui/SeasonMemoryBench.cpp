// The memory a season's job of people takes: the peak resident memory (VmHWM)
// of a fresh process (this program run again) that opens the job and shows
// its grid of all people, against the goal of three times the job file.
// - BM_SeasonMemory/<people>: the job as the season's grid makes and keeps it
//   (a class list in classes of 30 imported and saved, see SeasonGrid.h); the
//   fresh process run once an iteration under GNU time. Its wall time, and
//   as counters its CPU time (user + system), its peak and the job file's
//   size; printed as a pair for bench/tools/perf-table, the peak against the
//   goal (the ratio is the peak over three times the file).
// The counts are those of SEASON_GRID_PEOPLE (a comma list), else 50,000 and
// 200,000 people.
#include "bench/Velmor/subjects/ui/SeasonGrid.h"

#include "bench/support/Processes.h"
#include "bench/support/SeasonSteps.h"
#include "bench/support/WindowBench.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_SeasonMemory(benchmark::State& state)
{
    const auto people = int(state.range(0));
    const std::string job = bench::SeasonGridJob(people);
    if (job.empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    QTemporaryDir dir;
    double peak = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = bench::ChildCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const double run = bench::PeakOf(
            {bench::ThisProgram(), bench::SeasonGridChildSwitch() + job}, dir.path().toStdString());
        const double seconds = bench::MillisecondsSince(start) / 1000;
        if (run < 0) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += bench::ChildCpuSeconds() - cpuBefore;
        peak = std::max(peak, run);
    }
    const auto n = double(state.iterations());
    const double fileMiB = double(std::filesystem::file_size(job)) / (1024.0 * 1024.0);
    state.counters["people"] = people;
    state.counters["cpu_ms"] = cpu / n * 1000;
    state.counters["peak_MiB"] = peak;
    state.counters["job_MiB"] = fileMiB;
    double load = 0;
    state.counters["load"] = getloadavg(&load, 1) == 1 ? load : -1;
    char work[200];
    std::snprintf(
        work, sizeof work,
        "a season's job: peak memory of a fresh process that opens it and shows the "
        "grid of all people, %d people, the file %.1f MiB (ratio: peak / goal; CPU %.0f ms)",
        people, fileMiB, cpu / n * 1000);
    bench::PrintPair(work, wall / n * 1000, "3x the job file", 0, peak / (3 * fileMiB), peak,
                     3 * fileMiB, std::size_t(n));
}

void SeasonPeople(benchmark::internal::Benchmark* bench)
{
    for (const int n : bench::SeasonCounts("SEASON_GRID_PEOPLE", "50000,200000"))
        bench->Arg(n);
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SeasonMemory)->Apply(SeasonPeople);

} // namespace
