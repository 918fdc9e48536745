// The chroma-key tool of the images view on one 24-megapixel green-screen
// portrait (6000 x 4000, the synthetic scene of the keyer's tests enlarged),
// stored in a job with its draft; the view 1280 x 800, the image selected,
// the chroma-key tool on:
// - BM_AutoComputeAndApply24MP: the bar's auto-compute Apply (the key made
//   from the image's draft and given to the image, one undo step), then the
//   keyed full-size picture as output makes it (the final read, keyed).
//   Counters: the two parts apart.
// - BM_RekeyAfterFactorChange: a change of the auto-compute factors as the
//   bar's page previews it, until the cell shows the new key: the preview key
//   from the draft and the thumbnail keyed again. Counters: the pixels the
//   thumbnail reader decoded per change (the draft's, never the full size's).
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/shell/AppOptions.h"
#include "bench/support/WindowBench.h"
#include "tests/support/ScreenPictures.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct Scene
{
    QTemporaryDir dir;
    ComPtr<IStorage> root;
    CTheDocument doc;
    std::string id;
    std::unique_ptr<CGroupImagesView> view;
    std::atomic<std::int64_t> decodedPixels{0};
};

Scene& TheScene()
{
    static Scene* scene = [] {
        auto* s = new Scene;
        const std::string path = s->dir.path().toStdString() + "/key.hvj";
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, s->root.put());
        s->doc.AttachJob(s->root, path, false);
        const screen::Picture small = screen::MakePicture({0.2f, 0.66f, 0.3f}, 600, 400);
        const QImage big =
            small.rgb.scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888);
        auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        bitmap->AdoptImage(big);
        s->id = s->doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
        s->doc.Images().InsertImage(-1, s->id, {}, false, {});
        CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
        s->view = std::make_unique<CGroupImagesView>(&s->doc);
        s->view->SetThumbnailReader([s](const std::string& id) {
            ComPtr<IBitmap> draft = s->doc.Images().ReadImageBitmap(id, false);
            if (draft)
                s->decodedPixels += std::int64_t(draft->GetWidth()) * draft->GetHeight();
            return draft;
        });
        s->view->resize(1280, 800);
        s->view->SetActive(true);
        s->view->SetMode(CGroupImagesView::ModeAll);
        s->view->OnFileOpen();
        s->view->show();
        s->view->SelectImage(s->id);
        s->view->SetPrimatteOp(keyer::OpAutoCompute);
        return s;
    }();
    return *scene;
}

void BM_AutoComputeAndApply24MP(benchmark::State& state)
{
    Scene& s = TheScene();
    double apply = 0, output = 0;
    float factor = 0;
    for (auto _ : state) {
        // A new factor each run, so that no preview key is at hand.
        factor = factor > 0.2f ? 0 : factor + 0.01f;
        const auto start = std::chrono::steady_clock::now();
        s.view->FirePrimatteEvent(PrimatteAutoComputeValues(factor, 0, false));
        s.view->FirePrimatteEvent(PrimatteAutoComputeValues(factor, 0, true));
        const auto applied = std::chrono::steady_clock::now();
        const ComPtr<IBitmap> keyed = s.doc.Images().GetOutputImageBitmap(s.id);
        benchmark::DoNotOptimize(keyed.get());
        apply += bench::MillisecondsSince(start) - bench::MillisecondsSince(applied);
        output += bench::MillisecondsSince(applied);
    }
    const double runs = double(state.iterations());
    state.counters["apply_ms"] = apply / runs;
    state.counters["keyed_output_ms"] = output / runs;
}
BENCHMARK(BM_AutoComputeAndApply24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The image's cell painted as the view paints it.
void PaintCell(Scene& s)
{
    QImage cell(400, 300, QImage::Format_RGB32);
    QPainter painter(&cell);
    s.view->DrawKeyedCellImage(&painter, Rect{0, 0, 400, 300}, s.id, true);
}

void BM_RekeyAfterFactorChange(benchmark::State& state)
{
    Scene& s = TheScene();
    PaintCell(s);
    s.view->WaitForThumbnails();
    float factor = 0;
    s.decodedPixels = 0;
    for (auto _ : state) {
        factor = factor > 0.2f ? 0 : factor + 0.01f;
        s.view->FirePrimatteEvent(PrimatteAutoComputeValues(factor, 0.05f, false));
        PaintCell(s);
        s.view->WaitForThumbnails();
        PaintCell(s);
    }
    state.counters["decoded_pixels_per_change"] =
        double(s.decodedPixels.load()) / double(state.iterations());
}
BENCHMARK(BM_RekeyAfterFactorChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
