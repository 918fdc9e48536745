/*
 * Routes command ids to handlers registered in each target's map, and keeps a locked set of live
 * targets from which the handled commands can be listed. ExecuteCommand first brings the command's
 * state up to date through UpdateCommandUI, then sends the command itself; both go through
 * OnCmdMsg.
 */
#include "platform/ui/CommandTarget.h"

#include <mutex>

namespace ui {
namespace {

// The targets alive now, so that the handled commands can be listed.
struct LiveTargets
{
    std::mutex lock;
    std::set<const CCmdTarget*> targets;
};

// Built on first use, so a target constructed during static initialization finds it ready, and it
// outlives such a target.
LiveTargets& Live()
{
    static LiveTargets live;
    return live;
}

} // namespace

CCmdTarget::CCmdTarget()
{
    LiveTargets& live = Live();
    std::scoped_lock guard(live.lock);
    live.targets.insert(this);
}

CCmdTarget::~CCmdTarget()
{
    LiveTargets& live = Live();
    std::scoped_lock guard(live.lock);
    live.targets.erase(this);
}

std::set<UINT> CCmdTarget::HandledCommands() const
{
    std::set<UINT> ids;
    // Entries that only update the UI have no command function and add no ids.
    for (const Entry& entry : m_Map)
        if (entry.command)
            for (UINT id = entry.first; id <= entry.last && id >= entry.first; ++id)
                ids.insert(id);
    return ids;
}

std::set<UINT> CommandsWithHandlers()
{
    LiveTargets& live = Live();
    std::scoped_lock guard(live.lock);
    std::set<UINT> ids;
    for (const CCmdTarget* target : live.targets)
        ids.merge(target->HandledCommands());
    return ids;
}

// An entry that covers id but lacks the wanted function does not end the search: break leaves only
// the switch. So a command and its update handler can be separate entries, in either order.
bool CCmdTarget::OnCmdMsg(UINT id, CommandCode code, CCmdUI* ui)
{
    // The first matching entry of the wanted kind wins, as in a message map.
    for (const Entry& entry : m_Map) {
        if (id < entry.first || id > entry.last)
            continue;
        switch (code) {
        case CommandCode::Command:
            if (entry.command) {
                entry.command(id);
                return true;
            }
            break;
        case CommandCode::Query:
            if (entry.command)
                return true;
            break;
        case CommandCode::UpdateUI:
            if (entry.update && ui) {
                entry.update(*ui);
                return true;
            }
            break;
        }
    }
    return false;
}

void CCmdTarget::OnCommand(UINT id, std::function<void()> handler)
{
    m_Map.push_back({id, id, [h = std::move(handler)](UINT) { h(); }, {}});
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    m_Map.push_back({first, last, std::move(handler), {}});
}

void CCmdTarget::OnUpdateCommand(UINT id, std::function<void(CCmdUI&)> handler)
{
    m_Map.push_back({id, id, {}, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler)
{
    m_Map.push_back({first, last, {}, std::move(handler)});
}

void UpdateCommandUI(CCmdTarget& root, CCmdUI& ui)
{
    // An update handler has the last word on the state; the default below is for commands without
    // one.
    if (root.OnCmdMsg(ui.GetID(), CommandCode::UpdateUI, &ui))
        return;
    // Query finds a command handler without running it, so a command nobody handles is disabled.
    ui.Enable(root.OnCmdMsg(ui.GetID(), CommandCode::Query, nullptr));
}

// False means either that the command is disabled or that no handler took it.
bool ExecuteCommand(CCmdTarget& root, UINT id)
{
    CCmdUI state(id);
    UpdateCommandUI(root, state);
    if (!state.IsEnabled())
        return false;
    return root.OnCmdMsg(id, CommandCode::Command, nullptr);
}

} // namespace ui
