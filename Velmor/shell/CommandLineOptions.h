#pragma once
// The options the program answers on its own before it starts: "--help" (or
// "-h") prints the usage and "--version" the version, each ending the
// program; any other argument that begins with "--" is an option the program
// does not take. The rest of the command line (a job file and the "/" or "-"
// switches, CommandLineInfo.h) is read as the program starts.
#include <string>
#include <vector>

enum class EarlyOption
{
    None,
    Help,
    Version,
};

// The first of "--help", "-h" and "--version" among the arguments (without
// the program's name) before a lone "--"; None when there is none.
EarlyOption FindEarlyOption(const std::vector<std::string>& arguments);

// The first argument before a lone "--" that begins with "--" and is none of
// the options above nor one of Qt's own (which Qt takes with one dash or
// two, "--platform" as well as "-platform", with its value); empty when
// there is none. Asked before Qt starts, so that it needs no display.
std::string FindUnknownOption(const std::vector<std::string>& arguments);

// The command line cut at its first lone "--" (the end of the options).
struct SplitCommandLine
{
    // What Qt is given to read its own options from: the arguments before
    // the "--". A two-dash Qt option written with its value after "="
    // ("--platform=offscreen") is handed over as Qt takes it ("-platform",
    // "offscreen"); Qt reads "=" itself only for "-style", "-stylesheet" and
    // "-qmljsdebugger".
    std::vector<std::string> options;
    // The names after the "--", each one that begins with "-" with "./"
    // before it, so that it is read as a file and not as a switch. Qt never
    // sees them.
    std::vector<std::string> names;
};
SplitCommandLine SplitAtEndOfOptions(const std::vector<std::string>& arguments);

// The usage the program prints for "--help", for the name it was started as.
std::string CommandLineUsage(const std::string& program);

// The error for an unknown option, with the way to the usage.
std::string UnknownOptionMessage(const std::string& program, const std::string& option);
