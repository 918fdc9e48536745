// The form pages mode with a job of 60 groups, in process under the
// offscreen platform, the frame 1280 x 800. Each group has its class folder,
// a 2400 x 1600 group photo, three rows of ten names and one of the starter
// designs.
// - BM_ChooseGroupToPageShown: one group chosen in the groups list (a row
//   selected as a click selects it) until its page is painted; the groups are
//   chosen in turn.
// - BM_NextPage: all groups selected, the pages view moved one page on and
//   painted; from the first page to the last and back to the top.
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/StarterDesigns.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupFormFrame.h"
#include "Velmor/groups/ui/GroupFormImagesView.h"
#include "Velmor/groups/ui/GroupFormListView.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "engine/Bitmap.h"
#include "bench/support/ClassListJob.h"
#include "bench/support/WindowBench.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Both benchmarks draw on one job, built on first use and kept until the process exits, while each
// opens a frame of its own over it. Rows selected in the frame's groups list decide which groups
// the images view shows, and a direct repaint of that view's cells puts the painting inside the
// timed loop. The group count also sets the iteration counts below, so changing it changes how
// long both benchmarks run.
constexpr int kGroups = 60;

// The seed changes only the red of the discs: seed 7 in row 0 gives 280 % 256 = 24. Since 32 * 40
// is a multiple of 256, seeds 32 apart give the same picture.
QImage Photo(int seed)
{
    QImage photo(2400, 1600, QImage::Format_RGB888);
    photo.fill(QColor(150, 170, 200));
    QPainter p(&photo);
    p.fillRect(0, 1200, 2400, 400, QColor(120, 90, 60));
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 10; ++i) {
            p.setBrush(QColor((seed * 40 + row * 70) % 256, (i * 25) % 256, 120));
            // The last disc reaches x = 2280 + 90 = 2370 and y = 1000 + 90 = 1090, inside the
            // photo and above the ground strip at 1200.
            p.drawEllipse(QPoint(120 + i * 240, 400 + row * 300), 90, 90);
        }
    return photo;
}

// The job, in memory, with its design library; made once.
struct Job
{
    // Declared before the document, so it is destroyed after it: the folder is still there while
    // the document closes.
    QTemporaryDir dir;
    CTheDocument doc;
    // Stays false when the constructor returns early. The job is not built a second time, so one
    // failure makes both benchmarks skip.
    bool ready = false;

    Job()
    {
        const std::string folder = dir.path().toStdString();
        bench::UseJobFolder(folder);
        CAppOptions::Instance().m_MonitorTemplatePaths = false;
        WriteStarterDesigns(folder + "/designs");
        ClearDesignSizes();
        LoadDesignSizes();
        GetSearchPaths().designs.m_Folders = SharedStringVector();
        StartDesignsFolderWatch();
        SetDesignsFolder(folder + "/designs");
        if (GetDesignLibrary().IsEmpty()) {
            std::fprintf(stderr, "no designs in %s/designs\n", folder.c_str());
            return;
        }
        if (!doc.NewJob()) {
            std::fprintf(stderr, "no new job\n");
            return;
        }
        const std::vector<StarterDesign>& designs = StarterDesigns();
        const std::string school = doc.Subjects().NewFolder("", "School", {});
        for (int g = 0; g < kGroups; ++g) {
            const std::string name = "Class " + std::to_string(100 + g);
            // Hides the outer folder: from here to the end of the loop the name means the class
            // folder, not the temporary directory.
            const std::string folder = doc.Subjects().NewFolder(school, name, {});
            auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
            bitmap->AdoptImage(Photo(g));
            const std::string image = doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
            doc.Images().InsertImage(-1, image, folder + ".jpg", false, {});
            GroupNames names;
            for (int row = 0; row < 3; ++row) {
                // The row has to exist first, because AppendEntry addresses it by index.
                names.AppendRow(GroupNameRow{"Row:", 0, {}});
                for (int i = 0; i < 10; ++i) {
                    // Numbers run on through the rows: row 2, place 5 is pupil 25.
                    const std::string subject = doc.Subjects().NewSubject(
                        folder, name + " pupil " + std::to_string(row * 10 + i), {});
                    GroupNameEntry entry;
                    entry.kind = GroupNameEntry::Subject;
                    entry.subject = subject;
                    names.AppendEntry(row, entry);
                }
            }
            GroupImages images;
            images.Add(GroupImageEntry{image, {}, {}});
            const std::string group = doc.AddGroup(folder, GroupCopies(), images);
            doc.SetGroupNames(group, names);
            // The designs are dealt out in turn, starting over when the groups outnumber them.
            doc.SetGroupDesign(group, designs[std::size_t(g) % designs.size()].name);
        }
        ready = true;
    }
};

Job& TheJob()
{
    static Job job;
    return job;
}

// The events are processed here so that showing the frame is not left to the first timed
// iteration. The frame keeps a pointer to the document, which must outlive it.
std::unique_ptr<CGroupFormFrame> MakeFrame(CTheDocument& doc)
{
    auto frame = std::make_unique<CGroupFormFrame>(&doc);
    frame->resize(1280, 800);
    frame->show();
    frame->Activate();
    QApplication::processEvents();
    return frame;
}

// Both ends are included: equal rows select one group, 0 to kGroups - 1 selects them all.
void SelectRows(CGridCtrl& grid, std::int32_t first, std::int32_t last)
{
    grid.ForgetPreviousSelection();
    grid.SetFocusCell(first, 0);
    grid.SetSelectedRows(GridCellRange{first, 0, last, 0});
}

void BM_ChooseGroupToPageShown(benchmark::State& state)
{
    Job& job = TheJob();
    if (!job.ready) {
        state.SkipWithError("the job could not be made");
        return;
    }
    auto frame = MakeFrame(job.doc);
    CGridCtrl& grid = frame->GetListView().GetList().GetGrid();
    COwnerCellCtl& cells = frame->GetImagesView().GetCells();
    std::int32_t row = 0;
    for (auto _ : state) {
        SelectRows(grid, row, row);
        // repaint paints before it returns; update would only queue the painting.
        cells.repaint();
        row = (row + 1) % kGroups;
    }
    if (frame->GetImagesView().GetGroups().GetCount() != 1)
        state.SkipWithError("the group was not shown");
}
BENCHMARK(BM_ChooseGroupToPageShown)->Unit(benchmark::kMillisecond)->Iterations(kGroups);

void BM_NextPage(benchmark::State& state)
{
    Job& job = TheJob();
    if (!job.ready) {
        state.SkipWithError("the job could not be made");
        return;
    }
    auto frame = MakeFrame(job.doc);
    SelectRows(frame->GetListView().GetList().GetGrid(), 0, kGroups - 1);
    COwnerCellCtl& cells = frame->GetImagesView().GetCells();
    if (cells.GetCellCount() != kGroups) {
        state.SkipWithError("not every group shown");
        return;
    }
    // The first painting of the first page is left out of the timing.
    cells.repaint();
    for (auto _ : state) {
        if (cells.HasLaterPage())
            cells.PageDown();
        else
            cells.ScrollTo(OwnerCellRef::Index(0));
        cells.repaint();
    }
}
// If a page held one group, 59 steps and the jump back would make a round of 60, so two rounds are
// run.
BENCHMARK(BM_NextPage)->Unit(benchmark::kMillisecond)->Iterations(2 * kGroups);

} // namespace

int main(int argc, char** argv)
{
    // The job is a static that outlives main, so the watch its constructor started is stopped
    // through this callback.
    return bench::RunWindowBenchmarks(argc, argv, [] { StopDesignsFolderWatch(); });
}
