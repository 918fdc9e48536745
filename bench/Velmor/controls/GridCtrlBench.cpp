// Painting and scrolling the grid control, in process under the offscreen
// platform. A grid of 30 columns with one heading row and column fills a
// 1000 x 700 window; the same window is drawn for 100 rows and for 20,000
// rows, so the figures compare equal work and show whether the row count
// costs anything when only the visible cells are drawn:
// - BM_FullRepaint: the whole window drawn at once (the time per full
//   repaint);
// - BM_ScrollLine, BM_ScrollPage: one step down by a row (the drawn pixels
//   move, the uncovered strip is drawn) or a page, with the painting it
//   causes; at the bottom the grid goes back to the top outside the timing;
// - BM_ThumbJump: the thumb dragged to another place, with the repaint;
// - BM_ChooseAllRowsScrolledDown: every row chosen and then none, scrolled
//   to the bottom, with the repaint.
// The grid is built and shown before the timed loop.
#include "Velmor/controls/GridCtrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<CGridCtrl> MakeGrid(int rows)
{
    auto grid = std::make_unique<CGridCtrl>();
    grid->SetRedraw(false);
    grid->SetColumnCount(30);
    grid->SetRowCount(rows);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    for (int r = 0; r < rows; ++r) {
        grid->SetItemText(r, 0, std::to_string(r).c_str());
        for (int c = 1; c < 30; ++c) {
            if (c % 3 == 0) {
                grid->SetItemKind(r, c, GCK_REAL, 2);
                grid->SetItemFormat(r, c, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
                grid->SetItemValue(r, c, Variant(r * 1.25 + c));
            } else if (c % 7 == 0) {
                grid->SetItemKind(r, c, GCK_CHECKBOX);
                grid->SetItemValue(r, c, Variant(r % 2 == 0));
            } else {
                grid->SetItemText(r, c,
                                  ("Cell " + std::to_string(r) + "/" + std::to_string(c)).c_str());
            }
        }
    }
    grid->SetRedraw(true, true);
    grid->resize(1000, 700);
    grid->show();
    QApplication::processEvents();
    return grid;
}

void BM_FullRepaint(benchmark::State& state)
{
    auto grid = MakeGrid(int(state.range(0)));
    grid->SetScrollPosition(SB_VERT, grid->GetScrollLimit(SB_VERT) / 2);
    QApplication::processEvents();
    for (auto _ : state)
        grid->viewport()->repaint();
    const GridCellRange visible = grid->GetVisibleCellRange();
    state.counters["cells"] =
        double(visible.maxRow - visible.minRow + 1) * (visible.maxColumn - visible.minColumn + 1);
}
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

void Scroll(benchmark::State& state, std::int32_t code)
{
    auto grid = MakeGrid(int(state.range(0)));
    for (auto _ : state) {
        const std::int32_t before = grid->GetScrollPosition(SB_VERT);
        grid->OnVScroll(code);
        QApplication::processEvents();
        if (grid->GetScrollPosition(SB_VERT) == before) {
            state.PauseTiming();
            grid->OnVScroll(SB_TOP);
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

void BM_ScrollLine(benchmark::State& state)
{
    Scroll(state, SB_LINEDOWN);
}
BENCHMARK(BM_ScrollLine)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ScrollPage(benchmark::State& state)
{
    Scroll(state, SB_PAGEDOWN);
}
BENCHMARK(BM_ScrollPage)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ThumbJump(benchmark::State& state)
{
    auto grid = MakeGrid(int(state.range(0)));
    const std::int32_t limit = grid->GetScrollLimit(SB_VERT);
    std::int32_t step = 0;
    for (auto _ : state) {
        step = (step + 1) % 7;
        grid->verticalScrollBar()->setSliderPosition(limit * step / 7);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ThumbJump)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

// Every row chosen, then none, with the view scrolled to the bottom (a
// list's Select all, then a click on one row): the rows whose choice
// changed are drawn again where they are on screen.
void BM_ChooseAllRowsScrolledDown(benchmark::State& state)
{
    auto grid = MakeGrid(int(state.range(0)));
    grid->SetListMode(true);
    grid->SetScrollPosition(SB_VERT, grid->GetScrollLimit(SB_VERT));
    QApplication::processEvents();
    const std::int32_t rows = grid->GetRowCount();
    for (auto _ : state) {
        grid->SetSelectedRows(GridCellRange{1, 0, rows - 1, 0});
        grid->SetSelectedRows(GridCellRange{});
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ChooseAllRowsScrolledDown)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
