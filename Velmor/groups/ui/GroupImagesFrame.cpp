#include "Velmor/groups/ui/GroupImagesFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

const ui::MenuRegistration kMenu{
    IDR_MODE_IMAGES,
    {
        JobFileMenu(true),
        Popup("&Edit",
              {
                  Item(57642, "Select &all\tCtrl+A"),
                  Item(32811, "&Delete\tDel"),
                  Separator(),
                  Item(33003, "&Edit image ...\tCtrl+E"),
                  Item(35251, "&Refresh\tCtrl+F3"),
                  Separator(),
                  Popup("R&otate",
                        {
                            Item(35253, "90° &right (CW)\tShift+Ctrl+R"),
                            Item(35252, "90° &left (CCW)\tShift+Ctrl+L"),
                            Item(35254, "&180°\tShift+Ctrl+U"),
                            Item(35305, "Slightly right (CW)\tShift+Ctrl+Right"),
                            Item(35306, "Slightly left (CCW)\tShift+Ctrl+Left"),
                        }),
                  Popup("&Background",
                        {
                            Item(35317, "&Set ...\tCtrl+K"),
                            Item(35320, "S&et from field ...\tCtrl+Alt+K"),
                            Item(35318, "&On\tShift+Ctrl+K"),
                            Item(35319, "O&ff\tShift+Alt+K"),
                        }),
                  Popup("&Mask",
                        {
                            Item(35315, "&Set ...\tCtrl+M"),
                            Item(35321, "S&et from field ...\tCtrl+Alt+M"),
                            Item(35313, "&On\tShift+Ctrl+M"),
                            Item(35314, "O&ff\tShift+Alt+M"),
                        }),
              }),
        Popup("&View",
              {
                  Item(33011, "Show &filenames\tAlt+Shift+F"),
              }),
        Popup("&Tools",
              {
                  Item(33004, "&No image tool"),
                  Item(33005, "Select crop && &scale image tool"),
                  Item(33025, "Select c&hroma key tool"),
              }),
        Popup("&Images",
              {
                  Item(33001, "Import from &disk ...\tF3"),
                  Item(33020, "Import from hot source ..."),
                  Separator(),
                  Item(33902, "Make the selected image &primary"),
                  Item(ID_EXPORT_IMAGES, "E&xport ..."),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_IMAGES, JobModeAccelerators({
                                                  {"F3", 33001},
                                                  {"Ctrl+A", 57642},
                                                  {"Del", 32811},
                                                  {"Ctrl+E", 33003},
                                                  {"Ctrl+F3", 35251},
                                                  {"Shift+Ctrl+R", 35253},
                                                  {"Shift+Ctrl+L", 35252},
                                                  {"Shift+Ctrl+U", 35254},
                                                  {"Ctrl+Alt+Down", 35254},
                                                  {"Shift+Ctrl+Right", 35305},
                                                  {"Shift+Ctrl+Left", 35306},
                                                  {"Ctrl+K", 35317},
                                                  {"Ctrl+Alt+K", 35320},
                                                  {"Shift+Ctrl+K", 35318},
                                                  {"Shift+Alt+K", 35319},
                                                  {"Ctrl+M", 35315},
                                                  {"Ctrl+Alt+M", 35321},
                                                  {"Shift+Ctrl+M", 35313},
                                                  {"Shift+Alt+M", 35314},
                                                  {"Ctrl+Ins", 57634},
                                                  {"Shift+Ins", 57637},
                                                  {"Ctrl+Z", 57643},
                                                  {"Alt+Backspace", 57643},
                                                  {"Shift+Ctrl+Z", 57644},
                                                  {"Ctrl+Alt+1", 35322},
                                                  {"Ctrl+Alt+2", 35323},
                                                  {"Ctrl+Alt+3", 35324},
                                                  {"Ctrl+Alt+4", 35325},
                                                  {"Ctrl+Alt+A", 35326},
                                                  {"Ctrl+Alt+S", 35327},
                                                  {"Ctrl+Alt+B", 35328},
                                                  {"Ctrl+Alt+F", 35329},
                                                  {"Alt+PgDown", 35355},
                                                  {"Alt+PgUp", 35356},
                                              }));

} // namespace

CGroupImagesFrame::CGroupImagesFrame(CTheDocument* document) : m_Document(document) {}

int CGroupImagesFrame::GetModeMenuId() const
{
    return IDR_MODE_IMAGES;
}
