#include "Velmor/shell/CommandLineOptions.h"

EarlyOption FindEarlyOption(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return EarlyOption::Help;
        if (argument == "--version")
            return EarlyOption::Version;
    }
    return EarlyOption::None;
}

std::string FindUnknownOption(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (argument.starts_with("--") && argument != "--help" && argument != "--version")
            return argument;
    return {};
}

std::string CommandLineUsage(const std::string& program)
{
    return "Usage: " + program + " [job.hvj] [/FINn] [/FITname]\n" + //
           "       " + program +
           " --help | --version\n"
           "Opens the job file named, or starts a new job.\n"
           "\n"
           "  /FINn        select image number n of the job at the start\n"
           "  /FITname     select the images whose file name, with or without its\n"
           "               extension, is name\n"
           "  -h, --help   print this help and end\n"
           "  --version    print the program's version and end\n"
           "\n"
           "A switch may begin with - instead of /. Qt's own options (such as\n"
           "-platform or -style) are taken as well.\n";
}

std::string UnknownOptionMessage(const std::string& program, const std::string& option)
{
    return program + ": unknown option " + option + "\nTry '" + program +
           " --help' for the options it takes.\n";
}
