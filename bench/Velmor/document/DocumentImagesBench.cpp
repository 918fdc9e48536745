// Job images in the job file, both sides in process, set-up outside the timed
// loop:
// - opening a job of N images (its list and every other element) and reading
//   the drafts of its first 100 images, for N = 200 and N = 2,000: how opening
//   grows with the number of images;
// - storing 100 final bitmaps of 24 megapixels (6000 x 4000) with their drafts
//   (the default draft budget of 2 MiB) and saving the job.
#include "ArchiveValues.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QFile>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A camera-like picture: smooth shading with fine grain, so that it does not
// compress to nothing.
ComPtr<IBitmap> Picture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random(std::uint32_t(seed) + 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 9) - 4;
            row[3 * x] = std::uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
            row[3 * x + 2] = std::uint8_t(std::clamp((seed * 40) % 256 + grain, 0, 255));
        }
    }
    auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

// A saved job of `count` images, each with a 320 x 240 draft.
void MakeJob(const std::string& path, int count)
{
    ComPtr<IStorage> root;
    StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
    CTheDocument doc;
    doc.AttachJob(root, path, false);
    doc.ApplyProperties({0, 2048});
    std::vector<ComPtr<IBitmap>> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(Picture(320, 240, i));
    ImagesList list;
    for (int i = 0; i < count; ++i) {
        ImageRecord record;
        record.id =
            doc.Images()
                .StoreNewImage(pictures[std::size_t(i % 8)].get(), true, ImageImportProcessing())
                .id;
        record.number = i + 1;
        record.file = "C:\\Jobs\\Spring\\IMG_" + std::to_string(1000 + i) + ".JPG";
        record.flags = ImageRecord::FlagFileLinked;
        list.Add(record);
    }
    doc.WriteJobFile();
    {
        mzr::TArchiveStream ar(
            doc.OpenChildStream(doc.Images().OpenImagesStorage().get(), "@List", true).get());
        WriteArchiveWord(ar, 0x0100);
        WriteImagesList(ar, list, true);
        ar.TruncateAtPosition();
    }
    doc.GetRootStorage()->Commit(STGC_DEFAULT);
    doc.ClearJob();
}

void BM_OpenJobAndReadFirstDrafts(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/job.hvj";
    const int count = int(state.range(0));
    MakeJob(path, count);
    for (auto _ : state) {
        ComPtr<IStorage> root;
        StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put());
        CTheDocument doc;
        doc.LoadJob(root, path, true);
        for (std::int32_t i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(doc.Images().ReadImageBitmap(
                doc.Images().GetImagesList().GetAt(std::uint32_t(i)).id, false));
        doc.ClearJob();
    }
    state.counters["images"] = count;
}
BENCHMARK(BM_OpenJobAndReadFirstDrafts)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Store100Finals24Megapixels(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/job.hvj";
    ComPtr<IBitmap> source = Picture(6000, 4000, 1);
    for (auto _ : state) {
        ComPtr<IStorage> root;
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
        CTheDocument doc;
        doc.AttachJob(root, path, false);
        doc.ApplyProperties({0, 2048});
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(
                doc.Images().StoreNewImage(source.get(), false, ImageImportProcessing()));
        doc.WriteJobFile();
        doc.ClearJob();
    }
    state.counters["megapixels"] = 24;
}
BENCHMARK(BM_Store100Finals24Megapixels)->Unit(benchmark::kMillisecond)->Iterations(1);

// Save as of an opened job of 2,000 images into a new file, and over another
// job: the whole job is copied and written into the file that takes the name.
void BM_SaveAsOfAnOpenedJob(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/job.hvj";
    const std::string target = dir.path().toStdString() + "/saved.hvj";
    MakeJob(path, 2000);
    const bool over = state.range(0) != 0;
    ui::ModalHook answer([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {target}};
        return ui::ModalAnswer{IDOK, {}};
    });
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QString::fromStdString(target));
        if (over)
            QFile::copy(QString::fromStdString(path), QString::fromStdString(target));
        CTheDocument doc;
        doc.OpenJob(path, false);
        doc.SetNotes("changed");
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc.SaveJobAs());
        state.PauseTiming();
        doc.CloseJob();
        state.ResumeTiming();
    }
    state.counters["images"] = 2000;
}
BENCHMARK(BM_SaveAsOfAnOpenedJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
