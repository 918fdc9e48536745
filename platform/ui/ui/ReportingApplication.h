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
// exception that escapes a handler; false then. A file written meanwhile
// whose folder could not be synced after (storage::NoteFolderNotSynced, on
// any thread) is told once the handler is over, from the event loop (a box
// may not open inside a paint): one warning box names each file noted so far.
// An end that asks nothing takes the notes first: they are on stderr.
bool NotifyReportingErrors(QObject* receiver, QEvent* event);
