/*
 * Checks that both repaint calls reach RepaintMainWindow() of the installed services, and that
 * calling without any is harmless.
 */
#include "Velmor/render/ColorCacheRefresh.h"

#include "Velmor/shell/UiServices.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorCacheRefresh, RepaintAndFlushCallsRepaintTheMainWindowThroughItsHook)
{
    RepaintAndFlushColorCache(); // no main window: nothing to repaint
    struct Window : IUiServices
    {
        void RepaintMainWindow() override { ++repaints; }
        int repaints = 0;
    } window;
    const UiServicesScope installed(window);
    const int& repaints = window.repaints;
    RepaintAndFlushPrinterProfiles();
    RepaintAndFlushColorCache();
    // One from each call; the call before the installation is not counted.
    EXPECT_EQ(repaints, 2);
}

} // namespace
