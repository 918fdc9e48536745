#include "Velmor/shell/ui/ChildFrame.h"

#include "platform/ui/ModalQuestion.h"

#include <QAction>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records each notification with whether the frame was visible then.
class RecordingFrame : public CChildFrame
{
public:
    void OnActivateMode() override { log.push_back(isVisible() ? "activate shown" : "activate"); }
    bool OnDeactivateMode() override
    {
        log.push_back(isHidden() ? "deactivate hidden" : "deactivate");
        return false;
    }
    std::vector<std::string> log;
};

TEST(ChildFrame, ActivateAndDeactivateRunOnceAfterShowingOrHiding)
{
    QWidget parent;
    parent.show();
    RecordingFrame frame;
    ASSERT_TRUE(frame.CreateChild(&parent, QRect(0, 0, 200, 100), 3));
    EXPECT_TRUE(frame.isHidden());
    EXPECT_EQ(frame.GetChildId(), 3);

    EXPECT_TRUE(frame.Deactivate()); // not active: nothing, no notification
    frame.Activate();
    frame.Activate();
    EXPECT_TRUE(frame.IsActive());
    EXPECT_FALSE(frame.Deactivate()); // what OnDeactivateMode gives
    EXPECT_TRUE(frame.Deactivate());
    EXPECT_FALSE(frame.IsActive());
    EXPECT_EQ(frame.log, (std::vector<std::string>{"activate shown", "deactivate hidden"}));
}

// A frame on its own whose tool bar has a command that works, one that
// fails and one that is greyed.
class ToolBarFrame : public CChildFrame
{
public:
    ToolBarFrame()
    {
        OnCommand(kWorks, [this] { ++runs; });
        OnCommand(kFails, [] { throw std::runtime_error("the disk is full"); });
        OnCommand(kGreyed, [] {});
        OnUpdateCommand(kGreyed, [](ui::CCmdUI& state) { state.Enable(false); });
        CreateToolBar(0xE800,
                      {{kWorks, "Works"}, {0, nullptr}, {kFails, "Fails"}, {kGreyed, "Greyed"}});
        UpdateToolBar();
    }
    QToolBar* ToolBar() const { return m_wndToolBar; }

    static constexpr UINT kWorks = 41001;
    static constexpr UINT kFails = 41002;
    static constexpr UINT kGreyed = 41003;
    int runs = 0;
};

// The buttons run their commands; a failing one is reported in a box and
// the frame goes on; a greyed command greys its button.
TEST(ChildFrame, ToolBarButtonsRunTheirCommandsReportingFailures)
{
    ToolBarFrame frame;
    const QList<QAction*> actions = frame.ToolBar()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[3]->isEnabled());

    ui::ModalHook hook;
    actions[0]->trigger();
    EXPECT_EQ(frame.runs, 1);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_NO_THROW(actions[2]->trigger());
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(hook.MessageBoxes()[0].text.find("the disk is full"), std::string::npos);
    actions[0]->trigger();
    EXPECT_EQ(frame.runs, 2);
}

} // namespace
