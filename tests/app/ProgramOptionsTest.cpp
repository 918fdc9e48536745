// The real executable's own options: the usage and the refusal of an option it
// does not take, each without a window.
#include "NewJobFile.h"
#include "TestSupport.h"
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

// Qt reads its options only before a lone "--", and a two-dash Qt option
// with "=" works as it does with a blank; without a display as well, where an
// option Qt does not take would leave it no platform to start on.
TEST(ProgramOptions, QtTakesItsOptionsBeforeTheEndOfOptionsOnly)
{
    testsupport::TempDir folder;
    // Jobs whose names look like Qt's options: opened as files after "--".
    for (const char* name : {"class 4B.hvj", "-reverse", "-platform"})
        ASSERT_TRUE(testsupport::MakeNewJobFile(folder.path(), folder.file(name))) << name;
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(name);
    bare.insert("VELMOR_TELL_WINDOW", "1");
    bare.insert("VELMOR_QUIT_AFTER_START", "1");
    QProcessEnvironment offscreen = bare;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    const struct
    {
        const char* display; // the environment's
        QStringList arguments;
        const char* title;    // in the window's title: the job opened
        const char* platform; // the platform line the program prints
    } cases[] = {
        {"none", {"--platform=offscreen", "class 4B.hvj"}, "class 4B", "offscreen, left to right"},
        {"none",
         {"--platform", "offscreen", "class 4B.hvj"},
         "class 4B",
         "offscreen, left to right"},
        {"none", {"-platform", "offscreen", "--reverse"}, "Clasmont", "offscreen, right to left"},
        {"offscreen", {"--reverse", "class 4B.hvj"}, "class 4B", "offscreen, right to left"},
        {"offscreen", {"--", "-reverse"}, "-reverse", "offscreen, left to right"},
        {"offscreen",
         {"--", "-platform", "minimal", "class 4B.hvj"},
         "-platform",
         "offscreen, left to right"},
        {"offscreen",
         {"--style=Fusion", "--", "-platform"},
         "-platform",
         "offscreen, left to right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display + (": " + c.arguments.join(' ')).toStdString());
        const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor", c.arguments,
                                          std::string(c.display) == "none" ? bare : offscreen,
                                          60000, QString::fromStdString(folder.path()));
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The window's title once it was shown (its close was asked first).
        const qsizetype told = run.output.indexOf("window: Clasmont");
        EXPECT_TRUE(told >= 0 &&
                    run.output.mid(told, run.output.indexOf('\n', told) - told).contains(c.title))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString("\nplatform: ") + c.platform + "\n"))
            << run.output.toStdString();
    }
}

} // namespace
