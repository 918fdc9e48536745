#include "Velmor/shell/ui/ChildFrame.h"

CChildFrame::CChildFrame()
{
    // A mode frame is never a window of its own, and stays hidden until its
    // mode becomes active.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(false);
    hide();
}

CChildFrame::~CChildFrame() = default;

bool CChildFrame::CreateChild(QWidget* parent, const QRect& rect, int childId)
{
    if (!parent)
        return false;
    setParent(parent, Qt::Widget);
    m_ChildId = childId;
    setGeometry(rect);
    hide();
    return true;
}

void CChildFrame::Activate()
{
    if (m_Active)
        return;
    m_Active = true;
    show();
    OnActivateMode();
}

bool CChildFrame::Deactivate()
{
    if (!m_Active)
        return true;
    m_Active = false;
    hide();
    return OnDeactivateMode();
}
