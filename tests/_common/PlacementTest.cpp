/*
 * Checks the centring of a scaled size inside a box (fit) or over it (fill); a zero width or
 * height gives back the box.
 */
#include "Placement.h"

#include <gtest/gtest.h>

TEST(Placement, FitAndFill)
{
    struct Case
    {
        PlacementRect box;
        int width, height;
        // For 3x1 in the second box, fit is 100x33 and leaves 67 rows, 34 of them above: y = 20 +
        // 34 = 54.
        PlacementRect fit, fill;
    } cases[] = {
        {{0, 0, 100, 50}, 10, 10, {25, 0, 50, 50}, {0, -25, 100, 100}},
        {{10, 20, 100, 100}, 3, 1, {10, 54, 100, 33}, {-90, 20, 300, 100}},
        {{0, 0, 6, 5}, 2, 4, {2, 0, 3, 5}, {0, -4, 6, 12}}, // odd spare pixel left
        {{1, 2, 3, 4}, 0, 7, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 7, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitSizeInRect(c.box, c.width, c.height), c.fit) << c.width << "x" << c.height;
        EXPECT_EQ(FillRectWithSize(c.box, c.width, c.height), c.fill) << c.width << "x" << c.height;
    }
}
