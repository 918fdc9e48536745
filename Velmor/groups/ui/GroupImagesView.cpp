/*
 * Chooses which of the job's images the thumbnails show and in what order. SetMode stores the
 * choice and refills the cells; the base view then takes the images from GetImageIds, which also
 * notes the group's first image as the primary one. Changes to a group are made on a copy and
 * written back to the document, whose event refills the view.
 */
#include "Velmor/groups/ui/GroupImagesView.h"

#include "EventDispatch.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupsResources.h"

#include <algorithm>
#include <limits>

CGroupImagesView::CGroupImagesView(CTheDocument* document, QWidget* parent)
    : CImagesView(document, true, parent)
{
    OnCommand(ID_MAKE_PRIMARY_IMAGE, [this] { MakeSelectedPrimary(); });
    OnUpdateCommand(ID_MAKE_PRIMARY_IMAGE, [this](ui::CCmdUI& ui) { ui.Enable(CanMakePrimary()); });
}

// A group given with another mode is dropped, so m_Group is empty outside ModeGroup. The primary
// is cleared because GetImageIds reads it anew during the refill.
void CGroupImagesView::SetMode(std::int32_t mode, const std::string& group)
{
    m_Mode = mode;
    m_Group = mode == ModeGroup ? group : std::string();
    m_Primary.clear();
    FillCells();
}

SharedStringVector CGroupImagesView::GetImageIds()
{
    CTheDocument& doc = *GetDocument();
    switch (m_Mode) {
    case ModeAll:
        return doc.Images().GetImageIds();
    case ModeUngrouped: {
        const SharedStringVector all = doc.Images().GetImageIds();
        std::vector<std::string> ids;
        // Keeps the job's order and costs one group lookup for each image.
        for (const std::string& id : *all)
            if (doc.GetGroupsWithImage(id).GetCount() == 0)
                ids.push_back(id);
        return SharedStringVector(std::move(ids));
    }
    case ModeGroup: {
        const SharedStringVector ids = doc.GetGroup(m_Group).images.GetImageIds();
        m_Primary = ids.GetCount() != 0 ? ids.GetAt(0) : std::string();
        return ids;
    }
    // Covers ModeNone and also values outside the enum, since the mode comes in as a plain
    // integer.
    default:
        return {};
    }
}

bool CGroupImagesView::IsImageInView(const std::string& id)
{
    if (m_Mode == ModeAll)
        return true;
    return m_Mode == ModeUngrouped && GetDocument()->GetGroupsWithImage(id).GetCount() == 0;
}

std::string CGroupImagesView::GetDragSourceId()
{
    return m_Mode == ModeGroup ? m_Group : std::string();
}

bool CGroupImagesView::RemoveImagesFromView(const SharedStringVector& ids)
{
    // False says that the removal was not dealt with here; the ungrouped and empty sets answer
    // true and change nothing.
    if (m_Mode == ModeAll)
        return false;
    if (m_Mode != ModeGroup)
        return true;
    CTheDocument& doc = *GetDocument();
    GroupImages images = doc.GetGroup(m_Group).images;
    bool removed = false;
    for (const std::string& id : *ids) {
        // Gives the copy its own entries, so the group in the document stays as it is until the
        // single SetGroupImages below.
        std::vector<GroupImageEntry>& entries = images.MakeUnique();
        const auto it = std::ranges::find_if(
            entries, [&](const GroupImageEntry& entry) { return entry.image == id; });
        if (it == entries.end())
            continue;
        entries.erase(it);
        removed = true;
        if (id == m_Primary)
            m_Primary.clear();
    }
    // The document's event refills the view, reading the primary anew.
    if (removed)
        doc.SetGroupImages(m_Group, images);
    return true;
}

std::int64_t CGroupImagesView::GetImageOrderKey(const std::string& id)
{
    // The smallest possible key sorts before every other: with keys 3, 5 and 7 and 7 as the
    // primary, the order is 7, 3, 5.
    if (m_Mode == ModeGroup && !m_Primary.empty() && id == m_Primary)
        return std::numeric_limits<std::int64_t>::min();
    return CImagesView::GetImageOrderKey(id);
}

void CGroupImagesView::OnFileClose()
{
    m_Mode = ModeNone;
    m_Group.clear();
    m_Primary.clear();
    FillCells();
    CImagesView::OnFileClose();
}

std::int32_t CGroupImagesView::OnEvent(EventSource* source, const Event& event)
{
    // A change in any group refills, because it can also alter which images are in no group.
    Dispatch<GroupImagesChangedEvent, RemoveGroupEvent>(
        event, [this](const GroupImagesChangedEvent&) { FillCells(); },
        [this](const RemoveGroupEvent& e) {
            if (m_Mode == ModeGroup && e.m_Group == m_Group)
                SetMode(ModeNone);
        });
    return CImagesView::OnEvent(source, event);
}

bool CGroupImagesView::CanMakePrimary()
{
    COwnerCellCtl& list = GetList();
    const std::int32_t first = list.GetFirstSelected().index;
    // first > 0 rules out both -1, nothing selected, and 0, the primary itself; the search from
    // the next cell must find no second selection.
    return m_Mode == ModeGroup && list.GetCellCount() > 1 && first > 0 &&
           list.FindSelectedFrom(OwnerCellRef::Index(first + 1)).index == -1;
}

void CGroupImagesView::MakeSelectedPrimary()
{
    if (!CanMakePrimary())
        return;
    const std::string id = GetCellImageId(GetList().GetFirstSelected().index);
    CTheDocument& doc = *GetDocument();
    GroupImages images = doc.GetGroup(m_Group).images;
    std::vector<GroupImageEntry>& entries = images.MakeUnique();
    const auto it = std::ranges::find_if(
        entries, [&](const GroupImageEntry& entry) { return entry.image == id; });
    if (it == entries.end())
        return;
    // Moves one entry to the front and keeps the order of the others: A, B, C, D with C chosen
    // becomes C, A, B, D.
    std::rotate(entries.begin(), it, it + 1);
    m_Primary = id;
    doc.SetGroupImages(m_Group, images);
    SelectImage(id);
}
