// The details mode with a job of 20,000 subjects in classes of 30, in process
// under the offscreen platform, the frame 1280 x 800:
// - BM_OpenToFirstScreen: the job opened from its file (in the page cache)
//   with the frame already made, "All" chosen in the folder tree and the
//   frame painted once: the time until the user sees the subjects. The frame
//   is made and the job closed outside the timing.
// - BM_ScrollTopToBottom: the subjects grid scrolled a page at a time from
//   the top to the bottom, each step repainted at once; the time of the whole
//   pass, and as counters the longest and the mean single repaint.
// - BM_ChangeOneNameAfterASort: the grid of all sorted by the surname (as a
//   heading click sorts it after each edit of that column), then one person's
//   surname changed in the job: the time until the grid's row shows it.
// The job is made once by an import and saved before any timing.
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "bench/Velmor/subjects/ui/SeasonGrid.h"
#include "bench/support/ClassListJob.h"
#include "bench/support/WindowBench.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kSubjects = 20000;

// The job of kSubjects subjects, made once; empty when it could not be made.
const std::string& Job()
{
    static QTemporaryDir dir;
    static std::string job;
    if (!job.empty())
        return job;
    const std::string folder = dir.path().toStdString();
    const std::string csv = bench::WriteClassList(folder + "/class.csv", kSubjects);
    bench::SetUpClassListImport(folder);
    const std::string path = folder + "/job.hvj";
    if (bench::ImportClassListJob(csv, path))
        job = path;
    return job;
}

void BM_OpenToFirstScreen(benchmark::State& state)
{
    if (Job().empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CTheDocument doc;
        auto frame = bench::MakeDetailsFrame(doc);
        state.ResumeTiming();
        if (!doc.OpenJob(Job(), false)) {
            state.SkipWithError("open failed");
            break;
        }
        bench::ShowAllSubjects(*frame);
        frame->repaint();
        state.PauseTiming();
        if (frame->GetDataView().GetPage().GetGrid().GetRowCount(false) != kSubjects + 1)
            state.SkipWithError("not every subject listed");
        frame.reset();
        doc.CloseJob();
        state.ResumeTiming();
    }
    state.counters["subjects"] = kSubjects;
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The job opened into doc with "All" shown in a new frame; none, the
// benchmark skipped, when the job could not be made or opened.
std::unique_ptr<CDetailsFrame> OpenAllSubjects(CTheDocument& doc, benchmark::State& state)
{
    auto frame = bench::MakeDetailsFrame(doc);
    if (Job().empty() || !doc.OpenJob(Job(), false)) {
        state.SkipWithError("the job could not be made or opened");
        return nullptr;
    }
    bench::ShowAllSubjects(*frame);
    return frame;
}

void BM_ScrollTopToBottom(benchmark::State& state)
{
    CTheDocument doc;
    auto frame = OpenAllSubjects(doc, state);
    if (!frame)
        return;
    CGridCtrl& grid = frame->GetDataView().GetPage().GetGrid();
    QApplication::processEvents();
    double longest = 0;
    double total = 0;
    long steps = 0;
    for (auto _ : state) {
        grid.OnVScroll(SB_TOP);
        grid.viewport()->repaint();
        for (;;) {
            const std::int32_t before = grid.GetScrollPosition(SB_VERT);
            const auto start = std::chrono::steady_clock::now();
            grid.OnVScroll(SB_PAGEDOWN);
            grid.viewport()->repaint();
            const double ms = bench::MillisecondsSince(start);
            if (grid.GetScrollPosition(SB_VERT) == before)
                break;
            longest = std::max(longest, ms);
            total += ms;
            ++steps;
        }
    }
    state.counters["longest_repaint_ms"] = longest;
    state.counters["mean_repaint_ms"] = steps ? total / double(steps) : 0;
    state.counters["pages"] = double(steps) / double(state.iterations());
    frame.reset();
    doc.CloseJob();
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangeOneNameAfterASort(benchmark::State& state)
{
    CTheDocument doc;
    auto frame = OpenAllSubjects(doc, state);
    if (!frame)
        return;
    CDetailsDataItemsPage& page = frame->GetDataView().GetPage();
    CGridCtrl& grid = page.GetGrid();
    const std::string field = doc.Subjects().GetSubjectFields().GetIdByName("Lastname");
    const std::int32_t column = page.FindFieldColumn(field);
    if (column < 0) {
        state.SkipWithError("no surname column");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.SortOnHeadingClick(column);
        const std::int32_t row = 1 + (round * 7919) % kSubjects;
        const std::string subject = page.GetRowSubject(row);
        const std::string name = "Changed" + std::to_string(round++);
        state.ResumeTiming();
        doc.Subjects().SetSubjectValue(subject, field, Variant(name.c_str()));
        state.PauseTiming();
        if (grid.GetItemText(page.FindRow(subject), column) != name)
            state.SkipWithError("the row does not show the change");
        state.ResumeTiming();
    }
    state.counters["subjects"] = kSubjects;
    frame.reset();
    doc.CloseJob();
}
BENCHMARK(BM_ChangeOneNameAfterASort)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (const int child = bench::RunSeasonGridChild(argc, argv); child >= 0)
        return child;
    return bench::RunSubjectsBenchmarks(argc, argv);
}
