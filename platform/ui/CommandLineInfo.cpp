/*
 * Sorts command-line arguments into switches and a file name: ParseCommandLine asks IsSwitch about
 * each one, strips the lead character of a switch and hands the text to the virtual ParseParam,
 * which records it.
 */
#include "platform/ui/CommandLineInfo.h"

#include <QFileInfo>
#include <QString>

namespace {

bool EqualNoCase(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

void CCommandLineInfo::ParseParam(const std::string& text, bool isSwitch, bool /*isLast*/)
{
    if (!isSwitch) {
        if (m_strFileName.empty())
            m_strFileName = text;
        return;
    }
    // Stored before it is compared, so the two switches known here are in the list as well.
    m_Switches.push_back(text);
    if (EqualNoCase(text, "Embedding")) {
        m_bRunEmbedded = true;
        m_bShowSplash = false;
    } else if (EqualNoCase(text, "Automation")) {
        m_bRunAutomated = true;
        m_bShowSplash = false;
    }
}

bool IsSwitch(const std::string& argument)
{
    if (argument.empty())
        return false;
    // No look at the disk here: a file named "-x" has to be given as "./-x".
    if (argument[0] == '-')
        return true;
    // "/" also begins every absolute path: an argument with a further "/" or
    // that names something on disk is a path.
    return argument[0] == '/' && argument.find('/', 1) == std::string::npos &&
           !QFileInfo::exists(QString::fromStdString(argument));
}

void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo& info)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isSwitch = IsSwitch(argument);
        // substr(1) is within range because IsSwitch is false for an empty argument.
        info.ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch,
                        i + 1 == arguments.size());
    }
}
