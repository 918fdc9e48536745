// Importing a class list of 5,000 subjects into a new job and saving the job.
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
#include <string>

namespace {

std::string WriteClassList(const std::string& path, int subjects)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < subjects; ++i)
        out << "Surname" << i << ",Firstname" << i << ",ID" << i << ",Class " << (i / 30) << "\r\n";
    return path;
}

void BM_ImportAndSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const int subjects = int(state.range(0));
    const std::string csv = WriteClassList(folder + "/class.csv", subjects);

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

    int run = 0;
    for (auto _ : state) {
        const std::string job = folder + "/job" + std::to_string(++run) + ".hvj";
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {job}};
            return ui::ModalAnswer{IDNO, {}};
        });
        CTheDocument doc;
        if (!doc.NewJob() || !doc.ImportTextFile(csv) || !doc.SaveJobAs()) {
            state.SkipWithError("import or save failed");
            break;
        }
        doc.CloseJob();
    }
    state.counters["subjects"] = subjects;
}
BENCHMARK(BM_ImportAndSave)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
