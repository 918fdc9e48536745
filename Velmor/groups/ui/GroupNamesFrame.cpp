#include "Velmor/groups/ui/GroupNamesFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/groups/GroupsResources.h"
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
                  Item(ID_NAMES_REMOVE_ROW, "&Remove row"),
                  Item(ID_NAMES_INSERT_POSITION, "&Insert position for name\tCtrl+I"),
                  Item(ID_NAMES_DELETE_POSITION, "&Delete name position\tCtrl+D"),
                  Item(ID_NAMES_EMPTY_POSITION, "&Empty name position\tCtrl+E"),
                  Item(ID_NAMES_MOVE_NAME_UP, "Move name &up\tShift+Ctrl+Up"),
                  Item(ID_NAMES_MOVE_NAME_DOWN, "&Move name down\tShift+Ctrl+Down"),
                  Item(ID_NAMES_MOVE_ROW_UP, "Move row up\tShift+Ctrl+Left"),
                  Item(ID_NAMES_MOVE_ROW_DOWN, "Move row down\tShift+Ctrl+Right"),
                  Item(ID_NAMES_FILL_ROW, "Fill row &with missing subjects\tCtrl+M"),
                  Separator(),
                  Item(ID_SET_COPIES, "Set &copies to print ...\tShift+Ctrl+C"),
              }),
        Popup("&View",
              {
                  Item(ID_NAMES_NEXT_GROUP_IMAGE, "&Next group image\tCtrl+PgDn"),
                  Item(ID_NAMES_PREVIOUS_GROUP_IMAGE, "&Previous group image\tCtrl+PgUp"),
              }),
        Popup("&Names",
              {
                  Item(ID_IMPORT_GROUP_NAMES, "&Import row/positions ..."),
                  Item(ID_EXPORT_GROUP_NAMES, "&Export ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_NAMES, JobModeAccelerators({
                                                 {"Ctrl+C", ID_EDIT_COPY},
                                                 {"Ctrl+Ins", ID_EDIT_COPY},
                                                 {"Ctrl+V", ID_EDIT_PASTE},
                                                 {"Shift+Ins", ID_EDIT_PASTE},
                                                 {"Shift+Del", ID_EDIT_CUT},
                                                 {"Alt+Backspace", ID_EDIT_UNDO},
                                                 {"Esc", ID_EDIT_UNDO},
                                                 {"Ctrl+I", ID_NAMES_INSERT_POSITION},
                                                 {"Ctrl+D", ID_NAMES_DELETE_POSITION},
                                                 {"Ctrl+E", ID_NAMES_EMPTY_POSITION},
                                                 {"Ctrl+M", ID_NAMES_FILL_ROW},
                                                 {"Shift+Ctrl+C", ID_SET_COPIES},
                                                 {"Shift+Ctrl+Up", ID_NAMES_MOVE_NAME_UP},
                                                 {"Shift+Ctrl+Down", ID_NAMES_MOVE_NAME_DOWN},
                                                 {"Shift+Ctrl+Left", ID_NAMES_MOVE_ROW_UP},
                                                 {"Shift+Ctrl+Right", ID_NAMES_MOVE_ROW_DOWN},
                                                 {"Ctrl+PgDown", ID_NAMES_NEXT_GROUP_IMAGE},
                                                 {"Ctrl+PgUp", ID_NAMES_PREVIOUS_GROUP_IMAGE},
                                             }));

} // namespace

CGroupNamesFrame::CGroupNamesFrame(CTheDocument* document) : m_Document(document) {}

int CGroupNamesFrame::GetModeMenuId() const
{
    return IDR_MODE_NAMES;
}
