#include "Velmor/subjects/ui/DetailsFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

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
                  Item(57642, "Select &all\tCtrl+A"),
                  Item(32811, "&Delete\tDel"),
                  Separator(),
                  Item(34008, "D&uplicate ...\tCtrl+D"),
                  Item(34003, "Set &home folder\tCtrl+H"),
                  Separator(),
                  Item(35304, "&Populate field ..."),
                  Item(35316, "Change field &case ..."),
              }),
        Popup("F&older",
              {
                  Item(33501, "&New\tCtrl+F"),
                  Item(32815, "&Rename"),
              }),
        Popup("&Details",
              {
                  Item(ID_IMPORT_TEXT_FILE, "&Import text file ...\tCtrl+I"),
                  Item(ID_FIELDS, "&Fields ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_DETAILS, JobModeAccelerators({
                                                   {"Ctrl+A", 57642},
                                                   {"Ctrl+D", 34008},
                                                   {"Ctrl+H", 34003},
                                                   {"Ctrl+F", 33501},
                                                   {"Ctrl+I", ID_IMPORT_TEXT_FILE},
                                               }));

} // namespace

CDetailsFrame::CDetailsFrame(CTheDocument* document) : m_Document(document) {}

int CDetailsFrame::GetModeMenuId() const
{
    return IDR_MODE_DETAILS;
}
