// Importing a class list of 5,000 subjects into a new job and saving the job;
// and opening a large job against saving it: the same job of N subjects (made
// once by an import, outside the timed loops), opened from its file and
// closed, and saved into its file while open. Open and save run in process on
// the same file, which is in the page cache for both; the save's figure
// includes its syncs.
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "engine/EngineClasses.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

std::string WriteClassList(const std::string& path, int subjects)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < subjects; ++i)
        out << "Surname" << i << ",Firstname" << i << ",ID" << i << ",Class " << (i / 30) << "\r\n";
    return path;
}

// New jobs go to folder; the class list's columns are last name, first name,
// id and class.
void SetUpImport(const std::string& folder)
{
    CAppOptions::Instance().m_FilesPath = folder + "/";
    CAppOptions::Instance().m_FileOnNew = false;
    DetailsImportSettings& s = GetDetailsImportSettings();
    s = {};
    s.fieldMapItem.Set("Lastname", {0, 0, 1});
    s.fieldMapItem.Set("Firstname", {0, 0, 2});
    s.fieldMapItem.Set("ID", {0, 0, 3});
    s.fieldItem = {0, 0, 3};
    s.fieldFolder = {0, 0, 4};
    s.itemUniqueField = "id";
}

// A new job with the class list imported, saved as job; false on failure.
bool ImportAndSave(const std::string& csv, const std::string& job)
{
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {job}};
        return ui::ModalAnswer{IDNO, {}};
    });
    CTheDocument doc;
    if (!doc.NewJob() || !doc.ImportTextFile(csv) || !doc.SaveJobAs())
        return false;
    doc.CloseJob();
    return true;
}

void BM_ImportAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const int subjects = int(state.range(0));
    const std::string csv = WriteClassList(folder + "/class.csv", subjects);
    SetUpImport(folder);

    int run = 0;
    for (auto _ : state) {
        const std::string job = folder + "/job" + std::to_string(++run) + ".hvj";
        if (!ImportAndSave(csv, job)) {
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
    const std::string csv = WriteClassList(folder + "/class" + n + ".csv", subjects);
    SetUpImport(folder);
    const std::string job = folder + "/job" + n + ".hvj";
    return jobs[subjects] = ImportAndSave(csv, job) ? job : std::string();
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

BENCHMARK(BM_OpenJob)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveJob)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
