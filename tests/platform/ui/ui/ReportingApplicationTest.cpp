// An exception that an event handler lets out is reported where the event is
// delivered, and the event loop goes on.
#include "platform/ui/ui/ReportingApplication.h"

#include "platform/storage/SafeSave.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class Thrower : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("The handler failed.");
        if (event->type() == QEvent::Type(QEvent::User + 1))
            ++m_Handled;
        return QObject::event(event);
    }
    int m_Handled = 0;
};

TEST(ReportingApplication, AnEscapedExceptionIsReportedAndTheLoopGoesOn)
{
    Thrower thrower;
    ui::ModalHook hook;
    QEvent failing(QEvent::User);
    EXPECT_FALSE(NotifyReportingErrors(&thrower, &failing));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes().front().text, "The handler failed.");

    // Posted events of the loop still reach their receiver afterwards.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::sendPostedEvents(&thrower);
    EXPECT_EQ(thrower.m_Handled, 1);
}

// Notes, while it handles an event of its own, the files written whose
// folder could not be synced: one on its thread, one on another.
class Writer : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Type(QEvent::User + 2))
            return QObject::event(event);
        storage::NoteFolderNotSynced("/jobs/a.hvj", EIO);
        std::thread([] { storage::NoteFolderNotSynced("/export/b.png", EIO); }).join();
        return true;
    }
};

// A file written whose folder could not be synced is told once the handler
// is over, from the event loop: one warning box names each file noted and the
// sync's error, with no place in the program's source; nothing is told twice,
// and nothing without a note.
TEST(ReportingApplication, FilesWhoseFolderCannotBeSyncedAreToldAsAWarning)
{
    storage::TakeFoldersNotSynced();
    Writer writer;
    ui::ModalHook hook;
    QEvent writes(QEvent::Type(QEvent::User + 2));
    EXPECT_TRUE(NotifyReportingErrors(&writer, &writes));
    EXPECT_TRUE(hook.MessageBoxes().empty()) << "not inside the handler";
    QCoreApplication::processEvents();
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    const ui::MessageBoxQuestion box = hook.MessageBoxes().front();
    const std::string io = std::strerror(EIO);
    EXPECT_EQ(box.text, "/jobs/a.hvj is written, but its folder cannot be synced (" + io +
                            "): a power cut may still undo this write.\n/export/b.png is written, "
                            "but its folder cannot be synced (" +
                            io + "): a power cut may still undo this write.");
    EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONEXCLAMATION);

    QEvent other(QEvent::Type(QEvent::User + 3));
    NotifyReportingErrors(&writer, &other);
    QCoreApplication::processEvents();
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
}

} // namespace
