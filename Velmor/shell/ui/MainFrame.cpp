#include "Velmor/shell/ui/MainFrame.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/ChildFrame.h"
#include "Velmor/shell/ui/IdleDriver.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/shell/ui/OptionsDlg.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/shell/ui/WorkspacesDlg.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ui/QtMenus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <optional>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

const ui::MenuRegistration kModeMenu{
    IDR_MODE_MENU,
    {Popup("&Mode", {
                        Item(ID_MODE_DETAILS, "&Details\tF4"),
                        Item(ID_MODE_IMAGES, "&Images\tF5"),
                        Item(ID_MODE_NAMES, "&Names\tF6"),
                        Item(ID_MODE_FORM_PAGES, "&Form pages\tF7"),
                        Item(ID_MODE_DESIGNER, "&Template designer\tF8"),
                    })}};

const ui::MenuRegistration kHelpMenu{
    IDR_HELP_MENU,
    {Popup("&Help", {
                        Item(ID_HELP_QUICK_START, "&Quick start ..."),
                        Item(ID_HELP_MANUAL, "User &manual ..."),
                        Separator(),
                        Item(ID_APP_ABOUT, "&About Clasmont ..."),
                    })}};

const ui::MenuRegistration kChromaKeyMenu{
    IDR_CHROMA_KEY,
    {Popup("Chroma &key",
           {
               Item(ID_CHROMA_VIEW_UNKEYED, "View &unkeyed image\tCtrl+Alt+1"),
               Item(ID_CHROMA_VIEW_MATTE, "View &matte\tCtrl+Alt+2"),
               Item(ID_CHROMA_VIEW_KEYED, "View &keyed image\tCtrl+Alt+3"),
               Item(ID_CHROMA_VIEW_ON_BACKGROUND, "&View image on background\tCtrl+Alt+4"),
               Separator(),
               Item(ID_CHROMA_AUTO_COMPUTE, "&Auto compute\tCtrl+Alt+A"),
               Item(ID_CHROMA_SELECT_BACKGROUND, "&Select background color\tCtrl+Alt+S"),
               Item(ID_CHROMA_CLEAN_BACKGROUND, "Clean &background\tCtrl+Alt+B"),
               Item(ID_CHROMA_CLEAN_FOREGROUND, "Clean &foreground\tCtrl+Alt+F"),
               Item(ID_CHROMA_SPILL_SPONGE, "Spill sponge"),
               Item(ID_CHROMA_MATTE_SPONGE, "Matte sponge"),
               Item(ID_CHROMA_FINE_TUNE, "Fine &tune"),
               Separator(),
               Item(ID_CHROMA_SPILL_PLUS, "Spill plus"),
               Item(ID_CHROMA_SPILL_MINUS, "Spill minus"),
               Item(ID_CHROMA_MATTE_PLUS, "Matte plus"),
               Item(ID_CHROMA_MATTE_MINUS, "Matte minus"),
               Item(ID_CHROMA_DETAIL_PLUS, "Detail plus"),
               Item(ID_CHROMA_DETAIL_MINUS, "Detail minus"),
               Separator(),
               Popup("S&pill replacement",
                     {
                         Item(ID_CHROMA_SPILL_PICK_COLOR, "&Pick solid color ..."),
                         Item(ID_CHROMA_SPILL_SOLID_COLOR, "&Solid color"),
                         Item(ID_CHROMA_SPILL_LAST_COLOR, "&Last solid color"),
                         Item(ID_CHROMA_SPILL_COMPLEMENT, "&Complement"),
                         Item(ID_CHROMA_SPILL_DEFOCUS, "&Defocus"),
                     }),
               Popup("Sample mode",
                     {
                         Item(ID_CHROMA_SAMPLE_CLICK, "&Click\tCtrl+Alt+Num-"),
                         Item(ID_CHROMA_SAMPLE_MARQUEE, "&Marquee\tCtrl+Alt+Num*"),
                         Item(ID_CHROMA_SAMPLE_CONTINUOUS, "C&ontinuous\tCtrl+Alt+Num+"),
                     }),
               Popup("A&lgorithm",
                     {
                         Item(ID_CHROMA_ALGORITHM_SHELLS, "&Primatte"),
                         Item(ID_CHROMA_ALGORITHM_SHELLS_FAST, "Primatte &RT+"),
                         Item(ID_CHROMA_ALGORITHM_DIFFERENCE, "Colour &difference"),
                     }),
               Separator(),
               Item(ID_CHROMA_ZOOM_IN, "Zoom &in\tAlt+PgDn"),
               Item(ID_CHROMA_ZOOM_OUT, "Zoom &out\tAlt+PgUp"),
               Item(ID_CHROMA_ZOOM_RESET, "&Zoom reset\tAlt+Home"),
           })}};

// The menu text of a recent file: its number as the mnemonic, and the path
// with its ampersands doubled so that none becomes one.
std::string RecentFileText(std::size_t index, const std::string& path)
{
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : path) {
        text += c;
        if (c == '&')
            text += '&';
    }
    return text;
}

// The placement record holds the window's normal geometry (its client area,
// without the window manager's frame) in screen pixels.
WindowPlacement PlacementOf(const QWidget& window)
{
    const QRect normal = window.isMaximized() || window.isMinimized() || window.isFullScreen()
                             ? window.normalGeometry()
                             : window.geometry();
    WindowPlacement placement;
    placement.length = WindowPlacement::kSize;
    placement.showCmd = window.isMaximized()   ? WindowPlacement::kShowMaximized
                        : window.isMinimized() ? WindowPlacement::kShowMinimized
                                               : WindowPlacement::kShowNormal;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    placement.rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                  normal.top() + normal.height()};
    return placement;
}

} // namespace

HelpPaths MakeHelpPaths(const std::string& programPath)
{
    const std::size_t slash = programPath.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    // Only a dot in the file name starts an extension: programs here often
    // have none, while their folders may have dots.
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    return {folder + base + "QuickStart.hlp", folder + "Manual" + base + ".pdf"};
}

// --- CMainFrame_base

CMainFrame_base::CMainFrame_base(CTheDocument* document) : CTheDocumentUser(document) {}

CMainFrame_base::~CMainFrame_base() = default;

std::int32_t CMainFrame_base::OnEvent(EventSource*, const Event& event)
{
    Dispatch<ExitingEvent, TitleChangeEvent>(
        event,
        [this](const ExitingEvent& exiting) {
            CTheDocument* document = GetDocument();
            // A save that failed (reported here) is no permission to lose the job.
            bool saved = !document;
            // Pictures that wait to go into the job are not left behind
            // unasked; a Save as of the changes may take them in first.
            if (document && !RunReportingErrors([&] { saved = document->AskBeforeClosing(); }))
                saved = false;
            if (!saved)
                exiting.m_Veto = 1;
        },
        [this](const TitleChangeEvent& title) { OnTitleChange(title.m_Title); });
    return 0;
}

void CMainFrame_base::OnIdleHook()
{
    FireAppEvent(IdleTimeEvent());
}

void CMainFrame_base::AppendMenuPopup(ui::Menu& target, UINT menuId)
{
    std::optional<ui::Menu> loaded = ui::LoadMenu(menuId);
    if (!loaded || loaded->empty() || !loaded->front().IsPopup())
        return;
    target.push_back(std::move(loaded->front()));
}

void CMainFrame_base::TrimMenu(ui::Menu& menu, bool colorManagementSupported)
{
    if (menu.empty() || !menu.front().IsPopup())
        return;
    std::vector<ui::MenuItem>& file = menu.front().popup;
    if (!colorManagementSupported)
        ui::DeleteMenuItem(file, ID_COLOR_MANAGEMENT);
    bool removed = false;
    for (UINT id = ID_SEND_TO_LAB_FIRST; id <= ID_SEND_TO_LAB_LAST; ++id)
        removed = ui::DeleteMenuItem(file, id) || removed;
    if (removed)
        RemoveDoubledSeparators(file);
}

// --- CMainFrame_Group

CMainFrame_Group::CMainFrame_Group(CTheDocument* document, const std::string& programPath)
    : CMainFrame_base(document)
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);

    const std::string program =
        programPath.empty() ? QCoreApplication::applicationFilePath().toStdString() : programPath;
    const HelpPaths help = MakeHelpPaths(program);
    m_HelpFile = help.helpFile;
    m_HelpFileExists = QFileInfo::exists(QString::fromStdString(m_HelpFile));
    m_ManualFile = help.manualFile;
    m_OpenFile = [this](const std::string& path) {
        RunOpener(path);
        return true;
    };

    for (const UINT mode : kModeCommands)
        m_ModeFrames[mode] = MakeModeFrame(mode, document);

    m_QtMenus = std::make_unique<ui::QtMenuBar>(this, *this);
    m_QtMenus->SetDynamicItems(ID_FILE_MRU_FILE1, [] {
        std::vector<ui::MenuItem> items;
        const auto& files = CRecentFileList::Instance().GetFiles();
        for (std::size_t i = 0; i < files.size(); ++i)
            items.push_back(
                ui::Item(ID_FILE_MRU_FILE1 + static_cast<UINT>(i), RecentFileText(i, files[i])));
        return items;
    });

    m_IdleTimer = new QTimer(this);
    m_IdleTimer->setInterval(kIdleTimerMs);
    IdleDriver::MarkIdleTimer(*m_IdleTimer);
    QObject::connect(m_IdleTimer, &QTimer::timeout, this, [this] { OnIdleTimer(); });

    BuildCommandMap();
    SetDesignsFolderNoticeReceiver(this);
}

CMainFrame_Group::~CMainFrame_Group()
{
    ForgetDesignsFolderNoticeReceiver(this);
    // A window that is gone without a close keeps its place and mode; one
    // that was never shown has none of its own to keep.
    if (m_Created && !m_StateStored && isVisible())
        StorePlacementAndMode();
    // Mode frames whose window was never made have no parent to delete them.
    for (const auto& [mode, frame] : m_ModeFrames)
        if (frame && !frame->parent())
            delete frame;
}

void CMainFrame_Group::BuildCommandMap()
{
    for (const UINT mode : kModeCommands) {
        OnCommand(mode, [this, mode] { EnterMode(mode); });
        OnUpdateCommand(mode, [this, mode](ui::CCmdUI& ui) { ui.SetCheck(m_Mode == mode); });
    }
    // The About box is the splash; the command returns once input closed it.
    OnCommand(ID_APP_ABOUT, [this] {
        ShowSplash(false, this);
        PumpSplashMessages();
    });
    OnCommand(ID_COLOR_MANAGEMENT, [this] { AppHooks().ShowColorManagement(GetDocument()); });
    OnCommand(ID_HELP_QUICK_START, [this] { OnQuickStart(); });
    OnCommand(ID_HELP_MANUAL, [this] { OnUserManual(); });
    OnCommand(ID_OPTIONS, [this] { RunOptionsDialog(this, 0); });
    OnCommand(ID_WORKSPACES, [this] { CWorkspacesDlg(CWorkspaceList::Instance(), this).exec(); });
    OnCommand(ID_APP_EXIT, [this] { close(); });
    OnUpdateCommand(ID_APP_EXIT, [this](ui::CCmdUI& ui) {
        ui.Enable(!GetDocument() || !GetDocument()->IsBusy());
    });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) { OnRecentFile(id); });
    OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [](ui::CCmdUI& ui) {
        ui.Enable(ui.GetID() - ID_FILE_MRU_FILE1 < CRecentFileList::Instance().GetFiles().size());
    });
}

bool CMainFrame_Group::CreateMainWindow()
{
    if (m_Created)
        return true;
    setWindowTitle(QString::fromStdString(LoadString(IDS_APPLICATION_NAME)));
    // One pane: the message pane.
    statusBar()->setSizeGripEnabled(true);

    // The mode frames share the whole client area; only the active one is
    // shown.
    m_Client = new QWidget(this);
    auto* layout = new QGridLayout(m_Client);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_Client);
    for (const UINT mode : kModeCommands) {
        CChildFrame* frame = GetFrameOfMode(mode);
        frame->CreateChild(m_Client, m_Client->rect(), ModeFrameId(mode));
        layout->addWidget(frame, 0, 0);
    }
    RestorePlacement();
    m_Created = true;

    // A stored mode that is none of the five counts as none.
    const UINT lastMode = ModeCommandOfNumber(GetLastMode());
    EnterMode(lastMode ? lastMode : ID_MODE_IMAGES);
    return true;
}

void CMainFrame_Group::RestorePlacement()
{
    const WindowPlacement& placement = GetMainPlacement();
    if (!placement.IsSet())
        return;
    // The record comes from the profile: a damaged one (an empty rectangle,
    // or coordinates no window can have) is no placement.
    const Rect& r = placement.rcNormalPosition;
    const std::int64_t width = std::int64_t(r.right) - r.left;
    const std::int64_t height = std::int64_t(r.bottom) - r.top;
    const auto fits = [](std::int64_t v) { return v >= -QWIDGETSIZE_MAX && v <= QWIDGETSIZE_MAX; };
    if (width <= 0 || height <= 0 || !fits(width) || !fits(height) || !fits(r.left) || !fits(r.top))
        return;
    // The window takes its old place and size but stays hidden: start-up
    // shows it (maximised when the record says so). A place on no screen
    // (one that is gone) moves onto the primary screen.
    QRect geometry(r.left, r.top, int(width), int(height));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(geometry);
    if (!onScreen && QGuiApplication::primaryScreen())
        geometry.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    setGeometry(geometry);
}

void CMainFrame_Group::StorePlacementAndMode()
{
    SetMainPlacement(PlacementOf(*this));
    SetLastMode(GetMode());
    m_StateStored = true;
}

CChildFrame* CMainFrame_Group::GetFrameOfMode(UINT modeCommand) const
{
    const auto found = m_ModeFrames.find(modeCommand);
    return found == m_ModeFrames.end() ? nullptr : found->second;
}

void CMainFrame_Group::EnterMode(UINT modeCommand)
{
    // A command that names none of the five modes leaves everything as it is.
    CChildFrame* frame = GetFrameOfMode(modeCommand);
    if (modeCommand == m_Mode || !frame)
        return;
    m_Mode = modeCommand;
    if (m_ActiveFrame)
        m_ActiveFrame->Deactivate();

    const UINT menuId = static_cast<UINT>(frame->GetModeMenuId());
    ui::Menu menu = ui::LoadMenu(menuId).value_or(ui::Menu{});
    NameDocumentItems(menu);
    TrimMenu(menu);
    if (modeCommand == ID_MODE_IMAGES)
        AppendMenuPopup(menu, IDR_CHROMA_KEY);
    AppendMenuPopup(menu, IDR_MODE_MENU);
    AppendMenuPopup(menu, IDR_HELP_MENU);
    // Without the help file its item is not offered.
    if (!m_HelpFileExists && !menu.empty())
        ui::DeleteMenuItem(menu.back().popup, ID_HELP_QUICK_START);
    m_MenuData = std::move(menu);
    m_QtMenus->SetMenu(m_MenuData);

    m_Accelerators = ui::LoadAccelerators(menuId).value_or(ui::AcceleratorTable{});
    m_QtMenus->SetAccelerators(m_Accelerators);

    m_ActiveFrame = frame;
    frame->Activate();
    if (!QApplication::focusWidget())
        frame->setFocus();
}

bool CMainFrame_Group::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui))
        return true;
    if (m_ActiveFrame && m_ActiveFrame->OnCmdMsg(id, code, ui))
        return true;
    for (const UINT mode : kModeCommands)
        if (CChildFrame* frame = GetFrameOfMode(mode);
            frame != m_ActiveFrame && frame->OnCmdMsg(id, code, ui))
            return true;
    // The mode frames' views pass what they leave to the document; until
    // they have views the frame does it for them.
    CTheDocument* document = GetDocument();
    return document && document->OnCmdMsg(id, code, ui);
}

void CMainFrame_Group::OnTitleChange(const std::string& title)
{
    // The window's own title stands until the window is made.
    if (m_Created)
        setWindowTitle(QString::fromStdString(title));
}

void CMainFrame_Group::SetBusy(bool busy)
{
    if (busy == m_Busy)
        return;
    m_Busy = busy;
    m_QtMenus->SetEnabled(!busy);
    for (const auto& [mode, frame] : m_ModeFrames)
        frame->setEnabled(!busy);
}

void CMainFrame_Group::RestartIdleTimer()
{
    m_IdleTimer->start();
}

bool CMainFrame_Group::IsIdleTimerRunning() const
{
    return m_IdleTimer->isActive();
}

void CMainFrame_Group::OnIdleTimer()
{
    CVelmorEXE* app = CVelmorEXE::Instance();
    if (!app || !app->FireIdleTime())
        m_IdleTimer->stop();
}

void CMainFrame_Group::OpenHelpFile(const std::string& path)
{
    // A desktop without a viewer for the file's type would otherwise leave
    // the command without a word.
    if (!m_OpenFile(path))
        TellNoViewer(path);
}

void CMainFrame_Group::TellNoViewer(const std::string& path)
{
    AfxMessageBox(FormatString(IDS_NO_VIEWER, {path}), MB_ICONWARNING);
}

void CMainFrame_Group::RunOpener(const std::string& path)
{
    // The opener may run as long as the viewer it starts: the program goes
    // on meanwhile, and hears how it ended. An opener that could not be
    // started, ended with a failure (xdg-open: 3 no tool for the file, 4 the
    // action failed) or crashed opened nothing. The process has no parent:
    // ending the program neither waits for the opener nor kills the viewer it
    // runs; the frame's connections go with the frame.
    auto* process = new QProcess;
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->setProgram(m_OpenerProgram);
    process->setArguments({QString::fromStdString(path)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [this, path](QProcess::ProcessError error) {
        // A crash ends with finished as well.
        if (error == QProcess::FailedToStart)
            TellNoViewer(path);
    });
    connect(process, &QProcess::finished, this,
            [this, path](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    TellNoViewer(path);
            });
    m_LastOpener = process;
    process->start();
}

QProcess* CMainFrame_Group::GetLastOpener() const
{
    return m_LastOpener;
}

void CMainFrame_Group::OnQuickStart()
{
    if (m_HelpFileExists)
        OpenHelpFile(m_HelpFile);
}

void CMainFrame_Group::OnUserManual()
{
    if (QFileInfo::exists(QString::fromStdString(m_ManualFile)))
        OpenHelpFile(m_ManualFile);
    else
        AfxMessageBox(FormatString(IDS_MANUAL_MISSING, {m_ManualFile}), MB_ICONWARNING);
}

void CMainFrame_Group::OnRecentFile(UINT id)
{
    const auto& files = CRecentFileList::Instance().GetFiles();
    const std::size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= files.size())
        return;
    const std::string path = files[index];
    if (CTheDocument* document = GetDocument())
        document->OpenDocumentFile(path);
}

void CMainFrame_Group::SetFileOpener(std::function<bool(const std::string&)> opener)
{
    m_OpenFile = std::move(opener);
}

void CMainFrame_Group::SetOpenerProgram(const QString& program)
{
    m_OpenerProgram = program;
}

void CMainFrame_Group::customEvent(QEvent* event)
{
    if (event->type() == DesignsFolderChangedEvent) {
        RunReportingErrorsAndGoOn([] { OnDesignsFolderChanged(); });
        return;
    }
    QMainWindow::customEvent(event);
}

void CMainFrame_Group::closeEvent(QCloseEvent* event)
{
    CTheDocument* document = GetDocument();
    // While busy the close is not offered, and a busy document ignores it.
    if (m_Busy || (document && document->IsBusy())) {
        event->ignore();
        return;
    }
    // From the first question (the job's, then those of the designs) until
    // the job is closed, nothing more comes into it.
    std::optional<CTheDocument::JobFreezeGuard> hold;
    if (document)
        hold.emplace(*document, document->IsOpen());
    // Without an application object the frame still asks its own question.
    bool permitted = true;
    if (CVelmorEXE* app = CVelmorEXE::Instance()) {
        permitted = app->AskExitPermission();
    } else {
        ExitingEvent exiting;
        OnEvent(nullptr, exiting);
        permitted = exiting.m_Veto == 0;
    }
    if (!permitted) {
        event->ignore();
        return;
    }
    // A job that closing could not save (reported here) stays open, and the
    // program with it: ending now would lose the job's changes.
    bool closed = !document;
    if (document && !RunReportingErrors([&] { closed = document->CloseJob(); }))
        closed = false;
    if (!closed) {
        event->ignore();
        return;
    }
    m_IdleTimer->stop();
    StorePlacementAndMode();
    event->accept();
}
