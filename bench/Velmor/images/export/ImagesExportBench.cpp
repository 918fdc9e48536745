// The images export of 24-megapixel JPEGs (6000 x 4000) to 1800 x 1200 JPEGs
// against vipsthumbnail over the same files, both sides whole processes with
// the same number of threads, images per second.
//
// This program started again as an exporter runs the export's run over the
// files with its options off (no table, sharpening, mask or background), each
// file read on the export's workers as the document reads a linked image's
// output picture for the export (a JPEG scaled in its DCT to no less than the
// target needs); vipsthumbnail runs as as many single-threaded processes as
// the export has threads, each with its share of the files.
//
// The files are made in the set-up: 8 different pictures, each written once,
// and N names linked to them; all sit in the page cache for every run. The
// environment variable EXPORT_IMAGES_FILES sets N (500 by default).
#include "../../../support/CameraFiles.h"
#include "../../../support/Processes.h"
#include "Velmor/document/ExportImages.h"
#include "engine/EngineClasses.h"
#include "platform/sync/WorkerPool.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& Files()
{
    return bench::CameraFiles("EXPORT_IMAGES_FILES");
}

// With the calling thread: one per core.
int Threads()
{
    return threading::WorkerPool::Instance().Size() + 1;
}

std::string g_Self;

void BM_Export(benchmark::State& state)
{
    const bool vips = state.range(0) == 1;
    const auto& files = Files();
    QTemporaryDir out;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = out.path().toStdString() + "/e";
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::vector<std::vector<std::string>> runs;
        if (vips) {
            runs = bench::VipsThumbnailRuns(files, std::size_t(Threads()), "1800x1200",
                                            folder + "/%s.jpg[Q=95]");
        } else {
            std::vector<std::string> args = {g_Self, "--export", folder};
            args.insert(args.end(), files.begin(), files.end());
            runs.push_back(std::move(args));
        }
        state.ResumeTiming();
        ok = bench::RunTools(runs) && ok;
    }
    if (!ok)
        state.SkipWithError(vips ? "vipsthumbnail failed" : "the exporter failed");
    state.counters["threads"] = Threads();
    state.counters["images/s"] = benchmark::Counter(
        double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Export)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("vips")
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Each item's picture is its linked file, read and cropped on the export's
// workers as the dialog has them read for an image without a background.
class FileHost : public IImagesExportHost
{
public:
    explicit FileHost(const ImageExportShape& shape) : m_Shape(shape) {}
    bool ok = true;
    Fetch FetchImage(const ImageExportItem& item, ImageExportSource& source) override
    {
        OutputImageSource output;
        output.filePath = item.filePath;
        source = DeferredImageExportSource(std::move(output), CropScale{}, {}, m_Shape);
        return Fetch::Ok;
    }
    Answer SourceFailed(const ImageExportItem&, std::exception_ptr) override
    {
        ok = false;
        return Answer::Abort;
    }
    Answer WriteFailed(const std::string&, int) override
    {
        ok = false;
        return Answer::Abort;
    }

private:
    ImageExportShape m_Shape;
};

int Export(const std::string& folder, const std::vector<std::string>& files)
{
    ImagesExportSettings settings;
    settings.keepFileName = true;
    settings.sameSize = false;
    settings.width = 1800;
    settings.height = 1200;
    std::vector<ImageExportItem> items;
    for (std::size_t i = 0; i < files.size(); ++i)
        items.push_back({files[i], std::int32_t(i + 1), true, files[i]});
    ImageExportNamer namer(settings);
    const ImageExportShape shape = ImageExportShape::FromSettings(settings);
    FileHost host(shape);
    std::atomic<bool> stop{false};
    const ImagesExportResult result = RunImagesExport(items, folder, namer, shape, host, stop);
    return host.ok && result.written == std::int32_t(files.size()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (argc >= 3 && std::string(argv[1]) == "--export")
        return Export(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    g_Self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
