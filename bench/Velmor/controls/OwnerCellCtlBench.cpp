// Lazy drawing of the owner-drawn cell control, in process under the
// offscreen platform. 10,000 cells, 8 across and 6 down in a 1000 x 700
// window; each cell's full picture is a 400 x 300 image scaled smoothly into
// its slot (a thumbnail), its quick picture a fill and a frame. The page is
// the same in every case, so the figures compare equal work:
// - BM_FirstScreenEager: the page drawn at once with every cell complete;
// - BM_FirstScreenLazy: the same page with lazy drawing, the owner declining
//   every cell in the first pass (what the user sees first);
// - BM_LazyRest: the declined cells then drawn one per idle event until the
//   queue is empty (the rest, after the first screen).
// The control, its cells and the image are made before the timed loop.
#include "Velmor/controls/OwnerCellCtl.h"

#include "Velmor/shell/AppEvents.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

class ThumbOwner : public COwnerCellCtlOwner
{
public:
    ThumbOwner() : m_Image(400, 300, QImage::Format_RGB32)
    {
        for (int y = 0; y < m_Image.height(); ++y)
            for (int x = 0; x < m_Image.width(); ++x)
                m_Image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    bool OnDrawCell(COwnerCellCtl*, QPainter* painter, std::int32_t index, const Rect& cell,
                    const Rect&, std::int32_t pass) override
    {
        const QRect r(cell.left, cell.top, cell.Width(), cell.Height());
        painter->fillRect(r, Qt::white);
        COwnerCellCtl::DrawCellFrame(painter, cell, index != -1, false);
        if (index == -1 || pass == OCP_FIRST)
            return false;
        painter->drawImage(
            r.adjusted(4, 4, -4, -4),
            m_Image.scaled(r.size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return true;
    }

private:
    QImage m_Image;
};

std::unique_ptr<COwnerCellCtl> MakeCells(std::uint32_t style, ThumbOwner* owner,
                                         EventSource* source)
{
    auto ctl =
        std::make_unique<COwnerCellCtl>(8, 6, style | OCS_VSCROLL, owner, nullptr, 0, source);
    ctl->InsertCells(10000, nullptr);
    ctl->resize(1000, 700);
    ctl->show();
    ctl->ScrollTo(OwnerCellRef::Index(5000));
    QApplication::processEvents();
    return ctl;
}

void BM_FirstScreenEager(benchmark::State& state)
{
    ThumbOwner owner;
    EventSource source;
    auto ctl = MakeCells(0, &owner, &source);
    for (auto _ : state)
        ctl->RedrawNow();
}
BENCHMARK(BM_FirstScreenEager)->Unit(benchmark::kMillisecond);

void BM_FirstScreenLazy(benchmark::State& state)
{
    ThumbOwner owner;
    EventSource source;
    auto ctl = MakeCells(OCS_LAZYDRAW, &owner, &source);
    for (auto _ : state)
        ctl->RedrawNow();
}
BENCHMARK(BM_FirstScreenLazy)->Unit(benchmark::kMillisecond);

void BM_LazyRest(benchmark::State& state)
{
    ThumbOwner owner;
    EventSource source;
    auto ctl = MakeCells(OCS_LAZYDRAW, &owner, &source);
    std::int64_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ctl->RedrawNow();
        state.ResumeTiming();
        for (;;) {
            IdleTimeEvent idle;
            source.Fire(idle);
            if (!idle.m_More)
                break;
            ++cells;
        }
    }
    state.counters["cells"] = benchmark::Counter(double(cells), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LazyRest)->Unit(benchmark::kMillisecond);

} // namespace
