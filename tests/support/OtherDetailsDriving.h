#pragma once
// The other-details view driven as a user does: the job's own details shown
// and the value cell of one field made the grid's focus cell.
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/subjects/ui/OtherDetailsView.h"

#include <cstdint>
#include <string>

namespace testsupport {

// The row of the field named name among the job's own details, scrolled into
// view with its value cell focused; 0 when the grid shows no such field.
inline std::int32_t FocusFileDetailValue(COtherDetailsView& other, const std::string& name)
{
    other.ShowFileDetails();
    CGridCtrl& grid = other.GetGrid();
    std::int32_t row = 0;
    for (std::int32_t r = 1; r < grid.GetRowCount(); ++r)
        if (grid.GetItemText(r, 1) == name)
            row = r;
    if (row > 0) {
        grid.EnsureVisible(row, 2);
        grid.SetFocusCell(row, 2);
    }
    return row;
}

} // namespace testsupport
