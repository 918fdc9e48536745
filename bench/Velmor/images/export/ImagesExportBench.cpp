// The images export of 24-megapixel JPEGs (6000 x 4000) to 1800 x 1200 JPEGs
// against vipsthumbnail over the same files, both sides whole processes with
// the same number of threads, images per second.
//
// This program started again as an exporter runs the export's run over the
// files with its options off (no table, sharpening, mask or background), each
// file read whole as the document reads an image's final; vipsthumbnail gets
// every file with the size and VIPS_CONCURRENCY set to the same thread count.
//
// The files are made in the set-up: 8 different pictures, each written once,
// and N names linked to them; all sit in the page cache for every run. The
// environment variable EXPORT_IMAGES_FILES sets N (500 by default).
#include "../../../support/Processes.h"
#include "Velmor/images/ImagesExport.h"
#include "engine/EngineClasses.h"
#include "engine/ImageCodec.h"
#include "platform/sync/WorkerPool.h"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

int FileCount()
{
    const char* value = std::getenv("EXPORT_IMAGES_FILES");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 500;
}

// A camera-like picture: gradients, shapes and grain.
QImage Picture(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor::fromHsv((seed * 45) % 360, 120, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 45 + 120) % 360, 160, 90));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xFF000000u));
        painter.drawEllipse(random.bounded(kWidth), random.bounded(kHeight),
                            100 + random.bounded(600), 100 + random.bounded(600));
    }
    painter.end();
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth * 3; ++x)
            row[x] = uchar(std::clamp(int(row[x]) + int(random.bounded(9)) - 4, 0, 255));
    }
    return image;
}

const std::vector<std::string>& Files()
{
    static QTemporaryDir dir;
    static std::vector<std::string> files;
    if (!files.empty())
        return files;
    const std::string folder = dir.path().toStdString();
    for (int i = 0; i < 8; ++i)
        Picture(i).save(QString::fromStdString(folder + "/source" + std::to_string(i) + ".jpg"),
                        "JPEG", 92);
    for (int i = 0; i < FileCount(); ++i) {
        const std::string path = folder + "/IMG_" + std::to_string(1000 + i) + ".jpg";
        fs::create_hard_link(folder + "/source" + std::to_string(i % 8) + ".jpg", path);
        files.push_back(path);
    }
    return files;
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
    const std::string threads = std::to_string(Threads());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = out.path().toStdString() + "/e";
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::vector<std::string> args;
        if (vips)
            args = {"env", "VIPS_CONCURRENCY=" + threads, "vipsthumbnail", "--size", "1800x1200",
                    "-o",  folder + "/%s.jpg[Q=95]"};
        else
            args = {g_Self, "--export", folder};
        args.insert(args.end(), files.begin(), files.end());
        state.ResumeTiming();
        ok = bench::RunTool(args) && ok;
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

// Each item's picture is its file, read whole on the calling thread.
class FileHost : public IImagesExportHost
{
public:
    bool ok = true;
    Fetch FetchImage(const ImageExportItem& item, ImageExportSource& source) override
    {
        try {
            std::vector<std::uint8_t> buffer;
            source.image = mzrImage::DecodeImage(mzrImage::ImageInput(item.filePath, buffer));
            return Fetch::Ok;
        } catch (...) {
            ok = false;
            return Fetch::Abort;
        }
    }
    Answer WriteFailed(const std::string&, int) override
    {
        ok = false;
        return Answer::Abort;
    }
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
    FileHost host;
    std::atomic<bool> stop{false};
    const ImagesExportResult result =
        RunImagesExport(items, folder, namer, ImageExportShape::FromSettings(settings), host, stop);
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
