// The Images mode of a season's job of small pictures (the job that
// bench/Velmor/document/season/SeasonJobBench.cpp makes and keeps: run it
// first), each step in a fresh process, the view 1280 x 800 with 6 x 4 cells
// under the offscreen platform:
// - the mode entered: the job opened with the view there but inactive (not
//   timed), then the view made active and drawn until every cell in sight
//   shows its thumbnail;
// - the open with the mode shown: the view made and active (not timed), then
//   the job opened until every cell in sight shows its thumbnail;
// - the last screen: from the first screen, the view sent to its last
//   picture and drawn until every cell in sight has its thumbnail.
// BM_SeasonImages/P prints the three lines against the goal's time (1 s), each
// naming the processor time and the peak memory of its process.
// BM_SeasonImagesInChild is the step itself, run by BM_SeasonImages in this
// program started again (SEASON_IMAGES_STEP, _JOB and _REPORT set); alone it
// skips.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "bench/Velmor/images/ui/ImagesViewSetUp.h"
#include "bench/support/SeasonSteps.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Draws the view until every cell in sight shows its thumbnail.
void DrawScreenWhole(CGroupImagesView& view)
{
    COwnerCellCtl& list = view.GetList();
    list.repaint();
    while (!bench::ScreenComplete(view)) {
        view.GetThumbnailLoader().WaitIdle();
        QApplication::processEvents();
    }
    list.repaint();
}

void BM_SeasonImagesInChild(benchmark::State& state)
{
    const char* step = std::getenv("SEASON_IMAGES_STEP");
    const char* job = std::getenv("SEASON_IMAGES_JOB");
    const char* report = std::getenv("SEASON_IMAGES_REPORT");
    if (!step || !job || !report) {
        state.SkipWithError("run by BM_SeasonImages");
        return;
    }
    const std::string what = step;
    for (auto _ : state) {
        CTheDocument doc;
        std::unique_ptr<CGroupImagesView> view;
        auto open = [&] {
            if (!doc.OpenJob(job, false))
                return false;
            DrawScreenWhole(*view);
            return true;
        };
        // The mode entered: the view, inactive while the job opened, made
        // active and drawn.
        auto enter = [&] {
            view->SetActive(true);
            DrawScreenWhole(*view);
            return view->GetList().GetCellCount() > 0;
        };
        auto toTheEnd = [&] {
            COwnerCellCtl& list = view->GetList();
            list.ScrollTo(OwnerCellRef::Index(list.GetCellCount() - 1));
            DrawScreenWhole(*view);
            return list.GetCellCount() > 0 &&
                   list.GetFirstVisible() + list.GetCellsPerPage() >= list.GetCellCount();
        };
        int failed = 1;
        if (what == "open")
            failed = bench::MeasureStep(
                report, [&] { return (view = bench::MakeImagesView(doc)) != nullptr; }, open);
        else if (what == "enter")
            failed = bench::MeasureStep(
                report,
                [&] {
                    view = bench::MakeImagesView(doc);
                    view->SetActive(false);
                    return doc.OpenJob(job, false);
                },
                enter);
        else if (what == "last")
            failed = bench::MeasureStep(
                report, [&] { return (view = bench::MakeImagesView(doc)) && open(); }, toTheEnd);
        if (failed)
            state.SkipWithError("the step failed");
        view.reset();
        doc.CloseJob();
    }
}
BENCHMARK(BM_SeasonImagesInChild)->Iterations(1)->Unit(benchmark::kMillisecond);

bench::StepFigures RunImagesStep(const std::string& step, const std::string& job)
{
    QTemporaryDir dir;
    const std::string report = dir.path().toStdString() + "/step.txt";
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (!bench::RunTool({"env", "SEASON_IMAGES_STEP=" + step, "SEASON_IMAGES_JOB=" + job,
                         "SEASON_IMAGES_REPORT=" + report, self,
                         "--benchmark_filter=^BM_SeasonImagesInChild(/|$)"}))
        return {};
    return bench::ReadStepReport(report);
}

void BM_SeasonImages(benchmark::State& state)
{
    const int pictures = int(state.range(0));
    const std::string job = bench::SeasonPicturesJob(pictures);
    if (!fs::exists(job)) {
        state.SkipWithError("no kept pictures' job: run bench_Velmor_document_season first");
        return;
    }
    for (auto _ : state) {
        const bench::StepFigures open = RunImagesStep("open", job);
        const bench::StepFigures enter = RunImagesStep("enter", job);
        const bench::StepFigures last = RunImagesStep("last", job);
        if (!open.ok || !enter.ok || !last.ok) {
            state.SkipWithError("a step failed");
            break;
        }
        state.SetIterationTime(enter.seconds);
        const std::string size = std::to_string(pictures) + " pictures, the job " +
                                 bench::Megabytes(double(fs::file_size(job)));
        bench::PrintStep("the Images mode entered after the open, to its first screen, " + size,
                         enter, "the goal's time", 1.0, 0);
        bench::PrintStep("the open with the Images mode shown, to its first screen, " + size, open,
                         "the goal's time", 1.0, 0);
        bench::PrintStep("the Images mode's last screen, from the first, " + size, last,
                         "the goal's time", 1.0, 0);
    }
    state.counters["pictures"] = pictures;
}

void PictureCounts(benchmark::internal::Benchmark* b)
{
    for (int pictures : bench::SeasonCounts("SEASON_PICTURES", "20000"))
        b->Arg(pictures);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SeasonImages)->Apply(PictureCounts);

} // namespace
