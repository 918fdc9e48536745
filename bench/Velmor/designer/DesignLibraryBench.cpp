// Scanning a folder of 2,000 group template files (20 sub-folders of 100) into
// the design library, in process, files made in the set-up outside the timed
// loop, the folder watch off (its thread is not part of the scan):
// - cold: a full rescan, which reads the header of every file;
// - incremental, nothing changed: only the folder listings are read;
// - incremental, one file with a new last-write time: the listings and that
//   one header.
// Comparing the two incremental cases with the cold one shows what the file
// table saves at each notice of the folder watch.
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/EngineClasses.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr int kPerFolder = 100;

// The folder of templates, made once.
const std::string& TemplatesFolder()
{
    static QTemporaryDir dir;
    static const std::string root = [] {
        const std::string path = dir.path().toStdString() + "/templates";
        for (int i = 0; i < kFiles; ++i) {
            const std::string folder = path + "/folder" + std::to_string(i / kPerFolder);
            fs::create_directories(folder);
            std::unique_ptr<CDesignTemplate> design(CreateNewDesign(DesignGroup));
            design->m_Description = "Design " + std::to_string(i);
            design->m_Key = "K" + std::to_string(i);
            if (!design->SaveAsPath(folder + "/design" + std::to_string(i) + ".hgt"))
                std::abort();
        }
        return path;
    }();
    return root;
}

void Prepare()
{
    CAppOptions::Instance().m_MonitorTemplatePaths = false;
    StartDesignsFolderWatch();
    SetDesignsFolder(TemplatesFolder());
    if (GetDesignLibrary().GetCount() != std::size_t(kFiles))
        std::abort();
}

void BM_ColdScan(benchmark::State& state)
{
    Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(RescanDesignLibrary(true));
    state.counters["files"] = kFiles;
    StopDesignsFolderWatch();
}

void BM_IncrementalScanNothingChanged(benchmark::State& state)
{
    Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(RescanDesignLibrary(false));
    state.counters["files"] = kFiles;
    StopDesignsFolderWatch();
}

void BM_IncrementalScanOneFileChanged(benchmark::State& state)
{
    Prepare();
    const std::string path = TemplatesFolder() + "/folder7/design777.hgt";
    for (auto _ : state) {
        state.PauseTiming();
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
        state.ResumeTiming();
        if (!RescanDesignLibrary(false))
            state.SkipWithError("the changed file was not read");
    }
    state.counters["files"] = kFiles;
    StopDesignsFolderWatch();
}

BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalScanNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalScanOneFileChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    LoadDesignSizes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
