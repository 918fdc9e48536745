/*
 * Checks how COwnerCtl routes painting, mouse, key, wheel and focus events, when it repaints, and
 * how it takes over a form item or attaches to an event source. The control, its owner and its
 * parent append strings to a shared log, so one comparison checks who was called, with what values
 * and in what order. Every test but the last starts with Make, which shows the window and then
 * empties the log.
 */
#include "Velmor/controls/OwnerCtl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A control that logs what reaches its virtuals.
class LoggingCtl : public COwnerCtl
{
public:
    // The id 7 handed to the base comes back as the first number of each notification the parent
    // logs, as in "notify 7 -2".
    LoggingCtl(COwnerCtlOwner* owner, Log& log, QWidget* parent = nullptr)
        : COwnerCtl(owner, parent, 7), m_Log(log)
    {
    }
    void OnDraw(QPainter*, const Rect& client, const Rect& draw) override
    {
        m_Log.push_back("ctl draw " + std::to_string(client.Width()) + "x" +
                        std::to_string(client.Height()) + (client == draw ? " whole" : " part"));
    }
    void OnLButtonDown(std::uint32_t flags, int x, int y) override { Mouse("ldown", flags, x, y); }
    void OnLButtonUp(std::uint32_t flags, int x, int y) override { Mouse("lup", flags, x, y); }
    void OnLButtonDblClk(std::uint32_t flags, int x, int y) override { Mouse("ldbl", flags, x, y); }
    void OnRButtonDown(std::uint32_t flags, int x, int y) override { Mouse("rdown", flags, x, y); }
    void OnRButtonUp(std::uint32_t flags, int x, int y) override { Mouse("rup", flags, x, y); }
    void OnMouseWheel(std::uint32_t, int delta, int, int) override
    {
        m_Log.push_back("ctl wheel " + std::to_string(delta));
    }
    void OnKeyDown(std::uint32_t key, std::uint32_t, std::uint32_t) override
    {
        m_Log.push_back("ctl keydown " + std::to_string(key));
    }
    void OnChar(std::uint32_t character, std::uint32_t, std::uint32_t) override
    {
        m_Log.push_back("ctl char " + std::to_string(character));
    }
    void OnGotFocus(QWidget*) override { m_Log.push_back("ctl gotfocus"); }
    void OnSubclassed() override { m_Log.push_back("ctl subclassed"); }

private:
    void Mouse(const char* what, std::uint32_t flags, int x, int y)
    {
        m_Log.push_back(std::string("ctl ") + what + " " + std::to_string(flags) + " " +
                        std::to_string(x) + "," + std::to_string(y));
    }
    Log& m_Log;
};

// An owner that draws itself and leaves the rest to the control.
class DrawingOwner : public COwnerCtlOwner
{
public:
    explicit DrawingOwner(Log& log) : m_Log(log) {}
    void OnOwnerDraw(COwnerCtl*, QPainter*, const Rect&, const Rect&) override
    {
        m_Log.push_back("owner draw");
    }
    void OnMouseWheel(COwnerCtl*, std::uint32_t, int, int, int) override
    {
        m_Log.push_back("owner wheel");
    }

private:
    Log& m_Log;
};

// The control is given no sink of its own here: it reports to its parent widget, so the widget
// itself implements the sink interface.
class Parent : public QWidget, public IOwnerCtlNotifySink
{
public:
    explicit Parent(Log& log) : m_Log(log) {}
    void OnOwnerCtlNotify(COwnerCtl&, std::int32_t id, std::int32_t code) override
    {
        m_Log.push_back("notify " + std::to_string(id) + " " + std::to_string(code));
    }

private:
    Log& m_Log;
};

class OwnerCtl : public ::testing::Test
{
protected:
    // Waiting for exposure and draining the event queue before the clear keeps the paints caused
    // by showing the window out of the test's log. The ASSERT returns from Make alone, so the
    // calling test runs on after a failure here.
    void Make(COwnerCtlOwner* owner)
    {
        parent = std::make_unique<Parent>(log);
        parent->resize(200, 100);
        ctl = new LoggingCtl(owner, log, parent.get());
        ctl->setGeometry(10, 10, 100, 50);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        QApplication::processEvents();
        log.clear();
    }
    // Declared before parent and so destroyed after it, since the widgets hold references to this
    // log.
    Log log;
    std::unique_ptr<Parent> parent;
    LoggingCtl* ctl = nullptr;
};

TEST_F(OwnerCtl, ButtonsNotifyTheParentFirstAndDoubleClicksNotifyNothing)
{
    Make(nullptr);
    QTest::mousePress(ctl, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
    QTest::mouseRelease(ctl, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mousePress(ctl, Qt::RightButton, Qt::NoModifier, QPoint(8, 9));
    QTest::mouseRelease(ctl, Qt::RightButton, Qt::NoModifier, QPoint(8, 9));
    QTest::mouseDClick(ctl, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
    // The flags give the state after the event: left is 1, right is 2 and Shift adds 4, so the
    // shifted left press logs 5 and a release logs 0.
    const Log expected = {"notify 7 -2", "ctl ldown 5 5,6", "notify 7 -3", "ctl lup 0 5,6",
                          "notify 7 -5", "ctl rdown 2 8,9", "notify 7 -6", "ctl rup 0 8,9"};
    Log withDouble = expected;
    withDouble.push_back("ctl ldbl 1 1,2");
    EXPECT_EQ(log, withDouble);
}

TEST_F(OwnerCtl, AnOwnerDrawsAndItsDefaultsReachTheControl)
{
    DrawingOwner owner(log);
    Make(&owner);
    ctl->RedrawNow();
    QTest::mousePress(ctl, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::keyClick(ctl, Qt::Key_Left);
    QTest::keyClick(ctl, Qt::Key_A);
    // The wheel goes to the control's virtual even with an owner.
    QWheelEvent wheel(QPointF(5, 5), ctl->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ctl, &wheel);
    // The Left key has a code, 37, but no character; A gives key code 65 and then character 97,
    // the lower-case letter, as Shift is up. The wheel delta arrives whole, not as a count of
    // notches.
    EXPECT_EQ(log, (Log{"owner draw", "notify 7 -2", "ctl ldown 1 3,4", "ctl keydown 37",
                        "ctl keydown 65", "ctl char 97", "ctl wheel -240"}));
}

TEST_F(OwnerCtl, WithoutOwnerTheVirtualsDrawAndFocusGoesToThem)
{
    Make(nullptr);
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
    // Activation may already have focused the control; dropping the focus before clearing the log
    // makes the later setFocus a real change.
    ctl->clearFocus();
    log.clear();
    ctl->RedrawNow();
    ctl->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(log, (Log{"ctl draw 100x50 whole", "ctl gotfocus"}));
}

TEST_F(OwnerCtl, DelayedRedrawsFoldIntoOneRepaintAfterTheLastDelay)
{
    Make(nullptr);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    // The calls fall at about 0, 50 and 100 ms and each restarts the delay, so the repaint is due
    // at about 200 ms. A delay still running from the first call would paint too early for the
    // check against last.
    for (int i = 0; i < 3; ++i) {
        if (i)
            QTest::qWait(50);
        ctl->InvalidateAfter(100);
        last = clock.elapsed();
    }
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 2000));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_GE(clock.elapsed() - last, 100);
    QTest::qWait(150);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(OwnerCtl, APaintConsumesThePendingRedrawAndRedrawNowLeavesIt)
{
    Make(nullptr);
    ctl->InvalidateAfter(100);
    // This paints without cancelling the delayed redraw, whereas the paint that Invalidate queues,
    // run by processEvents, does cancel it.
    ctl->RedrawNow();
    EXPECT_TRUE(ctl->IsRedrawPending());
    ctl->InvalidateAfter(100);
    ctl->Invalidate();
    QApplication::processEvents();
    EXPECT_FALSE(ctl->IsRedrawPending());
    const std::size_t paints = log.size();
    QTest::qWait(200);
    EXPECT_EQ(log.size(), paints);
}

TEST_F(OwnerCtl, SubclassingTakesAFormItemsPlace)
{
    Make(nullptr);
    auto* placeholder = new QWidget(parent.get());
    placeholder->setProperty("dlgItemId", 1020);
    placeholder->setGeometry(20, 30, 40, 25);
    Log own;
    LoggingCtl other(nullptr, own);
    EXPECT_FALSE(other.SubclassControl(999, parent.get()));
    EXPECT_TRUE(own.empty());
    // On the heap because success makes it a child of the parent, which deletes its children. The
    // item's id, 1020, replaces the 7 given at construction.
    auto* taken = new LoggingCtl(nullptr, own);
    ASSERT_TRUE(taken->SubclassControl(1020, parent.get()));
    EXPECT_EQ(own, Log{"ctl subclassed"});
    EXPECT_EQ(taken->geometry(), QRect(20, 30, 40, 25));
    EXPECT_EQ(taken->GetDlgCtrlID(), 1020);
    EXPECT_EQ(taken->parentWidget(), parent.get());
}

TEST_F(OwnerCtl, FollowsTheEventSourceForItsLife)
{
    EventSource source;
    {
        Log own;
        LoggingCtl ctl2(nullptr, own);
        EXPECT_TRUE(ctl2.Sources().empty());
        // Passing the source registers the control as a sink; its destruction at the end of the
        // scope must take it off the source's list again.
        COwnerCtl attached(nullptr, nullptr, 0, &source);
        EXPECT_EQ(source.Sinks().size(), 1u);
    }
    EXPECT_TRUE(source.Sinks().empty());
}

} // namespace
