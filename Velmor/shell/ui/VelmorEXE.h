#pragma once
// The application object: the program-wide event source on which every
// application event is fired, the one job document of the run, start-up,
// the filtering of input before it reaches a window, idle processing and
// the orderly end of the program.
#include "EventSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTheDocument;
class CMainFrame_Group;

class CVelmorEXE : public EventSource
{
public:
    // Show requests for the main window (the values of SW_*).
    static constexpr int SW_HIDE = 0;
    static constexpr int SW_SHOWNORMAL = 1;
    static constexpr int SW_SHOWMINIMIZED = 2;
    static constexpr int SW_SHOWMAXIMIZED = 3;
    static constexpr int SW_RESTORE = 9;

    CVelmorEXE();
    ~CVelmorEXE() override;

    // The one application object of the process (null outside its lifetime).
    static CVelmorEXE* Instance();

    // Start-up; false ends the program (ExitInstance still runs).
    bool InitInstance(const std::vector<std::string>& arguments, int showCommand = SW_SHOWNORMAL);
    // The end: deletes the document and saves the settings (only when they
    // were loaded). Returns the exit code.
    int ExitInstance();

    // Fires event synchronously on the application's event source.
    void FireEvent(const Event& event) { Fire(event); }
    // One IdleTimeEvent; its more-idle-time-wanted flag.
    bool FireIdleTime();
    // Called by the loop while the queue is empty; count starts at 0 after
    // each burst of activity. True to be called again before waiting.
    bool OnIdle(std::int32_t count);
    // One ExitingEvent; true when no sink vetoed.
    bool AskExitPermission();

    // Barcode input, for every character and key press before any window
    // sees it; true when swallowed.
    bool OnBarcodeChar(char32_t character, std::uint32_t keyData);
    bool OnBarcodeKeyDown(int virtualKey);

    CTheDocument* GetDocument() const { return m_Document.get(); }
    CMainFrame_Group* GetMainFrame() const { return m_MainFrame; }

private:
    std::unique_ptr<CTheDocument> m_Document;
    CMainFrame_Group* m_MainFrame = nullptr;
    bool m_SettingsLoaded = false;
};

// The face name of the fonts of the program's own controls and views.
const char* GetUIFontFace();

// Shortcut for CVelmorEXE::Instance()->FireEvent; nothing without an
// application object.
void FireAppEvent(const Event& event);
