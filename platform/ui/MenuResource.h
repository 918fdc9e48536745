#pragma once
// Menus and accelerator tables by resource id, kept as plain data so that the
// frames can assemble, trim and test them without widgets; the user interface
// builds Qt menus and shortcuts from them. Each subsystem registers its own
// resources in its resource header, as it does its strings:
//
//   inline const MenuRegistration kMyMenu{
//       IDR_MY_MODE, {Popup("&File", {Item(ID_FILE_NEW, "&New\tCtrl+N")})}};
//   inline const AcceleratorRegistration kMyKeys{IDR_MY_MODE, {{"Ctrl+N", ID_FILE_NEW}}};
//
// Menu texts keep their "&" mnemonics and the "\t" before the key text.
#include "platform/types.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// One item of a menu: a command (id not 0), a separator (id 0, no text, no
// children) or a pop-up (children; its id is 0).
struct MenuItem
{
    UINT id = 0;
    std::string text;
    std::vector<MenuItem> popup;

    bool IsSeparator() const { return id == 0 && text.empty() && popup.empty(); }
    bool IsPopup() const { return !popup.empty() || (id == 0 && !text.empty()); }
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

inline MenuItem Item(UINT id, std::string text)
{
    return MenuItem{id, std::move(text), {}};
}
inline MenuItem Separator()
{
    return MenuItem{};
}
inline MenuItem Popup(std::string text, std::vector<MenuItem> items)
{
    return MenuItem{0, std::move(text), std::move(items)};
}

// A menu bar or a menu: its items in order.
using Menu = std::vector<MenuItem>;

// One accelerator: a key in Qt's portable key-sequence text ("F4", "Ctrl+N",
// "Shift+Ctrl+N", "Alt+Backspace") and the command it sends.
struct Accelerator
{
    std::string key;
    UINT id;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};
using AcceleratorTable = std::vector<Accelerator>;

// Registration; a second registration of an id keeps the first and reports
// the clash on stderr (false).
bool RegisterMenu(UINT id, Menu menu);
bool RegisterAccelerators(UINT id, AcceleratorTable table);

class MenuRegistration
{
public:
    MenuRegistration(UINT id, std::initializer_list<MenuItem> items)
    {
        RegisterMenu(id, Menu(items));
    }
};
class AcceleratorRegistration
{
public:
    AcceleratorRegistration(UINT id, std::initializer_list<Accelerator> keys)
    {
        RegisterAccelerators(id, AcceleratorTable(keys));
    }
};

// A menu that a view shows on a right click (or the menu key) over it: a
// menu resource that is also listed among the context menus, so that the
// checks of what sends each command find it.
bool RegisterContextMenu(UINT id, Menu menu);
class ContextMenuRegistration
{
public:
    ContextMenuRegistration(UINT id, std::initializer_list<MenuItem> items)
    {
        RegisterContextMenu(id, Menu(items));
    }
};
// The ids of the registered context menus.
std::vector<UINT> ContextMenuIds();

// Commands that code sends of its own, from keys or clicks that a view
// handles itself rather than through an accelerator table: declared beside
// that code with a word on who sends them, for the same checks.
void RegisterCommandSenders(std::string who, std::initializer_list<UINT> ids);
class CommandSendersRegistration
{
public:
    CommandSendersRegistration(std::string who, std::initializer_list<UINT> ids)
    {
        RegisterCommandSenders(std::move(who), ids);
    }
};
// Each declared command with who sends it.
std::vector<std::pair<UINT, std::string>> CommandsSentByCode();

// A copy of the resource; nothing when no resource has the id.
std::optional<Menu> LoadMenu(UINT id);
std::optional<AcceleratorTable> LoadAccelerators(UINT id);

// Deletes every item with the command id in menu and its pop-ups; true when
// one was deleted.
bool DeleteMenuItem(Menu& menu, UINT id);
// Whether menu or one of its pop-ups has an item with the command id.
bool HasMenuItem(const Menu& menu, UINT id);
// Every command id of menu and its pop-ups, in menu order.
std::vector<UINT> MenuCommandIds(const Menu& menu);

} // namespace ui
