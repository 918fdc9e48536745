// Reading the command line: the file, the switches and the splash.
#include "platform/ui/CommandLineInfo.h"

#include <gtest/gtest.h>

namespace {

// One command line and all that must be read from it. The name also becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct CommandLineCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string fileName;
    std::vector<std::string> switches;
    bool showSplash;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineTest, Reads)
{
    // A fresh info object for each case, so the expected values also cover the defaults: no file,
    // no switches and the splash shown.
    const CommandLineCase& c = GetParam();
    CCommandLineInfo info;
    ParseCommandLine(c.arguments, info);
    EXPECT_EQ(info.m_strFileName, c.fileName);
    EXPECT_EQ(info.m_Switches, c.switches);
    EXPECT_EQ(info.m_bShowSplash, c.showSplash);
}

// A leading dash or slash marks a switch and is cut off, but a slash argument that is a path stays
// a file: /home/a/job.hvj has further slashes, and /tmp is expected to exist on the machine. The
// first non-empty file wins and later ones are dropped. Embedding and automation hide the splash,
// and the switch keeps the case it was typed in.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{"Empty", {}, "", {}, true},
        CommandLineCase{"FirstFileOnly", {"a.hvj", "b.hvj"}, "a.hvj", {}, true},
        CommandLineCase{"SwitchesInOrder",
                        {"/FIN12", "job.hvj", "-FITsmith"},
                        "job.hvj",
                        {"FIN12", "FITsmith"},
                        true},
        CommandLineCase{"EmbeddingAnyCase", {"/eMbEdDiNg"}, "", {"eMbEdDiNg"}, false},
        CommandLineCase{"Automation", {"-automation", "x"}, "x", {"automation"}, false},
        CommandLineCase{"OtherSwitchesKeepSplash", {"/p", "/dde"}, "", {"p", "dde"}, true},
        CommandLineCase{"LoneDashIsEmptySwitch", {"-", "f"}, "f", {""}, true},
        CommandLineCase{"EmptyArgumentNamesNoFile", {"", "f"}, "f", {}, true},
        CommandLineCase{"AbsolutePathsAreFiles",
                        {"/FIN1", "/home/a/job.hvj", "/tmp"},
                        "/home/a/job.hvj",
                        {"FIN1"},
                        true},
        CommandLineCase{"ExistingRootEntryIsAFile", {"/tmp", "-FIN1"}, "/tmp", {"FIN1"}, true}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// Each argument is offered once, in order, with the last one marked.
TEST(CommandLine, OffersEveryArgumentInOrder)
{
    // Replaces the base class's handling without calling it, so this test sees only what the
    // parser hands over.
    struct Recorder : CCommandLineInfo
    {
        void ParseParam(const std::string& text, bool isSwitch, bool isLast) override
        {
            // The text arrives without its switch sign, so the flag is the only trace of it: a
            // final /c is recorded as c/s/last.
            seen.push_back(text + (isSwitch ? "/s" : "") + (isLast ? "/last" : ""));
        }
        std::vector<std::string> seen;
    } recorder;
    ParseCommandLine({"-A", "b", "/c"}, recorder);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"A/s", "b", "c/s/last"}));
}

} // namespace
