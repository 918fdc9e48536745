/*
 * Checks the mapping between frames in physical units and device rectangles, and the byte layouts
 * of the records that carry it. FitFrame derives an origin, a device centre and a scale in units
 * per device step from a page frame and a rectangle. The point, size and frame conversions then
 * use these in both directions, so FitFrame has to come before them. The layout tests copy records
 * to raw bytes and look at fixed offsets.
 */
#include "engine/FrameMapping.h"

#include "engine/MzrImageException.h"
#include "engine/RenderTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace mzrImage;

namespace {

// Copies the whole object representation, padding included, so the tests can also check bytes that
// no field names. T must be trivially copyable for memcpy to be valid.
template <class T>
std::array<std::uint8_t, sizeof(T)> Bytes(const T& record)
{
    std::array<std::uint8_t, sizeof(T)> b;
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

} // namespace

TEST(FrameMappingTest, ConstructionGivesTheDefaultMapping)
{
    const FrameMapping m(Rect{1, 2, 3, 4});
    EXPECT_EQ(m.rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(m.unitFrame, TMzrFrame(UnitAbstract, 0, 0, 1, 1, 0));
    EXPECT_EQ(m.origin, FrameSize(UnitAbstract, 0, 0, 0));
    EXPECT_EQ(m.deviceCenter, FrameSize(UnitDevice, 0, 0, 0));
    EXPECT_EQ(m.scale, FrameSize(UnitDevice, 1, 1, 0));
    const auto bytes = Bytes(m);
    // The rectangle takes 16 bytes, the unit frame 48 and the three FrameSize records 32 each,
    // which makes 160. The 24 bytes after them must be zero.
    for (std::size_t i = 160; i < 184; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    std::int32_t right;
    std::memcpy(&right, bytes.data() + 8, 4);
    EXPECT_EQ(right, 3);
}

TEST(FrameMappingTest, FitFrameFillsTheRectangle)
{
    FrameMapping m(Rect{0, 0, 10, 10});
    const TMzrFrame page(UnitInch, 4.25, 5.5, 8.5, 11, 0);
    m.FitFrame(page, Rect{100, 200, 950, 1300});
    EXPECT_EQ(m.rect, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(m.origin, FrameSize(UnitInch, 4.25, 5.5, 0));
    // The centre is ((100 + 950) / 2, (200 + 1300) / 2) = (525, 750). The scale is 8.5 in / 850 =
    // 0.01 in per device step, and 11 / 1100 gives the same down the page.
    EXPECT_EQ(m.deviceCenter, FrameSize(UnitDevice, 525, 750, 0));
    EXPECT_EQ(m.scale, FrameSize(UnitInch, 0.01, 0.01, 0));

    struct Case
    {
        UnitPoint point;
        double x, y;
    };
    // A point is converted to the origin's unit first. For 25.4 mm, which is 1 in, x is (1 - 4.25)
    // / 0.01 + 525 = 200. The way back gives inches whatever unit went in.
    const Case cases[] = {
        {{UnitInch, 0, 0}, 100, 200},
        {{UnitInch, 8.5, 11}, 950, 1300},
        {{UnitMillimetre, 25.4, 50.8}, 200, 400},
        {{UnitTwip, 1440, 0}, 200, 200},
    };
    for (const Case& c : cases) {
        const UnitPoint d = m.PointToDevice(c.point);
        EXPECT_EQ(d.unit, UnitDevice);
        EXPECT_NEAR(d.x, c.x, 1e-9);
        EXPECT_NEAR(d.y, c.y, 1e-9);
        const UnitPoint back = m.PointFromDevice(d.x, d.y);
        EXPECT_EQ(back.unit, UnitInch);
        EXPECT_NEAR(back.x, ConvertLength(c.point.x, c.point.unit, UnitInch), 1e-9);
        EXPECT_NEAR(back.y, ConvertLength(c.point.y, c.point.unit, UnitInch), 1e-9);
    }

    // The centre maps like a point and the size is divided by the scale: 2 in / 0.01 = 200. The
    // rotation is carried over untouched, hence the exact comparison.
    const TMzrFrame device = m.FrameToDevice(TMzrFrame(UnitInch, 1, 1, 2, 1, 0.1));
    EXPECT_NEAR(device.cx, 200, 1e-9);
    EXPECT_NEAR(device.cy, 300, 1e-9);
    EXPECT_NEAR(device.width, 200, 1e-9);
    EXPECT_NEAR(device.height, 100, 1e-9);
    EXPECT_EQ(device.rotation, 0.1);
    const TMzrFrame back = m.FrameFromDevice(device);
    EXPECT_NEAR(back.cx, 1, 1e-12);
    EXPECT_NEAR(back.width, 2, 1e-12);
}

TEST(FrameMappingTest, SizeToDeviceSwapsScalesAtQuarterTurns)
{
    FrameMapping m;
    m.FitFrame(TMzrFrame(UnitMillimetre, 0, 0, 10, 10, 0), Rect{0, 0, 100, 50});
    struct Case
    {
        double rotation;
        double w, h;
    };
    // The scales are 10 / 100 = 0.1 mm across and 10 / 50 = 0.2 mm down. Unturned, 2 x 1 mm gives
    // 20 x 5; at 0.25 and 0.75 the width lies along the vertical axis, so 2 / 0.2 = 10 and 1 / 0.1
    // = 10. At 1.25 the scales are not swapped.
    const Case cases[] = {{0, 20, 5}, {0.25, 10, 10}, {0.75, 10, 10}, {0.5, 20, 5}, {1.25, 20, 5}};
    for (const Case& c : cases) {
        const FrameSize d = m.SizeToDevice(FrameSize(UnitMillimetre, 2, 1, c.rotation));
        EXPECT_EQ(d, FrameSize(UnitDevice, c.w, c.h, c.rotation)) << c.rotation;
        const FrameSize back = m.SizeFromDevice(d);
        EXPECT_DOUBLE_EQ(back.width, 2) << c.rotation;
        EXPECT_DOUBLE_EQ(back.height, 1) << c.rotation;
    }
    EXPECT_EQ(m.SizeToDevice(FrameSize(UnitInch, 1, 1, 0)).width, 25.4 / 0.1);
}

TEST(FrameMappingTest, RotatedFrameCannotBeMapped)
{
    FrameMapping m;
    try {
        m.FitFrame(TMzrFrame(UnitInch, 0, 0, 1, 1, 0.25), Rect{0, 0, 10, 10});
        FAIL() << "a rotated frame must throw";
    } catch (const mzrimage_exception& e) {
        EXPECT_NE(dynamic_cast<const IllegalMappingParameter*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Illegal mapping parameter");
    }
    // The refusal must come before any field is written, so the mapping still has its default
    // scale.
    EXPECT_EQ(m.scale, FrameSize(UnitDevice, 1, 1, 0));
}

TEST(FrameMappingTest, RenderTargetAndFrameListHaveTheirByteLayouts)
{
    const RenderTarget target(Rect{0, 0, 640, 480}, Rect{5, 6, 7, 8});
    EXPECT_EQ(target.mapping.rect, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(target.mapping.scale, FrameSize(UnitDevice, 1, 1, 0));
    const auto t = Bytes(target);
    std::int32_t left;
    std::memcpy(&left, t.data() + 184, 4);
    EXPECT_EQ(left, 5);
    // The mapping fills bytes 0 to 183 and the second rectangle 184 to 199; the eight bytes behind
    // it must be zero.
    for (std::size_t i = 200; i < 208; ++i)
        EXPECT_EQ(t[i], 0) << i;

    const TMzrFrame frame(UnitInch, 1, 2, 3, 4, 0);
    const FrameList list(frame);
    const auto l = Bytes(list);
    std::int32_t count;
    std::memcpy(&count, l.data(), 4);
    EXPECT_EQ(count, 1);
    // The count is followed by four bytes that bring the first frame to offset 8, where its
    // doubles are aligned. That frame ends at 56, and the unused room behind it must be zero.
    EXPECT_EQ(std::memcmp(l.data() + 8, &frame, 48), 0);
    for (std::size_t i = 56; i < 448; ++i)
        ASSERT_EQ(l[i], 0) << i;
}
