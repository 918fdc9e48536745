// The application object with the real main frame under the offscreen
// platform: start-up, modes, command routing, idle time, barcodes and the end.
#include "Velmor/shell/ui/VelmorEXE.h"

#include "EventDispatch.h"
#include "PathFunctions.h"
#include "TestSupport.h"
#include "../../document/DocumentTestSupport.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/KeptJobsRecord.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/app/SettingsAll.h"
#include "Velmor/shell/SettingsHelpers.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/ChildFrame.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/storage/FileLock.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

#include <csignal>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Records what the application's event source fires, and answers idle time.
class AppRecorder : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        Dispatch<IdleTimeEvent, CmdLineParamEvent, BCSubjectEvent, BCImageEvent, ExitingEvent>(
            event,
            [this](const IdleTimeEvent& idle) {
                ++idleEvents;
                if (wantMore > 0) {
                    --wantMore;
                    idle.m_More = 1;
                }
            },
            [this](const CmdLineParamEvent& param) {
                const CTheDocument* document = CVelmorEXE::Instance()->GetDocument();
                switches.push_back(param.m_Param);
                jobOpenAtSwitch.push_back(document && document->IsOpen());
            },
            [this](const BCSubjectEvent& code) { barcodes.push_back("S:" + code.m_Text); },
            [this](const BCImageEvent& code) { barcodes.push_back("I:" + code.m_Text); },
            [this](const ExitingEvent&) { ++exitingEvents; });
        return 0;
    }

    int idleEvents = 0;
    int wantMore = 0;
    int exitingEvents = 0;
    Strings switches;
    std::vector<bool> jobOpenAtSwitch;
    Strings barcodes;
};

// Asks a question when the job is frozen, as a grid committing an open edit
// may; records the answer.
class FreezeAsker : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const FileFreezeEvent*>(&event))
            answers.push_back(AfxMessageBox("Replace the value?", MB_YESNOCANCEL));
        return 0;
    }
    std::vector<int> answers;
};

// Counts the saves of the job.
class SaveRecorder : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const FileSavedEvent*>(&event))
            ++saves;
        return 0;
    }
    int saves = 0;
};

void RunLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers file dialogs with a path and message boxes with buttons in turn.
class Answers
{
public:
    explicit Answers(std::vector<int> buttons = {}, std::string path = {})
        : m_Buttons(std::move(buttons)), m_Path(std::move(path)),
          m_Hook([this](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
              if (std::holds_alternative<ui::FileDialogQuestion>(question))
                  return ui::ModalAnswer{m_Path.empty() ? IDCANCEL : IDOK, {m_Path}};
              if (const auto* box = std::get_if<ui::MessageBoxQuestion>(&question)) {
                  boxes.push_back(box->text);
                  if (m_Next < m_Buttons.size())
                      return ui::ModalAnswer{m_Buttons[m_Next++], {}};
              }
              return std::nullopt;
          })
    {
    }
    Strings boxes;

private:
    std::vector<int> m_Buttons;
    std::size_t m_Next = 0;
    std::string m_Path;
    ui::ModalHook m_Hook;
};

class AppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        // A start looks for kept jobs in the temporary folder: the test's own.
        ASSERT_TRUE(QDir().mkpath(m_Dir.path() + "/tmp"));
        m_Temp.emplace("TMPDIR", Path("tmp"));
        // A fresh profile and fresh module state for every test.
        registry::SettingsStore::Instance().DeleteTree("");
        FreshModules();
    }

    void TearDown() override { Stop(); }

    // What a new process would hold before start-up.
    void FreshModules()
    {
        ResetWindowState();
        ResetAllSettingsLoaded();
        CAppOptions::Instance() = CAppOptions();
        CAppOptions::Instance().m_FilesPath = m_Dir.path().toStdString();
        CRecentFileList::Instance().Load();
    }

    // Starts the program; the recorder sees every event from the start.
    bool Start(const Strings& arguments = {}, Size screen = {1024, 768},
               int show = CVelmorEXE::SW_SHOWNORMAL)
    {
        m_App = std::make_unique<CVelmorEXE>();
        m_App->SetScreenSizeForTests(screen);
        m_App->SetSplashAllowedForTests(false);
        m_App->Advise(&m_Events);
        return m_App->InitInstance(arguments, show);
    }

    // Ends the program as main does after its loop, and forgets its modules'
    // memory as a new process would.
    void Stop()
    {
        if (!m_App)
            return;
        m_App->ExitInstance();
        m_App.reset();
        FreshModules();
    }

    CMainFrame_Group* Frame() const { return m_App->GetMainFrame(); }
    CTheDocument* Document() const { return m_App->GetDocument(); }

    void Activate()
    {
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    }
    // Presses go through the window, as the window system delivers them.
    void Key(Qt::Key key) { QTest::keyClick(Frame()->windowHandle(), key); }
    void Type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(Frame()->windowHandle(), c.toLatin1());
    }

    std::string Path(const char* name) const { return (m_Dir.path() + "/" + name).toStdString(); }

    // The start's boxes; atBox runs while each is up, with its number.
    Strings ShownWhile(const std::function<void(std::size_t)>& atBox)
    {
        Strings shown;
        const ui::ModalHook hook(
            [&](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
                const auto* box = std::get_if<ui::MessageBoxQuestion>(&question);
                if (!box)
                    return std::nullopt;
                shown.push_back(box->text);
                atBox(shown.size());
                return ui::ModalAnswer{IDOK, {}};
            });
        QCoreApplication::processEvents();
        return shown;
    }
    // The first box closed by a request to end, not by the user.
    Strings ShownWithAnEndAtTheFirst()
    {
        return ShownWhile([this](std::size_t box) {
            if (box == 1)
                m_App->OnEndRequest();
        });
    }

    // Runs the program's loop with step posted into it; the loop's result, or
    // -1 when it had not ended after ms (the test ends it instead of hanging).
    int RunAfter(const std::function<void()>& step, int ms)
    {
        QTimer::singleShot(0, Frame(), step);
        bool failsafe = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            failsafe = true;
            QCoreApplication::quit();
        });
        timer.start(ms);
        const int result = m_App->Run();
        return failsafe ? -1 : result;
    }

    // The program running with the saved job name, changed since its save;
    // saves counts its saves from then on.
    void StartWithChangedJob(const char* name, SaveRecorder& saves)
    {
        MakeJobFile(Path(name));
        ASSERT_TRUE(Start({Path(name)}));
        Document()->Advise(&saves);
        Document()->SetModifiedFlag(true);
    }

    // A saved job file at path, made through the running program's Save as.
    void MakeJobFile(const std::string& path)
    {
        ASSERT_TRUE(Start());
        Answers answers({}, path);
        ASSERT_TRUE(ui::ExecuteCommand(*Frame(), ID_FILE_SAVE_AS));
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
        Stop();
    }

    QTemporaryDir m_Dir;
    std::optional<testsupport::EnvScope> m_Temp;
    std::unique_ptr<CVelmorEXE> m_App;
    AppRecorder m_Events;
};

// --- start-up

TEST_F(AppTest, FreshStartShowsImagesModeWithANewJob)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Frame()->GetMode(), 2);
    ASSERT_TRUE(Document()->IsOpen());
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Clasmont - " + Document()->GetDisplayName());
    EXPECT_EQ(m_App->GetShowCommand(), CVelmorEXE::SW_RESTORE);
    EXPECT_TRUE(AreAllSettingsLoaded());
    // Without a stored place: three quarters of the screen, in its middle.
    const QRect area = Frame()->screen()->availableGeometry();
    EXPECT_EQ(Frame()->geometry().size(), area.size() * 3 / 4);
    EXPECT_EQ(Frame()->geometry().center(), area.center());
}

TEST_F(AppTest, DamagedStoredPlacementOpensAtTheFirstPlace)
{
    // A 44-byte record with an empty rectangle places nothing: the window
    // opens where a first start opens it.
    WindowPlacement damaged;
    damaged.length = WindowPlacement::kSize;
    damaged.showCmd = WindowPlacement::kShowNormal;
    const auto bytes = damaged.ToBytes();
    WriteProfileBinary(kWindowStateSection, "MainPlacement", bytes.data(),
                       static_cast<UINT>(bytes.size()));
    ASSERT_TRUE(Start());
    const QRect area = Frame()->screen()->availableGeometry();
    EXPECT_EQ(Frame()->geometry().size(), area.size() * 3 / 4);
    EXPECT_EQ(Frame()->geometry().center(), area.center());
}

struct ScreenCase
{
    const char* name;
    Size screen;
    bool starts;
};

class ScreenTest : public AppTest, public testing::WithParamInterface<ScreenCase>
{
};

TEST_P(ScreenTest, SmallScreensAreRefusedAndTheSettingsKept)
{
    WriteProfileInt(kWindowStateSection, "LastMode", 4);
    Answers answers;
    EXPECT_EQ(Start({}, GetParam().screen), GetParam().starts);
    if (GetParam().starts) {
        EXPECT_TRUE(answers.boxes.empty());
        return;
    }
    EXPECT_EQ(answers.boxes, Strings{LoadString(IDS_SCREEN_TOO_SMALL)});
    EXPECT_EQ(m_App->GetMainFrame(), nullptr);
    EXPECT_EQ(m_App->GetDocument(), nullptr);
    Stop();
    // Nothing was loaded, so nothing was written over the stored values.
    EXPECT_EQ(GetProfileInt(kWindowStateSection, "LastMode", -1), 4u);
    std::vector<BYTE> placement;
    EXPECT_FALSE(GetProfileBinary(kWindowStateSection, "MainPlacement", placement));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenTest,
                         testing::Values(ScreenCase{"Refused1024x599", {1024, 599}, false},
                                         ScreenCase{"Refused799x600", {799, 600}, false},
                                         ScreenCase{"Starts800x600", {800, 600}, true}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             return info.param.name;
                         });

TEST_F(AppTest, SwitchesFireInOrderAfterTheJobExists)
{
    ASSERT_TRUE(Start({"/FIN12", "-FITsmith"}));
    EXPECT_EQ(m_Events.switches, (Strings{"FIN12", "FITsmith"}));
    EXPECT_EQ(m_Events.jobOpenAtSwitch, (std::vector<bool>{true, true}));
}

TEST_F(AppTest, EachSwitchWaitsForWhatIsAlreadyQueued)
{
    // What the first switch's sink queues has run when the second is fired.
    struct Sink : EventSink
    {
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            const auto* param = dynamic_cast<const CmdLineParamEvent*>(&event);
            if (!param)
                return 0;
            if (param->m_Param == "A")
                QMetaObject::invokeMethod(
                    qApp, [this] { queuedRan = true; }, Qt::QueuedConnection);
            else
                ranBeforeSecond = queuedRan;
            return 0;
        }
        bool queuedRan = false;
        bool ranBeforeSecond = false;
    } sink;
    m_App = std::make_unique<CVelmorEXE>();
    m_App->SetScreenSizeForTests({1024, 768});
    m_App->SetSplashAllowedForTests(false);
    m_App->Advise(&sink);
    ASSERT_TRUE(m_App->InitInstance({"/A", "/B"}));
    EXPECT_TRUE(sink.ranBeforeSecond);
    m_App->Unadvise(&sink);
}

TEST_F(AppTest, CommandLineOpensOnlyTheFirstFile)
{
    const std::string first = Path("first.hvj");
    const std::string second = Path("second.hvj");
    MakeJobFile(first);
    MakeJobFile(second);
    ASSERT_TRUE(Start({first, "/FIN1", second}));
    EXPECT_EQ(Document()->GetJobPath(), first);
    EXPECT_EQ(m_Events.switches, Strings{"FIN1"});
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Clasmont - " + Document()->GetDisplayName());
}

TEST_F(AppTest, FailingCommandLineOpenIsReportedAndEndsStartUp)
{
    const std::string damaged = Path("damaged.hvj");
    {
        QFile file(QString::fromStdString(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a job file");
    }
    Answers answers;
    EXPECT_FALSE(Start({damaged, "/FIN1"}));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_FALSE(answers.boxes[0].empty());
    EXPECT_TRUE(m_Events.switches.empty());
    EXPECT_FALSE(Document()->IsOpen());
    const Strings& recent = CRecentFileList::Instance().GetFiles();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), damaged), recent.end());
}

TEST_F(AppTest, FailedStartKeepsTheStoredWindowState)
{
    // A window that start-up never showed has no place or mode to keep: the
    // stored ones stay as they were, with and without a stored placement.
    const std::string damaged = Path("damaged.hvj");
    {
        QFile file(QString::fromStdString(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a job file");
    }
    ASSERT_TRUE(Start());
    Frame()->SetMode(3);
    Frame()->showMaximized();
    Frame()->close();
    Stop();
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetProfileBinary(kWindowStateSection, "MainPlacement", stored));

    {
        Answers answers;
        EXPECT_FALSE(Start({damaged}));
    }
    Stop();
    std::vector<BYTE> after;
    ASSERT_TRUE(GetProfileBinary(kWindowStateSection, "MainPlacement", after));
    EXPECT_EQ(after, stored);
    EXPECT_EQ(GetProfileInt(kWindowStateSection, "LastMode", -1), 3u);

    registry::SettingsStore::Instance().DeleteTree("");
    {
        Answers answers;
        EXPECT_FALSE(Start({damaged}));
    }
    Stop();
    // No placement: an empty record, as a run that never had a window keeps.
    after.clear();
    GetProfileBinary(kWindowStateSection, "MainPlacement", after);
    EXPECT_EQ(std::count(after.begin(), after.end(), BYTE{0}),
              static_cast<std::ptrdiff_t>(after.size()));
    EXPECT_EQ(GetProfileInt(kWindowStateSection, "LastMode", -1), static_cast<UINT>(-1));
}

// A job on the command line that the user may not write opens read-only with
// the notice that File > Open gives, once the main window is shown. As the
// superuser may write any file, the start runs as an ordinary user (the test
// has a process of its own: tests/CMakeLists.txt).
TEST_F(AppTest, AReadOnlyCommandLineJobOpensWithTheReadOnlyNotice)
{
    MakeJobFile(Path("ro.hvj"));
    ASSERT_EQ(::chmod(Path("ro.hvj").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_Dir.path().toUtf8().constData(), 0755), 0);
    const int failed = testsupport::RunAsOrdinaryUser([this] {
        if (!Start({Path("ro.hvj")}) || !Document()->IsOpen() || !Document()->IsReadOnly())
            return 1;
        Answers answers;
        if (!answers.boxes.empty())
            return 2; // not before the loop, which shows the main window first
        QCoreApplication::processEvents();
        if (std::ranges::count(answers.boxes, LoadString(IDS_READ_ONLY_NOTICE)) != 1)
            return 3;
        Stop();
        return 0;
    });
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
}

TEST_F(AppTest, RelativeCommandLineFileIsOpenedByItsFullPath)
{
    // The program changes its working folder with the jobs it opens and
    // saves, so a job keeps the full path it was named by.
    const std::string path = Path("relative.hvj");
    MakeJobFile(path);
    // Its Save as listed it: another file goes on top of it.
    CRecentFileList::Instance().Add(Path("other.hvj"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_Dir.path()));
    const bool started = Start({"relative.hvj"});
    QDir::setCurrent(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(Document()->GetJobPath(), path);
    // The recent files list it as File > Open would, by that full path.
    ASSERT_FALSE(CRecentFileList::Instance().GetFiles().empty());
    EXPECT_EQ(CRecentFileList::Instance().GetFiles().front(), path);
}

// A job file without a colour space (its "@ICM" stream gone), named on the
// command line: with colour management on it takes the default space, as a
// job opened through the File menu does; with it off it is left as it is.
TEST_F(AppTest, CommandLineJobWithoutAColourSpaceTakesTheDefaultWithColourManagementOn)
{
    const std::string path = Path("nospace.hvj");
    MakeJobFile(path);
    {
        constexpr DWORD mode = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        ComPtr<IStorage> root, images;
        ASSERT_EQ(StgOpenStorage(path, nullptr, mode, nullptr, 0, root.put()), S_OK);
        ASSERT_EQ(root->OpenStorage(imagestore::GetImagesGroupName(), nullptr, mode, nullptr, 0,
                                    images.put()),
                  S_OK);
        ASSERT_EQ(images->DestroyElement("@ICM"), S_OK);
        ASSERT_EQ(images->Commit(STGC_DEFAULT), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const ColorManagementSettings saved = ColorManagementSettings::Instance();
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        WriteProfileInt("Color Management", "Enabled", enabled ? 1 : 0);
        WriteProfileInt("Color Management", "BitmapSpaceStd", 5);
        Answers answers;
        ASSERT_TRUE(Start({path}));
        EXPECT_EQ(Document()->GetJobColorSpace(), enabled ? 5 : 0);
        EXPECT_EQ(answers.boxes,
                  enabled ? Strings{LoadString(IDS_DEFAULT_COLOR_SPACE_SET)} : Strings{});
        Document()->SetModifiedFlag(false);
        Stop();
        ColorManagementSettings::Instance() = saved;
    }
}

TEST_F(AppTest, NoNewJobWhenFileOnNewIsOn)
{
    WriteProfileInt(GetSettingsSection(), "FileOnNew", 1);
    CAppOptions::Instance().m_FileOnNew = true;
    ASSERT_TRUE(Start({"/FIN3"}));
    EXPECT_FALSE(Document()->IsOpen());
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Clasmont");
    EXPECT_EQ(m_Events.switches, Strings{"FIN3"});
}

TEST_F(AppTest, EmbeddingSwitchShowsNoSplash)
{
    SetSplashCloseDelayForTests(10);
    int splashes = 0;
    struct SplashWatch : QObject
    {
        int* count;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && dynamic_cast<CSplashWnd*>(watched))
                ++*count;
            return false;
        }
    } watch;
    watch.count = &splashes;
    qApp->installEventFilter(&watch);
    for (const char* argument : {"/Embedding", "-automation"}) {
        m_App = std::make_unique<CVelmorEXE>();
        m_App->Advise(&m_Events);
        ASSERT_TRUE(m_App->InitInstance({argument}));
        Stop();
    }
    EXPECT_EQ(splashes, 0);
    EXPECT_EQ(m_Events.switches, (Strings{"Embedding", "automation"}));
    // Without the switch the splash comes and goes before the first job.
    m_App = std::make_unique<CVelmorEXE>();
    ASSERT_TRUE(m_App->InitInstance({}));
    EXPECT_EQ(splashes, 1);
    EXPECT_FALSE(IsSplashUp());
    qApp->removeEventFilter(&watch);
    SetSplashCloseDelayForTests(-1);
}

TEST_F(AppTest, KeyPressDuringStartUpClosesTheSplashAndReachesNoWindow)
{
    SetSplashCloseDelayForTests(60000);
    m_App = std::make_unique<CVelmorEXE>();
    m_App->Advise(&m_Events);
    // The press comes while start-up waits for the splash (the main frame
    // exists by then).
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CSplashWnd* splash = GetSplashWnd();
        if (pressed || !splash || !m_App->GetMainFrame())
            return;
        pressed = true;
        QTest::keyClick(splash->windowHandle(), Qt::Key_A);
    });
    poll.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(m_App->InitInstance({}));
    EXPECT_TRUE(pressed);
    EXPECT_LT(elapsed.elapsed(), 30000);
    EXPECT_FALSE(IsSplashUp());
    SetSplashCloseDelayForTests(-1);
}

TEST_F(AppTest, AboutSplashTakesTheKeyBeforeTheModeShortcuts)
{
    ASSERT_TRUE(Start());
    Activate();
    ShowSplash(false, Frame());
    ASSERT_TRUE(IsSplashUp());
    Key(Qt::Key_F4);
    EXPECT_FALSE(IsSplashUp());
    EXPECT_EQ(Frame()->GetMode(), 2);
    // Without the splash the same key reaches the shortcut.
    Activate();
    Key(Qt::Key_F4);
    EXPECT_EQ(Frame()->GetMode(), 1);
}

TEST(ShowCommand, NormalRequestFollowsTheStoredPlacement)
{
    WindowPlacement maximised;
    maximised.length = WindowPlacement::kSize;
    maximised.showCmd = WindowPlacement::kShowMaximized;
    WindowPlacement normal = maximised;
    normal.showCmd = WindowPlacement::kShowNormal;
    WindowPlacement none;
    none.showCmd = WindowPlacement::kShowMaximized;
    EXPECT_EQ(CVelmorEXE::ResolveShowCommand(CVelmorEXE::SW_SHOWNORMAL, maximised),
              CVelmorEXE::SW_SHOWMAXIMIZED);
    EXPECT_EQ(CVelmorEXE::ResolveShowCommand(CVelmorEXE::SW_SHOWNORMAL, normal),
              CVelmorEXE::SW_RESTORE);
    EXPECT_EQ(CVelmorEXE::ResolveShowCommand(CVelmorEXE::SW_SHOWNORMAL, none),
              CVelmorEXE::SW_RESTORE);
    EXPECT_EQ(CVelmorEXE::ResolveShowCommand(CVelmorEXE::SW_SHOWMINIMIZED, maximised),
              CVelmorEXE::SW_SHOWMINIMIZED);
}

// --- modes and commands

TEST_F(AppTest, FunctionKeysAndCommandsSwitchModes)
{
    ASSERT_TRUE(Start());
    Activate();
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_F4, 1}, {Qt::Key_F6, 3}, {Qt::Key_F7, 4}, {Qt::Key_F8, 5}, {Qt::Key_F5, 2}};
    for (const auto& [key, mode] : keys) {
        Key(key);
        EXPECT_EQ(Frame()->GetMode(), mode) << "key " << key;
        EXPECT_TRUE(Frame()->GetModeFrame(mode)->isVisible());
    }
    const std::pair<UINT, int> commands[] = {{ID_MODE_DETAILS, 1},
                                             {ID_MODE_NAMES, 3},
                                             {ID_MODE_FORM_PAGES, 4},
                                             {ID_MODE_DESIGNER, 5},
                                             {ID_MODE_IMAGES, 2}};
    for (const auto& [id, mode] : commands) {
        EXPECT_TRUE(ui::ExecuteCommand(*Frame(), id));
        EXPECT_EQ(Frame()->GetMode(), mode) << "command " << id;
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*Frame(), state);
        EXPECT_TRUE(state.IsChecked());
    }
}

TEST_F(AppTest, CommandsReachTheDocument)
{
    ASSERT_TRUE(Start());
    SaveRecorder saves;
    Document()->Advise(&saves);
    const std::string path = Path("saved.hvj");
    {
        Answers answers({}, path);
        EXPECT_TRUE(ui::ExecuteCommand(*Frame(), ID_FILE_SAVE_AS));
    }
    EXPECT_EQ(Document()->GetJobPath(), path);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_EQ(Frame()->windowTitle().toStdString(), "Clasmont - " + Document()->GetDisplayName());
    // Close through the File menu's command, then Save is greyed.
    EXPECT_TRUE(ui::ExecuteCommand(*Frame(), ID_FILE_CLOSE));
    EXPECT_FALSE(Document()->IsOpen());
    ui::CCmdUI save(ID_FILE_SAVE);
    ui::UpdateCommandUI(*Frame(), save);
    EXPECT_FALSE(save.IsEnabled());
}

TEST_F(AppTest, CommandsReachTheModeFramesActiveFirst)
{
    // A pane of a mode frame that handles one command.
    struct Pane : ui::CCmdTarget
    {
        explicit Pane(UINT id)
        {
            OnCommand(id, [this] { ++runs; });
        }
        int runs = 0;
    };
    constexpr UINT kPaneCommand = 40001;
    ASSERT_TRUE(Start());
    Pane names(kPaneCommand);
    Pane images(kPaneCommand);
    Frame()->GetModeFrame(3)->AddCommandTarget(&names);
    EXPECT_TRUE(ui::ExecuteCommand(*Frame(), kPaneCommand));
    EXPECT_EQ(names.runs, 1);
    Frame()->GetModeFrame(2)->AddCommandTarget(&images);
    EXPECT_TRUE(ui::ExecuteCommand(*Frame(), kPaneCommand));
    EXPECT_EQ(images.runs, 1);
    EXPECT_EQ(names.runs, 1);
    Frame()->GetModeFrame(3)->RemoveCommandTarget(&names);
    Frame()->GetModeFrame(2)->RemoveCommandTarget(&images);
}

// --- idle time

TEST_F(AppTest, IdleLoopRunsUntilNoSinkWantsMore)
{
    ASSERT_TRUE(Start());
    m_Events.wantMore = 5;
    // Start-up's own work goes on for a while: on a loaded machine the
    // passes may need more than one short run of the loop.
    for (int run = 0; run < 20 && m_Events.wantMore > 0; ++run)
        RunLoop(60);
    EXPECT_EQ(m_Events.wantMore, 0);
    EXPECT_GE(m_Events.idleEvents, 6);
    // Quiet now: one event per idle pass and per 100 ms tick, not a flood.
    m_Events.idleEvents = 0;
    RunLoop(350);
    EXPECT_GE(m_Events.idleEvents, 2);
    EXPECT_LE(m_Events.idleEvents, 20);
}

TEST_F(AppTest, AnIdleProgramDoesNotWakeUp)
{
    ASSERT_TRUE(Start());
    // The idle timer stops by itself once nothing happens: its own ticks
    // are no reason to go on. The wait is generous for a loaded machine.
    const auto fallsAsleep = [&] {
        for (int run = 0; run < 100 && Frame()->IsIdleTimerRunning(); ++run)
            RunLoop(50);
        return !Frame()->IsIdleTimerRunning();
    };
    ASSERT_TRUE(fallsAsleep());
    // Once start-up's own work is over (it animates for a while), a run of
    // the loop makes one idle pass for its own start and one tick of the
    // idle timer 100 ms later that no sink wants more after, then nothing.
    int idleEvents = 0;
    for (int run = 0; run < 10; ++run) {
        m_Events.idleEvents = 0;
        RunLoop(300);
        idleEvents = m_Events.idleEvents;
        if (idleEvents <= 2)
            break;
    }
    EXPECT_LE(idleEvents, 2);
    EXPECT_TRUE(fallsAsleep());
}

TEST_F(AppTest, OnIdleRestartsTheTimerAndReportsTheSinks)
{
    ASSERT_TRUE(Start());
    m_Events.wantMore = 1;
    EXPECT_TRUE(m_App->OnIdle(0));
    EXPECT_TRUE(Frame()->IsIdleTimerRunning());
    EXPECT_FALSE(m_App->OnIdle(1));
    EXPECT_FALSE(m_App->FireIdleTime());
}

TEST_F(AppTest, LongBitmapWorkPumpsInputAndIdleForAShortWhileAtMost)
{
    ASSERT_TRUE(Start());
    bool posted = false;
    QTimer::singleShot(0, Frame(), [&] { posted = true; });
    m_Events.wantMore = 1000000; // a sink that always wants more
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(Document()->Images().GetBitmapEventsSink()->OnProgress(1, 2, 0, 0, 0, 0), 1);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(posted);
    EXPECT_GT(m_Events.idleEvents, 1);
    m_Events.wantMore = 0;
}

// --- barcodes

TEST_F(AppTest, ScannedCodesBecomeEventsAndTypingReachesTheFocus)
{
    ASSERT_TRUE(Start());
    Activate();
    auto* edit = new QLineEdit(Frame()->GetActiveFrame());
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    Type("/%S123");
    Key(Qt::Key_Return);
    Type("/%i7");
    Key(Qt::Key_Enter);
    EXPECT_EQ(m_Events.barcodes, (Strings{"S:123", "I:7"}));
    EXPECT_EQ(edit->text(), "");
    Type("/x");
    EXPECT_EQ(edit->text(), "/x");
}

// --- the end

struct QuitCase
{
    const char* name;
    int answer;
    bool ends;
    int saves;
};

class QuitTest : public AppTest, public testing::WithParamInterface<QuitCase>
{
};

TEST_P(QuitTest, ModifiedJobAsksBeforeTheEnd)
{
    SaveRecorder saves;
    StartWithChangedJob("quit.hvj", saves);
    Answers answers({GetParam().answer});
    Frame()->close();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(m_Events.exitingEvents, 1);
    EXPECT_EQ(saves.saves, GetParam().saves);
    if (GetParam().ends) {
        EXPECT_FALSE(Frame() && Frame()->isVisible());
        EXPECT_FALSE(Document()->IsOpen());
    } else {
        EXPECT_TRUE(Frame()->isVisible());
        EXPECT_TRUE(Document()->IsOpen());
        EXPECT_TRUE(Document()->IsModified());
        EXPECT_EQ(Document()->GetJobPath(), Path("quit.hvj"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitTest,
                         testing::Values(QuitCase{"CancelVetoes", IDCANCEL, false, 0},
                                         QuitCase{"YesSaves", IDYES, true, 1},
                                         QuitCase{"NoDiscards", IDNO, true, 0}),
                         [](const testing::TestParamInfo<QuitCase>& info) {
                             return info.param.name;
                         });

// The kept files of an end that asked no one, by name.
QStringList KeptJobs(const std::string& dataFolder)
{
    return QDir(QString::fromStdString(dataFolder) + "/Harrowick/Clasmont/Kept jobs")
        .entryList(QDir::Files, QDir::Name);
}

// A request to end from outside (a termination signal) asks no one: the
// save question gets its default answer, Yes, so a named job is saved. A new
// job with changes, which only a name asked for could save, cannot keep the
// program: it is kept in the user's "Kept jobs" folder, goes into the recent
// files, and the next start names it once. Stderr says where each end left the
// job.
TEST_F(AppTest, ARequestToEndAsksNoOneAndKeepsWhatItCan)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    SaveRecorder saves;
    StartWithChangedJob("end.hvj", saves);
    Answers answers({IDCANCEL});
    testing::internal::CaptureStderr();
    m_App->OnEndRequest();
    const std::string saved = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(saves.saves, 1);
    EXPECT_NE(saved.find("velmor: the job was saved in " + Path("end.hvj") + " at the end\n"),
              std::string::npos)
        << saved;
    EXPECT_FALSE(Frame() && Frame()->isVisible());
    EXPECT_FALSE(Document()->IsOpen());
    Document()->Unadvise(&saves);
    Stop();

    registry::SettingsStore::Instance().DeleteTree("");
    ASSERT_TRUE(Start());
    const QString temp = QString::fromStdString(Document()->GetTempPath());
    ASSERT_TRUE(QFileInfo::exists(temp));
    Document()->SetNotes("typed");
    // What keeping the job sets off asks no one either.
    FreezeAsker asker;
    Document()->Advise(&asker);
    testing::internal::CaptureStderr();
    m_App->OnEndRequest();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_FALSE(asker.answers.empty());
    Document()->Unadvise(&asker);
    Stop();
    EXPECT_FALSE(QFileInfo::exists(temp));
    std::vector<BYTE> placement;
    EXPECT_EQ(registry::SettingsStore::Instance().GetBinary(kWindowStateSection, "MainPlacement",
                                                            placement),
              ERROR_SUCCESS);
    const QStringList kept = KeptJobs(data);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("untitled kept ")) << kept[0].toStdString();
    const std::string path = data + "/Harrowick/Clasmont/Kept jobs/" + kept[0].toStdString();
    // Someone at a terminal is told where the job went, also outside a
    // temporary folder.
    EXPECT_NE(said.find("velmor: the job is kept in " + path + "\n"), std::string::npos) << said;

    // An end while the notice is up closes it unseen: it is shown again.
    ASSERT_TRUE(Start());
    EXPECT_EQ(ShownWithAnEndAtTheFirst(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {path, 1})});
    Stop();

    // The next start names the kept job once; it is the first recent file.
    for (const bool named : {true, false}) {
        ASSERT_TRUE(Start());
        Answers next;
        // The loops of the test would not run after the request to end's
        // exit: the start's posted message comes through the dispatcher.
        QCoreApplication::processEvents();
        if (named) {
            ASSERT_EQ(next.boxes.size(), 1u);
            EXPECT_EQ(next.boxes[0], FormatString(IDS_JOB_KEPT_AT_END, {path, 1}));
            ASSERT_FALSE(CRecentFileList::Instance().GetFiles().empty());
            EXPECT_EQ(CRecentFileList::Instance().GetFiles().front(), path);
        } else {
            EXPECT_TRUE(next.boxes.empty());
        }
        Stop();
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Document()->CloseJob());
    ASSERT_TRUE(Document()->OpenJob(path, false));
    EXPECT_EQ(Document()->GetNotes(), "typed");
    Stop();

    // A new job without changes leaves nothing.
    ASSERT_TRUE(Start());
    const QString unchanged = QString::fromStdString(Document()->GetTempPath());
    m_App->OnEndRequest();
    Stop();
    EXPECT_FALSE(QFileInfo::exists(unchanged));
    EXPECT_EQ(KeptJobs(data), kept);
}

// Another program with the same settings that keeps a job after this one
// started: the notice names its job too, and a job another program keeps
// while the notice is up stays for the next start.
TEST_F(AppTest, TheKeptJobsNoticeNamesWhatOtherProgramsKept)
{
    const std::string settings = registry::SettingsStore::Instance().FilePath();
    registry::SettingsStore other(settings);
    ASSERT_TRUE(Start());
    ASSERT_EQ(other.SetString("Kept Jobs", "1", Path("theirs.hvj")), ERROR_SUCCESS);
    const Strings shown = ShownWhile([&](std::size_t) {
        EXPECT_EQ(other.SetString("Kept Jobs", "2", Path("later.hvj")), ERROR_SUCCESS);
    });
    EXPECT_EQ(shown, Strings{FormatString(IDS_JOB_KEPT_AT_END, {Path("theirs.hvj"), 1})});
    Stop();
    registry::SettingsStore reopened(settings);
    std::vector<std::string> names;
    EXPECT_EQ(reopened.EnumValues("Kept Jobs", names), ERROR_SUCCESS);
    EXPECT_EQ(names, Strings{"2"});
}

// Another program holds the settings' lock and the kept jobs folder's, and
// is stopped: the start names the kept jobs at once, without waiting on the
// window's thread, and what it writes after them is done once the holder is
// gone.
TEST_F(AppTest, AStartDoesNotWaitForAnotherProgramsLocks)
{
    using namespace std::chrono_literals;
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    ASSERT_EQ(store.SetString("Kept Jobs", "1", Path("theirs.hvj")), ERROR_SUCCESS);
    // A job whose record only the folder took: it goes into the recent files.
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, Path("ours.hvj")));
    const pid_t holder = testsupport::Fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const storage::FileLock settings(store.FilePath() + ".lock", store.FilePath() + ".locked",
                                         0ms);
        const storage::FileLock kept(folder + "/.lock", folder + "/.locked", 0ms);
        ::raise(SIGSTOP);
        ::_exit(settings.Held() && kept.Held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The settings' wait made long, so that a start that waited stands apart
    // from one that is only slow: under a loaded machine's sanitizers a start
    // may take ten seconds.
    registry::SettingsStore::SetLockWaitForTests(60s);
    QElapsedTimer spent;
    spent.start();
    const bool started = Start();
    registry::SettingsStore::SetLockWaitForTests(10s);
    ASSERT_TRUE(started);
    Answers answers;
    QCoreApplication::processEvents();
    EXPECT_LT(spent.elapsed(), 30000);
    EXPECT_EQ(answers.boxes,
              Strings{FormatString(IDS_JOB_KEPT_AT_END,
                                   {Path("theirs.hvj") + "\n" + Path("ours.hvj"), 2})});
    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Named once: the entry goes, and the folder knows the name.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::vector<std::string> names;
            return registry::SettingsStore(store.FilePath()).EnumValues("Kept Jobs", names) !=
                   ERROR_SUCCESS;
        }(),
        3000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromStdString(folder + "/.named")), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(CRecentFileList::Instance().GetFiles(), Strings{Path("ours.hvj")},
                              3000);
}

// Another program holds only the kept jobs folder's lock: the start names the
// kept job, and its record stays in the settings until the folder marks the
// job as named, which is one step with the record's deletion; once the
// holder is gone both are done. (Apart, the record went at once and the
// mark never came, and the next start named the job again as one that may
// lack the last changes.)
TEST_F(AppTest, AKeptJobIsMarkedNamedAndItsRecordDeletedAsOneStep)
{
    using namespace std::chrono_literals;
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    ASSERT_EQ(store.SetString("Kept Jobs", "1", Path("theirs.hvj")), ERROR_SUCCESS);
    const pid_t holder = testsupport::Fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const storage::FileLock kept(folder + "/.lock", folder + "/.locked", 0ms);
        ::raise(SIGSTOP);
        ::_exit(kept.Held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(Start());
    Answers answers;
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.boxes, Strings{FormatString(IDS_JOB_KEPT_AT_END, {Path("theirs.hvj"), 1})});
    const auto recorded = [&] {
        std::vector<std::string> names;
        return registry::SettingsStore(store.FilePath()).EnumValues("Kept Jobs", names) ==
               ERROR_SUCCESS;
    };
    QTest::qWait(1000);
    EXPECT_TRUE(recorded()) << "the record went while the job was not marked as named";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/.named")));
    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromStdString(folder + "/.named")), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!recorded(), 3000);
}

// A job file that an end of this program kept, with its mark; its path.
std::string MarkedJobFile(const std::string& path)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(
                  path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                  root.put()),
              S_OK);
    if (root) {
        EXPECT_EQ(keptjobs::WriteMark(root.get(), keptjobs::MarkNow(true)), S_OK);
        EXPECT_EQ(root->Commit(0), S_OK);
    }
    return path;
}

// An end that could not move its kept file into the kept jobs' folder left it
// under a kept job's name in the temporary folder. A start moves it into the
// folder when it can, else names it where it is and says that a restart may
// empty that folder. A job the user saved there under a kept job's name, which
// no end marked, stays where it is and is named once as not kept; another
// settings' kept job is left alone.
TEST_F(AppTest, AJobKeptInTheTemporaryFolderIsMovedOrSaidToBeAtRisk)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs/";
    const std::string name = "lost kept 2026-01-02 03-04-05.hvj";
    const auto shown = [] {
        Answers answers;
        QCoreApplication::processEvents();
        return answers.boxes;
    };
    // The kept jobs' folder cannot be made: a file stands in its way.
    testsupport::WriteFileBytes(data, "");
    MarkedJobFile(Path("tmp/") + name);
    ASSERT_TRUE(Start());
    const Strings atRisk = shown();
    EXPECT_EQ(atRisk,
              (Strings{FormatString(IDS_JOB_KEPT_AT_END, {Path("tmp/") + name, 1}) + "\n\n" +
                       FormatString(IDS_JOB_KEPT_IN_TEMPORARY_FOLDER, {Path("tmp/") + name, 1})}));
    // One file is named as one.
    ASSERT_EQ(atRisk.size(), 1u);
    EXPECT_NE(atRisk[0].find("This file is in a temporary folder"), std::string::npos) << atRisk[0];
    Stop();
    // The user's job, saved under a kept job's name (a save leaves no mark),
    // and a job that an end with other settings (another HOME) kept.
    const std::string mine = Path("tmp/class kept 2026-01-05 10-00-00.hvj");
    const std::string theirs = Path("tmp/theirs kept 2026-01-02 03-04-06.hvj");
    for (const std::string& path : {mine, theirs}) {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                   root.put()),
                  S_OK);
        if (path == theirs)
            ASSERT_EQ(keptjobs::WriteMark(root.get(), {Path("other home/settings.conf"), "", true}),
                      S_OK);
    }
    ASSERT_TRUE(QFile::remove(QString::fromStdString(data)));
    ASSERT_EQ(CRecentFileList::Instance().GetFiles(), Strings{Path("tmp/") + name});
    ASSERT_TRUE(Start());
    const Strings notKept = shown();
    EXPECT_EQ(notKept, Strings{FormatString(IDS_JOB_KEPT_AT_END, {folder + name, 1}) + "\n\n" +
                               FormatString(IDS_FILE_WITH_KEPT_NAME, {mine, 1})});
    ASSERT_EQ(notKept.size(), 1u);
    EXPECT_NE(notKept[0].find("This file has the name"), std::string::npos) << notKept[0];
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("tmp/") + name)));
    // Its entry in the recent files follows it.
    EXPECT_EQ(CRecentFileList::Instance().GetFiles(), Strings{folder + name});
    for (const std::string& stays : {mine, theirs})
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(stays))) << stays;
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(mine)));
}

// A kept job that a start moves into the kept jobs' folder takes its entry in
// the recent files and its record in the settings along: an end while the
// start's message is up (it is shown again) leaves no record of the old path.
TEST_F(AppTest, AKeptJobMovedIntoTheFolderIsNamedByItsNewPathAlone)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string name = "x kept 2026-01-02 03-04-05.hvj";
    const std::string old = MarkedJobFile(Path("tmp/") + name);
    const std::string now = data + "/Harrowick/Clasmont/Kept jobs/" + name;
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    ASSERT_EQ(store.SetString("Kept Jobs", "1", old), ERROR_SUCCESS);
    CRecentFileList::Instance().Add(Path("mine.hvj"));
    CRecentFileList::Instance().Add(old);
    ASSERT_EQ(store.Flush(), ERROR_SUCCESS);
    ASSERT_TRUE(Start());
    EXPECT_EQ(ShownWithAnEndAtTheFirst(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {now, 1})});
    EXPECT_EQ(CRecentFileList::Instance().GetFiles(), (Strings{now, Path("mine.hvj")}));
    Stop();
    for (const bool named : {true, false}) {
        ASSERT_TRUE(Start());
        Answers next;
        QCoreApplication::processEvents();
        EXPECT_EQ(next.boxes,
                  named ? Strings{FormatString(IDS_JOB_KEPT_AT_END, {now, 1})} : Strings{});
        EXPECT_EQ(CRecentFileList::Instance().GetFiles(), (Strings{now, Path("mine.hvj")}));
        Stop();
    }
}

// A start that cannot note in the kept jobs' folder that it named a job (a
// full home; here ".named" is a folder) notes it in the temporary folder: the
// next start does not name the job again. Where neither can take it, the
// start says that the jobs are named again.
TEST_F(AppTest, AJobNamedOnceIsNotNamedAgainWhenTheFolderCannotNoteIt)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/.named")));
    const std::string a = MarkedJobFile(folder + "/a kept 2026-01-02 03-04-05.hvj");
    const auto shown = [] {
        Answers answers;
        QCoreApplication::processEvents();
        return answers.boxes;
    };
    const std::string noFolder = Path("no folder");
    testsupport::WriteFileBytes(noFolder, "");
    const auto namedAgain = [&](const char* jobs, const char* they) {
        return std::string("The program could not note that ") + jobs +
               " been named: neither the folder " + folder +
               " nor the temporary folder can take a file now (a disk may be full). " + they +
               " named again at the next start.";
    };
    // Where neither can take it, one job is said as one.
    {
        testsupport::EnvScope temp("TMPDIR", noFolder);
        ASSERT_TRUE(Start());
        EXPECT_EQ(shown(), (Strings{FormatString(IDS_JOB_KEPT_AT_END, {a, 1}),
                                    namedAgain("this job has", "It is")}));
        Stop();
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(shown(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {a, 1})});
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(shown().empty());
    Stop();
    // The temporary folder cannot take a file either (and the one that noted
    // a is not this start's).
    const std::string b = MarkedJobFile(folder + "/b kept 2026-01-02 03-04-06.hvj");
    {
        testsupport::EnvScope temp("TMPDIR", noFolder);
        for (int start = 0; start < 2; ++start) {
            ASSERT_TRUE(Start());
            EXPECT_EQ(shown(), (Strings{FormatString(IDS_JOB_KEPT_AT_END, {a + "\n" + b, 2}),
                                        namedAgain("these jobs have", "They are")}));
            Stop();
        }
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(shown(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {b, 1})});
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(shown().empty());
}

// Every road that opens a job in place of the open one (the recent files,
// File > Open, File > New from) tries the file first: one that is missing, no
// job file or damaged is said, naming it, and the open job stays open with
// its changes.
TEST_F(AppTest, AFileThatCannotBeOpenedLeavesTheOpenJobOpen)
{
    const std::string missing = Path("missing.hvj"), junk = Path("junk.hvj"),
                      damaged = Path("damaged.hvj");
    testsupport::WriteFileBytes(junk, "no job at all");
    {
        // A compound file without the job's header.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(damaged, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                   root.put()),
                  S_OK);
    }
    ASSERT_TRUE(Start());
    Document()->SetNotes("mine");
    const struct
    {
        const char* road;
        std::function<void(const std::string&)> open;
    } roads[] = {
        {"the recent files",
         [this](const std::string& file) {
             CRecentFileList::Instance().Add(file);
             ui::ExecuteCommand(*Frame(), ID_FILE_MRU_FILE1);
         }},
        {"File > Open", [this](const std::string&) { ui::ExecuteCommand(*Frame(), ID_FILE_OPEN); }},
        {"File > New from",
         [this](const std::string&) { ui::ExecuteCommand(*Frame(), ID_FILE_NEW_FROM); }},
    };
    for (const auto& road : roads)
        for (const std::string& file : {missing, junk, damaged}) {
            SCOPED_TRACE(std::string(road.road) + ": " + file);
            // Not saved when asked: the changes stay in the open job.
            Answers answers({IDNO, IDOK, IDOK}, file);
            road.open(file);
            ASSERT_TRUE(Document()->IsOpen());
            EXPECT_EQ(Document()->GetNotes(), "mine");
            EXPECT_TRUE(Document()->IsModified());
            ASSERT_FALSE(answers.boxes.empty());
            EXPECT_NE(answers.boxes.back().find("File: " + file), std::string::npos)
                << answers.boxes.back();
        }
}

// An end that can write no record of its kept job (neither the settings nor
// the kept jobs' folder take one) leaves its copy where it wrote it, here in
// a folder of job files that the next start does not look into, and a file
// in the temporary folder that names it: the next start names the job, once.
TEST_F(AppTest, AKeptJobWithoutARecordIsNamedByTheFileThatPointsToIt)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs/";
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    const QString settings = QString::fromStdString(store.FilePath());
    const auto shown = [] {
        Answers answers;
        QCoreApplication::processEvents();
        return answers.boxes;
    };
    QFile::remove(settings);
    ASSERT_TRUE(QDir().mkdir(settings));
    testsupport::WriteFileBytes(data, "");
    const std::string files = Path("old files");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(files)));
    ASSERT_TRUE(Start());
    shown();
    CAppOptions::Instance().m_FilesPath = files + "/";
    ASSERT_TRUE(Document()->CloseJob());
    ASSERT_TRUE(Document()->NewJob());
    Document()->SetNotes("typed");
    m_App->OnEndRequest();
    const QStringList left = QDir(QString::fromStdString(files)).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1);
    const std::string name = left[0].toStdString();
    EXPECT_TRUE(keptjobs::IsKeptName(name)) << name;
    Stop();
    ASSERT_TRUE(QDir().rmdir(settings));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(data)));
    store.DeleteTree("");
    ASSERT_EQ(store.Flush(), ERROR_SUCCESS);
    FreshModules();
    ASSERT_TRUE(Start());
    EXPECT_EQ(shown(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {folder + name, 1})});
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(Document()->CloseJob());
    ASSERT_TRUE(Document()->OpenJob(folder + name, false));
    EXPECT_EQ(Document()->GetNotes(), "typed");
}

// A start at which the settings cannot be written says so once. A job kept
// at an end then, whose record the settings cannot take, is named at every
// start until the user has seen it named; so is a job file that stands in the
// kept jobs' folder without any record, as one that may lack the last changes.
TEST_F(AppTest, KeptJobsAreNamedWhenTheSettingsCannotBeWritten)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs/";
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    const QString settings = QString::fromStdString(store.FilePath());
    // A folder where the file should be: no write succeeds, also as root.
    QFile::remove(settings);
    ASSERT_TRUE(QDir().mkdir(settings));
    const std::string cannot = FormatString(
        IDS_SETTINGS_NOT_WRITABLE, {"cannot write " + store.FilePath() + ": Is a directory"});
    // A new process: the settings it reads are gone with the file.
    const auto restart = [&] {
        Stop();
        store.DeleteTree("");
        FreshModules();
        ASSERT_TRUE(Start());
    };
    const auto shown = [] {
        Answers answers;
        QCoreApplication::processEvents();
        return answers.boxes;
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(shown(), Strings{cannot});
    Document()->SetNotes("typed");
    m_App->OnEndRequest();
    const QStringList kept = KeptJobs(data);
    ASSERT_EQ(kept.size(), 1);
    const std::string path = folder + kept[0].toStdString();
    // A job file the end that kept it could not record.
    const std::string lost = folder + "lost kept 2026-01-02 03-04-05.hvj";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), QString::fromStdString(lost)));

    restart();
    EXPECT_EQ(shown(),
              (Strings{cannot, FormatString(IDS_JOB_KEPT_AT_END, {path + "\n" + lost, 2})}));
    // Both go into the recent files: the end's mark tells the file without a
    // record as one this program kept.
    EXPECT_EQ(CRecentFileList::Instance().GetFiles(), (Strings{lost, path}));
    restart();
    EXPECT_EQ(shown(), Strings{cannot});
    Stop();
    ASSERT_TRUE(QDir().rmdir(settings));
    ASSERT_EQ(store.Flush(), ERROR_SUCCESS);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(Document()->CloseJob());
    ASSERT_TRUE(Document()->OpenJob(path, false));
    EXPECT_EQ(Document()->GetNotes(), "typed");
}

// The first start that keeps the named files in the kept jobs' folder: the
// job files kept there before were named under the settings' records, and
// are neither named again nor put into the recent files over the user's own.
// A job file that comes later without a record is named, once.
TEST_F(AppTest, JobsKeptBeforeTheFolderKeptWhatWasNamedAreNotNamedAgain)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs/";
    ASSERT_TRUE(Start());
    Strings recent;
    for (const std::string& path : {Path("a.hvj"), Path("b.hvj")}) {
        CRecentFileList::Instance().Add(path);
        recent.insert(recent.begin(), path);
    }
    Stop();
    // The folder as an earlier version left it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    QFile::remove(QString::fromStdString(folder + ".named"));
    Strings kept;
    for (const char* name :
         {"old kept 2025-01-02 03-04-05.hvj", "pending kept 2025-02-03 04-05-06.hvj"}) {
        kept.push_back(folder + name);
        testsupport::WriteFileBytes(kept.back(), "job");
    }
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    ASSERT_EQ(store.SetString("Kept Jobs", "1", kept[1]), ERROR_SUCCESS);
    ASSERT_EQ(store.Flush(), ERROR_SUCCESS);
    const auto shown = [] {
        Answers answers;
        QCoreApplication::processEvents();
        return answers.boxes;
    };

    ASSERT_TRUE(Start());
    EXPECT_EQ(shown(), Strings{FormatString(IDS_JOB_KEPT_AT_END, {kept[1], 1})});
    EXPECT_EQ(CRecentFileList::Instance().GetFiles(), recent);
    Stop();
    const std::string later = folder + "later kept 2026-01-02 03-04-05.hvj";
    testsupport::WriteFileBytes(later, "job");
    for (const bool named : {true, false}) {
        ASSERT_TRUE(Start());
        EXPECT_EQ(shown(),
                  named ? Strings{FormatString(IDS_FILE_WITH_KEPT_NAME, {later, 1})} : Strings{});
        EXPECT_EQ(CRecentFileList::Instance().GetFiles(), recent);
        Stop();
    }
}

// A read-only job with changes: Yes to Exit's save question offers Save as. A
// cancel there keeps the program and the job; a name saves the changes there
// and the program ends. A request to end from outside asks no one, and keeps
// the job as for a new job, in a new file: its own file stays as it was.
TEST_F(AppTest, ExitWithAChangedReadOnlyJobOffersSaveAs)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    MakeJobFile(Path("ro.hvj"));
    const std::string bytes = testsupport::ReadFileBytes(Path("ro.hvj"));
    const auto startReadOnly = [this] {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Document()->CloseJob());
        ASSERT_TRUE(Document()->OpenJob(Path("ro.hvj"), true));
        Document()->SetModifiedFlag(true);
    };
    startReadOnly();
    {
        Answers answers({IDYES});
        Frame()->close();
        EXPECT_EQ(answers.boxes.size(), 1u);
        EXPECT_TRUE(Frame()->isVisible());
        EXPECT_TRUE(Document()->IsOpen());
        EXPECT_TRUE(Document()->IsModified());
        EXPECT_EQ(Document()->GetJobPath(), Path("ro.hvj"));
    }
    {
        Answers answers({IDYES}, Path("copy.hvj"));
        Frame()->close();
        EXPECT_FALSE(Frame() && Frame()->isVisible());
        EXPECT_FALSE(Document()->IsOpen());
    }
    Stop();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("copy.hvj"))));
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("ro.hvj")) == bytes);

    startReadOnly();
    Document()->SetNotes("typed");
    {
        Answers answers({IDCANCEL});
        m_App->OnEndRequest();
        EXPECT_TRUE(answers.boxes.empty());
    }
    Stop();
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("ro.hvj")) == bytes);
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files), (QStringList{"copy.hvj", "ro.hvj"}));
    const QStringList kept = KeptJobs(data);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("ro kept ")) << kept[0].toStdString();
    const std::string path = data + "/Harrowick/Clasmont/Kept jobs/" + kept[0].toStdString();
    EXPECT_EQ(CRecentFileList::Instance().GetFiles().front(), path);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Document()->CloseJob());
    ASSERT_TRUE(Document()->OpenJob(path, false));
    EXPECT_FALSE(Document()->IsReadOnly());
    EXPECT_EQ(Document()->GetNotes(), "typed");
}

// A request to end with the disk full: a named job whose save fails is kept
// as a read-only job is, whole, its own file as it was; a new job, made by
// New or by New from, whose temporary file is on the full disk is kept whole
// too. Each next start names the kept file as whole, and it opens with the
// job's subject, notes and image. The program runs in a child process with
// the small disk: the test has a process of its own (tests/CMakeLists.txt).
TEST_F(AppTest, ARequestToEndKeepsAJobWhoseSaveFails)
{
    const std::string data = Path("data");
    testsupport::EnvScope dataHome("XDG_DATA_HOME", data);
    const std::string disk = Path("disk");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    const std::string job = disk + "/job.hvj";
    const std::string notes(300000, 'n'); // far more than the full disk takes
    const std::string folder = data + "/Harrowick/Clasmont/Kept jobs/";
    MakeJobFile(Path("src.hvj"));
    // The message of the next start.
    const auto shown = [] {
        Answers next;
        QCoreApplication::processEvents();
        return next.boxes;
    };
    const int failed = testsupport::RunOnSmallFileSystem(disk, 1 << 20, [&]() -> int {
        ::alarm(120);
        MakeJobFile(job);
        const std::function<bool()> makes[] = {
            [&] { return Start({job}); },
            [&] {
                CAppOptions::Instance().m_FilesPath = disk + "/";
                return Start() && Document()->NewJob() &&
                       GetFolderPart(Document()->GetTempPath()) == disk;
            },
            [&] {
                CAppOptions::Instance().m_FilesPath = disk + "/";
                return Start() && Document()->NewJobFromFile(Path("src.hvj")) &&
                       GetFolderPart(Document()->GetTempPath()) == disk;
            },
        };
        int check = 1;
        for (const auto& make : makes) {
            if (!make())
                return check;
            FillJobToKeep(*Document(), notes);
            testsupport::FillFileSystem(disk);
            m_App->OnEndRequest();
            Stop();
            ::unlink((disk + "/fill").c_str());
            const QStringList kept = KeptJobs(data);
            const bool named = check == 1;
            if (kept.size() != 1 || !kept[0].startsWith(named ? "job kept " : "untitled kept "))
                return check + 1;
            const std::string path = folder + kept[0].toStdString();
            if (!Start() || shown() != Strings{FormatString(IDS_JOB_KEPT_AT_END, {path, 1})})
                return check + 2;
            if (!Document()->CloseJob() || !Document()->OpenJob(path, true) ||
                !KeptJobDiffers(*Document(), notes).empty() || !Document()->CloseJob())
                return check + 3;
            if (named && (!Document()->OpenJob(job, true) || Document()->GetNotes() != "" ||
                          !Document()->CloseJob()))
                return check + 4;
            Stop();
            QFile::remove(QString::fromStdString(path));
            check += 10;
        }
        return 0;
    });
    if (failed == testsupport::kNoSmallFileSystem)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(failed, 0);
}

// Exit with a new job whose temporary file is on a full disk: Yes to the save
// question offers Save as, which writes the job into the file chosen on a
// disk with room. The program ends, the temporary file goes, and the chosen
// file holds the job whole.
TEST_F(AppTest, ExitSavesANewJobOnAFullDiskIntoTheFileChosen)
{
    const std::string disk = Path("disk"), chosen = Path("chosen.hvj");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    const std::string notes(300000, 'n'); // far more than the full disk takes
    const int failed = testsupport::RunOnSmallFileSystem(disk, 1 << 20, [&]() -> int {
        ::alarm(120);
        CAppOptions::Instance().m_FilesPath = disk + "/";
        if (!Start())
            return 1;
        const std::string temp = Document()->GetTempPath();
        if (GetFolderPart(temp) != disk)
            return 2;
        FillJobToKeep(*Document(), notes);
        testsupport::FillFileSystem(disk);
        Answers answers({IDYES}, chosen);
        const int run = RunAfter([this] { ui::ExecuteCommand(*Frame(), ID_APP_EXIT); }, 30000);
        for (const std::string& box : answers.boxes)
            std::fprintf(stderr, "asked: %s\n", box.c_str());
        if (run != 0 || answers.boxes.size() != 1)
            return 3;
        Stop();
        if (QFileInfo::exists(QString::fromStdString(temp)))
            return 4;
        CTheDocument job;
        job.SetReadsOnly(true);
        if (!job.OpenJob(chosen, true))
            return 5;
        if (const std::string differs = KeptJobDiffers(job, notes); !differs.empty()) {
            std::fprintf(stderr, "the saved job differs: %s\n", differs.c_str());
            return 6;
        }
        return 0;
    });
    if (failed == testsupport::kNoSmallFileSystem)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(failed, 0);
}

TEST_F(AppTest, ARequestToEndWaitsForBusyWorkToEnd)
{
    ASSERT_TRUE(Start());
    Document()->SetBusy(true);
    m_App->OnEndRequest();
    RunLoop(150);
    EXPECT_TRUE(Frame()->isVisible());
    Document()->SetBusy(false);
    QTRY_VERIFY_WITH_TIMEOUT(!Frame() || !Frame()->isVisible(), 2000);
    EXPECT_FALSE(Document()->IsOpen());
}

// The end of the desktop session asks Exit's question where the session lets
// the program ask, and may be refused there; else the default answer holds.
TEST_F(AppTest, TheSessionsEndAsksWhereItMay)
{
    SaveRecorder saves;
    StartWithChangedJob("session.hvj", saves);
    Answers answers({IDCANCEL});
    EXPECT_FALSE(m_App->OnSessionEnd(true));
    EXPECT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(saves.saves, 0);
    EXPECT_TRUE(m_App->OnSessionEnd(false));
    EXPECT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(saves.saves, 1);
    // The session's end asks; it does not end the program by itself.
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(Document()->IsOpen());
    Document()->Unadvise(&saves);
}

TEST_F(AppTest, CloseWhileBusyIsIgnoredSilently)
{
    ASSERT_TRUE(Start());
    Document()->SetModifiedFlag(true);
    Document()->SetBusy(true);
    Answers answers;
    Frame()->close();
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(m_Events.exitingEvents, 0);
    Document()->SetBusy(false);
    Document()->SetModifiedFlag(false);
}

TEST_F(AppTest, PlacementModeAndRecentFilesComeBackAtTheNextStart)
{
    const std::string job = Path("d.hvj");
    MakeJobFile(job);
    ASSERT_TRUE(Start());
    Frame()->SetMode(4);
    Frame()->setGeometry(60, 70, 700, 500);
    const QRect geometry = Frame()->geometry();
    Strings recent;
    for (const std::string& path : {Path("a.hvj"), Path("b.hvj"), Path("c.hvj"), job}) {
        CRecentFileList::Instance().Add(path);
        recent.insert(recent.begin(), path);
    }
    Frame()->close();
    Stop();

    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame()->GetMode(), 4);
    EXPECT_EQ(Frame()->geometry(), geometry);
    EXPECT_EQ(CRecentFileList::Instance().GetFiles(), recent);
    // The File menu lists them when it opens, and the first one opens.
    QMenu* file = Frame()->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    std::string texts;
    for (const QAction* action : file->actions())
        texts += action->text().toStdString() + "\n";
    for (const char* name : {"a.hvj", "b.hvj", "c.hvj", "d.hvj"})
        EXPECT_NE(texts.find(name), std::string::npos) << name << " in " << texts;
    EXPECT_TRUE(ui::ExecuteCommand(*Frame(), ID_FILE_MRU_FILE1));
    EXPECT_EQ(Document()->GetJobPath(), job);
}

TEST_F(AppTest, MaximisedPlacementStartsMaximised)
{
    ASSERT_TRUE(Start());
    Frame()->showMaximized();
    Frame()->close();
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_App->GetShowCommand(), CVelmorEXE::SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Frame()->isMaximized());
}

TEST_F(AppTest, ClosingTheMainWindowEndsTheLoopWhateverElseIsOpen)
{
    ASSERT_TRUE(Start());
    QWidget stray; // a window of its own, still open at the end
    stray.show();
    EXPECT_EQ(RunAfter([this] { Frame()->close(); }, 3000), 0);
}

// The save question runs its own loop while it waits, as a message box
// does; the floating import panel is open. Whatever the answer, the main
// window's close takes every other window with it and ends the loop, and
// the settings are written at the end.
TEST_F(AppTest, AnsweredSaveQuestionStillEndsTheProgram)
{
    const auto visibleWindows = [this] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += window != Frame() && window->isVisible();
        return count;
    };
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        SaveRecorder saves;
        StartWithChangedJob("end.hvj", saves);
        // The images mode's floating import panel starts hidden; the user has
        // opened it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QStringLiteral("Images Import Options Panel"))
                window->show();
        ASSERT_GT(visibleWindows(), 0) << "the import panel floats beside the main window";
        const ui::ModalHook box([answer](const ui::ModalQuestion& question) {
            if (!std::holds_alternative<ui::MessageBoxQuestion>(question))
                return std::optional<ui::ModalAnswer>();
            RunLoop(20);
            return std::optional<ui::ModalAnswer>(ui::ModalAnswer{answer, {}});
        });
        EXPECT_EQ(RunAfter([this] { ui::ExecuteCommand(*Frame(), ID_APP_EXIT); }, 3000), 0);
        EXPECT_EQ(saves.saves, answer == IDYES ? 1 : 0);
        Strings steps;
        SetSettingsStepObserver([&](std::string_view step) { steps.emplace_back(step); });
        Stop();
        SetSettingsStepObserver({});
        EXPECT_EQ(steps, SaveAllSettingsSteps());
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    }
}

TEST_F(AppTest, ExitSavesSettingsInOrderOnce)
{
    ASSERT_TRUE(Start());
    Strings steps;
    SetSettingsStepObserver([&](std::string_view step) { steps.emplace_back(step); });
    Frame()->close();
    Stop();
    SetSettingsStepObserver({});
    EXPECT_EQ(steps, SaveAllSettingsSteps());
}

// --- the main window of each mode

struct ModeCase
{
    const char* name;
    int mode;
    Strings lastMenus;
};

class ModeWindowTest : public AppTest, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(ModeWindowTest, ShowsItsMenusAtTheWindowsSize)
{
    ASSERT_TRUE(Start());
    Frame()->resize(900, 650);
    Frame()->SetMode(GetParam().mode);
    QApplication::processEvents();
    Strings titles;
    for (const QAction* action : Frame()->menuBar()->actions())
        titles.push_back(action->text().toStdString());
    ASSERT_GE(titles.size(), GetParam().lastMenus.size());
    EXPECT_EQ(titles.front(), "&File");
    const Strings tail(titles.end() - static_cast<long>(GetParam().lastMenus.size()), titles.end());
    EXPECT_EQ(tail, GetParam().lastMenus);
    const QImage shot = Frame()->grab().toImage();
    EXPECT_EQ(shot.size(), Frame()->size());
    EXPECT_EQ(Frame()->GetActiveFrame(), Frame()->GetModeFrame(GetParam().mode));
    EXPECT_EQ(Frame()->GetActiveFrame()->size(), Frame()->centralWidget()
                                                     ? Frame()->centralWidget()->size()
                                                     : Frame()->GetActiveFrame()->size());
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeWindowTest,
                         testing::Values(ModeCase{"Details", 1, {"&Mode", "&Help"}},
                                         ModeCase{"Images", 2, {"Chroma &key", "&Mode", "&Help"}},
                                         ModeCase{"Names", 3, {"&Mode", "&Help"}},
                                         ModeCase{"FormPages", 4, {"&Mode", "&Help"}},
                                         ModeCase{"Designer", 5, {"&Mode", "&Help"}}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return info.param.name;
                         });

} // namespace
