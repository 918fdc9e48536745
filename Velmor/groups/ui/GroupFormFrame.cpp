/*
 * Shows the job's groups in a list beside the pages of the selected ones, and sets the design of
 * that selection. SetSelectedGroups keeps the selection in m_Selection, which feeds the pages, the
 * state of the design command and the command itself. The selection can outlive its groups, so
 * GetSelectedGroupsInJob filters it before a group is looked up. Commands go through the frame and
 * its targets first, and on to the document only when the frame is a window of its own.
 */
#include "Velmor/groups/ui/GroupFormFrame.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupDesignDlg.h"
#include "Velmor/groups/ui/GroupFormImagesView.h"
#include "Velmor/groups/ui/GroupFormListView.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

namespace {

// The namespace-scope objects here register the menu, keys and strings as they are initialised,
// before a frame is created.
const ui::MenuRegistration kMenu{
    IDR_MODE_FORM_PAGES,
    {
        JobFileMenu(true),
        ui::Popup("&Edit", {ui::Item(ID_SET_GROUP_DESIGN, "Set the group's &design ...")}),
    }};

// The variable exists only so that the registration call runs; its value is not read.
[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_FORM_PAGES, JobModeAccelerators({}));

const StringTableRegistration kFormPagesStrings{
    {ID_SET_GROUP_DESIGN, "Set the group design template\nGroup Design"},
};

constexpr const char* kBarsSection = "Group Form Frame2\\Bars\\";
constexpr const char* kSplitSection = "Group Form Frame2\\Split\\";
constexpr int kFirstPaneId = 0xE900;
constexpr int kToolBarId = 0xE800;

} // namespace

CGroupFormFrame::CGroupFormFrame(CTheDocument* document) : CTheDocumentUser(document)
{
    // Without an application object there are no idle events from it, and the toolbar then follows
    // only the direct UpdateToolBar calls.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    CreateToolBar(kToolBarId, {
                                  {ID_FILE_OPEN, "Open"},
                                  {ID_FILE_SAVE, "Save"},
                                  {0, nullptr},
                                  {ID_SET_GROUP_DESIGN, "Group Design"},
                                  {0, nullptr},
                                  {ID_FILE_PRINT, "Print"},
                              });
    m_Splitter = new CMySplitterWnd(1, 2, this, kFirstPaneId);
    m_List = new CGroupFormListView(document, this);
    m_Pages = new CGroupFormImagesView(document);
    m_Splitter->SetPane(0, 0, m_List);
    m_Splitter->SetPane(0, 1, m_Pages);
    setCentralWidget(m_Splitter);

    // The panes are already in place here, so the stored split applies to a complete splitter.
    RestoreLayout(kBarsSection, {{m_Splitter, kSplitSection}});
    m_Splitter->RecalcLayout();

    AddCommandTarget(m_List);
    AddCommandTarget(m_Pages);
    OnCommand(ID_SET_GROUP_DESIGN, [this] { OnSetGroupDesign(); });
    // Counts the selected ids without asking whether the job still has them; OnSetGroupDesign does
    // that check.
    OnUpdateCommand(ID_SET_GROUP_DESIGN,
                    [this](ui::CCmdUI& state) { state.Enable(m_Selection.ids.GetCount() > 0); });
    UpdateToolBar();
}

CGroupFormFrame::~CGroupFormFrame()
{
    // Ends the subscription made in the constructor, so no event reaches a destroyed frame.
    UnadviseAll();
}

std::int32_t CGroupFormFrame::OnEvent(EventSource*, const Event& event)
{
    // Commands can change state without telling the frame, so the buttons are refreshed at idle
    // time, but only while this mode is active.
    Dispatch<IdleTimeEvent>(event, [this](const IdleTimeEvent&) {
        if (IsActive())
            UpdateToolBar();
    });
    return 0;
}

void CGroupFormFrame::SetDefaultPaneSizes(CMySplitterWnd&)
{
    const QSize base = DialogBaseUnits(QApplication::font());
    // The list gets three tenths of the width, 300 of 1000 pixels. Its minimum is 50 horizontal
    // dialog units, each a quarter of the base width: a base of 8 gives 100 pixels.
    m_Splitter->SetColumnInfo(0, width() * 3 / 10, base.width() * 50 / 4);
    m_Splitter->SetColumnInfo(1, 0, 0);
}

int CGroupFormFrame::GetModeMenuId() const
{
    return IDR_MODE_FORM_PAGES;
}

void CGroupFormFrame::OnActivateMode()
{
    // A frame that is its own top window keeps its title; otherwise the window around it takes the
    // job's title.
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QString::fromStdString(GetDocument()->GetTitleText()));
    UpdateToolBar();
    m_List->setFocus();
}

// The selection is stored before the toolbar update, which reads it to enable the design button.
void CGroupFormFrame::SetSelectedGroups(const GroupSelection& selection)
{
    m_Selection = selection;
    m_Pages->SetGroups(m_Selection);
    UpdateToolBar();
}

std::vector<std::string> CGroupFormFrame::GetSelectedGroupsInJob() const
{
    std::vector<std::string> groups;
    const GroupsList& list = GetDocument()->GetGroupsList();
    // Keeps the selection's order and drops ids the job no longer has, so that GetGroup is asked
    // only for groups that exist.
    for (const std::string& id : *m_Selection.ids)
        if (list.HasGroup(id))
            groups.push_back(id);
    return groups;
}

// Two groups with design X give X, while X and Y give an empty string. No remaining group gives an
// empty string too, so the dialog opens without a choice in both cases.
std::string CGroupFormFrame::GetCommonDesign() const
{
    const std::vector<std::string> groups = GetSelectedGroupsInJob();
    if (groups.empty())
        return {};
    const std::string first = GetDocument()->GetGroup(groups.front()).design;
    for (const std::string& id : groups)
        if (GetDocument()->GetGroup(id).design != first)
            return {};
    return first;
}

void CGroupFormFrame::OnSetGroupDesign()
{
    // Groups removed since they were selected are passed over: the job no
    // longer has them.
    CGroupDesignDlg dialog(GetDocument(), GetCommonDesign(), this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    const std::string design = dialog.GetChosenDesign();
    // Happens when OK is pressed with no common design and nothing picked; the groups then keep
    // their own designs.
    if (design.empty())
        return;
    // The selection is filtered again after the dialog has closed, not taken from the list used
    // for the common design.
    for (const std::string& id : GetSelectedGroupsInJob())
        GetDocument()->SetGroupDesign(id, design);
}

bool CGroupFormFrame::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // The base class comes first, so a command handled there does not reach the job. Inside the
    // main window the method stops at this point, since asking the document here as well would
    // offer it the same command twice.
    if (CChildFrame::OnCmdMsg(id, code, ui))
        return true;
    // On its own (without the main window) the frame passes the rest to
    // the job, as the main window does.
    return window() == this && GetDocument() && GetDocument()->OnCmdMsg(id, code, ui);
}
