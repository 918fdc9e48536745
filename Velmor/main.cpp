// The program's entry point.
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/ProgramVersion.h"
#include "Velmor/print/ui/QtPrinterSystem.h"
#include "Velmor/app/AppParts.h"
#include "Velmor/shell/CommandLineOptions.h"
#include "Velmor/ui/ProgramHooks.h"
#include "Velmor/ui/RegisterModes.h"
#include "engine/EngineClasses.h"
#include "engine/EngineObject.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/ui/QtModalQuestions.h"
#include "platform/ui/ui/DropRule.h"
#include "platform/ui/ui/ReportingApplication.h"

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The program's check of its own classes (VELMOR_CHECK_CLASSES, for its
// tests): makes an object of every registered class through the registry
// and prints a line for each, "<class id> <prog id>: ok" or the failure.
// True when every class made one.
bool CheckClasses()
{
    bool allMade = true;
    const ClassRegistry& registry = ClassRegistry::Instance();
    for (const CLSID& clsid : registry.Classes()) {
        std::string result = "ok";
        try {
            if (!mzrImage::CreateObject<IUnknown>(clsid))
                result = "no object";
        } catch (const ComError& e) {
            result = e.what();
        }
        allMade = allMade && result == "ok";
        std::printf("%s %s: %s\n", clsid.ToString().c_str(), registry.Find(clsid)->progId.c_str(),
                    result.c_str());
    }
    return allMade;
}

// The name the program was started as, without its folder.
std::string ProgramName(const char* path)
{
    const std::string name = path && *path ? path : "velmor";
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    // "--help" and "--version" print and end, before anything needs a
    // display (a package's check, a script, a user at a terminal).
    const std::vector<std::string> given(argv + std::min(argc, 1), argv + argc);
    switch (FindEarlyOption(given)) {
    case EarlyOption::Help:
        std::fputs(CommandLineUsage(program).c_str(), stdout);
        return 0;
    case EarlyOption::Version:
        std::printf("Clasmont %s\n", ProgramVersion());
        return 0;
    case EarlyOption::None:
        break;
    }
    // Any other "--" option is none the program takes (nor Qt): it does not
    // start, display or not.
    if (const std::string unknown = FindUnknownOption(given); !unknown.empty()) {
        std::fputs(UnknownOptionMessage(program, unknown).c_str(), stderr);
        return 2;
    }
    mzrImage::RegisterEngineClasses();
    // Qt reads its options from the arguments before a lone "--" only: what
    // follows it is file names, whatever they look like. The texts live as
    // long as the application, which keeps the pointers.
    SplitCommandLine split = SplitAtEndOfOptions(given);
    std::vector<char*> qtArgv{argc > 0 ? argv[0] : const_cast<char*>("velmor")};
    for (std::string& option : split.options)
        qtArgv.push_back(option.data());
    int qtArgc = static_cast<int>(qtArgv.size());
    qtArgv.push_back(nullptr);
    CReportingApplication app(qtArgc, qtArgv.data());
    // Qt has taken its own options out of those; the names come after.
    std::vector<std::string> arguments;
    const QStringList all = QApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());
    arguments.insert(arguments.end(), split.names.begin(), split.names.end());
    InstallDropRule(app);
    QApplication::setApplicationName("Clasmont");
    QApplication::setOrganizationName("Harrowick");
    // The desktop entry that cmake --install puts into share/applications:
    // the desktop finds the program's name and icon for its windows by it.
    QGuiApplication::setDesktopFileName("com.harrowick.Clasmont");
    if (qEnvironmentVariableIsSet("VELMOR_CHECK_CLASSES"))
        return CheckClasses() ? 0 : 1;
    // The check of the string tables (VELMOR_CHECK_STRINGS, for its tests):
    // every table registered itself before main; each clash was printed then.
    if (qEnvironmentVariableIsSet("VELMOR_CHECK_STRINGS"))
        return StringTableClashes().empty() ? 0 : 1;
    InstallQtModalQuestions();
    InstallQtPrinterSystem();
    // Everything that plugs in is registered here, before the first
    // document: the subsystems' commands and output targets, the mode frames,
    // and the hooks the model asks its dialogs through.
    RegisterAppParts();
    RegisterModes();
    SetAppHooks(&ProgramHooks());

    CVelmorEXE velmor;
    const bool started = velmor.InitInstance(arguments);
    int code = 0;
    if (started) {
        // A smoke run closes its main window, the way the user does, once
        // the event loop has started.
        if (qEnvironmentVariableIsSet("VELMOR_QUIT_AFTER_START"))
            QMetaObject::invokeMethod(
                velmor.GetMainFrame(), [&velmor] { velmor.GetMainFrame()->close(); },
                Qt::QueuedConnection);
        // The main window's title once it is shown, on stdout, for a check
        // from outside under a platform without windows (VELMOR_TELL_WINDOW).
        if (qEnvironmentVariableIsSet("VELMOR_TELL_WINDOW"))
            QMetaObject::invokeMethod(
                velmor.GetMainFrame(),
                [&velmor] {
                    const QWidget* frame = velmor.GetMainFrame();
                    std::printf("%s: %s\n", frame->isVisible() ? "window" : "hidden window",
                                frame->windowTitle().toUtf8().constData());
                    // The platform and the layout Qt took from the options.
                    std::printf("platform: %s, %s\n",
                                QGuiApplication::platformName().toUtf8().constData(),
                                frame->layoutDirection() == Qt::RightToLeft ? "right to left"
                                                                            : "left to right");
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        code = velmor.Run();
    }
    const int exitCode = velmor.ExitInstance();
    // A program that could not start says so to whoever started it.
    if (!started)
        return 1;
    return code != 0 ? code : exitCode;
}
