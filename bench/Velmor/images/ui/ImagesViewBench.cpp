// The images view with a job of 2,000 images (drafts of 640 x 480), in
// process under the offscreen platform, the view 1280 x 800 with 6 x 4 cells:
// - BM_OpenToFirstScreen: the job opened from its file (in the page cache)
//   with the view already made and active, until every cell of the first
//   screen shows its thumbnail (the loads run in the background; the view
//   is repainted as they arrive). The view is made and the job closed
//   outside the timing.
// - BM_ScrollTopToBottom: the view paged down from the top to the bottom,
//   each page repainted at once and then given one frame (16 ms) of event
//   handling for the thumbnails that arrive, as a user paging steadily would
//   see it. Counters: the longest and the mean repaint, the repaints during
//   which a picture was read on the view's own thread (frames that waited
//   for a decode), and the cells that showed their background at the first
//   paint of their page because their thumbnail was still loading. The
//   fastest of 20 draft reads is given beside them for scale.
// The job is made once and saved before any timing.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "bench/Velmor/images/ui/ImagesViewSetUp.h"
#include "bench/support/WindowBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using mzrImage::IBitmap;

namespace {

constexpr int kImages = 2000;
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A camera-sized draft with detail, so that it does not compress to nothing.
ComPtr<IBitmap> Draft(int n)
{
    QImage image(640, 480, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((n * 47) % 360, 140, 210));
    QPainter p(&image);
    for (int i = 0; i < 40; ++i) {
        p.setPen(QColor::fromHsv((n * 47 + i * 9) % 360, 200, 120 + i * 3));
        p.drawEllipse(QPoint(320 + (i * 37) % 200 - 100, 240 + (i * 53) % 160 - 80), 20 + i * 4,
                      10 + i * 5);
    }
    p.end();
    auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

// The job of kImages images, made once; empty when it could not be made.
const std::string& Job()
{
    static QTemporaryDir dir;
    static std::string job;
    if (!job.empty())
        return job;
    const std::string path = dir.path().toStdString() + "/images.hvj";
    ComPtr<IStorage> root;
    if (StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()) != S_OK)
        return job;
    CTheDocument doc;
    doc.AttachJob(root, path, false);
    std::vector<ComPtr<IBitmap>> drafts;
    for (int i = 0; i < 16; ++i)
        drafts.push_back(Draft(i));
    for (int i = 0; i < kImages; ++i) {
        const std::string id =
            doc.Images().StoreNewImage(drafts[std::size_t(i % 16)].get(), true, {}).id;
        doc.Images().InsertImage(-1, id, "IMG_" + std::to_string(1000 + i) + ".JPG", false, {});
    }
    doc.WriteJobFile();
    doc.GetRootStorage()->Commit(STGC_DEFAULT);
    doc.ClearJob();
    job = path;
    return job;
}

// Pictures read on the thread that paints.
std::atomic<long> g_ForegroundReads = 0;

std::unique_ptr<CGroupImagesView> MakeView(CTheDocument& doc)
{
    const std::thread::id painter = std::this_thread::get_id();
    return bench::MakeImagesView(doc, [&doc, painter](const std::string& id) {
        if (std::this_thread::get_id() == painter)
            ++g_ForegroundReads;
        return doc.Images().ReadImageBitmap(id, false);
    });
}

int CellsWithoutThumbnail(CGroupImagesView& view)
{
    COwnerCellCtl& list = view.GetList();
    const int end = std::min(list.GetCellCount(), list.GetFirstVisible() + list.GetCellsPerPage());
    int missing = 0;
    for (int i = list.GetFirstVisible(); i < end; ++i)
        missing += view.HasThumbnail(view.GetCellImageId(i)) ? 0 : 1;
    return missing;
}

void BM_OpenToFirstScreen(benchmark::State& state)
{
    if (Job().empty()) {
        state.SkipWithError("the job could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CTheDocument doc;
        auto view = MakeView(doc);
        state.ResumeTiming();
        if (!doc.OpenJob(Job(), false)) {
            state.SkipWithError("open failed");
            break;
        }
        view->GetList().repaint();
        while (!bench::ScreenComplete(*view)) {
            view->GetThumbnailLoader().WaitIdle();
            QApplication::processEvents();
        }
        view->GetList().repaint();
        state.PauseTiming();
        if (view->GetList().GetCellCount() != kImages)
            state.SkipWithError("not every image has a cell");
        view.reset();
        doc.CloseJob();
        state.ResumeTiming();
    }
    state.counters["images"] = kImages;
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollTopToBottom(benchmark::State& state)
{
    CTheDocument doc;
    if (Job().empty() || !doc.OpenJob(Job(), false)) {
        state.SkipWithError("the job could not be made or opened");
        return;
    }
    // The fastest read of a draft, for scale.
    double decode = 1e9;
    {
        const SharedStringVector ids = doc.Images().GetImageIds();
        for (int i = 0; i < 20; ++i) {
            const auto start = std::chrono::steady_clock::now();
            doc.Images().ReadImageBitmap(ids.GetAt(std::size_t(i)), false);
            decode = std::min(decode, bench::MillisecondsSince(start));
        }
    }
    double longest = 0, total = 0;
    long frames = 0, waitingFrames = 0, placeholders = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = MakeView(doc);
        COwnerCellCtl& list = view->GetList();
        state.ResumeTiming();
        for (;;) {
            const long readsBefore = g_ForegroundReads;
            const auto start = std::chrono::steady_clock::now();
            list.repaint();
            const double ms = bench::MillisecondsSince(start);
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
            waitingFrames += g_ForegroundReads != readsBefore ? 1 : 0;
            placeholders += CellsWithoutThumbnail(*view);
            // One frame of event handling: arriving thumbnails are drawn.
            QElapsedTimer frame;
            frame.start();
            while (frame.elapsed() < 16)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!list.HasLaterPage())
                break;
            list.PageDown();
        }
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["draft_read_ms"] = decode;
    state.counters["longest_repaint_ms"] = longest;
    state.counters["mean_repaint_ms"] = frames ? total / double(frames) : 0;
    state.counters["frames"] = double(frames) / runs;
    state.counters["frames_waiting_for_a_decode"] = double(waitingFrames) / runs;
    state.counters["placeholder_cells"] = double(placeholders) / runs;
    doc.CloseJob();
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWindowBenchmarks(argc, argv);
}
