#include "Velmor/designer/ui/DesignFrame.h"

#include "Velmor/designer/DesignerResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

ui::MenuItem DesignerFileMenu()
{
    std::vector<ui::MenuItem> items{
        Item(ID_DESIGN_NEW, "&New\tCtrl+N"),
        Item(ID_DESIGN_OPEN, "&Open\tCtrl+O"),
        Item(ID_DESIGN_SAVE, "&Save\tCtrl+S"),
        Item(ID_DESIGN_SAVE_AS, "Save &as ..."),
        Separator(),
        Item(ID_DESIGN_OPTIONS, "Designer Opt&ions ..."),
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
                  Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
                  Item(ID_EDIT_REDO, "&Redo\tCtrl+Y"),
                  Separator(),
                  Item(ID_EDIT_CUT, "Cu&t\tCtrl+X"),
                  Item(ID_EDIT_COPY, "&Copy\tCtrl+C"),
                  Item(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
                  Item(ID_EDIT_CLEAR, "&Delete\tDel"),
              }),
        Popup("&Insert",
              {
                  Item(ID_INSERT_HOLE, "&Hole (for image)"),
                  Item(ID_INSERT_NAMES, "&Names"),
                  Item(ID_INSERT_VERTICAL_NAMES, "&Vertical names"),
                  Item(ID_INSERT_GRAPHIC, "&Graphic"),
                  Item(ID_INSERT_TEXT, "&Text"),
                  Item(ID_INSERT_CURVED_TEXT, "&Curved text"),
                  Item(ID_INSERT_BARCODE, "&Barcode"),
                  Item(ID_INSERT_LABELED_IMAGE, "&Labeled image"),
                  Item(ID_INSERT_FILL, "&Fill"),
              }),
        Popup(
            "&Object",
            {
                Item(ID_OBJECT_ATTRIBUTES, "Object &attributes ..."),
                Item(ID_SET_MASK, "Set &Mask"),
                Popup("&Effects",
                      {
                          Item(ID_EFFECTS_SET, "&Set ...\tCtrl+E"),
                          Item(ID_EFFECTS_COPY, "&Copy\tShift+Alt+E"),
                          Item(ID_EFFECTS_PASTE, "&Paste\tShift+Ctrl+E"),
                      }),
                Popup("&Order",
                      {
                          Item(ID_ORDER_UP, "&Up\tShift+Ctrl+PgUp"),
                          Item(ID_ORDER_DOWN, "&Down\tShift+Ctrl+PgDn"),
                          Item(ID_ORDER_TO_TOP, "To &Top\tShift+Ctrl+Home"),
                          Item(ID_ORDER_TO_BOTTOM, "To &Bottom\tShift+Ctrl+End"),
                      }),
                Popup("&Align",
                      {
                          Item(ID_ALIGN_LEFT, "&Left\tShift+Ctrl+L"),
                          Item(ID_ALIGN_CENTERED_VERTICALLY, "Centered &vertically\tShift+Ctrl+Y"),
                          Item(ID_ALIGN_RIGHT, "&Right\tShift+Ctrl+R"),
                          Item(ID_ALIGN_TOP, "&Top\tShift+Ctrl+T"),
                          Item(ID_ALIGN_CENTERED_HORIZONTALLY,
                               "Centered &horizontally\tShift+Ctrl+X"),
                          Item(ID_ALIGN_BOTTOM, "&Bottom\tShift+Ctrl+B"),
                      }),
                Popup("Si&ze",
                      {
                          Item(ID_SAME_WIDTH, "Same &width\tShift+Ctrl+W"),
                          Item(ID_SAME_HEIGHT, "Same &height\tShift+Ctrl+H"),
                          Item(ID_SAME_SIZE, "Same &size\tShift+Ctrl+S"),
                          Item(ID_SAME_ANGLE, "Same &angle\tShift+Ctrl+A"),
                      }),
                Popup("&Fit",
                      {
                          Item(ID_FIT_FILL, "Fil&l"),
                          Item(ID_FIT_FIT, "Fi&t"),
                          Item(ID_FIT_STRETCH, "&Stretch"),
                      }),
                Separator(),
                Item(ID_CUT_MARKS, "Cut &marks ..."),
            }),
        Popup("&View",
              {
                  Item(ID_VIEW_RULERS, "Show &Rulers"),
                  Item(ID_VIEW_CUT_MARKS, "Show &Cut Marks"),
                  Item(ID_VIEW_GRID, "Show &Grid"),
                  Item(ID_VIEW_SNAP_TO_GRID, "&Snap to Grid"),
              }),
    }};

[[maybe_unused]] const bool kKeys = ui::RegisterAccelerators(
    IDR_MODE_DESIGNER, ModeAccelerators({
                           {"Ctrl+N", ID_DESIGN_NEW},
                           {"Ctrl+O", ID_DESIGN_OPEN},
                           {"Ctrl+S", ID_DESIGN_SAVE},
                           {"Ctrl+Z", ID_EDIT_UNDO},
                           {"Ctrl+Y", ID_EDIT_REDO},
                           {"Alt+Backspace", ID_EDIT_UNDO},
                           {"Shift+Ctrl+Z", ID_EDIT_REDO},
                           {"Ctrl+X", ID_EDIT_CUT},
                           {"Shift+Del", ID_EDIT_CUT},
                           {"Ctrl+C", ID_EDIT_COPY},
                           {"Ctrl+Ins", ID_EDIT_COPY},
                           {"Ctrl+V", ID_EDIT_PASTE},
                           {"Shift+Ins", ID_EDIT_PASTE},
                           {"Del", ID_EDIT_CLEAR},
                           {"Ctrl+E", ID_EFFECTS_SET},
                           {"Shift+Alt+E", ID_EFFECTS_COPY},
                           {"Shift+Ctrl+E", ID_EFFECTS_PASTE},
                           {"Shift+Ctrl+PgUp", ID_ORDER_UP},
                           {"Shift+Ctrl+PgDown", ID_ORDER_DOWN},
                           {"Shift+Ctrl+Home", ID_ORDER_TO_TOP},
                           {"Shift+Ctrl+End", ID_ORDER_TO_BOTTOM},
                           {"Shift+Ctrl+L", ID_ALIGN_LEFT},
                           {"Shift+Ctrl+Y", ID_ALIGN_CENTERED_VERTICALLY},
                           {"Shift+Ctrl+R", ID_ALIGN_RIGHT},
                           {"Shift+Ctrl+T", ID_ALIGN_TOP},
                           {"Shift+Ctrl+X", ID_ALIGN_CENTERED_HORIZONTALLY},
                           {"Shift+Ctrl+B", ID_ALIGN_BOTTOM},
                           {"Shift+Ctrl+W", ID_SAME_WIDTH},
                           {"Shift+Ctrl+H", ID_SAME_HEIGHT},
                           {"Shift+Ctrl+S", ID_SAME_SIZE},
                           {"Shift+Ctrl+A", ID_SAME_ANGLE},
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
