// The names mode with a group of 2,000 names in 40 rows of 50, in process
// under the offscreen platform, the frame 1280 x 800.
// - BM_SwitchToLargeGroup: the large group chosen (its rows loaded, the first
//   row's names shown) after a small group; only the choice of the large one
//   is timed.
// - BM_MoveNameDown: one name of a row of 50 moved down a place, the names
//   grid repainted; the name walks down the row and starts again at the top.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupNamesDataView.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"
#include "Velmor/shell/AppOptions.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 40;
constexpr int kPerRow = 50;

struct NamesJob
{
    QTemporaryDir dir;
    CTheDocument doc;
    std::string large, small;
    bool ready = false;

    NamesJob()
    {
        CAppOptions::Instance().m_FilesPath = dir.path().toStdString() + "/";
        CAppOptions::Instance().m_FileOnNew = false;
        if (!doc.NewJob())
            return;
        const std::string school = doc.Subjects().NewFolder("", "School", {});
        const std::string year = doc.Subjects().NewFolder(school, "Year 9", {});
        GroupNames names;
        for (int row = 0; row < kRows; ++row) {
            names.AppendRow(GroupNameRow{"Row " + std::to_string(row + 1), 0, {}});
            for (int i = 0; i < kPerRow; ++i) {
                DetailValues values;
                GroupNameEntry entry;
                entry.kind = GroupNameEntry::Subject;
                entry.subject = doc.Subjects().NewSubject(
                    year, "Pupil " + std::to_string(row * kPerRow + i), values);
                names.AppendEntry(row, entry);
            }
        }
        large = doc.AddGroup(year, GroupCopies(), GroupImages());
        doc.SetGroupNames(large, names);
        const std::string form = doc.Subjects().NewFolder(school, "Form 1", {});
        small = doc.AddGroup(form, GroupCopies(), GroupImages());
        ready = true;
    }
};

NamesJob& TheNamesJob()
{
    static NamesJob job;
    return job;
}

std::unique_ptr<CGroupNamesFrame> MakeNamesFrame(CTheDocument& doc)
{
    auto frame = std::make_unique<CGroupNamesFrame>(&doc);
    frame->resize(1280, 800);
    frame->show();
    QApplication::processEvents();
    return frame;
}

void BM_SwitchToLargeGroup(benchmark::State& state)
{
    NamesJob& job = TheNamesJob();
    if (!job.ready) {
        state.SkipWithError("the job could not be made");
        return;
    }
    auto frame = MakeNamesFrame(job.doc);
    CGroupNamesDataView& data = frame->GetDataView();
    for (auto _ : state) {
        state.PauseTiming();
        frame->SelectGroup(job.small, -1);
        state.ResumeTiming();
        frame->SelectGroup(job.large, -1);
        data.FocusRow(0);
        data.GetNamesGrid().repaint();
    }
    if (data.GetWorkingCopy().GetRowCount() != kRows)
        state.SkipWithError("the rows were not loaded");
}
BENCHMARK(BM_SwitchToLargeGroup)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MoveNameDown(benchmark::State& state)
{
    NamesJob& job = TheNamesJob();
    if (!job.ready) {
        state.SkipWithError("the job could not be made");
        return;
    }
    auto frame = MakeNamesFrame(job.doc);
    frame->SelectGroup(job.large, -1);
    CGroupNamesDataView& data = frame->GetDataView();
    data.FocusRow(kRows / 2);
    std::int32_t position = 0;
    for (auto _ : state) {
        data.FocusPosition(position);
        ui::ExecuteCommand(*frame, ID_NAMES_MOVE_NAME_DOWN);
        data.GetNamesGrid().repaint();
        position = (position + 1) % (kPerRow - 1);
    }
    // The edits are not the job's: the frame goes without writing them back.
}
BENCHMARK(BM_MoveNameDown)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
