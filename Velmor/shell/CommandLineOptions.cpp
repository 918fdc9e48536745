/*
 * Sorts the raw arguments before Qt sees them: it finds a request for help or the version, finds
 * the first option nobody takes, and splits the line into Qt's options and plain file names. The
 * functions keep no state and each scans the arguments afresh, stopping its search for options at
 * the first lone "--". The unknown-option check and the split share the table of Qt options that
 * take a value, so an option added there affects both.
 */
#include "Velmor/shell/CommandLineOptions.h"

#include <algorithm>
#include <span>
#include <string_view>

EarlyOption FindEarlyOption(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break; // names follow, "--help" among them
        if (argument == "--help" || argument == "-h")
            return EarlyOption::Help;
        if (argument == "--version")
            return EarlyOption::Version;
    }
    return EarlyOption::None;
}

namespace {

// Qt's own options, which it takes with one dash or two: those followed by
// a value, and those without.
constexpr std::string_view kQtValueOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "geometry",
                                                "qwindowtitle",
                                                "title",
                                                "qwindowicon",
                                                "icon",
                                                "session",
                                                "display",
                                                "name",
                                                "style",
                                                "stylesheet",
                                                "qmljsdebugger",
                                                "visual"};
// No value follows these, so the argument after one is still checked as an option.
constexpr std::string_view kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb",
                                               "sync"};

bool IsIn(std::string_view name, std::span<const std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string FindUnknownOption(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            break; // the end of the options: names follow
        // Arguments with a single dash or none, such as switches and the job file, are passed over
        // here and never reported.
        if (!argument.starts_with("--") || argument == "--help" || argument == "--version")
            continue;
        const std::string_view option = std::string_view(argument).substr(2);
        // Without a "=", find returns npos and the name is the whole option.
        const std::string_view name = option.substr(0, option.find('='));
        if (IsIn(name, kQtFlagOptions))
            continue;
        if (IsIn(name, kQtValueOptions)) {
            // Equal sizes mean no "=" was present, so the next argument is the value and is
            // skipped, even if it begins with "--". "--platform=offscreen" carries its own value
            // and skips nothing.
            if (name.size() == option.size())
                ++i; // its value
            continue;
        }
        // The argument is returned as typed, with any "=value" part, for use in the error message.
        return argument;
    }
    return {};
}

SplitCommandLine SplitAtEndOfOptions(const std::vector<std::string>& arguments)
{
    SplitCommandLine split;
    // Without a lone "--" this is arguments.end(): everything goes to options and names stays
    // empty.
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    for (auto argument = arguments.begin(); argument != end; ++argument) {
        const std::string_view option = *argument;
        const std::size_t equals = option.find('=');
        if (option.starts_with("--") && equals != std::string_view::npos) {
            // The leading "--" puts any "=" at position 2 or later, so equals - 2 cannot wrap. For
            // "--platform=offscreen" equals is 10, the name is 8 characters long and the value
            // starts at 11.
            const std::string_view name = option.substr(2, equals - 2);
            // "--qmljsdebugger=..." stays in one piece, since Qt reads its "=" itself.
            if (IsIn(name, kQtValueOptions) && name != "qmljsdebugger") {
                split.options.push_back("-" + std::string(name));
                split.options.emplace_back(option.substr(equals + 1));
                continue;
            }
        }
        split.options.push_back(*argument);
    }
    // The test keeps end + 1 from stepping past the end of the vector. A second "--" counts as a
    // name and becomes "./--".
    if (end != arguments.end())
        for (auto name = end + 1; name != arguments.end(); ++name)
            split.names.push_back(name->starts_with("-") ? "./" + *name : *name);
    return split;
}

// The switches listed here are not read by the functions above, so this text must be kept in step
// with the code that does read them.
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
           "-platform or -style) are taken as well. After --, every argument is\n"
           "a file name.\n";
}

std::string UnknownOptionMessage(const std::string& program, const std::string& option)
{
    // The text ends with its own line break, so it can be printed as it is.
    return program + ": unknown option " + option + "\nTry '" + program +
           " --help' for the options it takes.\n";
}
