// Sorting the grid's rows, in process on the data model alone (no window is
// drawn). The same 20,000 rows of 6 columns are sorted by a text column and
// by an integer column; every comparison reads the cells' texts again and,
// for the integer column, parses them, so the figures compare the two keys
// over equal work. Each timed sort reverses the order the previous one left
// (descending, then ascending, ...), so every pass starts from the rows in
// the opposite order; the grid is built and sorted once before the timed
// loop.
#include "Velmor/controls/GridModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<CGridModel> MakeRows(int rows)
{
    auto grid = std::make_unique<CGridModel>();
    grid->SetColumnCount(6);
    grid->SetRowCount(rows + 1);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    GridItem integer;
    integer.mask = GIM_KIND;
    integer.kind = GCK_INTEGER;
    grid->SetColumnTemplate(2, integer);
    for (int r = 1; r <= rows; ++r) {
        const int key = (r * 7919) % rows; // a fixed shuffle
        grid->SetItemText(r, 1, ("Name " + std::to_string(key)).c_str());
        grid->SetItemText(r, 2, std::to_string(key).c_str());
        for (int c = 3; c < 6; ++c)
            grid->SetItemText(r, c, ("Cell " + std::to_string(c)).c_str());
    }
    return grid;
}

void BM_SortRows(benchmark::State& state)
{
    auto grid = MakeRows(20000);
    const std::int32_t column = std::int32_t(state.range(0));
    bool ascending = true;
    grid->SortByColumn(column, ascending);
    for (auto _ : state) {
        ascending = !ascending;
        benchmark::DoNotOptimize(grid->SortByColumn(column, ascending));
    }
}
// Argument: the column, 1 text, 2 integer.
BENCHMARK(BM_SortRows)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
