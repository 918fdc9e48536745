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
    std::vector<std::string> arguments{"/FIN2", "--", "--odd-name.hvj", "--", "job.hvj"};
    DropEndOfOptions(arguments);
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"/FIN2", "./--odd-name.hvj", "./--", "job.hvj"}));
    EXPECT_EQ(
        UnknownOptionMessage("clasmont", "--bogus"),
        "clasmont: unknown option --bogus\nTry 'clasmont --help' for the options it takes.\n");
}

} // namespace
