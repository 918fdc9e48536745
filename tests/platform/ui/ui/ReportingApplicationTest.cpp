// An exception that an event handler lets out is reported where the event is
// delivered, and the event loop goes on.
#include "platform/ui/ui/ReportingApplication.h"

#include "platform/ui/ModalQuestion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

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

} // namespace
