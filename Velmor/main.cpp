// The program's entry point.
#include "platform/ui/ui/QtModalQuestions.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Clasmont");
    QApplication::setOrganizationName("Harrowick");
    InstallQtModalQuestions();

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1024, 768);
    window.show();

    // A smoke run ends itself once the event loop has started.
    if (qEnvironmentVariableIsSet("VELMOR_QUIT_AFTER_START"))
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
