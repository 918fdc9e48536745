// Adding rows below a selection, in process on the data model alone (no
// window is drawn), as an import does while every row of the grid is chosen:
// a grid of 10,000 rows of 6 columns, every row and cell of it selected, takes
// 1,000 rows more at its end. Each iteration adds its rows to a grid made
// outside the timing.
#include "Velmor/controls/GridModel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<CGridModel> MakeSelectedRows(int rows)
{
    auto grid = std::make_unique<CGridModel>();
    grid->SetColumnCount(6);
    grid->SetRowCount(rows + 1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetSelectedRange(GridCellRange{1, 1, rows, 5});
    for (int r = 1; r <= rows; ++r)
        grid->SetRowSelected(r, true);
    return grid;
}

void BM_AddRowsBelowASelection(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = MakeSelectedRows(10000);
        state.ResumeTiming();
        for (int r = 0; r < 1000; ++r)
            benchmark::DoNotOptimize(grid->InsertRow("added"));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRowsBelowASelection)->Unit(benchmark::kMillisecond);

} // namespace
