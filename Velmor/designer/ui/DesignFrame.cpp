/*
 * Defines the designer's menu, shortcuts and command strings, and the frame that holds the design
 * view, the tool bars and the current template. The menu, keys and strings are registered by
 * static objects before any frame exists, while the frame's constructor binds the file and version
 * commands to their handlers. New and Open take the same path: ask about unsaved changes, obtain a
 * design, then install it through SetTemplate, which hands it to the tool bar and the view and
 * deletes the one before. The frame also enlists with the application for events, through which
 * idle time refreshes its buttons and an exit can be stopped.
 */
#include "Velmor/designer/ui/DesignFrame.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignerStrings.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/designer/ui/DesignNewDlg.h"
#include "Velmor/designer/ui/DesignOptionsDlg.h"
#include "Velmor/designer/ui/DesignToolsBar.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QToolBar>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

// Builds the File menu in a vector, not in a braced list like the other menus, because its last
// items come from FileMenuTail and are appended behind the closing separator.
ui::MenuItem DesignerFileMenu()
{
    std::vector<ui::MenuItem> items{
        Item(ID_DESIGN_NEW, "&New\tCtrl+N"),
        Item(ID_DESIGN_OPEN, "&Open\tCtrl+O"),
        Item(ID_DESIGN_SAVE, "&Save\tCtrl+S"),
        Item(ID_DESIGN_SAVE_AS, "Save &as ..."),
        Item(ID_DESIGN_PROPERTIES, "File &Properties ..."),
        Separator(),
        Item(ID_DESIGN_MAKE_VERSIONS, "&Different Orientation Versions"),
        Item(ID_DESIGN_KEEP_VERSION, "Sa&me Orientation Version"),
        Item(ID_DESIGN_VERSION1, "&Horizontal Version"),
        Item(ID_DESIGN_VERSION2, "&Vertical Version"),
        Separator(),
        Item(ID_DESIGN_OPTIONS, "Designer Opt&ions ..."),
        Separator(),
    };
    for (ui::MenuItem& item : FileMenuTail())
        items.push_back(std::move(item));
    return Popup("&File", std::move(items));
}

// The menu and the accelerators below are registered under the same id, which GetModeMenuId
// returns. The key named after a tab is part of the label; the keys themselves are listed in
// kKeys, so a changed shortcut needs an edit in both places.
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

// The variable exists so that the registration runs during static initialisation; nothing reads
// it, hence maybe_unused. Undo and redo have a second key each, Alt+Backspace and Shift+Ctrl+Z,
// which the menu does not show.
[[maybe_unused]] const bool kKeys = ui::RegisterAccelerators(
    IDR_MODE_DESIGNER, WithClipboardAccelerators(ModeAccelerators({
                           {"Ctrl+N", ID_DESIGN_NEW},
                           {"Ctrl+O", ID_DESIGN_OPEN},
                           {"Ctrl+S", ID_DESIGN_SAVE},
                           {"Ctrl+Z", ID_EDIT_UNDO},
                           {"Ctrl+Y", ID_EDIT_REDO},
                           {"Alt+Backspace", ID_EDIT_UNDO},
                           {"Shift+Ctrl+Z", ID_EDIT_REDO},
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
                       })));

// Each string holds two texts parted by a newline: first the full description, then the short
// name.
const StringTableRegistration kFrameStrings{
    {ID_DESIGN_MAKE_VERSIONS, "Set different versions depending on the orientation of the source "
                              "image\nDifferent Orientation Versions"},
    {ID_DESIGN_KEEP_VERSION, "Discard the different versions depending on the orientation of the "
                             "source image\nSame Orientation Version"},
    {ID_DESIGN_VERSION1, "Open the version for horizontal source images\nHorizontal Version"},
    {ID_DESIGN_VERSION2, "Open the version for vertical source images\nVertical Version"},
    {ID_DESIGN_PROPERTIES, "Edit file properties\nFile Properties"},
};

constexpr const char* kBarsSection = "Design Frame\\Bars\\";

} // namespace

// A text "Card" gives the application's name followed by " - Card"; an empty text gives the name
// alone, without a trailing dash. A null window is ignored.
void SetMainWindowTitle(QWidget* window, const std::string& text)
{
    if (!window)
        return;
    std::string title = LoadString(IDS_APPLICATION_NAME);
    if (!text.empty())
        title += " - " + text;
    window->setWindowTitle(QString::fromStdString(title));
}

CDesignFrame::CDesignFrame(CTheDocument* document, int templateKind)
    : m_Document(document), m_TemplateKind(templateKind)
{
    CreateToolBars();
    m_View = new CDesignImageView(document, this);
    setCentralWidget(m_View);

    // Comes after the bars and the view are made, because a stored layout can only be put back on
    // bars that exist.
    RestoreLayout(kBarsSection);

    OnCommand(ID_DESIGN_NEW, [this] { OnNew(); });
    OnCommand(ID_DESIGN_OPEN, [this] { OnOpen(); });
    OnCommand(ID_DESIGN_SAVE, [this] { OnSave(); });
    OnCommand(ID_DESIGN_SAVE_AS, [this] { OnSaveAs(); });
    OnCommand(ID_DESIGN_OPTIONS, [this] { OnOptions(); });
    OnCommand(ID_DESIGN_PROPERTIES, [this] {
        if (CDesignTemplate* design = GetTemplate())
            CDesignPropertiesDlg(*design, this).exec();
    });
    OnUpdateCommand(ID_DESIGN_PROPERTIES,
                    [this](ui::CCmdUI& state) { state.Enable(GetTemplate() != nullptr); });
    // Shared by Save and Save as: there must be a template, and it must be open.
    const auto open = [this](ui::CCmdUI& state) {
        const CDesignTemplate* design = GetTemplate();
        state.Enable(design && design->IsOpen());
    };
    OnUpdateCommand(ID_DESIGN_SAVE, open);
    OnUpdateCommand(ID_DESIGN_SAVE_AS, open);

    // The orientation versions; a failure is reported as New reports one.
    const auto versions = [this](bool twins) {
        // Makes an update handler for one state of the twins. versions(false) enables a command
        // while the design could have twins but has none, which suits making them; versions(true)
        // enables it while they exist, which suits dropping one or switching. The flag is captured
        // by value, because the handler runs long after this call has returned.
        return [this, twins](ui::CCmdUI& state) {
            const CDesignTemplate* design = GetTemplate();
            state.Enable(design && design->CanHaveTwins() && design->HasTwins() == twins);
        };
    };
    OnCommand(ID_DESIGN_MAKE_VERSIONS,
              [this] { RunReportingErrorsAndGoOn([this] { GetTemplate()->MakeVersions(); }); });
    OnUpdateCommand(ID_DESIGN_MAKE_VERSIONS, versions(false));
    OnCommand(ID_DESIGN_KEEP_VERSION, [this] {
        // The version that is current when the command runs is the one that stays.
        RunReportingErrorsAndGoOn([this] {
            CDesignTemplate* design = GetTemplate();
            if (design->IsVersion1Current())
                design->KeepVersion1();
            else
                design->KeepVersion2();
        });
    });
    OnUpdateCommand(ID_DESIGN_KEEP_VERSION, versions(true));
    OnCommand(ID_DESIGN_VERSION1,
              [this] { RunReportingErrorsAndGoOn([this] { GetTemplate()->SelectVersion1(); }); });
    // Applies the common enabling rule, then adds the check mark. versions is captured by value
    // since it is a local of the constructor. The mark does not depend on HasTwins, so it can
    // stand on a disabled item.
    OnUpdateCommand(ID_DESIGN_VERSION1, [this, versions](ui::CCmdUI& state) {
        versions(true)(state);
        const CDesignTemplate* design = GetTemplate();
        state.SetCheck(design && design->CanHaveTwins() && design->IsVersion1Current());
    });
    OnCommand(ID_DESIGN_VERSION2,
              [this] { RunReportingErrorsAndGoOn([this] { GetTemplate()->SelectVersion2(); }); });
    OnUpdateCommand(ID_DESIGN_VERSION2, [this, versions](ui::CCmdUI& state) {
        versions(true)(state);
        const CDesignTemplate* design = GetTemplate();
        state.SetCheck(design && design->CanHaveTwins() && design->IsVersion2Current());
    });

    // Enlisted only now that the view, the bars and the handlers are in place, since OnEvent can
    // be called from here on.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    UpdateToolBar();
}

// Leaves the event source first, so that no event reaches a frame being taken down. Unsaved
// changes are not asked about here; that belongs to the ExitingEvent, which comes while the exit
// can still be stopped.
CDesignFrame::~CDesignFrame()
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
    if (CDesignTemplate* design = GetTemplate())
        design->Close();
    // Detaches the closed template from the bar and the view and deletes it. Both widgets are
    // still alive, as Qt deletes children only in the base class destructor.
    SetTemplate(nullptr);
}

void CDesignFrame::CreateToolBars()
{
    // One row makes one bar. An entry {0, nullptr} carries no command and stands between two
    // groups of buttons.
    const struct
    {
        const char* name;
        int resource;
        std::vector<ToolBarButton> buttons;
    } bars[] = {
        {"Main", 581, {{ID_DESIGN_NEW, "New"}, {ID_DESIGN_OPEN, "Open"}, {ID_DESIGN_SAVE, "Save"}}},
        {"Components",
         521,
         {{ID_INSERT_HOLE, "Hole"},
          {ID_INSERT_NAMES, "Names"},
          {ID_INSERT_VERTICAL_NAMES, "Vertical names"},
          {0, nullptr},
          {ID_INSERT_GRAPHIC, "Graphic"},
          {ID_INSERT_FILL, "Fill"},
          {ID_INSERT_TEXT, "Text"},
          {ID_INSERT_CURVED_TEXT, "Curved text"},
          {ID_INSERT_BARCODE, "Barcode"},
          {0, nullptr},
          {ID_INSERT_LABELED_IMAGE, "Labeled image"}}},
        {"Tools",
         520,
         {{ID_VIEW_RULERS, "Rulers"},
          {ID_VIEW_CUT_MARKS, "Cut marks"},
          {ID_VIEW_GRID, "Grid"},
          {ID_VIEW_SNAP_TO_GRID, "Snap"},
          {0, nullptr},
          {ID_ORDER_UP, "Up"},
          {ID_ORDER_DOWN, "Down"},
          {ID_ORDER_TO_TOP, "To top"},
          {ID_ORDER_TO_BOTTOM, "To bottom"},
          {0, nullptr},
          {ID_ALIGN_LEFT, "Left"},
          {ID_ALIGN_CENTERED_VERTICALLY, "Centred vertically"},
          {ID_ALIGN_RIGHT, "Right"},
          {0, nullptr},
          {ID_ALIGN_TOP, "Top"},
          {ID_ALIGN_CENTERED_HORIZONTALLY, "Centred horizontally"},
          {ID_ALIGN_BOTTOM, "Bottom"},
          {0, nullptr},
          {ID_SAME_WIDTH, "Same width"},
          {ID_SAME_HEIGHT, "Same height"},
          {ID_SAME_SIZE, "Same size"},
          {ID_SAME_ANGLE, "Same angle"}}},
        {"Layout",
         619,
         {{ID_SET_MASK, "Mask"},
          {0, nullptr},
          {ID_FIT_FILL, "Fill"},
          {ID_FIT_FIT, "Fit"},
          {ID_FIT_STRETCH, "Stretch"}}},
    };
    for (const auto& bar : bars)
        AddToolBar(bar.resource, QString::fromLatin1(bar.name), bar.buttons)
            ->setIconSize(QSize(16, 15));
    // The numeric bar on a row of its own, so that its fields show whole.
    m_ToolsBar = new CDesignToolsDlg(this);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_ToolsBar);
}

int CDesignFrame::GetModeMenuId() const
{
    return IDR_MODE_DESIGNER;
}

// Null both when there is no design and when the design is of another type, so one test covers the
// two cases for the callers.
CDesignTemplate* CDesignFrame::GetTemplate() const
{
    return dynamic_cast<CDesignTemplate*>(GetDesign());
}

// Takes ownership of the design and deletes the one it replaces; null just empties the frame.
// Passing the current design again must do nothing, since otherwise the last line would delete the
// design in use.
void CDesignFrame::SetTemplate(CDesignTemplate* design)
{
    // Read before SetDesign, which overwrites the pointer this comes from.
    CDesignTemplate* previous = GetTemplate();
    if (design == previous)
        return;
    SetDesign(design);
    if (m_ToolsBar)
        m_ToolsBar->SetDesign(design);
    if (m_View) {
        m_View->SetDesign(design);
        if (!design)
            m_View->SafeRefresh();
    }
    // Deleted last, when the frame, the bar and the view have all been given the new design and
    // none of them still needs the old one.
    delete previous;
}

// True means that the caller may drop the current design: nothing was changed, the user chose No,
// or the save succeeded. Cancel gives false, and so does a Yes whose Save returns false, which
// stops the New, Open or exit that asked. An exception from Save passes through to the caller.
bool CDesignFrame::SaveModified()
{
    CDesignTemplate* design = GetTemplate();
    if (!design || !design->IsModified())
        return true;
    switch (AfxMessageBox(IDS_SAVE_TEMPLATE_DESIGN, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return design->Save();
    case IDNO:
        return true;
    default:
        return false;
    }
}

// Sets the title of the top-level window around the frame. A frame that is itself the top level is
// left alone. A design without a file name, like no design at all, leaves just the application's
// name.
void CDesignFrame::SetTitleFromTemplate()
{
    QWidget* top = window();
    if (!top || top == this)
        return;
    const CDesignTemplate* design = GetTemplate();
    SetMainWindowTitle(top, design && design->HasFileName() ? design->GetFileName() : "");
}

// The current design stays in place until a new one exists: a refusal in SaveModified, a cancelled
// dialog or a failed creation returns before SetTemplate.
void CDesignFrame::OnNew()
{
    if (!SaveModified())
        return;
    // The fixed kind needs no question.
    DesignKind kind = m_TemplateKind;
    if (kind == DesignKindAny) {
        CDesignNewDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        kind = dialog.GetKind();
    }
    CDesignTemplate* design = nullptr;
    // A null design is turned into an exception, so that it is reported like any other failure and
    // the command does not end without a word.
    if (!RunReportingErrors([&] {
            design = CreateNewDesign(kind);
            if (!design)
                THROW_MY_EXCEPTION_AT(E_FAIL, "DesignFrame", 1);
        }) ||
        !design)
        return;
    SetTemplate(design);
    SetTitleFromTemplate();
}

// Follows the steps of OnNew, with the kind of the frame deciding which designs can be chosen. A
// null design that comes without an exception ends the command silently here, and the current
// design remains.
void CDesignFrame::OnOpen()
{
    if (!SaveModified())
        return;
    CDesignTemplate* design = nullptr;
    if (!RunReportingErrors([&] {
            design = m_TemplateKind == DesignKindAny
                         ? OpenDesignWithDialog(true)
                         : OpenDesignOfKindWithDialog(m_TemplateKind, true);
        }) ||
        !design)
        return;
    SetTemplate(design);
    SetTitleFromTemplate();
}

void CDesignFrame::OnSave()
{
    if (CDesignTemplate* design = GetTemplate())
        // The title follows the design, saved or not.
        RunReportingErrorsAndGoOn([&] { design->Save(); });
    SetTitleFromTemplate();
}

void CDesignFrame::OnSaveAs()
{
    if (CDesignTemplate* design = GetTemplate())
        RunReportingErrorsAndGoOn([&] { design->SaveAs(); });
    // Saving under another name changes what the title has to show, so it is set again afterwards.
    SetTitleFromTemplate();
}

void CDesignFrame::OnOptions()
{
    // The rulers are updated only when the options call returns true; the view may be null and is
    // tested as elsewhere.
    if (RunDesignerOptions(this) && m_View)
        m_View->GetCanvas().UpdateRulers();
}

// The main window's title is shared with the other modes, and the idle refresh in OnEvent skips an
// inactive frame, so both title and buttons may be out of date on return. The focus goes to the
// view so that keys reach the design.
void CDesignFrame::OnActivateMode()
{
    SetTitleFromTemplate();
    UpdateToolBar();
    if (m_View)
        m_View->setFocus();
}

// The result true ends the search for a handler. The constructor binds only file and version
// commands, so those for editing, inserting and arranging objects depend on the view being asked.
bool CDesignFrame::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // The view first, then the frame's own map.
    if (m_View && m_View->OnCmdMsg(id, code, ui))
        return true;
    return CChildFrame::OnCmdMsg(id, code, ui);
}

std::int32_t CDesignFrame::OnEvent(EventSource*, const Event& event)
{
    Dispatch<ExitingEvent, IdleTimeEvent>(
        event,
        [this](const ExitingEvent& exiting) {
            // Starts as false, so that a Cancel, an incomplete save and an exception all end in a
            // veto, and the program does not close over unsaved work.
            bool permitted = false;
            if (!RunReportingErrors([&] { permitted = SaveModified(); }) || !permitted)
                exiting.m_Veto = 1;
        },
        [this](const IdleTimeEvent&) {
            // A frame that is not active saves the work; OnActivateMode catches up later.
            if (IsActive())
                UpdateToolBar();
        });
    // The same for each event: a veto travels back in the event's own m_Veto, not in this result.
    return 0;
}
