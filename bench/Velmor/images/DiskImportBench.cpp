// The import from disk of a folder of camera JPEGs of six sizes, 6 to 24
// megapixels, quality 92, all different, made in the set-up (200 by default;
// the environment variable DISK_IMPORT_FILES sets the number). The files sit
// in the page cache for every run.
//
// BM_ImportIntoJob: a whole import of the folder into a new job in process
// (each file loaded, its preview, draft and final made and stored, placed in
// the job), once with the process bound to one core and one worker, once
// with every core this process may use; images per second. The job's budgets
// are a new job's (draft 2 MB, final unlimited), reference off so that
// finals are stored.
//
// BM_ImportDrafts: the import's reading and drafts against vipsthumbnail
// making the same drafts, both whole processes, in turn (one pair an
// iteration). Ours is this program started again as an import (the run of
// the import dialog: its workers, their window, the preview) whose prepare
// writes each file's draft (the draft budget's size, 1024 x 682 for 3:2) as
// a JPEG of quality 90 into a folder of its own; side 0 is a job that stores
// its finals (each picture read whole, the draft made from that read), side
// 1 one that refers to its files (each picture read at the draft's size).
// The anchor is vipsthumbnail with the same parallelism: as many
// single-threaded processes side by side as this process may use cores, each
// given its share of the files. The time is ours; vips_ms is the anchor's,
// ratio the median of ours / the anchor's over the pairs; peak_MB is our
// process's peak resident memory (the median over the pairs), vips_peak_MB
// the sum of the anchor's processes' peaks.
#include "../../support/CameraFiles.h"
#include "../../support/DiskImportJob.h"
#include "../../support/Processes.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/images/DiskImport.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/Bitmap.h"
#include "engine/EngineClasses.h"
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "platform/com/Stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& Files()
{
    return bench::CameraFolder("DISK_IMPORT_FILES", 200, [](int count, const auto& make) {
        threading::ParallelItems(count, make);
    });
}

void BM_ImportIntoJob(benchmark::State& state)
{
    const bool oneCore = state.range(0) == 1;
    const auto& paths = Files();
    std::vector<DiskImportFile> files;
    for (const auto& p : paths)
        files.push_back({p, FileNameNumber(p)});
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    if (oneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &before)) {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GetImportFlags() = {};
        auto doc = std::make_unique<CTheDocument>();
        const std::string job = dir.path().toStdString() + "/job" + std::to_string(++run) + ".hvj";
        ComPtr<IStorage> root;
        if (StgCreateDocfile(job,
                             STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                             0, root.put()) != S_OK) {
            state.SkipWithError("no job file");
            break;
        }
        doc->AttachJob(root, job, false);
        bench::JobImportOwner owner(*doc);
        DiskImportOptions options;
        options.reference = false;
        options.threads = oneCore ? 1 : 0;
        options.draftBudget = doc->GetDraftImageBudget();
        CTheDocument* d = doc.get();
        options.prepare = [d](const DiskImportResult& r) {
            return std::any(
                d->Images().PrepareImageBitmaps(r.image.get(), false, r.processing, r.draft.get()));
        };
        DiskImportRun importRun(owner);
        state.ResumeTiming();
        importRun.Start(files, options);
        while (!owner.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (owner.count != std::int32_t(files.size()))
            state.SkipWithError("not every file was imported");
        doc.reset();
        fs::remove(job);
        state.ResumeTiming();
    }
    sched_setaffinity(0, sizeof before, &before);
    state.counters["images/s"] = benchmark::Counter(
        double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportIntoJob)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("oneCore")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

enum DraftSide
{
    kStored,
    kReferred,
};

void BM_ImportDrafts(benchmark::State& state)
{
    const auto side = DraftSide(state.range(0));
    const auto& files = Files();
    const std::uint32_t budget = CAppOptions::Instance().m_DefaultDraftSize;
    const BudgetSize size = SizeWithinBudget(bench::kCameraWidth, bench::kCameraHeight, budget);
    const int cores = threading::UsableCores();
    QTemporaryDir out;
    const std::string folder = out.path().toStdString() + "/d";
    std::vector<std::string> ours = {bench::ThisProgram(),
                                     side == kStored ? "--import-drafts" : "--import-scaled-drafts",
                                     folder};
    ours.insert(ours.end(), files.begin(), files.end());
    const auto vips = bench::VipsThumbnailRuns(
        files, std::size_t(cores), std::to_string(size.width) + "x" + std::to_string(size.height),
        folder + "/%s.jpg[Q=90]");
    const auto emptyFolder = [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
    };
    bool ok = true;
    std::vector<double> peaks, vipsPeaks;
    bench::Pairs pairs;
    for (auto _ : state) {
        double peak = 0, vipsPeak = 0;
        emptyFolder();
        double cpu = bench::ChildCpuSeconds();
        const double a = bench::SecondsAndPeaksOf({ours}, out.path().toStdString(), &peak, ok);
        const double aCpu = bench::ChildCpuSeconds() - cpu;
        emptyFolder();
        cpu = bench::ChildCpuSeconds();
        const double b = bench::SecondsAndPeaksOf(vips, out.path().toStdString(), &vipsPeak, ok);
        state.SetIterationTime(a);
        pairs.Add({a, aCpu}, {b, bench::ChildCpuSeconds() - cpu});
        peaks.push_back(peak);
        vipsPeaks.push_back(vipsPeak);
    }
    if (!ok)
        state.SkipWithError("the import or vipsthumbnail failed");
    state.counters["vips_ms"] = bench::Median(pairs.toolWall) * 1000;
    state.counters["ratio"] = bench::Median(pairs.wallRatios);
    state.counters["ours_cpu_ms"] = bench::Median(pairs.oursCpu) * 1000;
    state.counters["vips_cpu_ms"] = bench::Median(pairs.toolCpu) * 1000;
    state.counters["cpu_ratio"] = bench::Median(pairs.cpuRatios);
    state.counters["peak_MB"] = bench::Median(peaks);
    state.counters["vips_peak_MB"] = bench::Median(vipsPeaks);
    state.counters["cores"] = cores;
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ImportDrafts)
    ->Arg(kStored)
    ->Arg(kReferred)
    ->ArgName("side")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Ends the import's event loop when the run ends; every result counts.
class DraftsOwner : public DiskImportRun::Owner
{
public:
    Taken OnResult(std::int32_t, DiskImportResult&) override { return Taken::Added; }
    void OnEnded(bool finished, std::int32_t n) override
    {
        ok = finished && n == expected;
        QCoreApplication::exit(0);
    }
    std::int32_t expected = 0;
    bool ok = false;
};

// The drafts maker: the files imported as the import dialog runs it, each
// file's draft (made from what the import read, as the job makes it) written
// as a JPEG of quality 90 on the worker that read it.
int ImportDrafts(const std::string& folder, const std::vector<std::string>& paths, bool referred)
{
    std::vector<DiskImportFile> files;
    for (const auto& p : paths)
        files.push_back({p, FileNameNumber(p)});
    const std::uint32_t budget = CAppOptions::Instance().m_DefaultDraftSize;
    DiskImportOptions options;
    options.reference = referred;
    options.draftBudget = budget;
    options.prepare = [&](const DiskImportResult& r) {
        const auto draft = RequireBitmapWithinBudget(r.draft.get(), budget, true);
        const std::string name = fs::path(r.path).stem().string();
        // Encoded as the job stores a draft, then written as vipsthumbnail
        // writes its files: a plain write, no sync (the job's import syncs
        // nothing per picture either; SaveFile's safe save would wait for
        // the disk on every draft).
        ComPtr<IStream> stream = CreateMemoryStream();
        if (draft->SaveEncoded(stream.get(), mzrImage::FormatJPEG, 24, 90) != S_OK)
            throw std::runtime_error("the draft of " + r.path + " was not encoded");
        const std::vector<std::uint8_t> bytes = MemoryStreamBytes(stream.get());
        std::ofstream out(folder + "/" + name + ".jpg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("the draft of " + r.path + " was not written");
        return std::any();
    };
    DraftsOwner owner;
    owner.expected = std::int32_t(files.size());
    DiskImportRun run(owner);
    run.Start(files, options);
    QCoreApplication::exec();
    return owner.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (argc >= 3 && (std::string(argv[1]) == "--import-drafts" ||
                      std::string(argv[1]) == "--import-scaled-drafts"))
        return ImportDrafts(argv[2], std::vector<std::string>(argv + 3, argv + argc),
                            std::string(argv[1]) == "--import-scaled-drafts");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
