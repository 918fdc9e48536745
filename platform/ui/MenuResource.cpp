/*
 * Keeps menus and accelerator tables in process-wide maps by resource id, and searches and trims
 * menus. Loading copies the resource out under the table's lock, so a caller can change its menu
 * without touching the registered one. A second store with its own lock lists context menus and
 * the commands that code sends; a context menu enters the menu table first and this list
 * afterwards.
 */
#include "platform/ui/MenuResource.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace ui {
namespace {

// Registrations run during static initialisation, so the tables are
// function-local statics.
template <class T>
struct ResourceTable
{
    std::mutex lock;
    std::map<UINT, T> byId;
};

// Each resource type has its own table, so one id can name both a menu and an accelerator table.
template <class T>
ResourceTable<T>& Table()
{
    static ResourceTable<T> table;
    return table;
}

template <class T>
bool Register(const char* kind, UINT id, T value)
{
    auto& table = Table<T>();
    std::scoped_lock guard(table.lock);
    if (!table.byId.emplace(id, std::move(value)).second) {
        std::fprintf(stderr, "%s resource %u registered twice; the first one stays\n", kind, id);
        return false;
    }
    return true;
}

template <class T>
std::optional<T> Load(UINT id)
{
    auto& table = Table<T>();
    std::scoped_lock guard(table.lock);
    auto found = table.byId.find(id);
    if (found == table.byId.end())
        return std::nullopt;
    // The copy is made before guard releases the lock.
    return found->second;
}

// Appends ids depth first, an item before its pop-up's contents. Separators and pop-ups add no id
// of their own, and an id that occurs twice is listed twice.
void CollectIds(const Menu& menu, std::vector<UINT>& ids)
{
    for (const MenuItem& item : menu) {
        if (item.id != 0)
            ids.push_back(item.id);
        CollectIds(item.popup, ids);
    }
}

} // namespace

bool RegisterMenu(UINT id, Menu menu)
{
    return Register("Menu", id, std::move(menu));
}

bool RegisterAccelerators(UINT id, AcceleratorTable table)
{
    return Register("Accelerator", id, std::move(table));
}

namespace {

struct SenderLists
{
    std::mutex lock;
    std::vector<UINT> contextMenus;
    std::vector<std::pair<UINT, std::string>> byCode;
};

SenderLists& Senders()
{
    static SenderLists lists;
    return lists;
}

} // namespace

bool RegisterContextMenu(UINT id, Menu menu)
{
    // A refused duplicate is not listed, so the list does not name an id twice.
    if (!RegisterMenu(id, std::move(menu)))
        return false;
    SenderLists& lists = Senders();
    std::scoped_lock guard(lists.lock);
    lists.contextMenus.push_back(id);
    return true;
}

std::vector<UINT> ContextMenuIds()
{
    SenderLists& lists = Senders();
    std::scoped_lock guard(lists.lock);
    return lists.contextMenus;
}

void RegisterCommandSenders(std::string who, std::initializer_list<UINT> ids)
{
    SenderLists& lists = Senders();
    std::scoped_lock guard(lists.lock);
    for (const UINT id : ids)
        lists.byCode.emplace_back(id, who);
}

std::vector<std::pair<UINT, std::string>> CommandsSentByCode()
{
    SenderLists& lists = Senders();
    std::scoped_lock guard(lists.lock);
    return lists.byCode;
}

std::optional<Menu> LoadMenu(UINT id)
{
    return Load<Menu>(id);
}

std::optional<AcceleratorTable> LoadAccelerators(UINT id)
{
    return Load<AcceleratorTable>(id);
}

// An erased item takes its pop-up with it, while a pop-up that merely loses its last item stays.
// Id 0 would match every separator and pop-up, so pass real command ids.
bool DeleteMenuItem(Menu& menu, UINT id)
{
    bool deleted = false;
    for (auto it = menu.begin(); it != menu.end();) {
        if (it->id == id) {
            // erase returns the following item, so this path must not advance the iterator again.
            it = menu.erase(it);
            deleted = true;
            continue;
        }
        // The recursive call stands first so that it runs even when deleted is already true.
        deleted = DeleteMenuItem(it->popup, id) || deleted;
        ++it;
    }
    return deleted;
}

bool HasMenuItem(const Menu& menu, UINT id)
{
    for (const MenuItem& item : menu)
        if (item.id == id || HasMenuItem(item.popup, id))
            return true;
    return false;
}

std::vector<UINT> MenuCommandIds(const Menu& menu)
{
    std::vector<UINT> ids;
    CollectIds(menu, ids);
    return ids;
}

} // namespace ui
