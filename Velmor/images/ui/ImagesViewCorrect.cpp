// How a corrected image reaches its cell: the thumbnail of a cell in sight is
// made again from the image's draft with the new values at once, while the
// cell goes on showing the one it has, so that moving a correction's slider
// never repaints a cell with the picture it had before. Cells out of sight
// make theirs when they are painted.
#include "Velmor/images/ui/ImagesView.h"

void CImagesView::ReloadThumbnail(const std::string& id)
{
    const auto it = m_Thumbnails.find(id);
    const std::uint32_t uid = GetImageCellUid(id);
    if (it == m_Thumbnails.end() || !uid || !m_List->IsCellVisible(OwnerCellRef::Uid(uid))) {
        DropThumbnail(id);
        // A load under way makes the picture as it was: load it anew.
        if (m_Loader->IsPending(id))
            RequestThumbnail(id, m_RequestSize);
        RedrawImageCell(id);
        return;
    }
    // Not marked out of date: a paint before the new one is taken must not
    // ask for it again. Its draft is kept for the next change.
    m_Drafts->Want(id);
    RequestThumbnail(id, Size{it->second.maxWidth, it->second.maxHeight});
}
