/*
 * Holds the group names mode together: a photo pane above, a names pane below and a tool bar, with
 * the mode's menu and keys registered as static objects. A chosen group goes through SelectGroup,
 * which records it in m_Group and passes it to both panes. Commands start at CommandRoot, and tool
 * bar buttons take their enabled state from the same root. Application events keep the buttons
 * current while the mode is active, and clear m_Group when its group is removed or another job
 * takes over. Leaving the mode first commits the edited names.
 */
#include "Velmor/groups/ui/GroupNamesFrame.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/groups/ui/GroupCopiesDlg.h"
#include "Velmor/groups/ui/GroupImageSelectDlg.h"
#include "Velmor/groups/ui/GroupNamesDataView.h"
#include "Velmor/groups/ui/GroupNamesImageView.h"
#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/ui/ui/QtMenus.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

// The shortcuts after the tabs are only the menu's text; the keys themselves are bound in kKeys
// below, so a changed shortcut must be changed in both places.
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

// Nothing reads the value: it exists so that the registration runs during static initialization.
// Some commands have two keys, such as Ctrl+V and Shift+Ins for paste.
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

constexpr const char* kBarsSection = "Group Names Frame\\Bars\\";
constexpr const char* kSplitSection = "Group Names Frame\\Split\\";
constexpr int kFirstPaneId = 0xE900;
// Becomes the tool bar's object name, as the text "59392". Qt recognises a tool bar in a saved
// window state by that name, so a new number would no longer match older states.
constexpr int kToolBarId = 59392;

} // namespace

CGroupNamesFrame::CGroupNamesFrame(CTheDocument* document) : CTheDocumentUser(document)
{
    // The application object may be absent; the frame then works without this subscription.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    CreateToolBar();
    m_Splitter = new CMySplitterWnd(2, 1, this, kFirstPaneId);
    m_Image = new CGroupNamesImageView(document);
    m_Data = new CGroupNamesDataView(document);
    m_Splitter->SetPane(0, 0, m_Image);
    m_Splitter->SetPane(1, 0, m_Data);
    setCentralWidget(m_Splitter);

    // Comes after the tool bar and the filled splitter, since the stored layout is applied to
    // them.
    RestoreLayout(kBarsSection, {{m_Splitter, kSplitSection}});

    // The photo's commands first, then the rows editor's, then the frame's.
    AddCommandTarget(m_Image);
    AddCommandTarget(m_Data);
    // Asked anew at each update, so the commands follow the document as it opens and closes.
    const auto open = [this] { return GetDocument() && GetDocument()->IsOpen(); };
    OnCommand(ID_NAMES_SELECT_GROUP, [this] { OnChooseGroup(); });
    OnUpdateCommand(ID_NAMES_SELECT_GROUP, [open](ui::CCmdUI& ui) { ui.Enable(open()); });
    OnCommand(ID_SET_COPIES, [this] { OnSetCopies(); });
    OnUpdateCommand(ID_SET_COPIES,
                    [this, open](ui::CCmdUI& ui) { ui.Enable(open() && !m_Group.empty()); });
}

CGroupNamesFrame::~CGroupNamesFrame()
{
    // Ends the subscriptions while m_Group and the tool bar still exist, because OnEvent uses
    // both.
    UnadviseAll();
}

// Works on m_Splitter rather than on the argument, so it must not run before the constructor has
// made the splitter.
void CGroupNamesFrame::SetDefaultPaneSizes(CMySplitterWnd&)
{
    // Fifty dialog units in pixels: a base height of 16 gives 50 * 16 / 8 = 100. Multiplying first
    // keeps the integer division from dropping the fraction early.
    const int minimum = 50 * DialogBaseUnits(QApplication::font()).height() / 8;
    // The photo gets two thirds of the frame's height, so 600 of 900 pixels.
    m_Splitter->SetRowInfo(0, height() * 2 / 3, minimum);
    m_Splitter->SetRowInfo(1, 0, 0);
}

void CGroupNamesFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(QString::fromStdString(LoadString(IDS_CONTROL_BAR)), this);
    m_wndToolBar->setObjectName(QString::number(kToolBarId));
    // An entry without text stands for a separator, and its id is not used.
    const struct
    {
        UINT id;
        const char* text;
    } buttons[] = {
        {ID_FILE_OPEN, "Open"},
        {ID_FILE_SAVE, "Save"},
        {0, nullptr},
        {ID_NAMES_SELECT_GROUP, "Select Group"},
        {0, nullptr},
        {ID_NAMES_INSERT_POSITION, "Insert Name Position"},
        {ID_NAMES_DELETE_POSITION, "Delete Name Position(s)"},
        {ID_NAMES_EMPTY_POSITION, "Empty Name Position(s)"},
    };
    for (const auto& button : buttons) {
        if (!button.text) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action = m_wndToolBar->addAction(QString::fromLatin1(button.text));
        // UpdateToolBar reads the id back from here to ask for the button's state.
        action->setData(int(button.id));
        ui::MarkCommandSender(action, button.id);
        // The handler outlives the local table, so it captures a copy of the id.
        const UINT id = button.id;
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            ui::ExecuteCommand(CommandRoot(), id);
            // Refreshes at once, since the command may have changed what is possible, without
            // waiting for the next idle event.
            UpdateToolBar();
        });
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

// Prefers the top-level window, so that a button's command starts there like one for the whole
// program. The frame is its own root when it is the top-level window itself or when that window is
// no command target.
ui::CCmdTarget& CGroupNamesFrame::CommandRoot()
{
    if (auto* root = dynamic_cast<ui::CCmdTarget*>(window()); root && root != this)
        return *root;
    return *this;
}

void CGroupNamesFrame::UpdateToolBar()
{
    for (QAction* action : m_wndToolBar->actions()) {
        if (action->isSeparator())
            continue;
        ui::CCmdUI state(UINT(action->data().toInt()));
        ui::UpdateCommandUI(CommandRoot(), state);
        action->setEnabled(state.IsEnabled());
    }
}

// The title is set only when the frame sits inside another window. The buttons are refreshed last,
// after the names pane has the focus and is active.
void CGroupNamesFrame::OnActivateMode()
{
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QString::fromStdString(GetDocument()->GetTitleText()));
    m_Data->setFocus();
    m_Data->SetActive(true);
    UpdateToolBar();
}

bool CGroupNamesFrame::OnDeactivateMode()
{
    // Commits before the pane is made inactive, so edits still in its working copy reach the job.
    // The result is always true: this frame never holds back a change of mode.
    m_Data->CommitNames();
    m_Data->SetActive(false);
    return true;
}

// The names pane writes the previous group's rows back before it shows the new ones, so callers
// need no commit of their own.
void CGroupNamesFrame::SelectGroup(const std::string& group, std::int32_t image)
{
    m_Group = group;
    m_Data->SelectGroup(group);
    m_Image->SelectGroup(group, image);
}

void CGroupNamesFrame::OnChooseGroup()
{
    // The dialog starts from the current group; cancelling leaves the group and both panes as they
    // were.
    CGroupImageSelectDlg dialog(GetDocument(), m_Group, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    SelectGroup(dialog.GetSelectedGroup(), dialog.GetChosenImage());
}

void CGroupNamesFrame::OnSetCopies()
{
    // Repeats the condition of the update handler, so a call without a chosen group never looks up
    // an empty name.
    if (m_Group.empty())
        return;
    CGroupCopiesDlg dialog(GetDocument()->GetGroup(m_Group).copies, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The document changes only here, after acceptance; until then the dialog has only been given
    // the group's present copies.
    GetDocument()->SetGroupCopies(m_Group, dialog.GetRule());
}

// Clears only the frame's own m_Group, which also disables the copies command at the next update.
// It does not call the panes, and returns 0 for every event.
std::int32_t CGroupNamesFrame::OnEvent(EventSource*, const Event& event)
{
    Dispatch<IdleTimeEvent, FileNewEvent, FileOpenEvent, RemoveGroupEvent>(
        event,
        [this](const IdleTimeEvent&) {
            if (IsActive())
                UpdateToolBar();
        },
        [this](const FileNewEvent&) { m_Group.clear(); },
        [this](const FileOpenEvent&) { m_Group.clear(); },
        [this](const RemoveGroupEvent& e) {
            // Removing a different group leaves the choice alone.
            if (e.m_Group == m_Group)
                m_Group.clear();
        });
    return 0;
}

int CGroupNamesFrame::GetModeMenuId() const
{
    // The id under which kMenu and kKeys are registered; all three must agree for the mode to get
    // its menu and keys.
    return IDR_MODE_NAMES;
}
