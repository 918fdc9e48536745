// The Image Corrections bar's intensity moved over one image imported from a
// 24 MP camera picture (6000 x 4000), shown in one cell of a 1280 x 800
// images view under the offscreen platform:
// - BM_IntensityToRepaintedCell: from a new value in the intensity edit (as
//   the slider's popup sets it) until the cell is repainted with the picture
//   corrected by it: the value stored, a turn of the event loop, the cell's
//   picture made again from the image's draft in the background and the
//   cell painted. The values walk up and down the range, so every step is a
//   change. Goal: under 30 ms. Counters: the mean time since the value at
//   the end of each phase (set_ms, events_ms, loaded_ms, painted_ms), and
//   for scale the mean read of the draft and the fastest correction of it.
// The job is made once before any timing. The folder's main is in
// ImagesViewBench.cpp.
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageCache.h"
#include "Velmor/images/ui/ImageCorrectDlg.h"
#include "bench/support/WindowBench.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A camera-sized picture with detail everywhere.
ComPtr<IBitmap> CameraPicture()
{
    QImage image(6000, 4000, QImage::Format_RGB888);
    image.fill(QColor(180, 150, 120));
    QPainter p(&image);
    for (int i = 0; i < 400; ++i) {
        p.setPen(QPen(QColor::fromHsv(i * 37 % 360, 180, 90 + i % 150), 9));
        p.drawEllipse(QPoint((i * 733) % 6000, (i * 419) % 4000), 80 + i % 300, 60 + i % 250);
    }
    p.end();
    auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

void BM_IntensityToRepaintedCell(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/camera.hvj";
    ComPtr<IStorage> root;
    if (StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()) != S_OK) {
        state.SkipWithError("the job could not be made");
        return;
    }
    CTheDocument doc;
    doc.AttachJob(root, path, false);
    const std::string id = doc.Images().StoreNewImage(CameraPicture().get(), false, {}).id;
    doc.Images().InsertImage(-1, id, "IMG_0001.JPG", false, {});

    CGroupImagesView view(&doc);
    ArrangeSettings& arrange = view.GetArrange();
    arrange = {};
    arrange.Arrange = 0;
    view.resize(1280, 800);
    view.show();
    view.SetActive(true);
    view.SetMode(CGroupImagesView::ModeAll);
    view.OnFileOpen();
    QApplication::processEvents();
    view.SelectImage(id);
    CImageCorrectDlg bar(&doc);
    if (bar.GetMode() != CImageCorrectDlg::ModeOneImage) {
        state.SkipWithError("the image is not selected");
        return;
    }
    CSliderButton& intensity = bar.GetEdit(CImageCorrectDlg::Intensity);
    COwnerCellCtl& list = view.GetList();
    list.RedrawNow();
    view.WaitForThumbnails();

    int value = 0, step = 1;
    double phases[4] = {};
    for (auto _ : state) {
        value += step;
        if (value == 40 || value == -40)
            step = -step;
        const auto start = std::chrono::steady_clock::now();
        intensity.SetSliderValue(value);
        phases[0] += bench::MillisecondsSince(start);
        // The event loop's turn before the picture arrives (it paints what
        // the change made out of date), then the arrival and its paint.
        QApplication::processEvents();
        phases[1] += bench::MillisecondsSince(start);
        view.WaitForThumbnails();
        phases[2] += bench::MillisecondsSince(start);
        list.RedrawNow();
        phases[3] += bench::MillisecondsSince(start);
        state.PauseTiming();
        if (doc.Images().GetImageColorCorrection(id).intensity != value || !view.HasThumbnail(id))
            state.SkipWithError("the value did not reach the cell");
        state.ResumeTiming();
    }
    // For scale: the mean of 10 reads of the image's draft (what a step
    // would cost if it read the draft again).
    double read = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        doc.Images().ReadImageBitmap(id, false);
        read += bench::MillisecondsSince(start) / 10;
    }
    state.counters["draft_read_ms"] = read;
    // And the fastest making of the corrected picture from the draft.
    double make = 1e9;
    for (int i = 0; i < 10; ++i) {
        const ComPtr<IBitmap> draft = doc.Images().ReadImageBitmap(id, false);
        const auto start = std::chrono::steady_clock::now();
        ImageCache cache(1);
        cache.Put(id, draft.get(), {0, 0, 0, 10 + i, 0, 0}, {}, 0);
        cache.GetImage(id, true);
        make = std::min(make, bench::MillisecondsSince(start));
    }
    state.counters["correct_ms"] = make;
    const char* names[] = {"set_ms", "events_ms", "loaded_ms", "painted_ms"};
    for (int i = 0; i < 4; ++i)
        state.counters[names[i]] = phases[i] / double(state.iterations());
    state.counters["draft_width"] = double(doc.Images().ReadImageBitmap(id, false)->GetWidth());
}
BENCHMARK(BM_IntensityToRepaintedCell)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
