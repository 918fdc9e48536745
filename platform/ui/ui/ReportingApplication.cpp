#include "platform/ui/ui/ReportingApplication.h"

#include "ErrorReporters.h"

bool CReportingApplication::notify(QObject* receiver, QEvent* event)
{
    return NotifyReportingErrors(receiver, event);
}

bool NotifyReportingErrors(QObject* receiver, QEvent* event)
{
    bool handled = false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A handler that failed is told; the event counts as not handled.
    RunReportingErrorsAndGoOn([&] {
        handled = app ? app->QApplication::notify(receiver, event)
                      : QCoreApplication::instance()->QCoreApplication::notify(receiver, event);
    });
    return handled;
}
