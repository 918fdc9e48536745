/*
 * Fills the groups list from the open job and hands its selection to the frame. Job, group and
 * folder events refill the whole list instead of patching single rows, and a closing job empties
 * it.
 */
#include "Velmor/groups/ui/GroupFormListView.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/ui/GroupFormFrame.h"
#include "Velmor/shell/ui/VelmorEXE.h"

CGroupFormListView::CGroupFormListView(CTheDocument* document, CGroupFormFrame* frame,
                                       QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document), m_Frame(frame)
{
    // The list is created before the subscription below, since the events lead to Refill and
    // Clear, which use it.
    m_List = new CGroupsListCtl(this, true, this);
    setFocusProxy(&m_List->GetGrid());
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    // A frame made while a job is open starts with its groups.
    Refill();
}

CGroupFormListView::~CGroupFormListView()
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
}

void CGroupFormListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_List->setGeometry(rect());
}

void CGroupFormListView::Refill()
{
    if (GetDocument())
        m_List->Fill(*GetDocument());
}

void CGroupFormListView::OnSelectionChanged(const GroupSelection& selection)
{
    if (!m_Frame)
        return;
    // The frame gets a vector of its own, copied from the list's ids in their order. The first
    // member of GroupSelection is passed on as 0, whatever the list put there, so code behind the
    // frame cannot rely on it.
    std::vector<std::string> ids(selection.ids->begin(), selection.ids->end());
    m_Frame->SetSelectedGroups(GroupSelection{0, SharedStringVector(std::move(ids))});
}

std::int32_t CGroupFormListView::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileClosingEvent, AddGroupEvent, RemoveGroupEvent,
             GroupImagesChangedEvent, RenameFolderEvent, MoveFolderEvent>(
        event, [this](const FileNewEvent&) { Refill(); },
        [this](const FileOpenEvent&) { Refill(); },
        [this](const FileClosingEvent&) { m_List->Clear(); },
        [this](const AddGroupEvent&) { Refill(); }, [this](const RemoveGroupEvent&) { Refill(); },
        [this](const GroupImagesChangedEvent&) { Refill(); },
        [this](const RenameFolderEvent&) { Refill(); },
        [this](const MoveFolderEvent&) { Refill(); });
    return 0;
}
