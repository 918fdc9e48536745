#include "Velmor/shell/ui/ChildFrame.h"

#include <QWidget>

#include <gtest/gtest.h>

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

} // namespace
