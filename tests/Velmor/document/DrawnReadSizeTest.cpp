// The read size of a picture drawn in holes: the least size at which each
// hole still gets a pixel of the picture per device pixel, as the renderer
// places the crop's window, never smaller.
#include "Velmor/document/OutputImage.h"

#include "engine/DesignObject.h"

#include <gtest/gtest.h>

namespace {

using mzrImage::IImage;

// What the cases expect where no reduced size applies: zero by zero, which stands for reading the
// picture whole.
constexpr Size kWhole{};

// The sizes follow from a 4000 x 3000 picture: a hole takes a share of it, and about two pixels
// are added to width and height. Filling 400 x 208 takes the larger share, 400/4000, so 400 x 300
// becomes 402 x 302; fitting inside 400 x 210 takes the smaller, 210/3000, so 280 x 210 becomes
// 282 x 212.
TEST(DrawnReadSize, TheLeastSizeThatCoversEveryHoleItCounts)
{
    const DrawnHole wide{400, 300, IImage::FitFill, DrawnHole::LandscapePicture};
    const DrawnHole tall{1600, 1200, IImage::FitFill, DrawnHole::UprightPicture};
    // The least size is given along the axes of the unturned picture. Turned by a quarter, its
    // 3000 side has to cover 400, a share of 0.1333, which makes the 4000 side 533.3, hence 536 x
    // 402; a fine rotation of 900 has the same effect.
    const struct
    {
        const char* what;
        std::vector<DrawnHole> holes;
        CropScale crop;
        std::int32_t turns, rotation;
        Size least;
    } cases[] = {
        {"covering a hole of the picture's proportions",
         {{400, 300, IImage::FitFill}},
         {},
         0,
         0,
         {402, 302}},
        {"covering a wider hole", {{400, 208, IImage::FitFill}}, {}, 0, 0, {402, 302}},
        {"inside a wider hole", {{400, 210, IImage::FitInside}}, {}, 0, 0, {282, 212}},
        {"stretched: the larger share", {{400, 100, IImage::FitStretch}}, {}, 0, 0, {402, 302}},
        {"the largest of several holes",
         {{200, 150, IImage::FitFill}, {800, 600, IImage::FitFill}},
         {},
         0,
         0,
         {802, 602}},
        {"a crop showing it 1.5 times as large",
         {{400, 300, IImage::FitFill}},
         {0, 0, 0.5},
         0,
         0,
         {602, 452}},
        {"turned upright by a quarter", {{400, 300, IImage::FitFill}}, {}, 1, 0, {536, 402}},
        {"turned upright by its fine rotation",
         {{400, 300, IImage::FitFill}},
         {},
         0,
         900,
         {536, 402}},
        {"a hole larger than the picture", {{5000, 3750, IImage::FitFill}}, {}, 0, 0, kWhole},
        {"a landscape picture: its holes only", {wide, tall}, {}, 0, 0, {402, 302}},
        {"an upright picture: its holes only", {wide, tall}, {}, 1, 0, {2136, 1602}},
        {"no hole for its orientation", {tall}, {}, 0, 0, kWhole},
        {"a hole of no size", {{0, 300, IImage::FitFill}}, {}, 0, 0, kWhole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputImageSource source;
        source.processing.rotation = c.turns;
        source.rotation = c.rotation;
        const OutputReadSize readSize = DrawnReadSize(source, c.crop, c.holes);
        ASSERT_TRUE(readSize);
        // The picture's size is known only at this call; a hole of no size still yields a
        // function, one that answers zero.
        const Size least = readSize(Size{4000, 3000});
        EXPECT_NEAR(least.cx, c.least.cx, 1);
        EXPECT_NEAR(least.cy, c.least.cy, 1);
    }
    // Without holes the picture is read whole.
    EXPECT_FALSE(DrawnReadSize(OutputImageSource(), {}, {}));
}

} // namespace
