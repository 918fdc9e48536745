/*
 * Supplies the base behaviour of designs: composite getters that throw unless a class overrides
 * them, the attaching of a follower to a design's events, the taking over of cut marks, and the
 * creation of a design from its kind code.
 */
#include "Velmor/designer/Design.h"

#include "MyException.h"
#include "Velmor/designer/DesignTemplate.h"

namespace {
constexpr char kSource[] = "Design";
}

CompositePtr CDesign::GetComposite(bool)
{
    THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 130);
}

CompositePtr CDesign::GetCompositeVersion1(bool)
{
    THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 131);
}

CompositePtr CDesign::GetCompositeVersion2(bool)
{
    THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 132);
}

// Keeps a plain pointer without AddRef, so the design must stay alive until this follower is
// destroyed or moved to another design.
CDesignUser::CDesignUser(CDesignInstance* design) : m_Design(design)
{
    if (m_Design)
        m_Design->Advise(this);
}

CDesignUser::~CDesignUser()
{
    if (m_Design)
        m_Design->Unadvise(this);
}

CDesignInstance* CDesignUser::SetDesign(CDesignInstance* design)
{
    if (m_Design)
        m_Design->Unadvise(this);
    m_Design = design;
    if (m_Design)
        m_Design->Advise(this);
    return m_Design;
}

CDesignTemplate::~CDesignTemplate() = default;

void CDesignTemplate::SetCutMarks(const CutMarks& cutMarks)
{
    // Equal marks return early, so setting the same ones again does not mark the design as
    // modified.
    if (cutMarks == m_CutMarks)
        return;
    m_CutMarks.SetOrientation(cutMarks.GetOrientation());
    m_CutMarks.SetUnit(cutMarks.GetUnit());
    m_CutMarks.ShareMarks(cutMarks);
    m_CutMarks.SetChanged(true);
    SetModified();
}

// The new design starts with a reference count of 0, so the caller has to AddRef it; a kind
// without a case, such as 3 or -1, gives null.
CDesignTemplate* CreateDesign(DesignKind kind)
{
    switch (kind) {
    case DesignPackLayout:
        return new CDesignPackLayout;
    case DesignPackPlate:
        return new CDesignPackPlate;
    case DesignPackPlateSized:
        return new CDesignPackPlateSized;
    case DesignGroup:
        return new CDesignGroup;
    case DesignCompositePage:
        return new CDesignCompositePage;
    case DesignCompositeBlock:
        return new CDesignCompositeBlock;
    case DesignCompositeBoard:
        return new CDesignCompositeBoard;
    case DesignSubjectStrip:
        return new CDesignSubjectStrip;
    case DesignFolderHeader:
        return new CDesignFolderHeader;
    case DesignSheetLayout:
        return new CDesignSheetLayout;
    default:
        return nullptr;
    }
}
