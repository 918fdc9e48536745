// Rendering a group page: 40 portraits (1200 x 1600 pixel pictures in bitmap
// render objects inside image holes, fill mode, cropped), 8 x 10 inches at
// 300 dpi (2400 x 3000 pixels), into a picture.
//
// What is compared: the same page drawn in process, with everything made
// before the timed loop (pictures, page, target picture), once with the
// process held to one core (sched_setaffinity) and once on all cores; each
// picture is resampled once to its device size with the high-quality
// resampler, the pictures of the page together, one a core.
//
// The engine needs no QGuiApplication for this and the program starts none.
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/EngineClasses.h"
#include "engine/Renderer.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <sched.h>
#include <vector>

namespace {

using namespace mzrImage;

constexpr int kColumns = 5, kRows = 8;
constexpr double kDpi = 300;

QImage Portrait(int seed)
{
    QImage image(1200, 1600, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            const double shade = 128 + 60 * std::sin(x * 0.007 + seed) * std::cos(y * 0.005);
            p[0] = std::uint8_t(shade);
            p[1] = std::uint8_t((shade + x / 10 + seed * 7) * 0.8);
            p[2] = std::uint8_t(255 - shade + ((x / 16 + y / 16) % 2) * 10);
        }
    }
    return image;
}

ComPtr<IImage> GroupPage()
{
    auto page = CreateObject<ICompositeDocument>(CLSID_Composite);
    page.as<IImage>()->SetSize(FrameSize(UnitInch, 8, 10));
    for (int i = 0; i < kColumns * kRows; ++i) {
        auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        bitmap->AdoptImage(Portrait(i));
        auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
        render->SetBitmap(bitmap.get());
        render.as<IBitmapCrop>()->PutScale(1.1);
        auto hole = CreateObject<IHolder>(CLSID_ImageHole);
        hole->SetContent(render.as<IImage>().get());
        hole.as<IImage>()->SetFitMode(IImage::FitFill);
        const TMzrFrame frame(UnitInch, 0.8 + 1.6 * (i % kColumns), 0.65 + 1.2 * (i / kColumns),
                              1.4, 1.1);
        page->AddItem(Variant(), Bstr(), &frame, nullptr, hole.as<IImage>().get());
    }
    return page.as<IImage>();
}

void RenderGroupPage(benchmark::State& state, bool oneCore)
{
    RegisterEngineClasses();
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (oneCore) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ComPtr<IImage> page = GroupPage();
    const int w = int(8 * kDpi), h = int(10 * kDpi);
    QImage target(w, h, QImage::Format_RGB32);
    const TMzrFrame frame(UnitInch, 4, 5, 8, 10);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, w, h});
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter painter(&target);
        if (RenderToPainter(&painter, page.get(), mapping, frame, nullptr, 0, nullptr) != S_OK)
            state.SkipWithError("the page failed to render");
    }
    state.counters["pictures"] = kColumns * kRows;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    sched_setaffinity(0, sizeof all, &all);
}

void BM_GroupPage40Pictures300DpiOneCore(benchmark::State& state)
{
    RenderGroupPage(state, true);
}
void BM_GroupPage40Pictures300DpiAllCores(benchmark::State& state)
{
    RenderGroupPage(state, false);
}

BENCHMARK(BM_GroupPage40Pictures300DpiOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupPage40Pictures300DpiAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
