#pragma once
// The program's application object: Qt's, with a catch around the delivery of
// every event. An exception that a window's handler lets out would cross Qt's
// event loop, which cannot pass it on; it is reported through the command
// handlers' catch chain instead (ErrorReporters.h) and the program goes on.
#include <QApplication>

class QEvent;
class QObject;

class CReportingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Delivers event to receiver as QApplication::notify does, reporting an
// exception that escapes a handler; false then.
bool NotifyReportingErrors(QObject* receiver, QEvent* event);
