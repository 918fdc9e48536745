#include "Velmor/designer/ui/DesignFrame.h"

#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

ui::MenuItem DesignerFileMenu()
{
    std::vector<ui::MenuItem> items{
        Item(33605, "&New\tCtrl+N"),
        Item(33606, "&Open\tCtrl+O"),
        Item(33607, "&Save\tCtrl+S"),
        Item(33608, "Save &as ..."),
        Separator(),
        Item(33645, "Designer Opt&ions ..."),
        Separator(),
    };
    for (ui::MenuItem& item : FileMenuTail())
        items.push_back(std::move(item));
    return Popup("&File", std::move(items));
}

const ui::MenuRegistration kMenu{
    IDR_MODE_DESIGNER,
    {
        DesignerFileMenu(),
        Popup("&Edit",
              {
                  Item(57643, "&Undo\tCtrl+Z"),
                  Item(57644, "&Redo\tCtrl+Y"),
                  Separator(),
                  Item(57635, "Cu&t\tCtrl+X"),
                  Item(57634, "&Copy\tCtrl+C"),
                  Item(57637, "&Paste\tCtrl+V"),
                  Item(57632, "&Delete\tDel"),
              }),
        Popup("&Insert",
              {
                  Item(33612, "&Hole (for image)"),
                  Item(33624, "&Names"),
                  Item(33651, "&Vertical names"),
                  Item(33609, "&Graphic"),
                  Item(33610, "&Text"),
                  Item(33652, "&Curved text"),
                  Item(33611, "&Barcode"),
                  Item(33613, "&Labeled image"),
                  Item(33653, "&Fill"),
              }),
        Popup("&Object",
              {
                  Item(33636, "Object &attributes ..."),
                  Item(33633, "Set &Mask"),
                  Popup("&Effects",
                        {
                            Item(34720, "&Set ...\tCtrl+E"),
                            Item(34721, "&Copy\tShift+Alt+E"),
                            Item(34722, "&Paste\tShift+Ctrl+E"),
                        }),
                  Popup("&Order",
                        {
                            Item(33617, "&Up\tShift+Ctrl+PgUp"),
                            Item(33616, "&Down\tShift+Ctrl+PgDn"),
                            Item(33615, "To &Top\tShift+Ctrl+Home"),
                            Item(33614, "To &Bottom\tShift+Ctrl+End"),
                        }),
                  Popup("&Align",
                        {
                            Item(33664, "&Left\tShift+Ctrl+L"),
                            Item(33668, "Centered &vertically\tShift+Ctrl+Y"),
                            Item(33665, "&Right\tShift+Ctrl+R"),
                            Item(33666, "&Top\tShift+Ctrl+T"),
                            Item(33669, "Centered &horizontally\tShift+Ctrl+X"),
                            Item(33667, "&Bottom\tShift+Ctrl+B"),
                        }),
                  Popup("Si&ze",
                        {
                            Item(33670, "Same &width\tShift+Ctrl+W"),
                            Item(33671, "Same &height\tShift+Ctrl+H"),
                            Item(33672, "Same &size\tShift+Ctrl+S"),
                            Item(33673, "Same &angle\tShift+Ctrl+A"),
                        }),
                  Popup("&Fit",
                        {
                            Item(33628, "Fil&l"),
                            Item(33629, "Fi&t"),
                            Item(33630, "&Stretch"),
                        }),
                  Separator(),
                  Item(33631, "Cut &marks ..."),
              }),
        Popup("&View",
              {
                  Item(33643, "Show &Rulers"),
                  Item(33644, "Show &Cut Marks"),
                  Item(33641, "Show &Grid"),
                  Item(33642, "&Snap to Grid"),
              }),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_DESIGNER, ModeAccelerators({
                                                    {"Ctrl+N", 33605},
                                                    {"Ctrl+O", 33606},
                                                    {"Ctrl+S", 33607},
                                                    {"Ctrl+Z", 57643},
                                                    {"Ctrl+Y", 57644},
                                                    {"Alt+Backspace", 57643},
                                                    {"Shift+Ctrl+Z", 57644},
                                                    {"Ctrl+X", 57635},
                                                    {"Shift+Del", 57635},
                                                    {"Ctrl+C", 57634},
                                                    {"Ctrl+Ins", 57634},
                                                    {"Ctrl+V", 57637},
                                                    {"Shift+Ins", 57637},
                                                    {"Del", 57632},
                                                    {"Ctrl+E", 34720},
                                                    {"Shift+Alt+E", 34721},
                                                    {"Shift+Ctrl+E", 34722},
                                                    {"Shift+Ctrl+PgUp", 33617},
                                                    {"Shift+Ctrl+PgDown", 33616},
                                                    {"Shift+Ctrl+Home", 33615},
                                                    {"Shift+Ctrl+End", 33614},
                                                    {"Shift+Ctrl+L", 33664},
                                                    {"Shift+Ctrl+Y", 33668},
                                                    {"Shift+Ctrl+R", 33665},
                                                    {"Shift+Ctrl+T", 33666},
                                                    {"Shift+Ctrl+X", 33669},
                                                    {"Shift+Ctrl+B", 33667},
                                                    {"Shift+Ctrl+W", 33670},
                                                    {"Shift+Ctrl+H", 33671},
                                                    {"Shift+Ctrl+S", 33672},
                                                    {"Shift+Ctrl+A", 33673},
                                                }));

} // namespace

CDesignFrame::CDesignFrame(CTheDocument* document, int templateKind)
    : m_Document(document), m_TemplateKind(templateKind)
{
}

int CDesignFrame::GetModeMenuId() const
{
    return IDR_MODE_DESIGNER;
}
