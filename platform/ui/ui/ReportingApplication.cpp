#include "platform/ui/ui/ReportingApplication.h"

#include "ErrorReporters.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/MessageBox.h"

#include <QThread>

#include <atomic>
#include <string>
#include <vector>

namespace {

// The files noted as written whose folder could not be synced, in one warning
// box; nothing when none is noted.
void TellFoldersNotSynced()
{
    std::string text;
    for (const storage::FolderNotSynced& note : storage::TakeFoldersNotSynced())
        text += (text.empty() ? "" : "\n") + note.Text() + ".";
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Queues TellFoldersNotSynced once, on the application's thread, when a file
// is noted.
void TellFoldersNotSyncedSoon()
{
    static std::atomic<bool> queued{false};
    QCoreApplication* app = QCoreApplication::instance();
    if (!storage::AnyFolderNotSynced() || !app || QThread::currentThread() != app->thread() ||
        queued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            queued = false;
            TellFoldersNotSynced();
        },
        Qt::QueuedConnection);
}

} // namespace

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
    TellFoldersNotSyncedSoon();
    return handled;
}
