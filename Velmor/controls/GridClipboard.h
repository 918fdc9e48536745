#pragma once
// Cut, copy and paste of cell texts for the grids of a pane: the commands go
// to whichever of its grids should act (the one with the keyboard focus),
// and are greyed while none would. The pane offers its commands to this
// target after its own.
#include "platform/ui/CommandTarget.h"

#include <functional>

class CGridCtrl;

class CGridClipboard : public ui::CCmdTarget
{
public:
    // The grid the commands act on now; null for none.
    using GridFinder = std::function<CGridCtrl*()>;

    explicit CGridClipboard(GridFinder grid);

    // The finder for one grid: that grid while it has the focus.
    static GridFinder WhileFocused(CGridCtrl& grid);

private:
    GridFinder m_Grid;
};
