#pragma once
// The program's one top-level window. It shows one of five mode frames at a
// time over its client area, swaps the menu bar and the accelerators with the
// mode, routes commands through itself, the mode frames and the document,
// owns the frame-level commands, drives the idle timer, greys the interface
// while the program is busy, and vetoes the end of the program while the job
// is not saved.
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MenuResource.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CChildFrame;
class QCloseEvent;
class QProcess;
class QTimer;

namespace ui {
class QtMenuBar;
}

// The help files beside the program: "<folder><base>QuickStart.hlp" and
// "<folder>Manual<base>.pdf", where base is the program's file name without
// its extension. Either "/" or "\" ends the folder.
struct HelpPaths
{
    std::string helpFile;
    std::string manualFile;
};
HelpPaths MakeHelpPaths(const std::string& programPath);

// The part of the main frame that is not a window: a follower of the
// document and of the application's events, and the menu assembly.
class CMainFrame_base : public CTheDocumentUser
{
public:
    explicit CMainFrame_base(CTheDocument* document);
    ~CMainFrame_base() override;

    // ExitingEvent: the document's save prompt; a refusal vetoes the end.
    // TitleChangeEvent: OnTitleChange.
    std::int32_t OnEvent(EventSource* source, const Event& event) override;
    // The document's title changed; the window shows it.
    virtual void OnTitleChange(const std::string& /*title*/) {}

    virtual bool CreateMainWindow() = 0;
    virtual void RestartIdleTimer() {}
    // Fires one IdleTimeEvent on the application (nothing calls it).
    virtual void OnIdleHook();

    // Appends the first pop-up of menu menuId to target, under the text of
    // that menu's first item. Nothing when no menu has the id.
    static void AppendMenuPopup(ui::Menu& target, UINT menuId);
    // Trims the first pop-up of menu (every mode's File menu): "Color
    // management ..." goes when there is no colour management, the "Send to
    // &lab ..." items always go, and no two separators meet where they were.
    static void TrimMenu(ui::Menu& menu, bool colorManagementSupported = true);
};

class CMainFrame_Group : public QMainWindow, public ui::CCmdTarget, public CMainFrame_base
{
public:
    static constexpr int kModeCount = int(kModeCommands.size());
    static constexpr int kIdleTimerMs = 100;

    // programPath names the program file for the help paths; empty takes the
    // running program's. The mode frames come from the registered factories
    // (ModeRegistry.h).
    explicit CMainFrame_Group(CTheDocument* document, const std::string& programPath = {});
    ~CMainFrame_Group() override;

    // Creates the window (hidden, at the stored placement), the status bar
    // and the mode frames, and enters the stored mode ("LastMode"; images
    // mode when there is none or it is not a mode).
    bool CreateMainWindow() override;

    // Makes the mode of that command (ID_MODE_*) the active one; 0 before
    // the first switch. A command that names no mode is ignored.
    void EnterMode(UINT modeCommand);
    UINT GetModeCommand() const { return m_Mode; }
    // The same by the mode's number (ModeNumberOf: 1 details, 2 images,
    // 3 names, 4 form pages, 5 template designer), as "LastMode" keeps it.
    void SetMode(int mode) { EnterMode(ModeCommandOfNumber(mode)); }
    int GetMode() const { return ModeNumberOf(m_Mode); }

    // Shows the document's title once the window is made.
    void OnTitleChange(const std::string& title) override;

    // Greys the menu bar, the accelerators and the mode frames while busy.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_Busy; }

    // The 100 ms idle timer: each tick fires the application's idle event
    // and stops when no sink wants more. Its ticks are not activity to the
    // idle driver, so a program that no sink wants idle time of sleeps.
    void RestartIdleTimer() override;
    bool IsIdleTimerRunning() const;

    // Routing: this frame, the active mode frame, the other mode frames in
    // mode order, then the document.
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

    // The frame of a mode by its command, or by its number (null for no
    // mode), and the active one.
    CChildFrame* GetFrameOfMode(UINT modeCommand) const;
    CChildFrame* GetModeFrame(int mode) const { return GetFrameOfMode(ModeCommandOfNumber(mode)); }
    CChildFrame* GetActiveFrame() const { return m_ActiveFrame; }

    // The current mode's menu bar and accelerators, as assembled.
    const ui::Menu& GetMenuData() const { return m_MenuData; }
    const ui::AcceleratorTable& GetAccelerators() const { return m_Accelerators; }

    const std::string& GetHelpFile() const { return m_HelpFile; }
    bool HelpFileExists() const { return m_HelpFileExists; }
    const std::string& GetManualFile() const { return m_ManualFile; }

    // How help and manual files are opened (the opener program below unless
    // replaced, for tests): false when no program could be started to show
    // the file.
    void SetFileOpener(std::function<bool(const std::string&)> opener);
    // The program that opens a help or manual file with the desktop's
    // application for it, given the file's path: xdg-open unless a test
    // names another. It runs beside the program; when it cannot be started
    // or ends with a failure, the user is told where the file is.
    void SetOpenerProgram(const QString& program);
    // The opener started last, until it has ended and is deleted.
    QProcess* GetLastOpener() const;

protected:
    // The end of the program: refused while busy or when a sink of the
    // application's ExitingEvent vetoes; else the job is closed and the
    // placement and mode are kept for the next start.
    void closeEvent(QCloseEvent* event) override;
    // The notice that something changed in the watched template folders.
    void customEvent(QEvent* event) override;

private:
    void BuildCommandMap();
    void StorePlacementAndMode();
    void RestorePlacement();
    void OnIdleTimer();
    void OnQuickStart();
    void OnUserManual();
    // Shows a help file, or tells where it is when nothing could show it.
    void OpenHelpFile(const std::string& path);
    void RunOpener(const std::string& path);
    void TellNoViewer(const std::string& path);
    void OnRecentFile(UINT id);

    QWidget* m_Client = nullptr;
    // By mode command; each mode of kModeCommands has its frame.
    std::map<UINT, CChildFrame*> m_ModeFrames;
    CChildFrame* m_ActiveFrame = nullptr;
    UINT m_Mode = 0;
    ui::Menu m_MenuData;
    ui::AcceleratorTable m_Accelerators;
    std::unique_ptr<ui::QtMenuBar> m_QtMenus;
    QTimer* m_IdleTimer = nullptr;
    bool m_Busy = false;
    bool m_Created = false;
    bool m_StateStored = false;
    std::string m_HelpFile;
    bool m_HelpFileExists = false;
    std::string m_ManualFile;
    std::function<bool(const std::string&)> m_OpenFile;
    QString m_OpenerProgram = QStringLiteral("xdg-open");
    QPointer<QProcess> m_LastOpener;
};
