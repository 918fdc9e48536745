/*
 * Checks the arithmetic of frames, which are a centre, a size and a rotation in turns, all tagged
 * with a unit. ConvertLength underlies the unit changes, and RotatePoint sets the direction of
 * turning and the rounding that the corners and bounding frames show. Above these come rounding to
 * integer rectangles, fitting a size into a parent and placing a child frame in a parent. Many
 * expectations compare doubles exactly, so a change in the order of operations or in the rounding
 * can fail them.
 */
#include "engine/Frame.h"

#include "engine/MzrImageException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace mzrImage;

namespace {

// Reads through memcpy, so the offset need not be aligned for the type and no aliasing rule is
// broken. The offset plus four bytes must lie within the record.
template <class T>
std::int32_t Int32At(const T& record, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + offset, sizeof v);
    return v;
}

// The same reading for a double: eight bytes from the offset must lie within the record.
template <class T>
double DoubleAt(const T& record, std::size_t offset)
{
    double v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + offset, sizeof v);
    return v;
}

} // namespace

TEST(FrameTest, RecordsHaveTheirByteLayouts)
{
    const TMzrFrame frame(UnitMillimetre, 1.5, 2.5, 3.5, 4.5, 0.125);
    EXPECT_EQ(Int32At(frame, 0), 4);
    // The four bytes between the unit and the first double are checked too. They have to be zero,
    // or records with equal fields could differ when compared as raw bytes.
    EXPECT_EQ(Int32At(frame, 4), 0);
    EXPECT_EQ(DoubleAt(frame, 8), 1.5);
    EXPECT_EQ(DoubleAt(frame, 16), 2.5);
    EXPECT_EQ(DoubleAt(frame, 24), 3.5);
    EXPECT_EQ(DoubleAt(frame, 32), 4.5);
    EXPECT_EQ(DoubleAt(frame, 40), 0.125);

    const FrameSize size(UnitTwip, 7, 8, 0.75);
    EXPECT_EQ(Int32At(size, 0), 5);
    EXPECT_EQ(Int32At(size, 4), 0);
    EXPECT_EQ(DoubleAt(size, 8), 7);
    EXPECT_EQ(DoubleAt(size, 16), 8);
    EXPECT_EQ(DoubleAt(size, 24), 0.75);

    const UnitPoint point(UnitInch, -1, 9);
    EXPECT_EQ(Int32At(point, 0), 3);
    EXPECT_EQ(Int32At(point, 4), 0);
    EXPECT_EQ(DoubleAt(point, 8), -1);
    EXPECT_EQ(DoubleAt(point, 16), 9);
}

TEST(FrameTest, ConvertLengthConvertsOnlyAmongInchMillimetreAndTwip)
{
    struct Case
    {
        double value;
        std::int32_t from, to;
        double expected;
    };
    // Three units convert among each other. If either side is another unit, even the unlisted code
    // 6, the number passes through unchanged: 7 device units become 7 inches.
    const Case cases[] = {
        {1, UnitInch, UnitTwip, 1440},
        {1, UnitInch, UnitMillimetre, 25.4},
        {10, UnitMillimetre, UnitTwip, 566.9291338582677},
        {25.4, UnitMillimetre, UnitInch, 1},
        {1440, UnitTwip, UnitInch, 1},
        {56.69291338582677, UnitTwip, UnitMillimetre, 1},
        {7, UnitRelative, UnitMillimetre, 7},
        {7, UnitMillimetre, UnitMillimetre, 7},
        {7, UnitDevice, UnitInch, 7},
        {7, UnitInch, UnitAbstract, 7},
        {7, UnitTwip, 6, 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ConvertLength(c.value, c.from, c.to), c.expected)
            << c.value << " from " << c.from << " to " << c.to;
    // The factor is the stored constant, not 1440 / 25.4 computed afresh.
    EXPECT_EQ(ConvertLength(10, UnitMillimetre, UnitTwip), 10 * 56.69291338582677);
}

TEST(FrameTest, ConvertUnitsConvertsCentreAndSizeAndKeepsRotation)
{
    const TMzrFrame relative(UnitRelative, 0.5, 0.25, 1, 2, 0.1);
    // Relative numbers have no physical length, so the change to inches swaps the unit tag and
    // keeps 0.5, 0.25, 1 and 2.
    EXPECT_EQ(relative.ConvertUnits(UnitInch), TMzrFrame(UnitInch, 0.5, 0.25, 1, 2, 0.1));

    TMzrFrame inches(UnitInch, 1, 2, 3, 4, 0.25);
    // SetUnits changes the frame in place, where ConvertUnits returns a converted copy. The
    // rotation is in turns and has no unit to convert.
    inches.SetUnits(UnitMillimetre);
    EXPECT_EQ(inches, TMzrFrame(UnitMillimetre, 25.4, 50.8, 3 * 25.4, 4 * 25.4, 0.25));

    EXPECT_EQ(ConvertFrameToUnits(FrameSize(UnitDevice, 3, 4, 0.5), UnitInch),
              FrameSize(UnitInch, 3, 4, 0.5));
    EXPECT_EQ(ConvertFrameToUnits(UnitPoint(UnitInch, 1, 2), UnitTwip),
              UnitPoint(UnitTwip, 1440, 2880));
}

TEST(FrameTest, RotatePointTurnsExactlyAtQuarterTurnsAndRoundsOtherwise)
{
    struct Case
    {
        const char* name;
        double x, y, cx, cy, rotation;
        RealPoint expected;
    };
    // A positive quarter turn takes an offset (dx, dy) to (dy, -dx): (12, 20) about (10, 20) has
    // the offset (2, 0) and lands on (10, 18). Turns of 0, 0.25, 0.5 and 0.75 are exact; others
    // round to five decimals, so cos 45° = 0.70710678 gives 0.70711. Expected values are written
    // as a whole number times 0.00001 because that product can differ in the last bit from the
    // decimal literal.
    const Case cases[] = {
        {"none", 1, 0, 0, 0, 0, {1, 0}},
        {"quarter", 1, 0, 0, 0, 0.25, {0, -1}},
        {"half", 1, 0, 0, 0, 0.5, {-1, 0}},
        {"three quarters", 1, 0, 0, 0, 0.75, {0, 1}},
        {"quarter about a centre", 12, 20, 10, 20, 0.25, {10, 18}},
        {"one and a quarter, rounded path", 1, 0, 0, 0, 1.25, {0, -1}},
        {"whole turn, rounded path", 1.234567, 0, 0, 0, 1.0, {123457 * 0.00001, 0}},
        {"minus a quarter", 1, 0, 0, 0, -0.25, {0, 1}},
        {"eighth", 1, 0, 0, 0, 0.125, {70711 * 0.00001, -70711 * 0.00001}},
        {"eighth about a centre", 11, 20, 10, 20, 0.125, {1070711 * 0.00001, 1929289 * 0.00001}},
        {"minus a tenth keeps its sign", 1, 0, 0, 0, -0.1, {80902 * 0.00001, 58779 * 0.00001}},
    };
    for (const Case& c : cases) {
        const RealPoint p = RotatePoint(c.x, c.y, c.cx, c.cy, c.rotation);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
}

TEST(FrameTest, CornersAreTurnedAboutTheCentre)
{
    // Half the size is 5 x 2. Corner A is the centre plus both halves, (10, 7), and the others
    // follow around the frame through (0, 7) and (0, 3) to (10, 3).
    const TMzrFrame frame(UnitInch, 5, 5, 10, 4, 0);
    EXPECT_EQ(frame.GetCornerA(), UnitPoint(UnitInch, 10, 7));
    EXPECT_EQ(frame.GetCornerB(), UnitPoint(UnitInch, 0, 7));
    EXPECT_EQ(frame.GetCornerC(), UnitPoint(UnitInch, 0, 3));
    EXPECT_EQ(frame.GetCornerD(), UnitPoint(UnitInch, 10, 3));

    const TMzrFrame turned(UnitInch, 5, 5, 10, 4, 0.25);
    // A's offset (5, 2) turns to (2, -5), giving (7, 0). C's offset is the opposite one and gives
    // (3, 10).
    EXPECT_EQ(turned.GetCornerA(), UnitPoint(UnitInch, 7, 0));
    EXPECT_EQ(turned.GetCornerC(), UnitPoint(UnitInch, 3, 10));
}

TEST(FrameTest, BoundingFrameHoldsTheTurnedFrame)
{
    const TMzrFrame frame(UnitMillimetre, 5, 5, 10, 4, 0);
    // Works on a copy so that each rotation starts from the same unturned frame.
    auto bound = [&](double rotation) {
        TMzrFrame f = frame;
        f.rotation = rotation;
        return f.GetBoundingFrame();
    };
    EXPECT_EQ(bound(0), frame);
    EXPECT_EQ(bound(0.5), frame);
    EXPECT_EQ(bound(0.25), TMzrFrame(UnitMillimetre, 5, 5, 4, 10, 0));
    EXPECT_EQ(bound(0.75), TMzrFrame(UnitMillimetre, 5, 5, 4, 10, 0));

    const TMzrFrame eighth = bound(0.125);
    EXPECT_EQ(eighth.unit, UnitMillimetre);
    EXPECT_EQ(eighth.cx, 5);
    EXPECT_EQ(eighth.cy, 5);
    EXPECT_EQ(eighth.rotation, 0);
    // The turned corners are rounded before the extent is taken: x runs from 0.05025 to 9.94975,
    // which is 9.8995. The unrounded width would be 9.899495, outside the tolerance.
    EXPECT_NEAR(eighth.width, 9.8995, 1e-12);
    EXPECT_NEAR(eighth.height, 9.8995, 1e-12);

    // The quarter turn gives a bound 4 wide and 10 high about (5, 5), so the edges are 3 and 7
    // across, 0 and 10 down.
    EXPECT_EQ(TMzrFrame(UnitDevice, 5, 5, 10, 4, 0.25).GetBoundingRect(), (Rect{3, 0, 7, 10}));
}

TEST(FrameTest, GetRectKeepsTheRoundedSize)
{
    struct Case
    {
        const char* name;
        double cx, cy, w, h;
        Rect expected;
    };
    // Edges are rounded first and one of them is then moved if the extent came out wrong. In
    // "plain" the vertical edges 17.6 and 23.6 become 18 and 24, still 6 apart. In "right falls
    // short" 0.1 and 0.3 both become 0, and the right edge moves to 1 because it lost more. A size
    // above zero keeps at least one unit.
    const Case cases[] = {
        {"unit square", 0.5, 0.5, 1, 1, {0, 0, 1, 1}},
        {"tiny frame is one unit", 0, 0, 0.2, 0.2, {-1, 0, 0, 1}},
        {"empty frame", 3, 4, 0, 0, {3, 4, 3, 4}},
        // Both edges overshoot by 0.5: the right edge gives way, but the top.
        {"tie when too big", 0, 0, 1, 1, {-1, 0, 0, 1}},
        // Too small: the edge that fell further short moves out.
        {"right falls short", 0.2, 0.2, 0.2, 0.2, {0, 0, 1, 1}},
        {"left falls short", -0.2, -0.2, 0.2, 0.2, {-1, -1, 0, 0}},
        {"plain", 10.4, 20.6, 4, 6, {8, 18, 12, 24}},
        {"negative size", 0, 0, -2, -2, {1, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        // The rotation of 0.3 has no effect on the expected edges: GetRect describes the unturned
        // frame, unlike GetBoundingRect.
        const Rect r = TMzrFrame(UnitDevice, c.cx, c.cy, c.w, c.h, 0.3).GetRect();
        EXPECT_EQ(r, c.expected) << c.name << ": " << r.left << "," << r.top << "," << r.right
                                 << "," << r.bottom;
    }
}

TEST(FrameTest, GetRectOfDamagedValuesStaysInRange)
{
    const double nan = std::nan("");
    // Converting a NaN or a double beyond the integer range to int is undefined in C++, so such
    // values have to be limited before the conversion. The test asks for bounded edges, not for
    // particular ones.
    const TMzrFrame frames[] = {
        {UnitDevice, 0, 0, 1e300, 1e300, 0},
        {UnitDevice, -1e300, 1e300, 1, 1, 0},
        {UnitDevice, nan, nan, nan, nan, 0},
        {UnitDevice, 0, 0, -1e300, 5, 0},
    };
    for (const TMzrFrame& f : frames) {
        const Rect r = f.GetRect();
        for (std::int32_t v : {r.left, r.top, r.right, r.bottom}) {
            EXPECT_LE(v, 1 << 30);
            EXPECT_GE(v, -(1 << 30));
        }
    }
}

TEST(FrameTest, FitSizeKeepsProportionsAndTheParentsPlace)
{
    const TMzrFrame parent(UnitInch, 5, 5, 10, 4, 0.1);
    struct Case
    {
        const char* name;
        FrameSize size;
        double w, h;
    };
    // The size gives the proportions and the parent the limit. Relative 0.5 x 0.25 of 10 x 4 is 5
    // x 1, which grows to 10 x 2 when the width fills up. One inch square stops at the height, 4 x
    // 4. A size of zero has no proportions and stays zero instead of dividing by zero.
    const Case cases[] = {
        {"relative", {UnitRelative, 0.5, 0.25, 0}, 10, 2},
        {"same unit, wide", {UnitInch, 20, 2, 0}, 10, 1},
        {"millimetres converted", {UnitMillimetre, 25.4, 25.4, 0}, 4, 4},
        {"device units taken as they are", {UnitDevice, 1, 2, 0}, 2, 4},
        {"no extent", {UnitInch, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const TMzrFrame f = parent.FitSize(c.size);
        EXPECT_EQ(f.unit, UnitInch) << c.name;
        EXPECT_EQ(f.cx, 5) << c.name;
        EXPECT_EQ(f.cy, 5) << c.name;
        EXPECT_EQ(f.rotation, 0.1) << c.name;
        EXPECT_DOUBLE_EQ(f.width, c.w) << c.name;
        EXPECT_DOUBLE_EQ(f.height, c.h) << c.name;
    }
    // A parent without physical length takes lengths as plain numbers.
    const TMzrFrame abstract(UnitAbstract, 0, 0, 1, 1, 0);
    // The height reaches 1 first, so the width is 8.5 / 11, about 0.773.
    EXPECT_DOUBLE_EQ(abstract.FitSize(FrameSize(UnitInch, 8.5, 11, 0)).width, 8.5 / 11);

    try {
        // FAIL runs if nothing was thrown; an exception of another type would leave the test and
        // fail it as well.
        TMzrFrame(UnitRelative, 0, 0, 1, 1, 0).FitSize(FrameSize(UnitInch, 1, 1, 0));
        FAIL() << "a relative parent must throw";
    } catch (const IllegalParentFrameUnits& e) {
        EXPECT_STREQ(e.what(), "Illegal parent frame units");
    }
}

TEST(FrameTest, IsSameFrameComparesAcrossUnits)
{
    const TMzrFrame inches(UnitInch, 1, 2, 4, 8, 0.25);
    // The other frame is brought to the same unit before comparing: 4 in is 101.6 mm and 8 in is
    // 203.2 mm. The next two lines change one value each, so rotation and height are both shown to
    // count.
    EXPECT_TRUE(inches.IsSameFrame(TMzrFrame(UnitMillimetre, 25.4, 50.8, 101.6, 203.2, 0.25)));
    EXPECT_FALSE(inches.IsSameFrame(TMzrFrame(UnitMillimetre, 25.4, 50.8, 101.6, 203.2, 0.5)));
    EXPECT_FALSE(inches.IsSameFrame(TMzrFrame(UnitInch, 1, 2, 4, 8.5, 0.25)));
    // Units that do not convert compare their plain numbers.
    EXPECT_TRUE(inches.IsSameFrame(TMzrFrame(UnitDevice, 1, 2, 4, 8, 0.25)));
}

TEST(FrameTest, MapChildFramePlacesTheChildInTheParent)
{
    const TMzrFrame page(UnitInch, 4, 5, 8, 10, 0);
    // Relative children are measured in fractions of the parent, so the centre 0.5, 0.5 with size
    // 1 x 1 is the parent itself.
    EXPECT_EQ(page.MapChildFrame(TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1, 0)), page);
    EXPECT_EQ(page.MapChildFrame(TMzrFrame(UnitMillimetre, 25.4, 50.8, 25.4, 12.7, 0.5)),
              TMzrFrame(UnitInch, 1, 2, 1, 0.5, 0.5));

    const TMzrFrame turned(UnitDevice, 0, 0, 2, 2, 0.75);
    const TMzrFrame child = turned.MapChildFrame(TMzrFrame(UnitDevice, 2, 1, 1, 1, 0.5));
    // Child positions count from the parent's top left corner, here (-1, -1), so (2, 1) is first
    // (1, 0). The three quarter turn about the parent's centre takes that to (0, 1), and the
    // rotations add up to 1.25, which wraps to 0.25.
    EXPECT_EQ(child, TMzrFrame(UnitDevice, 0, 1, 1, 1, 0.25));

    EXPECT_THROW(TMzrFrame(UnitRelative, 0, 0, 1, 1, 0).MapChildFrame(page),
                 IllegalParentFrameUnits);
    EXPECT_THROW(page.MapChildFrame(TMzrFrame(UnitDevice, 0, 0, 1, 1, 0)), IllegalChildFrameUnits);
    // An abstract parent is refused here, although FitSize accepts one: placing an inch child
    // needs a parent whose unit can be converted.
    EXPECT_THROW(TMzrFrame(UnitAbstract, 0, 0, 1, 1, 0).MapChildFrame(page),
                 IllegalParentFrameUnits);
    EXPECT_STREQ(IllegalChildFrameUnits().what(), "Illegal child frame units");
}
