#include "CropPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CropPlacement, ScaleBelowOneShowsThePictureLarger)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double scale, zoom;
    } cases[] = {{1, 1}, {0.5, 1.5}, {0.25, 1.75}, {2, 0.5}, {3, 1 / 3.0}, {nan, 1}, {inf, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CropZoom(c.scale), c.zoom) << c.scale;
}

TEST(CropPlacement, PictureCoversTheFrameThenMovesAndGrows)
{
    const struct
    {
        PlacementRect frame;
        int width, height;
        double x, y, scale;
        PlacementRect picture;
    } cases[] = {
        {{10, 20, 100, 50}, 200, 100, 0, 0, 1, {10, 20, 100, 50}},
        // Positive x moves right, negative y moves up, by the covering size.
        {{10, 20, 100, 50}, 200, 100, 0.1, -0.2, 1, {20, 10, 100, 50}},
        // 0.5: (2 - 0.5) times the covering size, about the same centre.
        {{10, 20, 100, 50}, 200, 100, 0, 0, 0.5, {-15, 8, 150, 74}},
        {{10, 20, 100, 50}, 200, 100, 0, 0, 2, {35, 32, 50, 26}},
        // The move is of the covering size whatever the scale.
        {{10, 20, 100, 50}, 200, 100, 0.5, 0, 3, {93, 36, 34, 18}},
        // A square picture covers a wide frame, running over top and bottom.
        {{0, 0, 100, 50}, 100, 100, 0, 0.25, 1, {0, 0, 100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceCroppedPicture(c.frame, c.width, c.height, c.x, c.y, c.scale), c.picture)
            << c.x << " " << c.y << " " << c.scale;
}

// The window that printing cuts from the picture is what the screen shows
// in a frame of the window's proportions.
TEST(CropPlacement, WindowIsWhatTheFrameShows)
{
    constexpr int kWidth = 300, kHeight = 200;
    const struct
    {
        double x, y, scale;
        bool fixed;
        PlacementRect frame;
    } cases[] = {
        {0, 0, 1, false, {0, 0, 600, 400}},
        {0.1, -0.2, 0.5, false, {7, 3, 600, 400}},
        {-0.3, 0.25, 2.5, false, {0, 0, 600, 400}},
        // 4:5 turned to the picture's landscape: a 5:4 frame.
        {0.05, 0.1, 0.8, true, {-20, 40, 500, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.scale);
        const PlacementRect picture =
            PlaceCroppedPicture(c.frame, kWidth, kHeight, c.x, c.y, c.scale);
        const QRectF window = CropWindow(kWidth, kHeight, c.x, c.y, c.scale, c.fixed, 4, 5);
        const double sx = double(picture.width) / kWidth, sy = double(picture.height) / kHeight;
        // Whole pixels on the screen: within two of the exact edges.
        EXPECT_NEAR(picture.x + window.left() * sx, c.frame.x, 2);
        EXPECT_NEAR(picture.y + window.top() * sy, c.frame.y, 2);
        EXPECT_NEAR(window.width() * sx, c.frame.width, 2);
        EXPECT_NEAR(window.height() * sy, c.frame.height, 2);
    }
}
