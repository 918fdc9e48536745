// Importing a class list of 5,000 subjects into a new job and saving the job;
// and opening a large job against saving it: the same job of N subjects (made
// once by an import, outside the timed loops), opened from its file and
// closed, and saved into its file while open. Open and save run in process on
// the same file, which is in the page cache for both; the save's figure
// includes its syncs. BM_OpenJob opens again in a process that has opened
// before; BM_OpenJobCold times the first open of a fresh process (this
// program started again to open the job once; the process's start is not
// counted).
#include "Velmor/document/TheDocument.h"
#include "bench/support/ClassListJob.h"
#include "engine/EngineClasses.h"

#include "bench/support/Processes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <time.h>

namespace {

void BM_ImportAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const int subjects = int(state.range(0));
    const std::string csv = bench::WriteClassList(folder + "/class.csv", subjects);
    bench::SetUpClassListImport(folder);

    int run = 0;
    for (auto _ : state) {
        const std::string job = folder + "/job" + std::to_string(++run) + ".hvj";
        if (!bench::ImportClassListJob(csv, job)) {
            state.SkipWithError("import or save failed");
            break;
        }
    }
    state.counters["subjects"] = subjects;
}
BENCHMARK(BM_ImportAndSave)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A job of `subjects` subjects in classes of 30, made once per size and kept
// for the whole run; empty when it could not be made.
const std::string& JobOf(int subjects)
{
    static QTemporaryDir dir;
    static std::map<int, std::string> jobs;
    if (auto it = jobs.find(subjects); it != jobs.end())
        return it->second;
    const std::string folder = dir.path().toStdString();
    const std::string n = std::to_string(subjects);
    const std::string csv = bench::WriteClassList(folder + "/class" + n + ".csv", subjects);
    bench::SetUpClassListImport(folder);
    const std::string job = folder + "/job" + n + ".hvj";
    return jobs[subjects] = bench::ImportClassListJob(csv, job) ? job : std::string();
}

void BM_OpenJob(benchmark::State& state)
{
    const std::string& job = JobOf(int(state.range(0)));
    if (job.empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    for (auto _ : state) {
        CTheDocument doc;
        if (!doc.OpenJob(job, false)) {
            state.SkipWithError("open failed");
            break;
        }
        doc.CloseJob();
    }
    state.counters["subjects"] = double(state.range(0));
}

void BM_SaveJob(benchmark::State& state)
{
    const std::string& job = JobOf(int(state.range(0)));
    auto doc = std::make_unique<CTheDocument>();
    if (job.empty() || !doc->OpenJob(job, false)) {
        state.SkipWithError("the job could not be made or opened");
        return;
    }
    for (auto _ : state) {
        if (!doc->SaveJob()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    doc->CloseJob();
    state.counters["subjects"] = double(state.range(0));
}

std::string g_Self;

void BM_OpenJobCold(benchmark::State& state)
{
    const std::string& job = JobOf(int(state.range(0)));
    if (job.empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    QTemporaryDir dir;
    const std::string report = dir.path().toStdString() + "/seconds.txt";
    double cpu = 0;
    for (auto _ : state) {
        std::filesystem::remove(report);
        double seconds = -1, cpuSeconds = 0;
        if (bench::RunTool({g_Self, "--open-job", job, report})) {
            if (FILE* f = std::fopen(report.c_str(), "r")) {
                if (std::fscanf(f, "%lf %lf", &seconds, &cpuSeconds) != 2)
                    seconds = -1;
                std::fclose(f);
            }
        }
        if (seconds < 0) {
            state.SkipWithError("the cold open failed");
            break;
        }
        state.SetIterationTime(seconds);
        cpu += cpuSeconds;
    }
    state.counters["subjects"] = double(state.range(0));
    // The processor time of the open itself (the machine may be busy).
    state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu, benchmark::Counter::kAvgIterations);
}

// The processor time this process has taken, in seconds.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The child of BM_OpenJobCold: opens the job once and writes the seconds the
// open took, and its processor seconds, into the report.
int OpenJobOnce(const std::string& job, const std::string& report)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    CTheDocument doc;
    if (!doc.OpenJob(job, false))
        return 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = ProcessSeconds() - cpuStart;
    FILE* f = std::fopen(report.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "%.6f %.6f\n", seconds, cpuSeconds);
    std::fclose(f);
    doc.CloseJob();
    return 0;
}

BENCHMARK(BM_OpenJob)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenJobCold)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_SaveJob)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (argc == 4 && std::string(argv[1]) == "--open-job")
        return OpenJobOnce(argv[2], argv[3]);
    g_Self = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
