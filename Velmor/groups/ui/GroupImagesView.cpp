#include "Velmor/groups/ui/GroupImagesView.h"

CGroupImagesView::CGroupImagesView(CTheDocument* document, QWidget* parent)
    : CImagesView(document, true, parent)
{
}

void CGroupImagesView::SetMode(std::int32_t mode)
{
    m_Mode = mode;
    FillCells();
}

SharedStringVector CGroupImagesView::GetImageIds()
{
    return m_Mode == ModeAll ? GetDocument()->GetImageIds() : SharedStringVector();
}

bool CGroupImagesView::IsImageInView(const std::string&)
{
    return m_Mode == ModeAll;
}

void CGroupImagesView::OnFileOpen()
{
    m_Mode = ModeAll;
    CImagesView::OnFileOpen();
}

void CGroupImagesView::OnFileClose()
{
    m_Mode = ModeNone;
    FillCells();
    CImagesView::OnFileClose();
}
