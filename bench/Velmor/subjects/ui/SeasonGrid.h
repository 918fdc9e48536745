#pragma once
// The run of the subjects' window benchmarks: the season's grid measures the
// peak memory of this program run again as a fresh process; and what the
// details mode's benchmarks share.
#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <string>

namespace bench {

// The details mode's frame of the document, 1280 x 800, active.
inline std::unique_ptr<CDetailsFrame> MakeDetailsFrame(CTheDocument& doc)
{
    auto frame = std::make_unique<CDetailsFrame>(&doc);
    frame->resize(1280, 800);
    frame->Activate();
    QApplication::processEvents();
    return frame;
}

// "All" chosen in the frame's folder tree.
inline void ShowAllSubjects(CDetailsFrame& frame)
{
    QTreeWidget& tree = frame.GetFoldersView().GetTree();
    tree.setCurrentItem(frame.GetFoldersView().GetAllItem());
}

// This program run as the fresh process of the season's grid: opens the job
// named by its switch and shows its first screen of all people; the exit
// code, or -1 when the command line does not ask for it.
int RunSeasonGridChild(int argc, char** argv);

// The job of that many people the season's grid opens, made once and kept;
// empty when it could not be made. And the switch that, followed by a job's
// path, runs this program as RunSeasonGridChild.
std::string SeasonGridJob(int people);
const char* SeasonGridChildSwitch();

// The benchmarks named on the command line, as RunWindowBenchmarks runs
// them, with the season's pairs printed for bench/tools/perf-table.
int RunSubjectsBenchmarks(int argc, char** argv);

} // namespace bench
