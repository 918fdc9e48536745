#pragma once
// The application object: the program-wide event source on which every
// application event is fired, the one job document of the run, start-up,
// the filtering of input before it reaches a window, idle processing and
// the orderly end of the program.
#include "EventSource.h"
#include "platform/types.h"
#include "platform/ui/CommandLineInfo.h"

#include <QPointer>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

class BarcodeInput;
class CMainFrame_Group;
class CTheDocument;
class IdleDriver;
class IUiServices;
class TerminationSignals;
class QEvent;
class QObject;
class QWidget;
struct BarcodeKeyData;
struct WindowPlacement;

class CVelmorEXE : public EventSource
{
public:
    // Show requests for the main window (the values of SW_*).
    static constexpr int SW_HIDE = 0;
    static constexpr int SW_SHOWNORMAL = 1;
    static constexpr int SW_SHOWMINIMIZED = 2;
    static constexpr int SW_SHOWMAXIMIZED = 3;
    static constexpr int SW_SHOWNOACTIVATE = 4;
    static constexpr int SW_SHOW = 5;
    static constexpr int SW_MINIMIZE = 6;
    static constexpr int SW_SHOWMINNOACTIVE = 7;
    static constexpr int SW_SHOWNA = 8;
    static constexpr int SW_RESTORE = 9;

    // The smallest screen the program runs on.
    static constexpr std::int32_t kMinScreenWidth = 800;
    static constexpr std::int32_t kMinScreenHeight = 600;

    // The second reading of the command line: every switch, in order, is
    // fired as a CmdLineParamEvent once the events already waiting have been
    // handled. Other arguments are ignored (the first reading took the file).
    class CCommandLineInfo2 : public CCommandLineInfo
    {
    public:
        void ParseParam(const std::string& text, bool isSwitch, bool isLast) override;
    };

    CVelmorEXE();
    ~CVelmorEXE() override;
    CVelmorEXE(const CVelmorEXE&) = delete;
    CVelmorEXE& operator=(const CVelmorEXE&) = delete;

    // The one application object of the process (null outside its lifetime).
    static CVelmorEXE* Instance();

    // Start-up, from the arguments after the program's name; false ends the
    // program (ExitInstance still runs).
    bool InitInstance(const std::vector<std::string>& arguments, int showCommand = SW_SHOWNORMAL);
    // The message loop until the main window is gone; its exit code.
    int Run();
    // The end: deletes the main frame if it is still there, closes a job
    // that is still open without a question (its temporary file goes) and
    // deletes the document, saves the settings and the recent-file list
    // (only when they were loaded). Returns the exit code.
    int ExitInstance();

    // Fires event synchronously on the application's event source.
    void FireEvent(const Event& event) { Fire(event); }
    // One IdleTimeEvent; its more-idle-time-wanted flag.
    bool FireIdleTime();
    // Called by the loop while it has nothing else to do; count starts at 0
    // after each burst of activity. True to be called again before waiting.
    bool OnIdle(std::int32_t count);
    // One ExitingEvent; true when no sink vetoed.
    bool AskExitPermission();

    // A request to end from outside the program: a termination signal
    // (SIGTERM, SIGINT, SIGHUP). The end goes as Exit's does, but no one is
    // asked: every question gets its default answer unseen. A job with
    // changes is saved in its file first where it can be; a new job or a
    // read-only job, which only a name asked for could save, and a job whose
    // save failed are kept in the kept-jobs folder
    // (CTheDocument::KeepJobAtEnd): the file goes into the recent files, and
    // the next start names it, saying when it may lack the last changes. A
    // close that is refused all the same does not keep the program; while
    // the program is busy the request waits for the work to end.
    void OnEndRequest();
    // The desktop session is ending: the permission that Exit asks for,
    // with its questions shown when the session lets the program ask
    // (mayAsk), else with their default answers unseen. True when the
    // session may end; the end itself comes with the loop's end.
    bool OnSessionEnd(bool mayAsk);

    // Every event before its receiver sees it (the application's event
    // filter calls it): the splash closes on a key or mouse press, then key
    // presses go through the barcode steps. True when the event is consumed.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Barcode input, for every character and key press before any window
    // sees it; true when swallowed.
    bool OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData);
    bool OnBarcodeKeyDown(int virtualKey);
    BarcodeInput& GetBarcodeInput() { return *m_Barcode; }

    CTheDocument* GetDocument() const { return m_Document.get(); }
    // The main frame while its window exists.
    CMainFrame_Group* GetMainFrame() const;
    // The show command that start-up used for the main window.
    int GetShowCommand() const { return m_ShowCommand; }

    // The show command for a requested one: a normal request becomes
    // maximised when the stored placement was maximised, else restored.
    static int ResolveShowCommand(int requested, const WindowPlacement& placement);

    // For tests: the screen size the start-up check sees (the primary
    // screen's when not set), and no splash whatever the command line says.
    void SetScreenSizeForTests(Size size) { m_ScreenSizeOverride = size; }
    void SetSplashAllowedForTests(bool allowed) { m_SplashAllowed = allowed; }

private:
    class InputFilter;
    class MainWindowWatch;
    class AppUiServices;

    // The start-up steps, in their order.
    bool CheckScreenSize();
    void ParseFirstCommandLine(const std::vector<std::string>& arguments);
    bool InitializeOle();
    void EnableControlContainer();
    void LoadStdProfileSettings();
    void LoadSettings();
    bool CreateDocument();
    void RegisterControlClasses();
    bool SubclassStaticBitmaps();
    bool CreateMainFrame();
    void WaitForSplash();
    bool OpenFirstJob();
    void ShowMainWindow(int showCommand);
    static void PlaceAtDefaultPosition(QWidget& window);
    void DeleteMainFrame();

    // The document's pump during long bitmap work.
    void PumpUserInterface();
    static constexpr std::int64_t kPumpIdleLimitMs = 50;

    void SetWindowTitle();

    // The job kept at an end that asked no one is remembered in the settings
    // (in the folder of kept jobs when they cannot be written) until a start
    // has named it in a message that the user closed.
    void KeepJobAtEnd();
    void ShowKeptJobs();
    // Runs step, which answers false while another program holds the lock
    // it needs, now and then again every kLockRetryMs, tries times at most;
    // the window's thread never waits for the lock.
    void RetryWhileLocked(std::function<bool()> step, int tries = kLockRetries);
    // The folders where an end may leave a kept job that the folder of kept
    // jobs did not take.
    static std::vector<std::string> KeptElsewhere();
    // Once a start's loop runs: what the settings store found wrong with its
    // file, that the command line's job opened read-only, then the kept jobs.
    void ShowStartNotices();

    std::unique_ptr<CTheDocument> m_Document;
    QPointer<CMainFrame_Group> m_MainFrame; // null once its window is gone
    std::unique_ptr<BarcodeInput> m_Barcode;
    std::unique_ptr<InputFilter> m_InputFilter;
    std::unique_ptr<IdleDriver> m_IdleDriver;
    std::unique_ptr<TerminationSignals> m_Signals;
    bool m_StartUpDone = false;
    bool m_EndRequestedEarly = false;
    // Set once an end request goes ahead: the program ends without asking.
    bool m_Ending = false;
    // What the model asks of the windows; installed with the document.
    std::unique_ptr<AppUiServices> m_UiServices;
    IUiServices* m_FormerUiServices = nullptr;
    // How long a request to end waits for busy work before it looks again.
    static constexpr int kEndRetryMs = 100;
    static constexpr int kLockRetryMs = 250;
    static constexpr int kLockRetries = 40;
    CCommandLineInfo m_CommandLine;
    int m_ShowCommand = SW_SHOWNORMAL;
    bool m_SettingsLoaded = false;
    bool m_SplashAllowed = true;
    std::optional<Size> m_ScreenSizeOverride;
    // The write-back of a damaged settings file, which the end waits for.
    std::future<LONG> m_SettingsWriteBack;
};

// The face name of the fonts of the program's own controls and views.
const char* GetUIFontFace();

// Shortcut for CVelmorEXE::Instance()->FireEvent; nothing without an
// application object.
void FireAppEvent(const Event& event);
