#pragma once
// The program's command line as the application object reads it: each
// argument that begins with "/" or "-" is a switch (its text is the rest),
// the first other argument names the file to open, later ones are ignored.
// An absolute path begins with "/" too: an argument with a further "/", or
// one that names an existing file or folder, is a path, not a switch.
// Derived classes override ParseParam to act on each argument in turn.
#include <string>
#include <vector>

class CCommandLineInfo
{
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // One argument: text without its leading "/" or "-" when isSwitch; isLast
    // for the last argument of the line.
    virtual void ParseParam(const std::string& text, bool isSwitch, bool isLast);

    // The first argument that is not a switch; empty when there is none.
    std::string m_strFileName;
    // Off for the switches "Embedding" and "Automation" (any case).
    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    // Every switch's text, in command-line order.
    std::vector<std::string> m_Switches;
};

// Whether argument is a switch.
bool IsSwitch(const std::string& argument);
// Offers every argument (without the program's name) to info, in order.
void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo& info);
