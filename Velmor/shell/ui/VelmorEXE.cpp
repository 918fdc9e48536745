#include "Velmor/shell/ui/VelmorEXE.h"

#include "ErrorReporters.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/KeptJobsRecord.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/app/SettingsAll.h"
#include "Velmor/shell/SettingsProblems.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/TerminationSignals.h"
#include "Velmor/shell/UiServices.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/BarcodeInput.h"
#include "Velmor/shell/ui/BusyDlg.h"
#include "Velmor/shell/ui/IdleDriver.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/document/ColorSpacePolicy.h"
#include "Velmor/document/DocumentStrings.h"
#include "engine/DamagedFiles.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <map>
#include <cstdio>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace {

CVelmorEXE* g_Instance = nullptr;

// With workspaces New asks for one: the program starts without a job.
bool AreWorkspacesEnabled()
{
    return CWorkspaceList::Instance().IsEnabled();
}

// The files jobs were kept in at an end that asked no one, one record each
// (keptjobs::MakeRecord), until the next start has named them.
constexpr char kKeptJobsSection[] = "Kept Jobs";

// Said of a kept file in a temporary folder.
constexpr char kInTemporaryFolder[] =
    "; it is in a temporary folder, which a restart of the computer may empty: the job is lost "
    "then";

// Whether a file is in the system's temporary folder (or below it).
bool InTemporaryFolder(const std::string& path)
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString folder = QFileInfo(QString::fromStdString(path)).absoluteDir().canonicalPath();
    return !temp.isEmpty() && (folder == temp || folder.startsWith(temp + '/'));
}

// The answer of a question that no one can be asked.
std::optional<ui::ModalAnswer> AnswerUnseen(const ui::ModalQuestion& question)
{
    return ui::DefaultAnswer(question);
}

} // namespace

// Sees every event of the UI thread before its receiver does.
class CVelmorEXE::InputFilter : public QObject
{
public:
    explicit InputFilter(CVelmorEXE& app) : m_App(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return m_App.PreTranslateMessage(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    CVelmorEXE& m_App;
};

// Ends the message loop once the main window has accepted a close, whatever
// other windows are still open.
class CVelmorEXE::MainWindowWatch : public QObject
{
public:
    explicit MainWindowWatch(QWidget& window) : m_Window(&window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_Window || event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        // The window decides while the event is delivered, and its save
        // question runs a loop of its own meanwhile: deliver the event here
        // and act on the window's answer.
        static_cast<QObject*>(m_Window.data())->event(event);
        // The loop ends; the program's other windows (the floating import
        // options panel, dialogs without a loop of their own) go with the
        // main window when the end deletes it.
        if (event->isAccepted())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_Window || !m_Window->isVisible())
                        QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        return true;
    }

private:
    QPointer<QWidget> m_Window;
};

// --- life

// The model's way to the windows: the main frame while it exists, the busy
// box, and the pump of long bitmap work.
class CVelmorEXE::AppUiServices final : public IUiServices
{
public:
    explicit AppUiServices(CVelmorEXE& app) : m_App(app) {}

    void SetBusy(bool busy) override
    {
        if (CMainFrame_Group* frame = m_App.GetMainFrame())
            frame->SetBusy(busy);
    }
    void RepaintMainWindow() override
    {
        if (CMainFrame_Group* frame = m_App.GetMainFrame())
            frame->repaint();
    }
    std::unique_ptr<IBusyBox> CreateBusyBox() override
    {
        return std::make_unique<CBusyDlg>(m_App.GetMainFrame());
    }
    void PumpUserInterface() override { m_App.PumpUserInterface(); }
    void FireApplicationEvent(const Event& event) override { m_App.FireEvent(event); }
    EventSource* ApplicationEventSource() override { return &m_App; }

private:
    CVelmorEXE& m_App;
};

CVelmorEXE::CVelmorEXE()
    : m_Barcode(std::make_unique<BarcodeInput>([this](const BCEvent& e) { FireEvent(e); })),
      m_InputFilter(std::make_unique<InputFilter>(*this))
{
    g_Instance = this;
    QCoreApplication::instance()->installEventFilter(m_InputFilter.get());
}

CVelmorEXE::~CVelmorEXE()
{
    m_IdleDriver.reset();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_InputFilter.get());
    DeleteMainFrame();
    m_Document.reset();
    if (m_UiServices)
        SetUiServices(m_FormerUiServices);
    if (g_Instance == this)
        g_Instance = nullptr;
}

CVelmorEXE* CVelmorEXE::Instance()
{
    return g_Instance;
}

CMainFrame_Group* CVelmorEXE::GetMainFrame() const
{
    return m_MainFrame;
}

// --- start-up

bool CVelmorEXE::InitInstance(const std::vector<std::string>& arguments, int showCommand)
{
    // The end signals are caught from the first step: start-up makes the
    // untitled job's temporary file, and a signal that killed the program
    // before its handler was in place would leave that file behind. A request
    // that arrives before start-up is done is answered once it is.
    m_Signals = std::make_unique<TerminationSignals>([this](int) {
        if (m_StartUpDone)
            OnEndRequest();
        else
            m_EndRequestedEarly = true;
    });
    if (!CheckScreenSize())
        return false;
    ParseFirstCommandLine(arguments);
    if (m_CommandLine.m_bShowSplash && m_SplashAllowed)
        ShowSplash(true, nullptr);
    if (!InitializeOle()) {
        AfxMessageBox(IDS_OLE_INIT_FAILED);
        return false;
    }
    EnableControlContainer();
    LoadStdProfileSettings();
    LoadSettings();
    if (!CreateDocument())
        return false;
    RegisterControlClasses();
    SubclassStaticBitmaps();
    if (!CreateMainFrame())
        return false;
    WaitForSplash();
    if (!OpenFirstJob())
        return false;
    m_ShowCommand = ResolveShowCommand(showCommand, GetMainPlacement());
    CCommandLineInfo2 replay;
    ParseCommandLine(arguments, replay);
    ShowMainWindow(m_ShowCommand);
    m_IdleDriver =
        std::make_unique<IdleDriver>([this](std::int32_t count) { return OnIdle(count); });
#if QT_CONFIG(sessionmanager)
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, m_Signals.get(),
                     [this](QSessionManager& session) {
                         const bool mayAsk = session.allowsInteraction();
                         const bool permitted = OnSessionEnd(mayAsk);
                         if (mayAsk) {
                             if (!permitted)
                                 session.cancel();
                             session.release();
                         }
                     });
#endif
    m_StartUpDone = true;
    // Once the loop runs; the request goes with this application object.
    QTimer::singleShot(0, m_Signals.get(), [this] { ShowStartNotices(); });
    if (m_EndRequestedEarly)
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (CVelmorEXE* app = Instance())
                app->OnEndRequest();
        });
    return true;
}

bool CVelmorEXE::CheckScreenSize()
{
    Size size;
    if (m_ScreenSizeOverride)
        size = *m_ScreenSizeOverride;
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = {screen->size().width(), screen->size().height()};
    if (size.cx >= kMinScreenWidth && size.cy >= kMinScreenHeight)
        return true;
    AfxMessageBox(IDS_SCREEN_TOO_SMALL, MB_OK);
    return false;
}

void CVelmorEXE::ParseFirstCommandLine(const std::vector<std::string>& arguments)
{
    m_CommandLine = CCommandLineInfo();
    ParseCommandLine(arguments, m_CommandLine);
}

// Qt needs no initialisation of a component library; it cannot fail here.
bool CVelmorEXE::InitializeOle()
{
    return true;
}

// Qt widgets embed other widgets without any preparation.
void CVelmorEXE::EnableControlContainer() {}

// The profile lives under the maker's key "Harrowick" (the settings store
// knows it); of the standard profile settings only the recent-file list
// exists here.
void CVelmorEXE::LoadStdProfileSettings()
{
    CRecentFileList::Instance().Load();
}

void CVelmorEXE::LoadSettings()
{
    LoadAllSettings();
    m_SettingsLoaded = true;
}

bool CVelmorEXE::CreateDocument()
{
    if (!RunReportingErrors([this] { m_Document = std::make_unique<CTheDocument>(); }) ||
        !m_Document)
        return false;
    if (!m_UiServices) {
        m_UiServices = std::make_unique<AppUiServices>(*this);
        m_FormerUiServices = SetUiServices(m_UiServices.get());
    }
    return true;
}

// Long bitmap work of the document keeps the windows alive: what is waiting
// is handled, then idle passes run while a sink wants more, for a short
// while at most, so that the work itself goes on.
void CVelmorEXE::PumpUserInterface()
{
    QCoreApplication::processEvents();
    QElapsedTimer spent;
    spent.start();
    for (std::int32_t count = 0; OnIdle(count); ++count) {
        if (spent.elapsed() >= kPumpIdleLimitMs)
            break;
    }
}

// The controls of the control library are widget classes: dialogs and frames
// create them by type, nothing has to be registered by name first.
void CVelmorEXE::RegisterControlClasses() {}

// Image labels draw their pictures as they are; there is no system colour
// scheme for bitmaps to follow, so nothing is installed.
bool CVelmorEXE::SubclassStaticBitmaps()
{
    return true;
}

bool CVelmorEXE::CreateMainFrame()
{
    auto* frame = new CMainFrame_Group(m_Document.get());
    m_MainFrame = frame;
    bool created = false;
    if (!RunReportingErrors([&] { created = frame->CreateMainWindow(); }) || !created) {
        DeleteMainFrame();
        return false;
    }
    // A picture file read past damage (a page drawn, a draft made again from
    // its file) is told once in the session on the main window's status line
    // and in the log, whichever thread read it; print runs and exports say
    // it again at their end.
    mzrImage::SetDamagedFileListener(
        [window = QPointer<CMainFrame_Group>(frame)](const mzrImage::DamagedFile& file) {
            const std::string text = "The picture file " + file.path +
                                     " is damaged; what could be read of it is used (" + file.what +
                                     ").";
            std::fprintf(stderr, "%s\n", text.c_str());
            QMetaObject::invokeMethod(
                qApp,
                [window, text = QString::fromStdString(text)] {
                    if (window)
                        window->statusBar()->showMessage(text);
                },
                Qt::QueuedConnection);
        });
    return true;
}

void CVelmorEXE::WaitForSplash()
{
    SplashStartupDone();
    PumpSplashMessages();
}

// The job named on the command line, else a new job unless jobs are made by
// name ("FileOnNew") or come from workspaces. A failure is reported through
// the usual error boxes and ends start-up.
bool CVelmorEXE::OpenFirstJob()
{
    bool opened = false;
    if (!m_CommandLine.m_strFileName.empty()) {
        // The working folder follows the jobs opened and saved later: the job
        // keeps the full path it was named by.
        const std::string path =
            QDir::cleanPath(
                QFileInfo(QString::fromStdString(m_CommandLine.m_strFileName)).absoluteFilePath())
                .toStdString();
        // As every other open: with colour management on, a job without a
        // colour space takes the default one, or every colour-managed draw and
        // print of it fails.
        bool ok = false;
        if (!RunReportingErrors([&] {
                ok = m_Document->OpenJob(path, false);
                if (ok)
                    EnsureJobColorSpace(*m_Document, false);
            }) ||
            !ok)
            return false;
        opened = true;
        // Listed in the recent files as a job opened through the File menu.
        CRecentFileList::Instance().Add(path);
        SetWindowTitle();
    }
    if (!opened && !CAppOptions::Instance().m_FileOnNew && !AreWorkspacesEnabled()) {
        bool ok = false;
        if (!RunReportingErrors([&] { ok = m_Document->NewJob(); }) || !ok)
            return false;
        SetWindowTitle();
    }
    return true;
}

void CVelmorEXE::SetWindowTitle()
{
    if (QWidget* window = GetMainFrame())
        window->setWindowTitle(QString::fromStdString(m_Document->GetTitleText()));
}

int CVelmorEXE::ResolveShowCommand(int requested, const WindowPlacement& placement)
{
    if (requested != SW_SHOWNORMAL)
        return requested;
    return placement.IsSet() && placement.showCmd == WindowPlacement::kShowMaximized
               ? SW_SHOWMAXIMIZED
               : SW_RESTORE;
}

void CVelmorEXE::KeepJobAtEnd()
{
    if (!m_Document)
        return;
    bool whole = true;
    const std::string folder = CTheDocument::KeptJobsFolder();
    const std::string kept = m_Document->KeepJobAtEnd(folder, &whole);
    if (kept.empty())
        return;
    if (!keptjobs::ForgetNamed(folder, kept, keptjobs::kLockWait, QDir::tempPath().toStdString()))
        std::fprintf(stderr,
                     "velmor: the kept jobs' folder stays locked by another program; a job "
                     "kept as %s before is not named again\n",
                     kept.c_str());
    // Other programs with the same settings may end at the same time: the
    // record takes the first free number as the settings hold them when it
    // is written (by another program, from a side file, when that one holds
    // the settings past the wait).
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    CRecentFileList::Instance().PrepareAdd(kept);
    registry::SettingsStore::Exclusive exclusive(store);
    CRecentFileList::Instance().Add(kept);
    const std::string record = keptjobs::MakeRecord(kept, whole);
    store.AddNumbered(kKeptJobsSection, registry::Value::String(record));
    // Where the job went is said wherever it is; a copy in a temporary folder
    // is lost when the computer restarts.
    const bool temporary = InTemporaryFolder(kept);
    if (exclusive.Finish() == ERROR_SUCCESS) {
        std::fprintf(stderr, "velmor: the job is kept in %s%s%s\n", kept.c_str(),
                     whole ? "" : ", which may lack the last changes",
                     temporary ? kInTemporaryFolder : "");
        return;
    }
    // The settings cannot be written: the folder of kept jobs keeps the
    // record, so that the next start names the job all the same. Without
    // one the copy stays where it was written, and a small file in the
    // temporary folder, which every start reads, names it.
    const bool recorded = keptjobs::RecordInFolder(folder, record);
    const bool pointed =
        !recorded && keptjobs::LeavePointer(QDir::tempPath().toStdString(), record);
    std::fprintf(stderr, "velmor: the job is kept in %s%s%s%s\n", kept.c_str(),
                 whole ? "" : ", which may lack the last changes",
                 temporary ? kInTemporaryFolder : "",
                 recorded  ? ""
                 : pointed ? "; no record of it could be written: a file in the temporary folder "
                             "names it to the next start"
                           : "; no record of it could be written: the next start looks for it "
                             "by its name and its mark");
}

void CVelmorEXE::ShowStartNotices()
{
    // A damaged file is said once: its readable values are written back.
    m_SettingsWriteBack = WriteBackDamagedSettings(registry::SettingsStore::Instance());
    // Said once a start: the store itself only logs its file's problems.
    if (const std::string text = SettingsProblemsNotice(registry::SettingsStore::Instance());
        !text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    // A job named on the command line that may not be written opens with the
    // notice that File > Open gives.
    if (!m_CommandLine.m_strFileName.empty() && m_Document && m_Document->IsOpen() &&
        m_Document->IsReadOnly() && !m_Ending)
        AfxMessageBox(IDS_READ_ONLY_NOTICE, MB_OK | MB_ICONINFORMATION);
    if (!m_Ending)
        ShowKeptJobs();
}

void CVelmorEXE::ShowKeptJobs()
{
    using namespace std::chrono_literals;
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    // What other programs kept since this one started is named too. Nothing
    // here waits for another program's lock on the window's thread: without
    // it the files are read all the same, and the steps that could drop
    // another program's records are tried again for a while, then left to
    // the next start, which names those jobs again.
    registry::SettingsStore::Exclusive(store, 0ms).Finish();
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> entries;
    if (store.EnumValues(kKeptJobsSection, names) == ERROR_SUCCESS)
        for (const std::string& name : names)
            if (std::string record;
                store.GetString(kKeptJobsSection, name, record) == ERROR_SUCCESS)
                entries.emplace_back(name, std::move(record));
    std::vector<std::string> settingsRecords;
    for (const auto& entry : entries)
        settingsRecords.push_back(entry.second);
    // The folder of kept jobs names those the settings could not record, and
    // those named already: a start may not be able to delete its entries.
    const std::string folder = CTheDocument::KeptJobsFolder();
    std::vector<std::pair<std::string, std::string>> moved;
    const std::vector<std::string> records =
        keptjobs::RecordsToName(folder, settingsRecords, KeptElsewhere(), 0ms, &moved);
    // The files that hold the jobs whole, those that may lack their last
    // changes, and those of which nothing is known.
    using keptjobs::Kept;
    std::map<Kept, std::string> paths;
    std::map<Kept, int> counts;
    std::string temporary;
    std::vector<std::string> recent;
    for (const std::string& record : records) {
        const std::string path = keptjobs::RecordPath(record);
        // The settings' records went into the recent files at the end; the
        // folder's records were kept when the recent files could not be
        // written, and so were the files an end kept without a record. A
        // file under a kept job's name that this program did not keep is
        // the user's, and is only named.
        const bool ours = keptjobs::KeptAs(record) != Kept::NotKept;
        if (ours && std::ranges::find(settingsRecords, record) == settingsRecords.end())
            recent.push_back(path);
        std::string& list = paths[keptjobs::KeptAs(record)];
        if (!path.empty()) {
            list += (list.empty() ? "" : "\n") + path;
            ++counts[keptjobs::KeptAs(record)];
        }
        if (ours && InTemporaryFolder(path))
            temporary += (temporary.empty() ? "" : "\n") + path;
    }
    // The recent files are a list that other programs write too: they are
    // added to under the lock only. The entry of a kept job moved into the
    // folder follows it to its new path, and so does its record in the
    // settings, which stays when the step below that deletes it cannot run
    // (an end while the message is up).
    if (!recent.empty() || !moved.empty())
        RetryWhileLocked([recent, moved] {
            registry::SettingsStore& store = registry::SettingsStore::Instance();
            registry::SettingsStore::Exclusive exclusive(store, 0ms);
            if (exclusive.Busy())
                return false;
            std::vector<std::string> names;
            store.EnumValues(kKeptJobsSection, names);
            for (const auto& [from, to] : moved) {
                CRecentFileList::Instance().Moved(from, to);
                for (const std::string& name : names)
                    if (std::string record;
                        store.GetString(kKeptJobsSection, name, record) == ERROR_SUCCESS &&
                        keptjobs::RecordPath(record) == from)
                        store.SetString(
                            kKeptJobsSection, name,
                            keptjobs::MakeRecord(to, keptjobs::KeptAs(record) != Kept::Partly));
            }
            for (const std::string& path : recent)
                CRecentFileList::Instance().Add(path);
            return true;
        });
    std::string text;
    for (const auto& [kept, id] : {std::pair{Kept::Whole, IDS_JOB_KEPT_AT_END},
                                   std::pair{Kept::Partly, IDS_JOB_PARTLY_KEPT_AT_END},
                                   std::pair{Kept::NotKept, IDS_FILE_WITH_KEPT_NAME}})
        if (!paths[kept].empty())
            text += (text.empty() ? "" : "\n\n") + FormatString(id, {paths[kept], counts[kept]});
    if (!temporary.empty())
        text += "\n\n" + FormatString(IDS_JOB_KEPT_IN_TEMPORARY_FOLDER,
                                      {temporary, std::ranges::count(temporary, '\n') + 1});
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    // A box closed by an end, not by the user, was not seen: it is shown
    // again at the next start.
    if (m_Ending)
        return;
    // The jobs named are marked as named and their records deleted as one
    // step, tried again while another program holds either lock: apart, the
    // records could go while the mark was never written, and the jobs would
    // be named again as ones that may lack the last changes. A record goes
    // wherever it stands now (under another number, or read from a side file
    // of a program that could not have the lock); a record another program
    // wrote meanwhile under a number freed here stays for the next start.
    // Where the folder cannot take the named files (a full disk), the
    // temporary folder keeps them; where neither can, the user is told that
    // they are named again.
    RetryWhileLocked([folder, records, entries] {
        registry::SettingsStore& store = registry::SettingsStore::Instance();
        registry::SettingsStore::Exclusive exclusive(store, 0ms);
        bool nowhere = false;
        if (exclusive.Busy() ||
            !keptjobs::MarkNamed(folder, records, 0ms, QDir::tempPath().toStdString(), &nowhere))
            return false;
        std::vector<std::string> names;
        store.EnumValues(kKeptJobsSection, names);
        for (const std::string& name : names) {
            std::string now;
            // Also a record that followed its file into the folder.
            if (store.GetString(kKeptJobsSection, name, now) == ERROR_SUCCESS &&
                (std::ranges::find(entries, now, &std::pair<std::string, std::string>::second) !=
                     entries.end() ||
                 std::ranges::find(records, now) != records.end()))
                store.DeleteValue(kKeptJobsSection, name);
        }
        std::vector<std::string> left;
        if (!entries.empty() && store.EnumValues(kKeptJobsSection, left) == ERROR_SUCCESS &&
            left.empty())
            store.DeleteKey(kKeptJobsSection);
        // Said once the settings are free again.
        exclusive.Finish();
        if (nowhere)
            AfxMessageBox(FormatString(IDS_KEPT_JOBS_NAMED_AGAIN, {folder, records.size()}),
                          MB_OK | MB_ICONWARNING);
        return true;
    });
}

void CVelmorEXE::RetryWhileLocked(std::function<bool()> step, int tries)
{
    if (m_Ending || step() || tries <= 1)
        return;
    QTimer::singleShot(kLockRetryMs, m_Signals.get(), [this, step = std::move(step), tries] {
        RetryWhileLocked(step, tries - 1);
    });
}

std::vector<std::string> CVelmorEXE::KeptElsewhere()
{
    return {CAppOptions::Instance().m_FilesPath, QDir::tempPath().toStdString()};
}

void CVelmorEXE::ShowMainWindow(int showCommand)
{
    CMainFrame_Group* frame = GetMainFrame();
    if (!frame)
        return;
    // The stored placement, when it was one, has moved and sized the window.
    if (!frame->testAttribute(Qt::WA_Moved) && !frame->testAttribute(Qt::WA_Resized))
        PlaceAtDefaultPosition(*frame);
    switch (showCommand) {
    case SW_HIDE:
        frame->hide();
        return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        frame->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        frame->showMaximized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        frame->showNormal();
        break;
    default:
        frame->show();
        break;
    }
    frame->update();
}

// Without a usable stored placement the window takes the system's usual first
// place: three quarters of the screen's free area, in its middle.
void CVelmorEXE::PlaceAtDefaultPosition(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect place(QPoint(), area.size() * 3 / 4);
    place.moveCenter(area.center());
    window.setGeometry(place);
}

void CVelmorEXE::CCommandLineInfo2::ParseParam(const std::string& text, bool isSwitch, bool)
{
    if (!isSwitch)
        return;
    // Whatever start-up left waiting is handled before the switch is seen.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    FireAppEvent(CmdLineParamEvent(text));
}

int CVelmorEXE::Run()
{
    std::unique_ptr<MainWindowWatch> watch;
    if (QWidget* window = GetMainFrame()) {
        QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(),
                         &QCoreApplication::quit, Qt::QueuedConnection);
        watch = std::make_unique<MainWindowWatch>(*window);
    }
    return QApplication::exec();
}

// --- the end

int CVelmorEXE::ExitInstance()
{
    // What the windows keep of their layout as they go and the settings saved
    // after them are one write of the settings file.
    registry::SettingsStore::Batch endWrites;
    m_IdleDriver.reset();
    DeleteMainFrame();
    // A loop that ended without the main window's close (the session ended
    // it, or a request to end whose close was refused) leaves the job open.
    // Whatever was to be asked has been: it closes unsaved, and its
    // temporary file goes.
    if (m_Document && m_Document->IsOpen())
        m_Document->ClearJob();
    m_Document.reset();
    if (m_SettingsLoaded) {
        SaveAllSettings();
        m_SettingsLoaded = false;
    }
    // The recent files were saved as they changed: the list in memory may lack
    // what another program added since, and is not saved again.
    return 0;
}

void CVelmorEXE::DeleteMainFrame()
{
    mzrImage::SetDamagedFileListener({});
    delete m_MainFrame.data();
}

// --- idle time and permission to end

bool CVelmorEXE::FireIdleTime()
{
    IdleTimeEvent event;
    Fire(event);
    return event.m_More != 0;
}

bool CVelmorEXE::OnIdle(std::int32_t /*count*/)
{
    // Menus update their items when they open and tool bars keep their own
    // state in Qt, so the framework's own idle step has nothing left to do.
    if (CMainFrame_Group* frame = GetMainFrame())
        frame->RestartIdleTimer();
    return FireIdleTime();
}

bool CVelmorEXE::AskExitPermission()
{
    ExitingEvent event;
    Fire(event);
    return event.m_Veto == 0;
}

void CVelmorEXE::OnEndRequest()
{
    CMainFrame_Group* frame = GetMainFrame();
    if ((frame && frame->IsBusy()) || (m_Document && m_Document->IsBusy())) {
        QTimer::singleShot(kEndRetryMs, QCoreApplication::instance(), [] {
            if (CVelmorEXE* app = Instance())
                app->OnEndRequest();
        });
        return;
    }
    m_Ending = true;
    {
        // Nothing is asked from here on, also not by what keeping the job
        // sets off (an edit still open in a grid is committed first).
        const ui::ModalHook unasked(AnswerUnseen);
        try {
            KeepJobAtEnd();
        } catch (...) {
            std::fprintf(stderr, "velmor: the job could not be kept at the end\n");
        }
        if (frame)
            frame->close();
        // A file written whose folder could not be synced is said on stderr
        // only: no box opens at an end.
        storage::TakeFoldersNotSynced();
    }
    QCoreApplication::exit(0);
}

bool CVelmorEXE::OnSessionEnd(bool mayAsk)
{
    std::optional<ui::ModalHook> unasked;
    if (!mayAsk)
        unasked.emplace(AnswerUnseen);
    return AskExitPermission();
}

// --- input before the windows

bool CVelmorEXE::OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData)
{
    return m_Barcode->OnBarcodeChar(character, keyData);
}

bool CVelmorEXE::OnBarcodeKeyDown(int virtualKey)
{
    return m_Barcode->OnBarcodeKeyDown(virtualKey);
}

// Input arrives at its window first (a QWindow), then Qt hands it to the
// widget with the focus and on to its parents; the first delivery that the
// splash takes ends the event. Before a key press Qt asks whether the press
// overrides a shortcut: the splash and the barcode steps claim that check for
// a press they will take, so that they come before the accelerators of the
// mode. The barcode steps see each press once, however often Qt delivers it.
bool CVelmorEXE::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        return FilterSplashMessage(event);
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return FilterSplashMessage(event) || m_Barcode->FilterKeyEvent(receiver, event);
    default:
        return false;
    }
}

// --- free functions

const char* GetUIFontFace()
{
    static const std::string face =
        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    return face.c_str();
}

void FireAppEvent(const Event& event)
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->FireEvent(event);
}
