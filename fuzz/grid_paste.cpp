// Pastes arbitrary text (as the clipboard or a drop hands it over) into a
// small grid with a read-only cell and typed columns, at a cell the first
// byte picks. The paste must keep within the grid, leave the read-only cell
// as it was, say it pasted exactly when a cell took a field, and the
// selection it leaves must copy back out as text and as a block.
#include "Velmor/controls/GridModel.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    CGridModel grid;
    grid.SetColumnCount(5);
    grid.SetRowCount(6);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (std::int32_t column = 1; column < 5; ++column)
        grid.SetItemKind(2, column, column + 1); // choice, text value, integer, real
    grid.SetItemText(3, 3, "kept");
    grid.SetItemReadOnly(3, 3, true);
    const std::int32_t row = 1 + data[0] % 5;
    const std::int32_t column = 1 + (data[0] / 5) % 4;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    grid.SetSelectedRange(GridCellRange{1, 1, 5, 4});
    grid.SetModified(false);
    if (grid.PasteText(row, column, text) != grid.GetModified())
        std::abort();
    if (grid.GetRowCount() != 6 || grid.GetColumnCount() != 5 || grid.GetItemText(3, 3) != "kept" ||
        grid.GetModified(3, 3))
        std::abort();
    grid.SetSelectedRange(GridCellRange{1, 1, 5, 4});
    const std::optional<GridTextBlock> block = grid.GetSelectionBlock();
    if (!grid.GetSelectionText() || !block || block->size() != 5)
        std::abort();
    grid.PasteBlock(1, 1, *block);
    if (grid.GetItemText(3, 3) != "kept")
        std::abort();
    grid.SortByColumn(column, data[0] & 1);
    return 0;
}
