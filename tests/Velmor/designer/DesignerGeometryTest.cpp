// The designer canvas's geometry: the selection outline's segments, handles
// and zones, frame extents and the frame group, grid axes and snapping,
// ruler ticks and the tool bar's number texts.
#include "Velmor/designer/DesignerGeometry.h"

#include "Velmor/designer/DesignerSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mzrImage;
using Segment = CDragFrame::Segment;

namespace {

TEST(SelectionOutline, OneRectangleHasFourEdgesAndItsHandles)
{
    CDragFrame outline;
    outline.AddRect({0, 0, 10, 10});
    const std::vector<Segment> expected{
        {true, 0, 0, 10}, {true, 9, 0, 10}, {false, 0, 0, 10}, {false, 9, 0, 10}};
    EXPECT_EQ(outline.GetSegments(), expected);
    EXPECT_EQ(outline.GetHandle(3), (Rect{6, -3, 13, 4}));
    EXPECT_EQ(outline.HitHandle({5, 5}), 9); // the centre handle is hit, never drawn
    EXPECT_EQ(outline.HitHandle({20, 20}), 0);
}

TEST(SelectionOutline, SharedEdgesMergeAndRemovalKeepsOrShrinksTheBounds)
{
    CDragFrame outline;
    outline.AddRect({0, 0, 10, 10});
    outline.AddRect({9, 0, 20, 10}); // its left column is the other's right one
    outline.AddRect({0, 0, 0, 5});   // empty: not even stored
    EXPECT_EQ(outline.GetMembers().size(), 2u);
    int column9 = 0;
    for (const Segment& s : outline.GetSegments())
        if (!s.horizontal && s.line == 9)
            ++column9;
    EXPECT_EQ(column9, 1);
    EXPECT_EQ(outline.GetBounds(), (Rect{0, 0, 20, 10}));

    outline.AddRect({2, 2, 5, 5});
    outline.RemoveRect({2, 2, 5, 5}); // inside the others: bounds stay
    EXPECT_EQ(outline.GetBounds(), (Rect{0, 0, 20, 10}));
    const Rect handle3 = outline.GetHandle(3);
    outline.RemoveRect({9, 0, 20, 10}); // the right-most one: bounds shrink
    EXPECT_EQ(outline.GetBounds(), (Rect{0, 0, 10, 10}));
    EXPECT_NE(outline.GetHandle(3), handle3);
    EXPECT_EQ(outline.GetHandle(5), (Rect{6, 6, 13, 13}));
}

TEST(SelectionOutline, ZonesCutTheBoundsIntoThirds)
{
    CDragFrame outline;
    outline.AddRect({0, 0, 8, 9}); // w mod 3 = 2: the first third is one wider
    const struct
    {
        Point p;
        int zone;
    } cases[] = {{{0, 0}, 1}, {{2, 0}, 1}, {{3, 0}, 2}, {{6, 0}, 3}, {{7, 4}, 4},
                 {{7, 8}, 5}, {{4, 8}, 6}, {{0, 8}, 7}, {{0, 4}, 8}, {{4, 4}, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(outline.GetZone(c.p), c.zone) << c.p.x << "," << c.p.y;
    EXPECT_EQ(outline.GetAnchor(5).x, 8); // exclusive right edge
    EXPECT_EQ(outline.GetAnchor(0).x, 0);
}

TEST(FrameGroup, UnionKeepsTheFirstRotationAndConvertsUnits)
{
    CFrameGroup group;
    group.Add(TMzrFrame(UnitInch, 1, 1, 2, 2));
    group.Add(TMzrFrame(UnitMillimetre, 4 * 25.4, 1 * 25.4, 2 * 25.4, 2 * 25.4));
    const TMzrFrame b = group.GetBoundingFrame();
    EXPECT_EQ(b.unit, UnitInch);
    EXPECT_NEAR(b.cx, 2.5, 1e-9);
    EXPECT_NEAR(b.width, 5, 1e-9);
    EXPECT_NEAR(b.height, 2, 1e-9);

    // A quarter-turned first frame grows its width with the union's height.
    CFrameGroup turned;
    turned.Add(TMzrFrame(UnitInch, 0, 0, 2, 1, 0.25));
    turned.Add(TMzrFrame(UnitInch, 0, 2, 1, 1));
    EXPECT_NEAR(turned.GetBoundingFrame().width, 3.5, 1e-9);
    EXPECT_NEAR(turned.GetBoundingFrame().height, 1, 1e-9);

    EXPECT_TRUE(group.Remove(TMzrFrame(UnitInch, 4, 1, 2, 2)));
    EXPECT_NEAR(group.GetBoundingFrame().width, 2, 1e-9);
    EXPECT_FALSE(group.Remove(TMzrFrame(UnitInch, 9, 9, 1, 1)));
}

TEST(GridAndSnap, AxesDoubleAndSubdivisionsStayFourPixelsApart)
{
    // 1 inch at 24 px per inch on a 96 dpi screen: doubled to 48 px, 2 inch.
    const GridAxis axis = MakeGridAxis(1.0, 20, 24, InchThreshold(96));
    EXPECT_FLOAT_EQ(axis.majorPixels, 48);
    EXPECT_DOUBLE_EQ(axis.majorUnits, 2);
    EXPECT_EQ(axis.subdivisions, 12u);
    EXPECT_EQ(MakeGridAxis(1.0, 4, 0.5, InchThreshold(96)).majorPixels, 0); // under a pixel
    EXPECT_TRUE(IsUsableGridAxis(axis));
    // A page side of zero makes the scale infinite (or 0 / 0): no grid.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [a, p] : {std::pair{1.0, inf},
                               {1.0, nan},
                               {inf, 24.0},
                               {nan, 24.0},
                               {-1.0, 24.0},
                               {0.0, 24.0},
                               {1.0, -24.0},
                               {1e300, 1e300}}) {
        const GridAxis none = MakeGridAxis(a, 4, p, InchThreshold(96));
        EXPECT_FALSE(IsUsableGridAxis(none)) << a << " " << p;
        EXPECT_EQ(none.majorPixels, 0) << a << " " << p;
    }

    GridAxis g;
    g.majorPixels = 40;
    g.minorPixels = 10;
    g.majorUnits = 1;
    g.minorUnits = 0.25;
    g.subdivisions = 4;
    const struct
    {
        int p, device;
        double units;
    } cases[] = {{100, 100, 0},   {104, 100, 0},   {105, 100, 0},   {106, 110, 0.25},
                 {136, 140, 1.0}, {94, 90, -0.25}, {144, 140, 1.0}, {135, 130, 0.75}};
    // 105 and 135 lie halfway: ties go to the lower position.
    for (const auto& c : cases) {
        const SnappedAxis s = SnapAxis(c.p, 100, g);
        EXPECT_EQ(s.device, c.device) << c.p;
        EXPECT_DOUBLE_EQ(s.units, c.units) << c.p;
    }
}

TEST(RulerTicks, InchRulerAtNinetySixDpiUsesEighths)
{
    // 24 px per inch doubles to 48 px (half an inch of screen): labels step
    // by 2 inches.
    const RulerTicks ticks = RulerTicksInch(96, 24, 200);
    EXPECT_EQ(ticks.step, 2);
    ASSERT_GE(ticks.positions.size(), 3u);
    EXPECT_EQ(ticks.positions[0], 0);
    EXPECT_EQ(ticks.heights[0], 100);
    EXPECT_EQ(ticks.positions[1], 6); // the eighths pattern: 25 at 2/16
    EXPECT_EQ(ticks.heights[1], 25);
    EXPECT_TRUE(RulerTicksInch(96, 0.5f, 200).positions.empty());
}

TEST(ToolBarNumbers, LengthsAnglesAndNudges)
{
    EXPECT_EQ(FormatLength(3, 1.234), "1.23");
    EXPECT_EQ(FormatLength(4, 31.34), "31.3");
    EXPECT_EQ(FormatLength(2, 0.5), "0.5");
    EXPECT_EQ(FormatLength(0, 7.6), "8");
    EXPECT_EQ(FormatLength(3, -0.001), "0.00"); // never a negative zero
    EXPECT_EQ(RoundAngle(0.75), -90);
    EXPECT_EQ(RoundAngle(0.5), -180);
    EXPECT_EQ(RoundAngle(0.25), 90);
    EXPECT_EQ(RoundAngle(0), 0);
    EXPECT_NEAR(DegreesToTurns(-90), 0.75, 1e-6);

    DesignerSettings& s = GetDesignerSettings();
    const DesignerSettings saved = s;
    s.nudgeAbsoluteUnits = 0;
    s.nudgeAbsoluteX = 0.1;
    s.nudgeAbsoluteY = 0.3;
    EXPECT_EQ(GetNudge(UnitMillimetre), FrameSize(UnitMillimetre, 2.5, 7.6));
    s.nudgeAbsoluteUnits = 1;
    s.nudgeAbsoluteX = 1;
    EXPECT_DOUBLE_EQ(GetNudge(UnitInch).width, 0.04);
    EXPECT_EQ(GetNudge(UnitRelative), FrameSize(UnitRelative, 0, 0));
    s = saved;
}

TEST(PageUnits, RelativeFramesAreMeasuredByThePage)
{
    const FrameSize page(UnitInch, 10, 8);
    const TMzrFrame relative(UnitRelative, 0.5, 0.25, 0.2, 0.5);
    const TMzrFrame inches = FrameInPageUnits(relative, page);
    EXPECT_EQ(inches, TMzrFrame(UnitInch, 5, 2, 2, 4));
    const TMzrFrame back = FrameFromPageUnits(inches, UnitRelative, page);
    EXPECT_NEAR(back.cx, 0.5, 1e-12);
    EXPECT_NEAR(back.height, 0.5, 1e-12);
    EXPECT_EQ(FrameInPageUnits(TMzrFrame(UnitMillimetre, 25.4, 0, 0, 0), page).cx, 1);
}

} // namespace
