/*
 * Binds the cut, copy and paste commands to grid methods. A table pairs a command with the test
 * that enables it and the method that runs it; both handlers ask the finder anew when called, so
 * the grid they act on may change between calls.
 */
#include "Velmor/controls/GridClipboard.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/ShellResources.h"

CGridClipboard::CGridClipboard(GridFinder grid) : m_Grid(std::move(grid))
{
    const struct
    {
        UINT id;
        bool (CGridCtrl::*can)() const;
        void (CGridCtrl::*run)();
    } commands[] = {
        {ID_EDIT_CUT, &CGridCtrl::CanCut, &CGridCtrl::OnEditCut},
        {ID_EDIT_COPY, &CGridCtrl::CanCopy, &CGridCtrl::OnEditCopy},
        {ID_EDIT_PASTE, &CGridCtrl::CanPaste, &CGridCtrl::OnEditPaste},
    };
    for (const auto& command : commands) {
        // The method pointers are captured by value because the table is gone once the constructor
        // returns.
        OnCommand(command.id, [this, run = command.run] {
            if (CGridCtrl* grid = m_Grid())
                (grid->*run)();
        });
        OnUpdateCommand(command.id, [this, can = command.can](ui::CCmdUI& ui) {
            CGridCtrl* grid = m_Grid();
            ui.Enable(grid && (grid->*can)());
        });
    }
}

CGridClipboard::GridFinder CGridClipboard::WhileFocused(CGridCtrl& grid)
{
    // The finder holds a reference, so the grid must outlive it.
    return [&grid]() -> CGridCtrl* { return grid.hasFocus() ? &grid : nullptr; };
}
