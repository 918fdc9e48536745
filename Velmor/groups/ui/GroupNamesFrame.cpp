#include "Velmor/groups/ui/GroupNamesFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

const ui::MenuRegistration kMenu{
    IDR_MODE_NAMES,
    {
        JobFileMenu(true),
        Popup("&Edit",
              {
                  Item(33804, "&Remove row"),
                  Item(33801, "&Insert position for name\tCtrl+I"),
                  Item(33802, "&Delete name position\tCtrl+D"),
                  Item(33803, "&Empty name position\tCtrl+E"),
                  Item(33807, "Move name &up\tShift+Ctrl+Up"),
                  Item(33808, "&Move name down\tShift+Ctrl+Down"),
                  Item(33809, "Move row up\tShift+Ctrl+Left"),
                  Item(33810, "Move row down\tShift+Ctrl+Right"),
                  Item(33813, "Fill row &with missing subjects\tCtrl+M"),
                  Separator(),
                  Item(34704, "Set &copies to print ...\tShift+Ctrl+C"),
              }),
        Popup("&View",
              {
                  Item(33805, "&Next group image\tCtrl+PgDn"),
                  Item(33806, "&Previous group image\tCtrl+PgUp"),
              }),
        Popup("&Names",
              {
                  Item(ID_IMPORT_GROUP_NAMES, "&Import row/positions ..."),
                  Item(ID_EXPORT_GROUP_NAMES, "&Export ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_NAMES, JobModeAccelerators({
                                                 {"Ctrl+C", 57634},
                                                 {"Ctrl+Ins", 57634},
                                                 {"Ctrl+V", 57637},
                                                 {"Shift+Ins", 57637},
                                                 {"Shift+Del", 57635},
                                                 {"Alt+Backspace", 57643},
                                                 {"Esc", 57643},
                                                 {"Ctrl+I", 33801},
                                                 {"Ctrl+D", 33802},
                                                 {"Ctrl+E", 33803},
                                                 {"Ctrl+M", 33813},
                                                 {"Shift+Ctrl+C", 34704},
                                                 {"Shift+Ctrl+Up", 33807},
                                                 {"Shift+Ctrl+Down", 33808},
                                                 {"Shift+Ctrl+Left", 33809},
                                                 {"Shift+Ctrl+Right", 33810},
                                                 {"Ctrl+PgDown", 33805},
                                                 {"Ctrl+PgUp", 33806},
                                             }));

} // namespace

CGroupNamesFrame::CGroupNamesFrame(CTheDocument* document) : m_Document(document) {}

int CGroupNamesFrame::GetModeMenuId() const
{
    return IDR_MODE_NAMES;
}
