// Dragging on the designer canvas, in process under the offscreen platform:
// a 10 x 8 inch page of 50 objects (fills and texts) in a 1280 x 800 canvas.
// - BM_DragMove: one object pressed and moved one pixel per iteration, each
//   move written to the page and the canvas painted as the screen shows it.
// - BM_PagePaint: the whole page drawn again (what a move would cost
//   without the cached page), for comparison.
#include "Velmor/designer/ui/DesignCanvas.h"
#include "engine/DesignKinds.h"
#include "bench/support/WindowBench.h"
#include "engine/Text.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>

using namespace mzrImage;

namespace {

class Owner : public CImageCompositeCtrlUser
{
};

struct Page
{
    ComPtr<ICompositeDocument> page;
    Owner owner;
    std::unique_ptr<CImageCompositeCtrl> canvas;

    Page()
    {
        page = CreateObject<ICompositeDocument>(CLSID_Composite);
        page.as<IImage>()->SetSize(FrameSize(UnitInch, 10, 8));
        for (int i = 0; i < 50; ++i) {
            const TMzrFrame frame(UnitInch, 0.6 + (i % 10) * 0.95, 0.6 + (i / 10) * 1.5, 0.8, 1.1,
                                  (i % 7) * 0.05);
            ComPtr<IImage> object;
            if (i % 2) {
                auto text = CreateObject<IText>(CLSID_TextObject);
                text->SetText(Bstr(u"Object text"), -1);
                object = text.as<IImage>();
            } else {
                auto fill = CreateObject<IImage>(CLSID_Fill);
                fill.as<IFill>()->PutColors(RGB(40 + i * 4, 90, 160), RGB(200, 120 + i, 60));
                object = fill;
            }
            page->AddItem(Variant(), Bstr(), &frame, nullptr, object.get());
        }
        canvas = std::make_unique<CImageCompositeCtrl>(&owner);
        canvas->resize(1280, 800);
        canvas->show();
        QApplication::processEvents();
        canvas->SetComposite(page.get());
        canvas->RenderPicture();
    }

    void Send(QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
};

// Made at the first use, gone before the application object.
std::unique_ptr<Page> g_Page;

Page& ThePage()
{
    if (!g_Page)
        g_Page = std::make_unique<Page>();
    return *g_Page;
}

void BM_DragMove(benchmark::State& state)
{
    Page& p = ThePage();
    const Rect r = p.canvas->GetItemList()
                       ->GetItem(Variant::FromI4(23))
                       ->GetDisplayFrame()
                       .GetBoundingFrame()
                       .GetRect();
    const QPoint start((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    p.Send(QEvent::MouseButtonPress, start);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // Back and forth over 200 pixels.
        const int dx = (step / 200) % 2 ? 200 - step % 200 : step % 200;
        p.Send(QEvent::MouseMove, start + QPoint(dx, dx / 3));
        benchmark::DoNotOptimize(p.canvas->RenderPicture());
    }
    p.Send(QEvent::MouseButtonRelease, start);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_PagePaint(benchmark::State& state)
{
    Page& p = ThePage();
    for (auto _ : state) {
        p.canvas->UpdateGrid(); // drops the cached page
        benchmark::DoNotOptimize(p.canvas->RenderPicture());
    }
}
BENCHMARK(BM_PagePaint)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWindowBenchmarks(argc, argv, [] { g_Page.reset(); });
}
