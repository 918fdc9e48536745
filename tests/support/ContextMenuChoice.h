#pragma once
// Stands in for the user at a context menu: records what the menu offered
// (each command with its enabled state) and chooses one command from it.
#include "platform/ui/ui/QtMenus.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <map>

namespace testsupport {

struct ContextMenuChoice
{
    std::map<UINT, bool> offered;
    UINT choose = 0;
    int shown = 0;

    // For ui::ContextMenuChooserScope.
    ui::ContextMenuChooser Chooser()
    {
        return [this](QMenu& menu, const QPoint&) -> QAction* {
            ++shown;
            offered.clear();
            std::function<void(QMenu&)> walk = [&](QMenu& m) {
                for (QAction* action : m.actions())
                    if (action->menu())
                        walk(*action->menu());
                    else if (const UINT id = ui::CommandIdOf(action))
                        offered[id] = action->isEnabled();
            };
            walk(menu);
            return ui::FindCommandAction(menu, choose);
        };
    }
    bool Enabled(UINT id) const
    {
        const auto found = offered.find(id);
        return found != offered.end() && found->second;
    }
};

} // namespace testsupport
