// The program's entry point.
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "platform/ui/ui/QtModalQuestions.h"

#include <QApplication>
#include <QMetaObject>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Clasmont");
    QApplication::setOrganizationName("Harrowick");
    InstallQtModalQuestions();

    // Qt has taken its own options out of the arguments.
    std::vector<std::string> arguments;
    const QStringList all = QApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());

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
        code = velmor.Run();
    }
    const int exitCode = velmor.ExitInstance();
    // A program that could not start says so to whoever started it.
    if (!started)
        return 1;
    return code != 0 ? code : exitCode;
}
