#pragma once
// Commands by number: menu items, accelerators and tool-bar buttons send a
// command id; a chain of command targets offers it to each target's command
// map until one handles it. Before a menu is shown, each of its items asks the
// same chain for its state (enabled, check mark, text). Widget-free: the
// document's command map lives here too.
#include "platform/types.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

// The state of one command's item, filled by update handlers.
class CCmdUI
{
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}

    void Enable(bool on = true) { m_Enabled = on; }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1) { m_Checked = check != 0; }
    void SetText(const std::string& text) { m_Text = text; }

    UINT GetID() const { return m_nID; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsChecked() const { return m_Checked; }
    const std::optional<std::string>& GetText() const { return m_Text; }

private:
    UINT m_nID;
    bool m_Enabled = true;
    bool m_Checked = false;
    std::optional<std::string> m_Text;
};

// What a routed call asks of a target.
enum class CommandCode
{
    Command,  // run the handler
    UpdateUI, // run the update handler on the CCmdUI
    Query,    // only say whether a command handler exists
};

// A target with a command map. Derived classes fill the map in their
// constructors and override OnCmdMsg to pass commands on to other targets.
class CCmdTarget
{
public:
    CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget();

    // Offers the command to this target's map; true when the map has a handler
    // of the kind asked for (and, for Command and UpdateUI, ran it). ui is
    // used only for UpdateUI.
    virtual bool OnCmdMsg(UINT id, CommandCode code, CCmdUI* ui);

    // The ids this target's map has a command handler for (each id of a
    // range).
    std::set<UINT> HandledCommands() const;

protected:
    void OnCommand(UINT id, std::function<void()> handler);
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void OnUpdateCommand(UINT id, std::function<void(CCmdUI&)> handler);
    void OnUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI&)> handler);

private:
    struct Entry
    {
        UINT first;
        UINT last;
        std::function<void(UINT)> command;
        std::function<void(CCmdUI&)> update;
    };
    std::vector<Entry> m_Map;
};

// Every command id that some target alive now has a command handler for:
// what the program can run, for the checks that each such command has a
// menu item, key, button or context menu that sends it.
std::set<UINT> CommandsWithHandlers();

// The state of command id as the chain from root sees it: the update handler
// decides when one exists; otherwise the command is enabled exactly when some
// target has a handler for it (commands nobody handles are greyed).
void UpdateCommandUI(CCmdTarget& root, CCmdUI& ui);

// Runs command id through the chain from root when its state allows it (an
// accelerator of a greyed command does nothing). True when a handler ran.
bool ExecuteCommand(CCmdTarget& root, UINT id);

} // namespace ui
