#include "Velmor/shell/ui/MainFrame.h"

#include "Velmor/shell/ui/ChildFrame.h"
#include "platform/ui/ui/QtMenus.h"

#include <QCloseEvent>

HelpPaths MakeHelpPaths(const std::string& programPath)
{
    std::string path = programPath;
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        path.resize(dot);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return {folder + base + "QuickStart.hlp", folder + "Manual" + base + ".pdf"};
}

CMainFrame_base::CMainFrame_base(CTheDocument* document) : CTheDocumentUser(document) {}

CMainFrame_base::~CMainFrame_base() = default;

std::int32_t CMainFrame_base::OnEvent(EventSource*, const Event&)
{
    return 0;
}

void CMainFrame_base::OnIdleHook() {}

void CMainFrame_base::AppendMenuPopup(ui::Menu&, UINT) {}

void CMainFrame_base::TrimMenu(ui::Menu&, bool) {}

CMainFrame_Group::CMainFrame_Group(CTheDocument* document, const std::string&)
    : CMainFrame_base(document)
{
}

CMainFrame_Group::~CMainFrame_Group() = default;

bool CMainFrame_Group::CreateMainWindow()
{
    return true;
}

void CMainFrame_Group::SetMode(int) {}

void CMainFrame_Group::SetBusy(bool busy)
{
    m_Busy = busy;
}

void CMainFrame_Group::RestartIdleTimer() {}

bool CMainFrame_Group::IsIdleTimerRunning() const
{
    return false;
}

bool CMainFrame_Group::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    return CCmdTarget::OnCmdMsg(id, code, ui);
}

CChildFrame* CMainFrame_Group::GetModeFrame(int) const
{
    return nullptr;
}

void CMainFrame_Group::SetFileOpener(std::function<void(const std::string&)> opener)
{
    m_OpenFile = std::move(opener);
}

void CMainFrame_Group::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void CMainFrame_Group::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}
