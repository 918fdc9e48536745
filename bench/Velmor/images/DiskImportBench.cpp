// The import from disk of 24-megapixel JPEGs (6000 x 4000), and the drafts
// alone against vipsthumbnail.
//
// BM_ImportIntoJob: a whole import of N files into a new job in process (each
// file loaded, its preview, draft and final made and stored, placed in the
// job), once with the process bound to one core and one worker, once with
// every core; images per second. The job's budgets are a new job's (draft
// 2 MB, final unlimited), reference off so that finals are stored.
//
// BM_Drafts: every side is whole processes over the same N files, each
// writing one JPEG draft of the draft budget's size (1024 x 682) per file
// into a folder of its own. side 0: this program started again as a drafts
// maker that reads each picture whole and reduces it (a job that stores
// finals); side 1: the drafts maker reading each picture at the draft's size
// (a job that refers to its files, whose finals are the files); both on every
// core. side 2: vipsthumbnail with the same parallelism, one single-threaded
// process per core, each given its share of the files.
//
// The files are made in the set-up: 8 different pictures, each written once,
// and N names linked to them; all sit in the page cache for every run. The
// environment variable DISK_IMPORT_FILES sets N (500 by default).
#include "../../support/CameraFiles.h"
#include "../../support/Processes.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/images/DiskImport.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/Bitmap.h"
#include "engine/EngineClasses.h"
#include "platform/sync/ParallelRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& Files()
{
    return bench::CameraFiles("DISK_IMPORT_FILES");
}

class JobOwner : public DiskImportRun::Owner
{
public:
    explicit JobOwner(CTheDocument& doc) : m_Doc(doc) {}
    Taken OnResult(std::int32_t, DiskImportResult& r) override
    {
        m_Doc.Images().ImportPreparedImage(
            r.number, std::any_cast<const JobImages::PreparedImageBitmaps&>(r.prepared),
            ImportedImageName(r.path, r.reference, r.keepPath), r.reference, r.processing);
        return Taken::Added;
    }
    void OnEnded(bool, std::int32_t n) override
    {
        count = n;
        ended = true;
    }
    bool ended = false;
    std::int32_t count = 0;

private:
    CTheDocument& m_Doc;
};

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
        JobOwner owner(*doc);
        DiskImportOptions options;
        options.reference = false;
        options.threads = oneCore ? 1 : 0;
        CTheDocument* d = doc.get();
        options.prepare = [d](const DiskImportResult& r) {
            return std::any(d->Images().PrepareImageBitmaps(r.image.get(), false, r.processing));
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

std::string g_Self;

enum DraftSide
{
    kOursWhole,
    kOursScaled,
    kVips,
};

void BM_Drafts(benchmark::State& state)
{
    const auto side = DraftSide(state.range(0));
    const auto& files = Files();
    const BudgetSize size = SizeWithinBudget(bench::kCameraWidth, bench::kCameraHeight,
                                             CAppOptions::Instance().m_DefaultDraftSize);
    const std::size_t processes = std::max(1u, std::thread::hardware_concurrency());
    QTemporaryDir out;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out.path().toStdString() + "/d");
        fs::create_directory(out.path().toStdString() + "/d");
        const std::string folder = out.path().toStdString() + "/d";
        std::vector<std::vector<std::string>> runs;
        if (side == kVips) {
            runs = bench::VipsThumbnailRuns(
                files, processes, std::to_string(size.width) + "x" + std::to_string(size.height),
                folder + "/%s.jpg[Q=90]");
        } else {
            std::vector<std::string> args = {
                g_Self, side == kOursScaled ? "--make-scaled-drafts" : "--make-drafts", folder};
            args.insert(args.end(), files.begin(), files.end());
            runs.push_back(std::move(args));
        }
        state.ResumeTiming();
        ok = bench::RunTools(runs) && ok;
    }
    if (!ok)
        state.SkipWithError(side == kVips ? "vipsthumbnail failed" : "the drafts maker failed");
    state.counters["images/s"] = benchmark::Counter(
        double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Drafts)
    ->Arg(kOursWhole)
    ->Arg(kOursScaled)
    ->Arg(kVips)
    ->ArgName("side")
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The drafts maker: each file read as the import reads it (whole, or at the
// draft's size), reduced to the draft budget as the job does, and written as
// a JPEG of quality 90.
int MakeDrafts(const std::string& folder, const std::vector<std::string>& files, bool scaled)
{
    std::atomic<bool> ok{true};
    const std::uint32_t budget = CAppOptions::Instance().m_DefaultDraftSize;
    threading::ParallelItems(int(files.size()), [&](int i) {
        try {
            const LoadedImportFile loaded =
                LoadImportFile(files[std::size_t(i)], false, scaled ? budget : 0);
            if (!loaded.image) {
                ok = false;
                return;
            }
            const auto draft = RequireBitmapWithinBudget(loaded.image.get(), budget, true);
            const std::string name = fs::path(files[std::size_t(i)]).stem().string();
            draft->SaveFile(Bstr::FromUtf8(folder + "/" + name + ".jpg"), mzrImage::FormatJPEG, 24,
                            90);
        } catch (...) {
            ok = false;
        }
    });
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (argc >= 3 &&
        (std::string(argv[1]) == "--make-drafts" || std::string(argv[1]) == "--make-scaled-drafts"))
        return MakeDrafts(argv[2], std::vector<std::string>(argv + 3, argv + argc),
                          std::string(argv[1]) == "--make-scaled-drafts");
    g_Self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
