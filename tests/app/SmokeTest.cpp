// Starts the real executable under the offscreen platform and expects a clean end.
#include "engine/Lut.h"
#include "platform/com/Unknown.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the real executable under the offscreen platform, with variable set,
// until it ends.
void RunVelmor(QProcess& process, const QString& variable)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(variable, "1");
    process.setProcessEnvironment(env);
    process.start(VELMOR_BINARY_DIR "/velmor", {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "velmor did not end";
}

TEST(Smoke, VelmorStartsAndEnds)
{
    QProcess process;
    RunVelmor(process, "VELMOR_QUIT_AFTER_START");
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The program holds the classes that the tests hold (the engine's), and
// makes an object of each through the class registry.
TEST(Smoke, VelmorMakesAnObjectOfEveryEngineClass)
{
    const ClassRegistry& registry = ClassRegistry::Instance();
    ASSERT_NE(registry.Find(mzrImage::CLSID_Lut), nullptr);
    std::string expected;
    for (const CLSID& clsid : registry.Classes())
        expected += clsid.ToString() + " " + registry.Find(clsid)->progId + ": ok\n";

    QProcess process;
    RunVelmor(process, "VELMOR_CHECK_CLASSES");
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), expected);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Every string table the program holds registers at its start; no id has
// two texts or two definitions.
TEST(Smoke, VelmorsStringTablesHaveNoClash)
{
    QProcess process;
    RunVelmor(process, "VELMOR_CHECK_STRINGS");
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_EQ(errors.find("string table:"), std::string::npos) << errors;
    EXPECT_EQ(process.exitCode(), 0) << errors;
}

} // namespace
