/*
 * Converts lengths, turns points about a centre, and places frames inside one another or on whole
 * pixels. The frame methods rest on two primitives: ConvertLength brings values into one unit, and
 * RotatePoint turns centres and corners. Turned corners give the bounding frame, GetRect rounds to
 * integer edges, and MapChildFrame uses both primitives to carry a child into its parent's space.
 * Nothing is stored between calls.
 */
#include "engine/Frame.h"

#include "engine/MzrImageException.h"

#include <algorithm>
#include <cmath>

namespace mzrImage {

namespace {

bool IsLengthUnit(std::int32_t unit)
{
    return unit == UnitInch || unit == UnitMillimetre || unit == UnitTwip;
}

// Rounds to a multiple of 0.00001, half away from zero. Within the range of a
// 32-bit count of steps this equals truncating the count to an int32; beyond
// it the count is truncated in double, which keeps the result defined.
double RoundToSteps(double v)
{
    const double count = v * 100000.0;
    return std::trunc(count < 0 ? count - 0.5 : count + 0.5) * 0.00001;
}

// Half away from zero, as an integer edge. Values from damaged data (not a
// number, beyond any device) are held to a range whose differences and
// one-step adjustments still fit in an int32.
std::int32_t RoundEdge(double v)
{
    constexpr double limit = (1 << 30) - 1;
    // std::clamp would pass a NaN through, and casting one to an integer is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v < 0 ? v - 0.5 : v + 0.5, -limit, limit));
}

std::int32_t Sign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The fraction of a turn left after dropping whole turns (towards zero).
double FractionOfTurn(double rotation)
{
    // The sign stays: 1.25 gives 0.25 and -1.25 gives -0.25.
    return rotation - std::trunc(rotation);
}

} // namespace

double ConvertLength(double value, std::int32_t fromUnit, std::int32_t toUnit)
{
    switch (fromUnit) {
    case UnitInch:
        if (toUnit == UnitMillimetre)
            return value * MillimetresPerInch;
        if (toUnit == UnitTwip)
            return value * TwipsPerInch;
        break;
    case UnitMillimetre:
        if (toUnit == UnitInch)
            return value / MillimetresPerInch;
        if (toUnit == UnitTwip)
            return value * TwipsPerMillimetre;
        break;
    case UnitTwip:
        if (toUnit == UnitInch)
            return value / TwipsPerInch;
        if (toUnit == UnitMillimetre)
            return value / TwipsPerMillimetre;
        break;
    default:
        break;
    }
    return value;
}

RealPoint RotatePoint(double x, double y, double centreX, double centreY, double rotation)
{
    // The rotation is compared as given, before whole turns are dropped, so 1.25 or -0.25 takes
    // the cosine path with its rounding. Turning (3, 1) about (1, 1) by 0.25 takes the offset (2,
    // 0) to (0, -2), giving (1, -1).
    if (rotation == 0)
        return {x, y};
    if (rotation == 0.25)
        return {centreX + (y - centreY), centreY - (x - centreX)};
    if (rotation == 0.5)
        return {2 * centreX - x, 2 * centreY - y};
    if (rotation == 0.75)
        return {centreX - (y - centreY), centreY + (x - centreX)};
    const double theta = FractionOfTurn(rotation) * TwoPi;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double dx = x - centreX;
    const double dy = y - centreY;
    return {RoundToSteps(centreX + dx * c + dy * s), RoundToSteps(centreY + dy * c - dx * s)};
}

FrameSize ConvertFrameToUnits(const FrameSize& size, std::int32_t toUnit)
{
    return {toUnit, ConvertLength(size.width, size.unit, toUnit),
            ConvertLength(size.height, size.unit, toUnit), size.rotation};
}

UnitPoint ConvertFrameToUnits(const UnitPoint& point, std::int32_t toUnit)
{
    return {toUnit, ConvertLength(point.x, point.unit, toUnit),
            ConvertLength(point.y, point.unit, toUnit)};
}

// --- TMzrFrame ---------------------------------------------------------------

namespace {

// sx and sy are +1 or -1 and choose the side. Centre (10, 10), size 4 x 2 and signs (+1, -1) give
// (12, 9) before the turn.
UnitPoint Corner(const TMzrFrame& f, double sx, double sy)
{
    const RealPoint p =
        RotatePoint(f.cx + sx * f.width / 2, f.cy + sy * f.height / 2, f.cx, f.cy, f.rotation);
    return {f.unit, p.x, p.y};
}

} // namespace

UnitPoint TMzrFrame::GetCornerA() const
{
    return Corner(*this, +1, +1);
}

UnitPoint TMzrFrame::GetCornerB() const
{
    return Corner(*this, -1, +1);
}

UnitPoint TMzrFrame::GetCornerC() const
{
    return Corner(*this, -1, -1);
}

UnitPoint TMzrFrame::GetCornerD() const
{
    return Corner(*this, +1, -1);
}

TMzrFrame TMzrFrame::GetBoundingFrame() const
{
    // A half turn covers the same box and a quarter turn swaps the sides, so these cases skip the
    // rounding of turned corners.
    if (rotation == 0 || rotation == 0.5)
        return {unit, cx, cy, width, height, 0};
    if (rotation == 0.25 || rotation == 0.75)
        return {unit, cx, cy, height, width, 0};
    const UnitPoint corners[] = {Corner(*this, -1, -1), Corner(*this, -1, +1),
                                 Corner(*this, +1, -1), Corner(*this, +1, +1)};
    double minX = corners[0].x, maxX = corners[0].x;
    double minY = corners[0].y, maxY = corners[0].y;
    for (const UnitPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The corners lie symmetrically about the centre, so the box keeps it. A 2 x 2 frame about (0,
    // 0) turned by 0.125 reaches 1.41421 each way and gives 2.82842 x 2.82842.
    return {unit, cx, cy, maxX - minX, maxY - minY, 0};
}

Rect TMzrFrame::GetRect() const
{
    const double left = cx - width * 0.5;
    const double top = cy - height * 0.5;
    const double right = left + width;
    const double bottom = top + height;

    // Edges and size are rounded separately and can end up one apart: left 0.2 and width 1.4 give
    // edges 0 and 2 but a width of 1. The right edge moved by 0.4 and the left by 0.2, so the
    // right one steps back, giving 0 to 1.
    Rect r{RoundEdge(left), RoundEdge(top), RoundEdge(right), RoundEdge(bottom)};
    std::int32_t w = RoundEdge(width);
    std::int32_t h = RoundEdge(height);
    // A size that rounds to nothing still gets one pixel in its own direction: 0.3 becomes 1 and
    // -0.3 becomes -1. It stays 0 when the edges coincide.
    if (w == 0)
        w = Sign(right - left);
    if (h == 0)
        h = Sign(bottom - top);

    // Move the edge that the rounding took further from its true place, so
    // that the rectangle keeps the rounded size. Ties favour the right edge
    // when too wide and the top edge when too tall.
    if (r.right - r.left > w) {
        if (r.right - right >= left - r.left)
            --r.right;
        else
            ++r.left;
    } else if (r.right - r.left < w) {
        if (right - r.right > r.left - left)
            ++r.right;
        else
            --r.left;
    }
    if (r.bottom - r.top > h) {
        if (r.bottom - bottom > top - r.top)
            --r.bottom;
        else
            ++r.top;
    } else if (r.bottom - r.top < h) {
        // A tie moves the bottom edge here and the left edge when too narrow, so > and >= are not
        // interchangeable in these tests.
        if (bottom - r.bottom >= r.top - top)
            ++r.bottom;
        else
            --r.top;
    }
    return r;
}

TMzrFrame TMzrFrame::ConvertUnits(std::int32_t toUnit) const
{
    return {toUnit,
            ConvertLength(cx, unit, toUnit),
            ConvertLength(cy, unit, toUnit),
            ConvertLength(width, unit, toUnit),
            ConvertLength(height, unit, toUnit),
            rotation};
}

TMzrFrame TMzrFrame::FitSize(const FrameSize& size) const
{
    if (unit == UnitRelative)
        throw IllegalParentFrameUnits();
    // A relative size is a fraction of this frame. The second call cannot come back here, since a
    // relative frame has already been refused.
    if (size.unit == UnitRelative)
        return FitSize(FrameSize(unit, size.width * width, size.height * height, 0));

    double w = size.width;
    double h = size.height;
    if (IsLengthUnit(size.unit) && unit != UnitDevice && unit != UnitAbstract) {
        w = ConvertLength(w, size.unit, unit);
        h = ConvertLength(h, size.unit, unit);
    }
    // A size without extent fits as a point rather than as 0 x infinity.
    const double s = (w == 0 && h == 0) ? 0.0 : std::min(width / w, height / h);
    // A 10 x 8 frame and a 4 x 2 size give the factors 2.5 and 4; the smaller one yields 10 x 5.
    // If just one side of the size is zero, in a frame with extent, its factor is infinite and the
    // other side decides.
    return {unit, cx, cy, s * w, s * h, rotation};
}

bool TMzrFrame::IsSameFrame(const TMzrFrame& other) const
{
    // Units that do not convert are only relabelled, so a relative frame matches an abstract one
    // when all their numbers agree.
    const TMzrFrame o = other.ConvertUnits(unit);
    return o.cx == cx && o.cy == cy && o.width == width && o.height == height &&
           o.rotation == rotation;
}

TMzrFrame TMzrFrame::MapChildFrame(const TMzrFrame& child) const
{
    if (unit == UnitRelative)
        throw IllegalParentFrameUnits();
    const double left = cx - width / 2;
    const double top = cy - height / 2;

    RealPoint centre{0, 0};
    double w = child.width;
    double h = child.height;
    bool turn = true;
    switch (child.unit) {
    case UnitDevice:
    case UnitAbstract:
        if (child.unit != unit)
            throw IllegalChildFrameUnits();
        centre = {left + child.cx, top + child.cy};
        break;
    case UnitRelative:
        centre = {left + child.cx * width, top + child.cy * height};
        w *= width;
        h *= height;
        break;
    case UnitInch:
    case UnitMillimetre:
    case UnitTwip:
        if (unit == UnitAbstract)
            throw IllegalParentFrameUnits();
        centre = {left + ConvertLength(child.cx, child.unit, unit),
                  top + ConvertLength(child.cy, child.unit, unit)};
        w = ConvertLength(w, child.unit, unit);
        h = ConvertLength(h, child.unit, unit);
        break;
    default:
        // An unknown unit does not throw: the centre stays at (0, 0) without being turned, and the
        // size is passed on as it is.
        turn = false;
        break;
    }
    // Up to here the parent counted as unturned; now the centre turns with it, while the size
    // stays in the child's own axes. A parent at (50, 50), 100 x 60, rotation 0.25, with a
    // relative child at (0.5, 0.25) gives (50, 35), then (35, 50).
    if (turn)
        centre = RotatePoint(centre.x, centre.y, cx, cy, rotation);
    // Whole turns are dropped from the sum: 0.75 + 0.5 gives 0.25.
    return {unit, centre.x, centre.y, w, h, FractionOfTurn(rotation + child.rotation)};
}

} // namespace mzrImage
