// Runs the real executable with a profile of its own: it starts in the stored
// mode with its main window, ends through the main window's close, and
// stores the window's state for the next run.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/HotSource.h"
#include "Velmor/shell/WindowState.h"
#include "platform/registry/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

// Sends the pictures to a program just started, once it takes them: until its
// new job is ready for pictures it answers that a picture is not taken, and
// one not taken is not added, so the first is sent again until it is taken
// (30 s at most), then the rest. The answers, the first's last.
std::vector<int> SendOnceTaken(const QString& socket, const std::vector<std::uint8_t>& picture,
                               int count = 1)
{
    std::vector<int> answers;
    QDeadlineTimer deadline(30000);
    for (;;) {
        answers = SendHotPictures(socket.toStdString(), {{0, picture}});
        if (answers == std::vector<int>{1} || deadline.hasExpired())
            break;
        QTest::qWait(100);
    }
    if (answers != std::vector<int>{1} || count < 2)
        return answers;
    const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> rest(
        std::size_t(count - 1), {0, picture});
    const std::vector<int> more = SendHotPictures(socket.toStdString(), rest);
    answers.insert(answers.end(), more.begin(), more.end());
    return answers;
}

TEST(Run, StartsInTheStoredModeAndStoresTheWindowAtTheEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = (dir.path() + "/settings.conf").toStdString();
    {
        registry::SettingsStore store(settings);
        ASSERT_EQ(store.SetValue(kWindowStateSection, "LastMode", registry::Value::Dword(4), true),
                  ERROR_SUCCESS);
    }

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMOR_QUIT_AFTER_START", "1");
    env.insert("VELMOR_SETTINGS", QString::fromStdString(settings));
    env.insert("TMPDIR", dir.path());
    process.setProcessEnvironment(env);
    process.start(VELMOR_BINARY_DIR "/velmor", {"/FIN1"});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "velmor did not end";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    registry::SettingsStore store(settings);
    DWORD mode = 0;
    EXPECT_EQ(store.GetDword(kWindowStateSection, "LastMode", mode), ERROR_SUCCESS);
    EXPECT_EQ(mode, 4u);
    std::vector<BYTE> placement;
    EXPECT_EQ(store.GetBinary(kWindowStateSection, "MainPlacement", placement), ERROR_SUCCESS);
    EXPECT_EQ(placement.size(), WindowPlacement::kSize);
}

// A request to end from outside (a termination signal, as a desktop session's
// end or a service manager sends it) ends the program as Exit does: the
// untitled job's temporary file goes and the window's state is stored.
TEST(Run, ASignalToEndEndsTheProgramAsExitDoes)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString settings = dir.path() + "/settings.conf";
        QDir temp(dir.path() + "/tmp");
        ASSERT_TRUE(temp.mkpath("."));
        temp.setNameFilters({"~hk*"});

        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMOR_SETTINGS", settings);
        env.insert("TMPDIR", temp.path());
        process.setProcessEnvironment(env);
        process.start(VELMOR_BINARY_DIR "/velmor", {"/FIN1"});
        ASSERT_TRUE(process.waitForStarted(10000));
        // The untitled job's file is made just before the window is shown.
        QTRY_VERIFY_WITH_TIMEOUT(temp.entryList(QDir::Files).size() == 1, 30000);
        QTest::qWait(300);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(30000)) << "velmor did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(temp.entryList(QDir::Files), QStringList());

        registry::SettingsStore store(settings.toStdString());
        std::vector<BYTE> placement;
        EXPECT_EQ(store.GetBinary(kWindowStateSection, "MainPlacement", placement), ERROR_SUCCESS);
    }
}

// A signal to end while a new job holds pictures taken from the hot source
// keeps the job, pictures and all, in the user's "Kept jobs" folder, instead
// of removing its temporary file; the file is the first recent file, and the
// settings hold it for the next start's message.
TEST(Run, ASignalToEndKeepsANewJobWithThePicturesItTook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = (dir.path() + "/settings.conf").toStdString();
    {
        registry::SettingsStore store(settings);
        ASSERT_EQ(store.SetValue("Images From Hot", "OnTavelin", registry::Value::Dword(1), true),
                  ERROR_SUCCESS);
    }
    QDir temp(dir.path() + "/tmp");
    ASSERT_TRUE(temp.mkpath("."));
    const QString socket = dir.path() + "/velmor/hot-source";
    const QString keptFolder = dir.path() + "/data/Harrowick/Clasmont/Kept jobs";

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMOR_SETTINGS", QString::fromStdString(settings));
    env.insert("TMPDIR", temp.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("XDG_DATA_HOME", dir.path() + "/data");
    process.setProcessEnvironment(env);
    process.start(VELMOR_BINARY_DIR "/velmor", {});
    ASSERT_TRUE(process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) && temp.entryList(QDir::Files).size() == 1,
                             30000);
    const std::vector<std::uint8_t> picture = MakeHotDib(16, 12, 24);
    EXPECT_EQ(SendOnceTaken(socket, picture, 3), (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "velmor did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(temp.entryList(QDir::Files), QStringList());

    const QStringList kept = QDir(keptFolder).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("untitled kept ")) << kept[0].toStdString();
    const std::string path = (keptFolder + "/" + kept[0]).toStdString();
    registry::SettingsStore store(settings);
    std::string recent, remembered;
    EXPECT_EQ(store.GetString("Recent File List", "File1", recent), ERROR_SUCCESS);
    EXPECT_EQ(recent, path);
    EXPECT_EQ(store.GetString("Kept Jobs", "1", remembered), ERROR_SUCCESS);
    EXPECT_EQ(remembered, path);
    CTheDocument job;
    ASSERT_TRUE(job.OpenJob(path, true));
    EXPECT_EQ(job.Images().GetImageCount(), 3);
}

// Two programs with the same settings, each with a new job that holds
// pictures, ended by one signal at once (as a logout ends them): both jobs
// are kept, the settings name both for the next start's message, both are
// the first recent files, and the recent files from before follow them.
TEST(Run, ProgramsEndedTogetherKeepEveryJobInTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = (dir.path() + "/settings.conf").toStdString();
    const std::string before1 = (dir.path() + "/before1.hvj").toStdString();
    const std::string before2 = (dir.path() + "/before2.hvj").toStdString();
    {
        registry::SettingsStore store(settings);
        ASSERT_EQ(store.SetValue("Images From Hot", "OnTavelin", registry::Value::Dword(1), true),
                  ERROR_SUCCESS);
        ASSERT_EQ(store.SetString("Recent File List", "File1", before1), ERROR_SUCCESS);
        ASSERT_EQ(store.SetString("Recent File List", "File2", before2), ERROR_SUCCESS);
    }
    const QString keptFolder = dir.path() + "/data/Harrowick/Clasmont/Kept jobs";

    constexpr int kPrograms = 2;
    QProcess processes[kPrograms];
    QDir temps[kPrograms];
    QString sockets[kPrograms];
    for (int p = 0; p < kPrograms; ++p) {
        const QString own = dir.path() + "/program" + QString::number(p);
        sockets[p] = own + "/velmor/hot-source";
        temps[p] = QDir(own + "/tmp");
        ASSERT_TRUE(temps[p].mkpath("."));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMOR_SETTINGS", QString::fromStdString(settings));
        env.insert("TMPDIR", temps[p].path());
        env.insert("XDG_RUNTIME_DIR", own);
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        processes[p].setProcessEnvironment(env);
        processes[p].start(VELMOR_BINARY_DIR "/velmor", {});
        ASSERT_TRUE(processes[p].waitForStarted(10000));
    }
    const std::vector<std::uint8_t> picture = MakeHotDib(16, 12, 24);
    for (int p = 0; p < kPrograms; ++p) {
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(sockets[p]) && temps[p].entryList(QDir::Files).size() == 1, 30000);
        EXPECT_EQ(SendOnceTaken(sockets[p], picture), std::vector<int>{1});
    }
    for (QProcess& process : processes)
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    for (QProcess& process : processes) {
        ASSERT_TRUE(process.waitForFinished(30000)) << "velmor did not end";
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QStringList kept = QDir(keptFolder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), kPrograms);
    std::vector<std::string> paths;
    for (const QString& name : kept)
        paths.push_back((keptFolder + "/" + name).toStdString());
    registry::SettingsStore store(settings);
    std::vector<std::string> names, remembered, recent;
    ASSERT_EQ(store.EnumValues("Kept Jobs", names), ERROR_SUCCESS);
    for (const std::string& name : names) {
        std::string path;
        EXPECT_EQ(store.GetString("Kept Jobs", name, path), ERROR_SUCCESS);
        remembered.push_back(path);
    }
    std::sort(remembered.begin(), remembered.end());
    EXPECT_EQ(remembered, paths);
    for (const char* file : {"File1", "File2", "File3", "File4"}) {
        std::string path;
        EXPECT_EQ(store.GetString("Recent File List", file, path), ERROR_SUCCESS) << file;
        recent.push_back(path);
    }
    EXPECT_EQ(std::vector<std::string>(recent.begin() + 2, recent.end()),
              (std::vector<std::string>{before1, before2}));
    std::sort(recent.begin(), recent.begin() + 2);
    EXPECT_EQ(std::vector<std::string>(recent.begin(), recent.begin() + 2), paths);
}

// Starts the program with everything of its own in dir: the settings file
// "settings.conf", its temporary files in "tmp", the hot source's socket and
// the kept jobs.
void StartInFolder(QProcess& process, const QTemporaryDir& dir, const QStringList& arguments)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("tmp"));
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMOR_SETTINGS", dir.path() + "/settings.conf");
    env.insert("TMPDIR", dir.path() + "/tmp");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("XDG_DATA_HOME", dir.path() + "/data");
    process.setProcessEnvironment(env);
    process.start(VELMOR_BINARY_DIR "/velmor", arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
}

// Two programs with one settings file: while this one runs with a new job
// that holds a picture, another sets options and deletes one; this one's end
// (which keeps the job and so reads the settings again) leaves them so.
TEST(Run, AnEndKeepsTheOptionsAnotherProgramSetMeanwhile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string settings = (dir.path() + "/settings.conf").toStdString();
    {
        registry::SettingsStore store(settings);
        ASSERT_EQ(store.SetValue("Images From Hot", "OnTavelin", registry::Value::Dword(1), true),
                  ERROR_SUCCESS);
        ASSERT_EQ(store.SetString("Settings", "EditImageEXE", "/usr/bin/old"), ERROR_SUCCESS);
        ASSERT_EQ(store.SetString("Settings", "GroupRows", "Front\tBack"), ERROR_SUCCESS);
    }
    QProcess process;
    StartInFolder(process, dir, {});
    const QDir temp(dir.path() + "/tmp");
    const QString socket = dir.path() + "/velmor/hot-source";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) && temp.entryList(QDir::Files).size() == 1,
                             30000);
    EXPECT_EQ(SendOnceTaken(socket, MakeHotDib(16, 12, 24)), std::vector<int>{1});
    {
        registry::SettingsStore other(settings);
        ASSERT_EQ(other.SetDword("Settings", "UseMetricUnits", 1), ERROR_SUCCESS);
        ASSERT_EQ(other.SetString("Settings", "EditImageEXE", "/usr/bin/new"), ERROR_SUCCESS);
        ASSERT_EQ(other.DeleteValue("Settings", "GroupRows"), ERROR_SUCCESS);
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "velmor did not end";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    registry::SettingsStore store(settings);
    DWORD metric = 0;
    std::string text;
    EXPECT_EQ(store.GetDword("Settings", "UseMetricUnits", metric), ERROR_SUCCESS);
    EXPECT_EQ(metric, 1u);
    EXPECT_EQ(store.GetString("Settings", "EditImageEXE", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/usr/bin/new");
    EXPECT_EQ(store.GetString("Settings", "GroupRows", text), ERROR_FILE_NOT_FOUND);
    std::vector<std::string> kept;
    EXPECT_EQ(store.EnumValues("Kept Jobs", kept), ERROR_SUCCESS);
    EXPECT_EQ(kept.size(), 1u);
}

// The windows' layouts and the settings saved at an end are one write of the
// settings file.
TEST(Run, AnEndWritesTheSettingsOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    StartInFolder(process, dir, {"/FIN1"});
    const QDir temp(dir.path() + "/tmp");
    QTRY_VERIFY_WITH_TIMEOUT(temp.entryList(QDir::Files).size() == 1, 30000);
    QTest::qWait(300);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Both moves, or the moves to the same name in a row would be one event.
    ASSERT_GE(
        inotify_add_watch(watch, dir.path().toUtf8().constData(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "velmor did not end";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    int writes = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) && event->len &&
                std::strcmp(event->name, "settings.conf") == 0)
                ++writes;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(writes, 1);
}

} // namespace
