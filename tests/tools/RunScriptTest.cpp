// tools/run on a small tree of its own: the package check and the configure
// run again only when something they read has changed, and a step that
// failed runs again on the next start.
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace tooltest;

namespace {

// A tree with the real tools/run and stand-ins for the rest: tools/deps, the
// project's configure and the program each write a line to a log when run.
class RunScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_Tree.file("tools"))));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_Tree.file("src"))));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_Tree.file("cmake"))));
        ASSERT_TRUE(QFile::copy(VELMOR_SOURCE_DIR "/tools/run",
                                QString::fromStdString(m_Tree.file("tools/run"))));
        // The last command decides the exit code: the script fails when DEPS_FAIL is set to
        // something, after it has logged its line.
        Write("tools/deps", "#!/bin/sh\necho deps >>\"$RUN_LOG\"\n[ -z \"$DEPS_FAIL\" ]\n", true);
        Write("velmor.sh", "#!/bin/sh\necho started \"$@\" >>\"$RUN_LOG\"\n", true);
        Write("cmake/Sources.cmake",
              "file(GLOB_RECURSE SOURCES CONFIGURE_DEPENDS \"${CMAKE_SOURCE_DIR}/src/*.cpp\")\n");
        // The log line is appended while CMake configures and before the forced error, so a failed
        // configure is logged too. NONE asks for no compiler, and the velmor target builds
        // nothing: configure_file puts velmor.sh in the build folder as the program.
        Write("CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(RunFixture NONE)\n"
              "file(APPEND \"$ENV{RUN_LOG}\" \"configure\\n\")\n"
              "if(DEFINED ENV{CONFIGURE_FAIL})\n"
              "  message(FATAL_ERROR \"the configure fails as asked\")\n"
              "endif()\n"
              "include(cmake/Sources.cmake)\n"
              "configure_file(velmor.sh \"${CMAKE_BINARY_DIR}/velmor\" COPYONLY)\n"
              "add_custom_target(velmor)\n");
        Write("src/a.cpp", "int a;\n");
    }

    // ASSERT_TRUE returns only from this function, so a caller goes on after a failure, with the
    // test marked as failed.
    void Write(const std::string& name, const QByteArray& text, bool executable = false)
    {
        ASSERT_TRUE(WriteFile(m_Tree.file(name), text));
        if (executable)
            QFile::setPermissions(QString::fromStdString(m_Tree.file(name)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts tools/run with one more variable set, if any; its exit code and
    // what ran, in order.
    // Without a display when display is false.
    std::pair<int, std::string> Start(const QString& variable = {},
                                      const QStringList& arguments = {"a.job"}, bool display = true)
    {
        const QString log = QString::fromStdString(m_Tree.file("run.log"));
        // Start from an empty log, so the result covers this start alone.
        QFile::remove(log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RUN_LOG", log);
        // Drops what the caller's own session has set, so that the display argument decides
        // whether there is a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!variable.isEmpty())
            env.insert(variable, "1");
        const ProgramRun run =
            RunProgram(QString::fromStdString(m_Tree.file("tools/run")), arguments, env);
        QFile file(log);
        QString ran = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "";
        // A failed start gets the script's output added in brackets; the tests compare the text
        // before it or search in the whole.
        if (run.exitCode != 0)
            ran += "(output: " + run.output + ")";
        // Line breaks become single spaces: a log of deps, configure and started a.job on three
        // lines reads "deps configure started a.job".
        return {run.exitCode, ran.simplified().toStdString()};
    }

    // GoogleTest makes a new fixture for each test, so each begins with its own tree and no build
    // folder.
    testsupport::TempDir m_Tree;
};

TEST_F(RunScript, StepsRunOnlyWhenTheirInputsChanged)
{
    struct Step
    {
        const char* what;
        std::function<void()> change;
        QString variable; // set for this start only
        int exitCode;
        std::string ran;
    };
    // The rows share one tree and build on each other, so their order matters. The cmake/ row
    // takes the glob out of Sources.cmake, so the later row that adds src/c.cpp expects a
    // configure without it.
    const Step steps[] = {
        {"first start", [] {}, "", 0, "deps configure started a.job"},
        {"second start", [] {}, "", 0, "started a.job"},
        {"a source edited", [&] { Write("src/a.cpp", "int a = 1;\n"); }, "", 0, "started a.job"},
        {"a source added", [&] { Write("src/b.cpp", "int b;\n"); }, "", 0,
         "configure started a.job"},
        {"a source removed",
         [&] { QFile::remove(QString::fromStdString(m_Tree.file("src/b.cpp"))); }, "", 0,
         "configure started a.job"},
        {"CMakeLists.txt edited",
         [&] {
             QFile f(QString::fromStdString(m_Tree.file("CMakeLists.txt")));
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("# more\n");
         },
         "", 0, "configure started a.job"},
        {"a file under cmake/ edited", [&] { Write("cmake/Sources.cmake", "set(SOURCES)\n"); }, "",
         0, "configure started a.job"},
        {"tools/deps edited",
         [&] {
             Write("tools/deps",
                   "#!/bin/sh\n# edited\necho deps >>\"$RUN_LOG\"\n[ -z \"$DEPS_FAIL\" ]\n", true);
         },
         "", 0, "deps started a.job"},
        // A failed step leaves no stamp behind.
        {"the configure fails", [&] { Write("src/c.cpp", "int c;\n"); }, "CONFIGURE_FAIL", 1,
         "configure"},
        {"after a failed configure", [] {}, "", 0, "configure started a.job"},
        {"the package check fails",
         [&] {
             // Putting the first text back is a change again, which makes the check due; DEPS_FAIL
             // then lets it fail, and no other step may be logged after it.
             Write("tools/deps", "#!/bin/sh\necho deps >>\"$RUN_LOG\"\n[ -z \"$DEPS_FAIL\" ]\n",
                   true);
         },
         "DEPS_FAIL", 1, "deps"},
        {"after a failed package check", [] {}, "", 0, "deps started a.job"},
        {"the build folder removed",
         [&] { QDir(QString::fromStdString(m_Tree.file("build"))).removeRecursively(); }, "", 0,
         "deps configure started a.job"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto [exitCode, ran] = Start(step.variable);
        EXPECT_EQ(exitCode, step.exitCode) << ran;
        // After a failure ran goes on with the output, so only its beginning is compared: for
        // "deps" the first 6 characters must be "deps (", which shows that no other step was
        // logged.
        if (exitCode == 0)
            EXPECT_EQ(ran, step.ran);
        else
            EXPECT_EQ(ran.substr(0, step.ran.size() + 2), step.ran + " (") << ran;
    }
}

// Without a display the program starts only to print its help or version.
TEST_F(RunScript, HelpAndVersionNeedNoDisplay)
{
    // The rows share one tree: the first one pays for the package check and the configure, and the
    // later ones that start the program expect neither. Help is also found after another argument,
    // but after -- an option counts as an ordinary argument and needs a display.
    const struct
    {
        QStringList arguments;
        int exitCode;
        std::string ran;
    } cases[] = {
        {{"--version"}, 0, "deps configure started --version"},
        {{"--help"}, 0, "started --help"},
        {{"/FIN2", "-h"}, 0, "started /FIN2 -h"},
        // The program is not started; the build's output comes before why.
        {{"a.job"}, 2, "There is no display"},
        {{"--", "--version"}, 2, "There is no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto [exitCode, ran] = Start({}, c.arguments, false);
        EXPECT_EQ(exitCode, c.exitCode) << ran;
        // In a refusal the log comes first and the script's output after it, so the message is
        // searched for and not compared whole.
        if (exitCode == 0)
            EXPECT_EQ(ran, c.ran);
        else
            EXPECT_TRUE(ran.find("started") == std::string::npos &&
                        ran.find(c.ran) != std::string::npos)
                << ran;
    }
}

} // namespace
