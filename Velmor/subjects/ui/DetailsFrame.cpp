#include "Velmor/subjects/ui/DetailsFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/subjects/SubjectsResources.h"

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

const ui::MenuRegistration kMenu{
    IDR_MODE_DETAILS,
    {
        JobFileMenu(false),
        Popup("&Edit",
              {
                  Item(ID_EDIT_SELECT_ALL, "Select &all\tCtrl+A"),
                  Item(ID_DELETE, "&Delete\tDel"),
                  Separator(),
                  Item(ID_DUPLICATE, "D&uplicate ...\tCtrl+D"),
                  Item(ID_SET_HOME_FOLDER, "Set &home folder\tCtrl+H"),
                  Separator(),
                  Item(ID_POPULATE_FIELD, "&Populate field ..."),
                  Item(ID_CHANGE_FIELD_CASE, "Change field &case ..."),
              }),
        Popup("F&older",
              {
                  Item(ID_FOLDER_NEW, "&New\tCtrl+F"),
                  Item(ID_RENAME, "&Rename"),
              }),
        Popup("&Details",
              {
                  Item(ID_IMPORT_TEXT_FILE, "&Import text file ...\tCtrl+I"),
                  Item(ID_FIELDS, "&Fields ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_DETAILS, JobModeAccelerators({
                                                   {"Ctrl+A", ID_EDIT_SELECT_ALL},
                                                   {"Ctrl+D", ID_DUPLICATE},
                                                   {"Ctrl+H", ID_SET_HOME_FOLDER},
                                                   {"Ctrl+F", ID_FOLDER_NEW},
                                                   {"Ctrl+I", ID_IMPORT_TEXT_FILE},
                                               }));

} // namespace

CDetailsFrame::CDetailsFrame(CTheDocument* document) : m_Document(document) {}

int CDetailsFrame::GetModeMenuId() const
{
    return IDR_MODE_DETAILS;
}
