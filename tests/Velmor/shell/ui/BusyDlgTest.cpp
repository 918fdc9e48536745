/*
 * Runs busy scopes against a real main window and a clock that moves only when a test moves it.
 * The fixture is itself the UI services, so greying the window, reading the time and making the
 * box all come back to it. A test lets time pass through Work, whose progress calls give a scope
 * the chance to show a box that has come due, and then looks at the box and the window.
 */
#include "Velmor/shell/ui/BusyDlg.h"

#include "Velmor/shell/UiServices.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// A main window greyed by the scopes, a clock the test moves, and the box the
// scopes make.
class BusyBoxTest : public ::testing::Test, public IUiServices
{
protected:
    void SetUp() override
    {
        m_Main.resize(400, 300);
        m_Main.show();
    }

    void SetBusy(bool busy) override { m_Main.setEnabled(!busy); }
    void RepaintMainWindow() override { m_Main.repaint(); }
    std::unique_ptr<IBusyBox> CreateBusyBox() override
    {
        return std::make_unique<CBusyDlg>(&m_Main);
    }
    std::uint32_t Tick() override { return m_Now; }

    // Lets time pass while the work reports progress.
    void Work(std::uint32_t ms)
    {
        // The clock moves before each call, so Progress meets the new time. The span is rounded up
        // to a multiple of 50: Work(1050) makes 21 calls.
        for (std::uint32_t t = 0; t < ms; t += 50) {
            m_Now += 50;
            CBusyScope::Progress();
        }
    }
    CBusyDlg* Box() const { return dynamic_cast<CBusyDlg*>(CBusyScope::GetBox()); }
    bool BoxShown() const { return Box() && Box()->isVisible(); }

    QMainWindow m_Main;
    // This is 4096 ms before zero, so a due time five seconds on wraps to 904, which a plain
    // comparison would take for long past.
    std::uint32_t m_Now = 0xFFFFF000u; // the tick counter wraps during the tests
    // Declared last, so it is destroyed before the window and the clock.
    UiServicesScope m_Services{*this};
};

TEST_F(BusyBoxTest, ScopePastItsDelayShowsTheBoxAndGreysTheInterface)
{
    {
        CBusyScope scope(IDS_BUSY_SAVING, 1);
        EXPECT_FALSE(m_Main.isEnabled());
        Work(900);
        EXPECT_FALSE(BoxShown());
        Work(200);
        ASSERT_TRUE(BoxShown());
        EXPECT_EQ(Box()->Text().toStdString(), "Saving file ... please wait.");
        EXPECT_FALSE(Box()->IsCancelVisible());
    }
    EXPECT_TRUE(m_Main.isEnabled());
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(CBusyScope::GetBusyCount(), 0);
}

TEST_F(BusyBoxTest, ShortScopeNeverShowsTheBoxAndTextlessScopeOnlyGreys)
{
    {
        CBusyScope scope(IDS_BUSY_SAVING, 1);
        Work(500);
    }
    EXPECT_EQ(Box(), nullptr);
    {
        CBusyScope scope(std::string(), 0);
        EXPECT_FALSE(m_Main.isEnabled());
        EXPECT_EQ(scope.GetDepth(), 0);
        Work(2000);
        EXPECT_FALSE(BoxShown());
    }
    EXPECT_TRUE(m_Main.isEnabled());
}

TEST_F(BusyBoxTest, NestedScopesShowTheInnerTextAtTheEarlierDue)
{
    // Held by pointers so that the outer scope can end before the inner one.
    auto outer = std::make_unique<CBusyScope>(std::string("outer"), 1);
    auto inner = std::make_unique<CBusyScope>(std::string("inner"), 5);
    // Past the outer scope's one second but well short of the inner one's five.
    Work(1050);
    ASSERT_TRUE(BoxShown());
    EXPECT_EQ(Box()->Text(), "inner");
    // The outer scope ends first: the box keeps the inner text.
    outer.reset();
    EXPECT_TRUE(BoxShown());
    EXPECT_EQ(Box()->Text(), "inner");
    EXPECT_FALSE(m_Main.isEnabled());
    {
        // Begun while the box shows: its text appears at once.
        CBusyScope third(std::string("third"), 5);
        EXPECT_EQ(Box()->Text(), "third");
    }
    EXPECT_EQ(Box()->Text(), "inner");
    inner.reset();
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(m_Main.isEnabled());
}

TEST_F(BusyBoxTest, CancelGreysTheButtonAndKeepsTheBox)
{
    CBusyScope scope(std::string("work"), 0, true, true);
    // No time has passed and Progress has not run: beginning the scope must be enough to show the
    // box.
    ASSERT_TRUE(BoxShown());
    EXPECT_TRUE(Box()->IsCancelEnabled());
    Box()->reject();
    EXPECT_TRUE(BoxShown());
    EXPECT_FALSE(Box()->IsCancelEnabled());
    EXPECT_TRUE(CBusyScope::IsCancelled());
}

TEST(BusyScopeTicks, ComparisonHoldsAcrossTheWrap)
{
    // From 0xFFFFFFF0 to 0x10 is 32 ticks forward, though the second number is smaller.
    EXPECT_LT(CBusyScope::CompareTickCounts(0xFFFFFFF0u, 0x10u), 0);
    EXPECT_GT(CBusyScope::CompareTickCounts(0x10u, 0xFFFFFFF0u), 0);
    EXPECT_EQ(CBusyScope::CompareTickCounts(5, 5), 0);
}

} // namespace
