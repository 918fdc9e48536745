/*
 * Builds the menu and accelerator pieces that the modes share, and completes the menus later.
 * JobFileMenu looks up each document command while it builds; a command not registered by then
 * leaves an item with an id and no text. That empty text is the mark by which NameDocumentItems
 * later finds the item and either names it or drops it. The accelerator functions only append, so
 * the mode keys come first and the caller's own keys last.
 */
#include "Velmor/shell/ui/ModeMenus.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/shell/ShellResources.h"

namespace {

// A command of the document's map by its menu text (empty for a command that
// nothing registered).
ui::MenuItem DocumentItem(UINT id)
{
    const std::optional<DocumentCommand> found = FindDocumentCommand(id);
    return ui::Item(id, found ? found->menuText : "");
}

} // namespace

void NameDocumentItems(std::vector<ui::MenuItem>& items)
{
    bool dropped = false;
    for (auto item = items.begin(); item != items.end();) {
        if (item->IsPopup()) {
            // A pop-up stays even when all its items are dropped; only its contents are treated.
            NameDocumentItems(item->popup);
        } else if (item->id != 0 && item->text.empty()) {
            const std::optional<DocumentCommand> found = FindDocumentCommand(item->id);
            if (!found || !found->menuText || *found->menuText == '\0') {
                // erase returns the item after the dropped one, so the loop must continue without
                // the increment below or it would skip that item.
                item = items.erase(item);
                dropped = true;
                continue;
            }
            item->text = found->menuText;
        }
        ++item;
    }
    // Only a drop can bring two separators together here, so a list that lost nothing keeps its
    // separators as they were.
    if (dropped)
        RemoveDoubledSeparators(items);
}

void RemoveDoubledSeparators(std::vector<ui::MenuItem>& items)
{
    // The index stays put after an erase, so a run of three separators shrinks to one. Writing i +
    // 1 < size rather than i < size - 1 keeps an empty list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < items.size();) {
        if (items[i].IsSeparator() && items[i + 1].IsSeparator())
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i + 1));
        else
            ++i;
    }
}

std::vector<ui::MenuItem> FileMenuTail()
{
    return {
        ui::Item(ID_OPTIONS, "Opt&ions ..."),
        ui::Item(ID_COLOR_MANAGEMENT, "Color management ..."),
        ui::Item(ID_WORKSPACES, "&Workspaces ..."),
        ui::Separator(),
        // Replaced by the recent files when the menu opens.
        ui::Item(ID_FILE_MRU_FILE1, "Recent File"),
        ui::Separator(),
        ui::Item(ID_APP_EXIT, "E&xit"),
    };
}

ui::MenuItem JobFileMenu(bool withSendToLab)
{
    std::vector<ui::MenuItem> items{
        DocumentItem(ID_FILE_NEW),
        DocumentItem(ID_FILE_NEW_FROM),
        DocumentItem(ID_FILE_OPEN),
        DocumentItem(ID_FILE_CLOSE),
        DocumentItem(ID_FILE_CLOSE_COMPACT),
        ui::Separator(),
        DocumentItem(ID_FILE_SAVE),
        DocumentItem(ID_FILE_SAVE_AS),
        ui::Separator(),
        DocumentItem(ID_FILE_PROPERTIES),
        DocumentItem(ID_NOTES),
        DocumentItem(ID_ASPECT_RATIOS),
        ui::Separator(),
        DocumentItem(ID_FILE_PRINT),
        DocumentItem(ID_FILE_PRINT_SETUP),
        ui::Separator(),
    };
    if (withSendToLab) {
        // Each id of the range gets its own item under the same text; the separator after them
        // closes the group, and TrimMenu has to deal with both.
        for (UINT id = ID_SEND_TO_LAB_FIRST; id <= ID_SEND_TO_LAB_LAST; ++id)
            items.push_back(ui::Item(id, "Send to &lab ..."));
        items.push_back(ui::Separator());
    }
    for (ui::MenuItem& item : FileMenuTail())
        items.push_back(std::move(item));
    return ui::Popup("&File", std::move(items));
}

ui::AcceleratorTable ModeAccelerators(std::initializer_list<ui::Accelerator> own)
{
    ui::AcceleratorTable table{
        {"F4", ID_MODE_DETAILS},    {"F5", ID_MODE_IMAGES},   {"F6", ID_MODE_NAMES},
        {"F7", ID_MODE_FORM_PAGES}, {"F8", ID_MODE_DESIGNER},
    };
    table.insert(table.end(), own.begin(), own.end());
    return table;
}

ui::AcceleratorTable WithClipboardAccelerators(ui::AcceleratorTable table)
{
    table.insert(table.end(), {
                                  {"Ctrl+X", ID_EDIT_CUT},
                                  {"Shift+Del", ID_EDIT_CUT},
                                  {"Ctrl+C", ID_EDIT_COPY},
                                  {"Ctrl+Ins", ID_EDIT_COPY},
                                  {"Ctrl+V", ID_EDIT_PASTE},
                                  {"Shift+Ins", ID_EDIT_PASTE},
                              });
    return table;
}

ui::AcceleratorTable JobModeAccelerators(std::initializer_list<ui::Accelerator> own)
{
    // The caller's keys are appended below instead of being passed on here, which keeps them
    // behind the File keys.
    ui::AcceleratorTable table = ModeAccelerators({
        {"Ctrl+N", ID_FILE_NEW},
        {"Shift+Ctrl+N", ID_FILE_NEW_FROM},
        {"Ctrl+O", ID_FILE_OPEN},
        {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+P", ID_FILE_PRINT},
    });
    table.insert(table.end(), own.begin(), own.end());
    return table;
}
