// Starts the real executable under the offscreen platform and expects a clean end.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

TEST(Smoke, VelmorStartsAndEnds)
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMOR_QUIT_AFTER_START", "1");
    process.setProcessEnvironment(env);
    process.start(VELMOR_BINARY_DIR "/velmor", {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "velmor did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}
