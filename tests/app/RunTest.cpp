// Runs the real executable with a profile of its own: it starts in the stored
// mode with its main window, ends through the main window's close, and
// stores the window's state for the next run.
#include "Velmor/shell/WindowState.h"
#include "platform/registry/SettingsStore.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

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

} // namespace
