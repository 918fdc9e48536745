#include "Velmor/shell/CommandLineOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineOptions, HelpVersionAndUnknownOptions)
{
    using Args = std::vector<std::string>;
    const struct
    {
        Args arguments;
        EarlyOption early;
        std::string unknown;
    } cases[] = {
        {{}, EarlyOption::None, ""},
        // The job and the switches the program takes start it.
        {{"/work/job.hvj", "/FIN12", "-FITsmith", "-Embedding"}, EarlyOption::None, ""},
        {{"--help"}, EarlyOption::Help, ""},
        {{"job.hvj", "-h"}, EarlyOption::Help, ""},
        {{"--version"}, EarlyOption::Version, ""},
        // The first of them decides; an unknown option before it does not
        // keep the help from being printed.
        {{"--version", "--help"}, EarlyOption::Version, ""},
        {{"--bogus", "-h"}, EarlyOption::Help, "--bogus"},
        // Any other "--" argument is unknown; the first is named.
        {{"job.hvj", "--print", "--x"}, EarlyOption::None, "--print"},
        {{"--HELP"}, EarlyOption::None, "--HELP"},
        {{"-help"}, EarlyOption::None, ""},
        // Qt's own, with two dashes too, and their values.
        {{"--platform", "offscreen", "--style=Fusion", "--reverse", "job.hvj"},
         EarlyOption::None,
         ""},
        {{"--platform", "--bogus"}, EarlyOption::None, ""},
        {{"--stylish"}, EarlyOption::None, "--stylish"},
        // After a lone "--" only names follow.
        {{"--", "--odd-name.hvj"}, EarlyOption::None, ""},
        {{"--", "--help", "-h"}, EarlyOption::None, ""},
        {{"--bogus", "--"}, EarlyOption::None, "--bogus"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(FindEarlyOption(c.arguments), c.early);
        EXPECT_EQ(FindUnknownOption(c.arguments), c.unknown);
    }
    const struct
    {
        Args arguments;
        Args options; // what Qt reads
        Args names;   // file names after "--"
    } splits[] = {
        {{"/FIN2", "job.hvj"}, {"/FIN2", "job.hvj"}, {}},
        // Qt sees nothing after the first "--"; names that begin with "-"
        // there are files.
        {{"/FIN2", "--", "--odd-name.hvj", "--", "job.hvj"},
         {"/FIN2"},
         {"./--odd-name.hvj", "./--", "job.hvj"}},
        {{"--", "-reverse"}, {}, {"./-reverse"}},
        {{"--", "-platform", "minimal", "job.hvj"}, {}, {"./-platform", "minimal", "job.hvj"}},
        // A two-dash Qt option with "=" goes to Qt as it takes it; those Qt
        // reads with "=" itself, one dash, and any other option stay.
        {{"--platform=offscreen", "job.hvj"}, {"-platform", "offscreen", "job.hvj"}, {}},
        {{"--display=:1", "--geometry=10x10", "--platform="},
         {"-display", ":1", "-geometry", "10x10", "-platform", ""},
         {}},
        {{"--style=Fusion", "--qmljsdebugger=port:1", "-platform=x", "--reverse"},
         {"-style", "Fusion", "--qmljsdebugger=port:1", "-platform=x", "--reverse"},
         {}},
        {{"--", "--platform=offscreen"}, {}, {"./--platform=offscreen"}},
    };
    for (const auto& c : splits) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const SplitCommandLine split = SplitAtEndOfOptions(c.arguments);
        EXPECT_EQ(split.options, c.options);
        EXPECT_EQ(split.names, c.names);
    }
    EXPECT_EQ(
        UnknownOptionMessage("clasmont", "--bogus"),
        "clasmont: unknown option --bogus\nTry 'clasmont --help' for the options it takes.\n");
}

} // namespace
