// Output pictures for printing: 100 images of 24 megapixels (6000 x 4000),
// each linked to its file (one JPEG made in the set-up, which every image
// names), with a fine rotation of 2 degrees and an intensity correction, made
// by the document and resampled to print size (10 x 8 inches at 300 dpi,
// 3000 x 2400). The same work twice, in process: confined to one core, and on
// every core (the engine splits its row work over the cores). The file stays
// in the page cache for both.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sched.h>

#include <random>
#include <string>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr int kImages = 100;

// A camera-like picture: smooth shading with fine grain.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 9) - 4;
            row[3 * x] = std::uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
            row[3 * x + 2] = std::uint8_t(std::clamp(120 + grain, 0, 255));
        }
    }
    return image;
}

struct Job
{
    QTemporaryDir dir;
    CTheDocument doc;
    std::vector<std::string> ids;

    Job()
    {
        const std::string picture = dir.filePath("picture.jpg").toStdString();
        Picture(6000, 4000).save(QString::fromStdString(picture), "JPEG", 90);
        const std::string path = dir.filePath("job.hvj").toStdString();
        ComPtr<IStorage> root;
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
        doc.AttachJob(root, path, false);
        // One draft for all: only the output pictures are timed.
        auto draft = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        draft->AdoptImage(Picture(300, 200));
        const auto stored = doc.Images().StoreNewImage(draft.get(), true, {});
        doc.Images().InsertImage(-1, stored.id, picture, true, {});
        doc.Images().AddImageRotation(stored.id, 20);
        doc.Images().SetImageColorCorrection(stored.id, {0, 0, 0, 10, 0, 0});
        ids.push_back(stored.id);
        while (int(ids.size()) < kImages)
            ids.push_back(doc.Images().DuplicateImage(stored.id, false));
    }
};

Job& TheJob()
{
    static Job job;
    return job;
}

void MakeOutputs(benchmark::State& state, bool oneCore)
{
    Job& job = TheJob();
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (oneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    for (auto _ : state) {
        for (const std::string& id : job.ids) {
            ComPtr<IBitmap> out = job.doc.Images().GetOutputImageBitmap(id);
            out->Resample(3000, 2400, 24);
            benchmark::DoNotOptimize(out.get());
        }
    }
    sched_setaffinity(0, sizeof all, &all);
    state.counters["images"] = kImages;
}

void BM_OutputBitmapsOneCore(benchmark::State& state)
{
    MakeOutputs(state, true);
}
void BM_OutputBitmapsAllCores(benchmark::State& state)
{
    MakeOutputs(state, false);
}

} // namespace

BENCHMARK(BM_OutputBitmapsOneCore)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OutputBitmapsAllCores)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
