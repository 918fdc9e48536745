#include "Velmor/groups/ui/GroupFormFrame.h"

#include "Velmor/groups/GroupsResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"

namespace {

const ui::MenuRegistration kMenu{
    IDR_MODE_FORM_PAGES,
    {
        JobFileMenu(true),
        ui::Popup("&Edit", {ui::Item(ID_SET_GROUP_DESIGN, "Set the group's &design ...")}),
    }};

[[maybe_unused]] const bool kKeys =
    ui::RegisterAccelerators(IDR_MODE_FORM_PAGES, JobModeAccelerators({}));

} // namespace

CGroupFormFrame::CGroupFormFrame(CTheDocument* document) : m_Document(document) {}

int CGroupFormFrame::GetModeMenuId() const
{
    return IDR_MODE_FORM_PAGES;
}
