// The real executable's own options: the usage and the refusal of an option it
// does not take, each without a window.
#include "tests/tools/RunProgram.h"

#include <gtest/gtest.h>

namespace {

using tooltest::ProgramRun;
using tooltest::RunProgram;

TEST(ProgramOptions, HelpPrintsTheUsageAndAnUnknownOptionIsRefused)
{
    // No display: the usage needs none.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(name);
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor", {help}, bare);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.startsWith("Usage: velmor [job.hvj] [/FINn] [/FITname]\n"))
            << run.output.toStdString();
        for (const char* option : {"/FINn", "/FITname", "--version"})
            EXPECT_TRUE(run.output.contains(option)) << option;
    }
    // Qt's own options pass ("--platform" as "-platform"); the unknown one
    // ends the program before it opens a window (which would print its
    // title) and names it.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert("VELMOR_TELL_WINDOW", "1");
    offscreen.insert("VELMOR_QUIT_AFTER_START", "1");
    const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor",
                                      {"--platform", "offscreen", "/FIN1", "--bogus"}, offscreen);
    EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        "velmor: unknown option --bogus\nTry 'velmor --help' for the options it takes.\n"))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("window: ")) << run.output.toStdString();
    // Without a display too: the refusal comes before Qt would need one.
    const ProgramRun bareRun = RunProgram(VELMOR_BINARY_DIR "/velmor", {"--bogus"}, bare);
    EXPECT_EQ(bareRun.exitCode, 2) << bareRun.output.toStdString();
    EXPECT_TRUE(bareRun.output.contains("velmor: unknown option --bogus\n"))
        << bareRun.output.toStdString();
}

} // namespace
