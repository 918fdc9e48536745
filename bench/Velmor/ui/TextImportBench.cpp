// The class-list import (a text file of last name, first name, id and class,
// 30 subjects a class) of the same file of N lines, in process under the
// offscreen platform, timed two ways:
// - BM_ImportAlone: into a new job of a document that no window follows.
//   The time of ImportTextFile only: reading the file, making the subjects,
//   their folders and the folders' groups, and firing the document's events,
//   which reach no view.
// - BM_ImportWithWindows: into a new job of the program itself, started as
//   main starts it (the document, the main frame with its five mode frames,
//   shown at 1280 x 800), with the details mode showing. With the second
//   argument 1, "All" is chosen in the details folder tree too, so the
//   subjects grid lists the subjects as they arrive. The time of
//   ImportTextFile (every view following the document's events) and of the
//   event loop's work it leaves (the repaints): until the user sees the
//   result.
// Both make the new job, and close it, outside the timing.
#include "Velmor/app/AppParts.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/ui/ProgramHooks.h"
#include "Velmor/ui/RegisterModes.h"
#include "bench/support/ClassListJob.h"
#include "bench/support/WindowBench.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// The class list of that many lines, written once per size.
const std::string& ClassList(int subjects)
{
    static QTemporaryDir dir;
    static std::map<int, std::string> lists;
    if (auto it = lists.find(subjects); it != lists.end())
        return it->second;
    const std::string path =
        dir.path().toStdString() + "/class" + std::to_string(subjects) + ".csv";
    return lists[subjects] = bench::WriteClassList(path, subjects);
}

// Every question is answered "no" (the save question before a new job).
ui::ModalHook& NoToEverything()
{
    static ui::ModalHook hook([](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
        return ui::ModalAnswer{IDNO, {}};
    });
    return hook;
}

void BM_ImportAlone(benchmark::State& state)
{
    NoToEverything();
    const int subjects = int(state.range(0));
    const std::string& csv = ClassList(subjects);
    QTemporaryDir jobs;
    bench::SetUpClassListImport(jobs.path().toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        CTheDocument doc;
        const bool made = doc.NewJob();
        state.ResumeTiming();
        const bool imported = made && ImportTextFile(doc, csv);
        state.PauseTiming();
        const bool all = imported && doc.Subjects().GetAllSubjects().GetCount() == size_t(subjects);
        doc.CloseJob();
        state.ResumeTiming();
        if (!all) {
            state.SkipWithError("the import failed");
            break;
        }
    }
    state.counters["subjects"] = subjects;
}
BENCHMARK(BM_ImportAlone)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program, started once as main starts it.
std::unique_ptr<CVelmorEXE>& Program()
{
    static std::unique_ptr<CVelmorEXE> program;
    return program;
}

CVelmorEXE* StartProgram(const std::string& folder)
{
    auto& program = Program();
    if (program)
        return program.get();
    RegisterAppParts();
    RegisterModes();
    SetAppHooks(&ProgramHooks());
    program = std::make_unique<CVelmorEXE>();
    program->SetScreenSizeForTests({1920, 1080});
    program->SetSplashAllowedForTests(false);
    if (!program->InitInstance({})) {
        program.reset();
        return nullptr;
    }
    program->GetMainFrame()->resize(1280, 800);
    bench::SetUpClassListImport(folder);
    return program.get();
}

void StopProgram()
{
    if (auto& program = Program()) {
        program->ExitInstance();
        program.reset();
    }
}

void BM_ImportWithWindows(benchmark::State& state)
{
    NoToEverything();
    const int subjects = int(state.range(0));
    const bool chooseAll = state.range(1) != 0;
    const std::string& csv = ClassList(subjects);
    static QTemporaryDir jobs;
    CVelmorEXE* program = StartProgram(jobs.path().toStdString());
    if (!program) {
        state.SkipWithError("the program did not start");
        return;
    }
    CMainFrame_Group& main = *program->GetMainFrame();
    CTheDocument& doc = *program->GetDocument();
    main.EnterMode(ID_MODE_DETAILS);
    auto* details = dynamic_cast<CDetailsFrame*>(main.GetFrameOfMode(ID_MODE_DETAILS));
    if (!details) {
        state.SkipWithError("no details mode");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool made = doc.NewJob();
        if (chooseAll)
            details->GetFoldersView().GetTree().setCurrentItem(
                details->GetFoldersView().GetAllItem());
        QApplication::processEvents();
        state.ResumeTiming();
        const bool imported = made && ImportTextFile(doc, csv);
        QApplication::processEvents();
        state.PauseTiming();
        bool all = imported && doc.Subjects().GetAllSubjects().GetCount() == size_t(subjects);
        if (chooseAll)
            all = all &&
                  details->GetDataView().GetPage().GetGrid().GetRowCount(false) == subjects + 1;
        state.ResumeTiming();
        if (!all) {
            state.SkipWithError("the import failed, or the grid lists not every subject");
            break;
        }
    }
    state.counters["subjects"] = subjects;
}
BENCHMARK(BM_ImportWithWindows)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    return bench::RunWindowBenchmarks(argc, argv, StopProgram);
}
