// A season's job in the details mode: a job of many people in classes of 30
// (bench/support/ClassListJob.h), in process under the offscreen platform,
// the frame 1280 x 800:
// - BM_SeasonGridAll/<people>: the job opened and the frame made outside the
//   timing, then "All" chosen in the folder tree and the frame painted once:
//   what a user waits for after the open until the grid's first screen shows.
//   As counters: the process's CPU time of that step (user + sys, every
//   thread), the load average, and what a user does next, each repainted at
//   once: the heading of the first field clicked (the whole list sorted by
//   it), Ctrl+End from the first row, Page Up from there. Beside it, the
//   peak resident memory of a fresh process (this program again) that opens
//   the job and shows the same first screen, and the job file's size.
//   Printed as a pair for bench/tools/perf-table: ours against the goal (half
//   a second; three times the job file's size).
// The jobs are made once by the class-list import and kept in the temporary
// folder (velmor-bench-jobs/class-list-<people>.hvj) for later runs. The
// counts are 50,000 and 200,000 people, or those SEASON_GRID_PEOPLE names
// (a comma list).
#include "bench/Velmor/subjects/ui/SeasonGrid.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "bench/support/ClassListJob.h"
#include "bench/support/Processes.h"
#include "bench/support/WindowBench.h"
#include "engine/EngineClasses.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kGoalMs = 500;
constexpr const char* kChildSwitch = "--season-grid-child=";

// The job of that many people, made once and kept; empty when it could not
// be made.
std::string KeptJob(int people)
{
    const std::filesystem::path folder =
        std::filesystem::path(QDir::tempPath().toStdString()) / "velmor-bench-jobs";
    const std::filesystem::path job = folder / ("class-list-" + std::to_string(people) + ".hvj");
    std::error_code error;
    if (std::filesystem::exists(job, error))
        return job.string();
    std::filesystem::create_directories(folder, error);
    QTemporaryDir work;
    const std::string csv = bench::WriteClassList(work.path().toStdString() + "/class.csv", people);
    bench::SetUpClassListImport(work.path().toStdString());
    // Made under another name and renamed once whole, so that a run that
    // stopped half way leaves no job a later run would take.
    const std::string made = work.path().toStdString() + "/job.hvj";
    if (!bench::ImportClassListJob(csv, made))
        return {};
    std::filesystem::copy_file(made, job.string() + ".part",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return {};
    std::filesystem::rename(job.string() + ".part", job, error);
    return error ? std::string() : job.string();
}

// User + system time of the whole process, in ms.
double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double LoadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

// A key pressed and released on the grid, the grid repainted at once; the
// time in ms.
double TimedKey(CGridCtrl& grid, int key, Qt::KeyboardModifiers modifiers)
{
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&grid, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&grid, &release);
    grid.viewport()->repaint();
    return bench::MillisecondsSince(start);
}

// The peak resident memory, in MiB, of this program run as a fresh process
// that opens the job and shows its first screen of all people; -1 when the
// run failed. Measured once per job.
double FreshProcessPeak(const std::string& job)
{
    static std::map<std::string, double> peaks;
    if (const auto known = peaks.find(job); known != peaks.end())
        return known->second;
    QTemporaryDir dir;
    const double peak =
        bench::PeakOf({bench::ThisProgram(), kChildSwitch + job}, dir.path().toStdString());
    peaks[job] = peak;
    return peak;
}

void BM_SeasonGridAll(benchmark::State& state)
{
    const auto people = int(state.range(0));
    const std::string job = KeptJob(people);
    if (job.empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    const double peak = FreshProcessPeak(job);
    double cpu = 0;
    double sort = 0;
    double end = 0;
    double pageUp = 0;
    double loadBefore = LoadAverage();
    for (auto _ : state) {
        state.PauseTiming();
        CTheDocument doc;
        auto frame = bench::MakeDetailsFrame(doc);
        if (!doc.OpenJob(job, false)) {
            state.SkipWithError("open failed");
            break;
        }
        QApplication::processEvents();
        const double cpuBefore = ProcessCpuMs();
        state.ResumeTiming();
        bench::ShowAllSubjects(*frame);
        frame->repaint();
        state.PauseTiming();
        cpu += ProcessCpuMs() - cpuBefore;
        CDetailsDataItemsPage& page = frame->GetDataView().GetPage();
        CGridCtrl& grid = page.GetGrid();
        if (grid.GetRowCount(false) != people + 1) {
            state.SkipWithError("not every person listed");
            break;
        }
        // Sorted by the first field's heading, then to the last row and a
        // page back.
        auto start = std::chrono::steady_clock::now();
        grid.SortOnHeadingClick(page.GetFirstFieldColumn());
        grid.viewport()->repaint();
        sort += bench::MillisecondsSince(start);
        grid.setFocus();
        grid.SetFocusCell(1, page.GetFirstFieldColumn());
        end += TimedKey(grid, Qt::Key_End, Qt::ControlModifier);
        pageUp += TimedKey(grid, Qt::Key_PageUp, Qt::NoModifier);
        frame.reset();
        doc.CloseJob();
        state.ResumeTiming();
    }
    const auto n = double(state.iterations());
    const double fileMiB = double(std::filesystem::file_size(job)) / (1024.0 * 1024.0);
    state.counters["people"] = people;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["sort_ms"] = sort / n;
    state.counters["ctrl_end_ms"] = end / n;
    state.counters["page_up_ms"] = pageUp / n;
    state.counters["peak_MB"] = peak;
    state.counters["job_MiB"] = fileMiB;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
}

void SeasonPeople(benchmark::internal::Benchmark* bench)
{
    std::vector<int> counts = {50000, 200000};
    if (const char* named = std::getenv("SEASON_GRID_PEOPLE"); named && *named) {
        counts.clear();
        std::stringstream list(named);
        std::string count;
        while (std::getline(list, count, ','))
            if (const int n = std::atoi(count.c_str()); n > 0)
                counts.push_back(n);
    }
    for (const int n : counts)
        bench->Arg(n);
}
BENCHMARK(BM_SeasonGridAll)->Apply(SeasonPeople)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pairs perf-table reads: one a job, ours against the goal.
class PairReporter : public benchmark::ConsoleReporter
{
public:
    // Without colours: a pair's line begins with PAIR, not a colour's end.
    PairReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                run.run_name.function_name != "BM_SeasonGridAll")
                continue;
            const double people = run.counters.at("people");
            const double ms = run.GetAdjustedRealTime();
            char work[160];
            std::snprintf(work, sizeof work,
                          "a season's job: \"All\" in the details mode to the first screen "
                          "painted, %.0f people",
                          people);
            bench::PrintPair(work, ms, "the goal", kGoalMs, ms / kGoalMs,
                             run.counters.at("peak_MB"), 3 * run.counters.at("job_MiB"), 1);
        }
    }
};

} // namespace

namespace bench {

std::string SeasonGridJob(int people)
{
    return KeptJob(people);
}

const char* SeasonGridChildSwitch()
{
    return kChildSwitch;
}

int RunSeasonGridChild(int argc, char** argv)
{
    if (argc < 2 || std::strncmp(argv[1], kChildSwitch, std::strlen(kChildSwitch)) != 0)
        return -1;
    const std::string job = argv[1] + std::strlen(kChildSwitch);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    mzrImage::RegisterEngineClasses();
    QApplication app(argc, argv);
    CTheDocument doc;
    auto frame = bench::MakeDetailsFrame(doc);
    if (!doc.OpenJob(job, false))
        return 1;
    bench::ShowAllSubjects(*frame);
    frame->repaint();
    QApplication::processEvents();
    const bool listed = frame->GetDataView().GetPage().GetGrid().GetRowCount(false) > 1;
    frame.reset();
    doc.CloseJob();
    return listed ? 0 : 1;
}

int RunSubjectsBenchmarks(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    mzrImage::RegisterEngineClasses();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
