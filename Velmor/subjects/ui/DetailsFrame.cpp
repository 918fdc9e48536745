/*
 * Builds the details mode's window and keeps its panes in step. A choice in the folder tree comes
 * back through the OnShow methods, which fill the subjects page and the other details;
 * SelectSubject works the other way round, moving the tree first and then choosing the row.
 * OnEvent feeds this path from barcodes and remembers in m_Pending a subject chosen while the mode
 * is inactive, which OnActivateMode later takes up. Commands pass through OnCmdMsg, which decides
 * whether the panes, the base class or the document gets them.
 */
#include "Velmor/subjects/ui/DetailsFrame.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/OtherDetailsView.h"
#include "platform/registry/Profile.h"
#include "Velmor/document/JobSubjects.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QToolBar>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

// The Ctrl keys named after the tabs are the ones registered in kKeys below, so a change to one
// list needs the same change in the other.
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

// The variable exists only so that the registration runs during static initialization; its value
// is never read, hence the attribute.
[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_DETAILS, WithClipboardAccelerators(JobModeAccelerators({
                                                   {"Ctrl+A", ID_EDIT_SELECT_ALL},
                                                   {"Ctrl+D", ID_DUPLICATE},
                                                   {"Ctrl+H", ID_SET_HOME_FOLDER},
                                                   {"Ctrl+F", ID_FOLDER_NEW},
                                                   {"Ctrl+I", ID_IMPORT_TEXT_FILE},
                                               })));

constexpr const char* kBarsSection = "Details Frame\\Bars\\";
constexpr const char* kOuterSection = "Details Frame\\Split 1\\";
constexpr const char* kInnerSection = "Details Frame\\Split 2\\";
constexpr int kFirstPaneId = 0xE900;
constexpr int kToolBarId = 0xE800;

} // namespace

CDetailsFrame::CDetailsFrame(CTheDocument* document, JobGraphicEditor editGraphic)
    : CTheDocumentUser(document)
{
    // The sleep blocks the calling thread, so the window does not respond for these 200
    // milliseconds.
    m_Beep = [] {
        QThread::msleep(200);
        QApplication::beep();
    };
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    CreateToolBar(kToolBarId, {
                                  {ID_FILE_NEW, "New"},
                                  {ID_FILE_OPEN, "Open"},
                                  {ID_FILE_SAVE, "Save"},
                                  {0, nullptr},
                                  {ID_DELETE, "Delete"},
                                  {0, nullptr},
                                  {ID_FOLDER_NEW, "New Folder"},
                                  {ID_SET_HOME_FOLDER, "Set Home Folder"},
                                  {0, nullptr},
                                  {ID_IMPORT_TEXT_FILE, "Import Text"},
                                  {ID_EXPORT_SUBJECTS, "Export Subjects"},
                              });

    m_Outer = new CMySplitterWnd(1, 2, this, kFirstPaneId);
    m_Inner = new CMySplitterWnd(2, 1, m_Outer, kFirstPaneId);
    m_Outer->SetPane(0, 0, m_Inner);
    m_Folders = new CDetailsFoldersView(document, this);
    m_Other = new COtherDetailsView(document);
    m_Data = new CDetailsDataView(document);
    // The page gets a lambda that looks up m_Beep at each call, not a copy of it. A handler set
    // later with SetBeepHandler therefore serves the page too, and an empty one silences both.
    m_Data->GetPage().SetBeepHandler([this] {
        if (m_Beep)
            m_Beep();
    });
    m_Inner->SetPane(0, 0, m_Folders);
    m_Inner->SetPane(1, 0, m_Other);
    m_Outer->SetPane(0, 1, m_Data);
    // Graphic cells show the file the job's graphic was taken from.
    const GraphicPathLookup graphicPath = [document](const std::string& name) {
        // The lookup holds the bare document pointer, so the document must outlive the panes that
        // keep the lookup.
        return document->Images().GetGraphicPath(name);
    };
    m_Other->SetGraphicPathLookup(graphicPath);
    m_Data->GetPage().SetGraphicPathLookup(graphicPath);
    // Graphic cells open the graphic dialog and store its graphic in the job.
    if (editGraphic) {
        // editGraphic is captured by value because the constructor's parameter is gone by the time
        // a cell is edited. The frame itself is passed as the parent for the dialog.
        const GraphicEditor graphicEditor = [this, document, editGraphic](const std::string& name) {
            return editGraphic(*document, name, this);
        };
        m_Other->SetGraphicEditor(graphicEditor);
        m_Data->GetPage().SetGraphicEditor(graphicEditor);
    }
    setCentralWidget(m_Outer);
    RestoreLayout(kBarsSection, {{m_Outer, kOuterSection}, {m_Inner, kInnerSection}});

    // Each pane acts on the commands of its own situation.
    AddCommandTarget(m_Folders);
    // The other details pane is not added here; OnCmdMsg offers its command target only cut, copy
    // and paste.
    AddCommandTarget(m_Data);
    UpdateToolBar();
}

CDetailsFrame::~CDetailsFrame()
{
    // Done while the members still exist, because OnEvent uses the panes and m_Pending and must
    // not be called once they are being destroyed.
    UnadviseAll();
}

// Gives the first pane of each splitter its default and minimum size; the second pane gets zeros.
// A frame 900 wide and 600 high starts with 300 for the left column and 400 for the tree's row.
// The minimum is 50 dialog units, a unit being a quarter of the base width or an eighth of the
// base height: a base of 8 by 16 pixels gives 100 in both directions. Multiplying before dividing
// keeps the rounding loss small.
void CDetailsFrame::SetDefaultPaneSizes(CMySplitterWnd& splitter)
{
    const QSize base = DialogBaseUnits(QApplication::font());
    if (&splitter == m_Outer) {
        m_Outer->SetColumnInfo(0, width() / 3, 50 * base.width() / 4);
        m_Outer->SetColumnInfo(1, 0, 0);
    } else if (&splitter == m_Inner) {
        m_Inner->SetRowInfo(0, height() * 2 / 3, 50 * base.height() / 8);
        m_Inner->SetRowInfo(1, 0, 0);
    }
}

int CDetailsFrame::GetModeMenuId() const
{
    return IDR_MODE_DETAILS;
}

void CDetailsFrame::OnActivateMode()
{
    // A frame that is its own top window leaves its title alone.
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(QString::fromStdString(GetDocument()->GetTitleText()));
    if (!m_Data->IsActive())
        m_Data->SetActive(true);
    UpdateToolBar();
    // The subject is copied and m_Pending cleared before the call: SelectSubject takes a
    // reference, so clearing the member it refers to would empty its argument, and a subject left
    // pending would be selected again at the next activation.
    if (!m_Pending.empty()) {
        const std::string subject = m_Pending;
        m_Pending.clear();
        SelectSubject(subject);
    }
}

bool CDetailsFrame::OnDeactivateMode()
{
    if (m_Data->IsActive())
        m_Data->SetActive(false);
    return true;
}

// The tree comes first because its change of selection refills the subjects page through the
// OnShow methods. The row can only be chosen once the page lists the right subjects.
void CDetailsFrame::SelectSubject(const std::string& subject)
{
    const std::string home = GetDocument()->Subjects().GetSubjectHomeFolder(subject);
    if (m_Folders->IsAllSelected() || home.empty())
        m_Folders->SelectAll();
    else
        m_Folders->SelectFolder(home);
    m_Data->SelectSubject(subject);
}

void CDetailsFrame::OnShowAllSubjects()
{
    m_Data->ShowAllSubjects();
    m_Other->ShowFileDetails();
    UpdateToolBar();
}

// Defined only because the owner interface declares it pure virtual.
void CDetailsFrame::OnShowUnallocatedSubjects() {}

void CDetailsFrame::OnShowFoldersRoot()
{
    m_Data->ShowNoSubjects();
    m_Other->Clear();
    UpdateToolBar();
}

void CDetailsFrame::OnShowFolder(const std::string& folder)
{
    m_Data->ShowFolderSubjects(folder);
    m_Other->ShowFolderDetails(folder);
    UpdateToolBar();
}

// Tries the routes in order. The first two return their result at once, so an id listed there
// never reaches the base class or the document from here, even when both targets refuse it.
bool CDetailsFrame::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // Delete, rename and the delete with images go to every pane: each acts
    // only in its own situation (where its control has the focus).
    if (id == ID_DELETE || id == ID_RENAME || id == ID_DELETE_ALSO_IMAGES)
        return OfferToEveryPane(id, code, ui, {m_Folders, m_Data});
    // Cut, copy and paste go to the grid that has the focus.
    if (id == ID_EDIT_CUT || id == ID_EDIT_COPY || id == ID_EDIT_PASTE)
        return OfferToEveryPane(id, code, ui, {m_Data, &m_Other->GetCommands()});
    if (CChildFrame::OnCmdMsg(id, code, ui))
        return true;
    // On its own (without the main window) the frame passes the rest to
    // the job, as the main window does.
    return window() == this && GetDocument() && GetDocument()->OnCmdMsg(id, code, ui);
}

std::int32_t CDetailsFrame::OnEvent(EventSource*, const Event& event)
{
    // The handlers stand in the same order as the event types in the template list; keep both in
    // step when adding one.
    Dispatch<IdleTimeEvent, FileClosingEvent, BCSubjectEvent, ItemSelectEvent, RemoveItemEvent>(
        event,
        [this](const IdleTimeEvent&) {
            if (IsActive())
                UpdateToolBar();
        },
        [this](const FileClosingEvent&) { m_Pending.clear(); },
        [this](const BCSubjectEvent& e) {
            if (!IsActive())
                return;
            const SharedStringVector found =
                GetDocument()->Subjects().FindSubjectsByUniqueValue(e.m_Text);
            // No match and several matches are treated alike: the beep sounds and the selection
            // stays as it was.
            if (found.GetCount() != 1) {
                if (m_Beep)
                    m_Beep();
                return;
            }
            const std::string subject = found.GetAt(0);
            SelectSubject(subject);
            // Fired after the frame has made its own selection. If the event comes back here, the
            // handler below ignores it, because the frame is active.
            if (!subject.empty())
                GetDocument()->FireDocumentEvent(ItemSelectEvent(0, subject));
        },
        [this](const ItemSelectEvent& e) {
            // Only the latest subject is kept, so choosing A and then B elsewhere leaves B to be
            // shown on activation.
            if (e.m_Kind == 0 && !IsActive())
                m_Pending = e.m_Subject;
        },
        [this](const RemoveItemEvent& e) {
            // Without this, OnActivateMode would try to select a subject that has been removed.
            if (e.m_Subject == m_Pending)
                m_Pending.clear();
        });
    return 0;
}
