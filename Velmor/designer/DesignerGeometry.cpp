/*
 * Does the arithmetic of the designer canvas on plain values, without drawing anything. Frames are
 * converted between units and measured as upright boxes, from which the frame group grows one
 * common bounding frame. The selection outline works in device pixels instead: each change of its
 * members rebuilds the merged edge segments and the nine handles. Grid axes are built first,
 * checked for use and then passed to the snapping, while rulers use the same screen thresholds to
 * choose their step. The last functions turn lengths, angles and nudge settings into the numbers
 * of the tool bar.
 */
#include "Velmor/designer/DesignerGeometry.h"

#include "TextFunctions.h"
#include "Velmor/designer/DesignerSettings.h"

#include <algorithm>
#include <cmath>
#include <charconv>

using mzrImage::ConvertLength;
using mzrImage::FrameSize;
using mzrImage::TMzrFrame;

// Rotation is in turns, and whole turns are dropped. Each half side adds up what width and height
// contribute at that angle: a 4 x 2 frame at 0.25 turns measures 2 wide and 4 high.
FrameExtents GetFrameExtents(const TMzrFrame& frame)
{
    const double t = frame.rotation - std::trunc(frame.rotation);
    const double theta = mzrImage::TwoPi * t;
    const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
    const double hw = (s * frame.height + c * frame.width) / 2;
    const double hh = (s * frame.width + c * frame.height) / 2;
    return {frame.cx - hw, frame.cy - hh, frame.cx + hw, frame.cy + hh};
}

TMzrFrame DefaultFrame()
{
    return TMzrFrame(mzrImage::UnitRelative, 0, 0, 1, 1, 0);
}

TMzrFrame ConvertFrame(const TMzrFrame& frame, std::int32_t unit)
{
    TMzrFrame out = frame;
    out.unit = unit;
    out.cx = ConvertLength(frame.cx, frame.unit, unit);
    out.cy = ConvertLength(frame.cy, frame.unit, unit);
    out.width = ConvertLength(frame.width, frame.unit, unit);
    out.height = ConvertLength(frame.height, frame.unit, unit);
    return out;
}

TMzrFrame FrameInPageUnits(const TMzrFrame& frame, const FrameSize& page)
{
    if (frame.unit != mzrImage::UnitRelative || page.unit == mzrImage::UnitRelative)
        return ConvertFrame(frame, page.unit);
    // On an 8 x 10 inch page, a relative frame with centre (0.5, 0.5) and size 0.25 x 0.1 becomes
    // centre (4, 5) and size 2 x 1 inches.
    TMzrFrame out = frame;
    out.unit = page.unit;
    out.cx = frame.cx * page.width;
    out.cy = frame.cy * page.height;
    out.width = frame.width * page.width;
    out.height = frame.height * page.height;
    return out;
}

TMzrFrame FrameFromPageUnits(const TMzrFrame& frame, std::int32_t unit, const FrameSize& page)
{
    // A page side of zero takes the plain conversion, since the scaling below divides by both
    // sides.
    if (unit != mzrImage::UnitRelative || page.unit == mzrImage::UnitRelative || page.width == 0 ||
        page.height == 0)
        return ConvertFrame(frame, unit);
    const TMzrFrame inPage = ConvertFrame(frame, page.unit);
    TMzrFrame out = inPage;
    out.unit = unit;
    out.cx = inPage.cx / page.width;
    out.cy = inPage.cy / page.height;
    out.width = inPage.width / page.width;
    out.height = inPage.height / page.height;
    return out;
}

// The box and the extents must be in the frame's unit. The growth is shared out by angle:
// unturned, a wider box widens the frame; at a quarter turn it adds to the height instead. So a 4
// x 2 frame at 0.25 turns, whose box grows from 2 x 4 to 3 x 4, becomes 4 x 3.
TMzrFrame GrowFrameToBox(const TMzrFrame& frame, const FrameExtents& e, double l, double t,
                         double r, double b)
{
    const double theta = mzrImage::TwoPi * (frame.rotation - std::trunc(frame.rotation));
    const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
    const double dW = (r - l) - (e.right - e.left);
    const double dH = (b - t) - (e.bottom - e.top);
    TMzrFrame out = frame;
    out.width += c * dW + s * dH;
    out.height += c * dH + s * dW;
    out.cx = (l + r) / 2;
    out.cy = (t + b) / 2;
    return out;
}

// --- frame group

void CFrameGroup::Join(const TMzrFrame& frame)
{
    const FrameExtents b = GetFrameExtents(m_Bounding);
    const FrameExtents f = GetFrameExtents(frame);
    const double l = std::min(b.left, f.left), t = std::min(b.top, f.top);
    const double r = std::max(b.right, f.right), bo = std::max(b.bottom, f.bottom);
    m_Bounding = GrowFrameToBox(m_Bounding, b, l, t, r, bo);
}

// The first frame sets the unit and rotation of the group. Later frames are stored converted to
// that unit, so that Join compares like with like.
bool CFrameGroup::Add(const TMzrFrame& frame)
{
    if (m_Frames.empty()) {
        m_Frames.push_back(frame);
        m_Bounding = frame;
        return true;
    }
    const TMzrFrame converted = ConvertFrame(frame, m_Bounding.unit);
    m_Frames.push_back(converted);
    Join(converted);
    return true;
}

bool CFrameGroup::Remove(const TMzrFrame& frame)
{
    if (m_Frames.empty())
        return false;
    // The given frame goes through the same conversion as in Add, because the comparison below is
    // exact. Of several equal frames only the first is removed.
    const TMzrFrame given = ConvertFrame(frame, m_Bounding.unit);
    const auto found = std::find_if(m_Frames.begin(), m_Frames.end(), [&](const TMzrFrame& f) {
        const TMzrFrame g = ConvertFrame(given, f.unit);
        return g.cx == f.cx && g.cy == f.cy && g.width == f.width && g.height == f.height &&
               g.rotation == f.rotation;
    });
    if (found == m_Frames.end())
        return false;
    m_Frames.erase(found);
    if (m_Frames.empty()) {
        m_Bounding = DefaultFrame();
        return true;
    }
    // A bounding frame cannot be shrunk by one member, so it is joined again from the frames left.
    // If the first frame was removed, the group takes the rotation of the next one.
    m_Bounding = m_Frames.front();
    for (std::size_t i = 1; i < m_Frames.size(); ++i)
        Join(m_Frames[i]);
    return true;
}

void CFrameGroup::Reset()
{
    m_Frames.clear();
    m_Bounding = DefaultFrame();
}

// --- selection outline

namespace {

Rect Union(const Rect& a, const Rect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Right and bottom are exclusive, hence the - 1: a rectangle from (0, 0) to (10, 5) has its edges
// on rows 0 and 4 and columns 0 and 9.
void AddEdges(std::vector<CDragFrame::Segment>& out, const Rect& r)
{
    out.push_back({true, r.top, r.left, r.right});
    out.push_back({true, r.bottom - 1, r.left, r.right});
    out.push_back({false, r.left, r.top, r.bottom});
    out.push_back({false, r.right - 1, r.top, r.bottom});
}

} // namespace

void CDragFrame::AddRect(const Rect& rect)
{
    if (rect.IsRectEmpty())
        return;
    m_Members.push_back(rect);
    // The first member replaces the bounds, because a union with the empty default rectangle would
    // stretch them to the origin.
    m_Bounds = m_Members.size() == 1 ? rect : Union(m_Bounds, rect);
    Rebuild();
}

void CDragFrame::RemoveRect(const Rect& rect)
{
    const auto found = std::find(m_Members.begin(), m_Members.end(), rect);
    if (found == m_Members.end())
        return;
    m_Members.erase(found);
    if (m_Members.empty()) {
        Clear();
        return;
    }
    m_Bounds = m_Members.front();
    for (const Rect& r : m_Members)
        m_Bounds = Union(m_Bounds, r);
    Rebuild();
}

void CDragFrame::Clear()
{
    m_Members.clear();
    m_Segments.clear();
    m_Bounds = Rect{};
    std::fill(std::begin(m_Handles), std::end(m_Handles), Rect{});
}

void CDragFrame::Rebuild()
{
    // The edges of the bounding rectangle and of every member, merged where
    // they touch or overlap on one row or column.
    std::vector<Segment> edges;
    AddEdges(edges, m_Bounds);
    for (const Rect& r : m_Members)
        AddEdges(edges, r);
    // Sorting puts edges of the same row or column side by side by their start, so the merge needs
    // to look only at the last segment. On one row, 0 to 10 and 10 to 20 become 0 to 20, while a
    // start at 11 would open a new segment.
    std::sort(edges.begin(), edges.end(), [](const Segment& a, const Segment& b) {
        if (a.horizontal != b.horizontal)
            return a.horizontal;
        if (a.line != b.line)
            return a.line < b.line;
        return a.from < b.from;
    });
    m_Segments.clear();
    for (const Segment& s : edges) {
        if (!m_Segments.empty()) {
            Segment& last = m_Segments.back();
            if (last.horizontal == s.horizontal && last.line == s.line && s.from <= last.to) {
                last.to = std::max(last.to, s.to);
                continue;
            }
        }
        m_Segments.push_back(s);
    }

    const Rect& b = m_Bounds;
    const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    // Handles run clockwise from the top left corner, with the centre last. Each is 7 pixels
    // square around an edge pixel; as right and bottom are exclusive, those sides use - 4 and + 3
    // to centre on the last pixel inside.
    m_Handles[0] = {b.left - 3, b.top - 3, b.left + 4, b.top + 4};
    m_Handles[1] = {mx - 3, b.top - 3, mx + 4, b.top + 4};
    m_Handles[2] = {b.right - 4, b.top - 3, b.right + 3, b.top + 4};
    m_Handles[3] = {b.right - 4, my - 3, b.right + 3, my + 4};
    m_Handles[4] = {b.right - 4, b.bottom - 4, b.right + 3, b.bottom + 3};
    m_Handles[5] = {mx - 3, b.bottom - 4, mx + 4, b.bottom + 3};
    m_Handles[6] = {b.left - 3, b.bottom - 4, b.left + 4, b.bottom + 3};
    m_Handles[7] = {b.left - 3, my - 3, b.left + 4, my + 4};
    m_Handles[8] = {mx - 3, my - 3, mx + 4, my + 4};
}

int CDragFrame::HitHandle(Point p) const
{
    if (m_Members.empty())
        return 0;
    // On a small selection the handles overlap, and the lowest number wins.
    for (int i = 0; i < 9; ++i)
        if (m_Handles[i].PtInRect(p))
            return i + 1;
    return 0;
}

int CDragFrame::GetZone(Point p) const
{
    const Rect& b = m_Bounds;
    const int w = b.Width(), h = b.Height();
    // The remainder is spread so that the outer thirds stay equal: a width of 10 splits into 3, 4,
    // 3 and a width of 11 into 4, 3, 4. Points outside the bounds fall into the nearest outer
    // third.
    const int x1 = b.left + w / 3 + (w % 3 == 2 ? 1 : 0);
    const int x2 = b.left + 2 * (w / 3) + (w % 3 != 0 ? 1 : 0);
    const int y1 = b.top + h / 3 + (h % 3 == 2 ? 1 : 0);
    const int y2 = b.top + 2 * (h / 3) + (h % 3 != 0 ? 1 : 0);
    const int column = p.x < x1 ? 0 : (p.x >= x2 ? 2 : 1);
    const int row = p.y < y1 ? 0 : (p.y < y2 ? 1 : 2);
    static constexpr int kZones[3][3] = {{1, 2, 3}, {8, 9, 4}, {7, 6, 5}};
    return kZones[row][column];
}

// Numbers match the handles, but right and bottom anchors lie on the exclusive edge, one pixel
// past the last one inside. Other numbers give (0, 0).
Point CDragFrame::GetAnchor(int number) const
{
    const Rect& b = m_Bounds;
    const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    switch (number) {
    case 1:
        return {b.left, b.top};
    case 2:
        return {mx, b.top};
    case 3:
        return {b.right, b.top};
    case 4:
        return {b.right, my};
    case 5:
        return {b.right, b.bottom};
    case 6:
        return {mx, b.bottom};
    case 7:
        return {b.left, b.bottom};
    case 8:
        return {b.left, my};
    case 9:
        return {mx, my};
    default:
        return {0, 0};
    }
}

// --- grid and snapping

double InchThreshold(int dpi)
{
    return dpi * 0.5;
}

double CmThreshold(int dpi)
{
    return dpi * 0.39370078740157477 * 0.5;
}

GridAxis MakeGridAxis(double a, std::int32_t b, double p, double threshold)
{
    // A page side of zero makes p infinite; a spacing that is no finite
    // positive number gives no grid rather than one that never ends.
    if (!std::isfinite(a) || !std::isfinite(p) || !(a > 0) || !(p > 0) || !std::isfinite(a * p))
        return GridAxis{};
    double g = a * p;
    // With a = 0.25, p = 20 and a threshold of 48, g doubles from 5 to 80 and a from 0.25 to 4. A
    // spacing below one pixel is not doubled; its pixel sizes become zero, which IsUsableGridAxis
    // rejects.
    if (g >= 1) {
        while (g < threshold) {
            g *= 2;
            a *= 2;
        }
    } else {
        g = 0;
        p = 0;
    }
    // For g = 50 and b = 16 the limit is 12.5, so 12 subdivisions remain. A zero or negative count
    // becomes 1, which keeps the divisions by b valid.
    if (b > g * 0.25)
        b = std::int32_t(g * 0.25);
    if (b <= 0)
        b = 1;
    GridAxis axis;
    axis.majorPixels = float(g);
    axis.minorPixels = float(p * (a / b));
    axis.majorUnits = a;
    axis.minorUnits = a / b;
    axis.subdivisions = std::uint32_t(b);
    return axis;
}

bool IsUsableGridAxis(const GridAxis& axis)
{
    return std::isfinite(axis.majorPixels) && axis.majorPixels >= 1 &&
           std::isfinite(axis.minorPixels) && axis.minorPixels >= 0 &&
           std::isfinite(axis.majorUnits) && axis.majorUnits > 0 &&
           std::isfinite(axis.minorUnits) && axis.subdivisions >= 1;
}

SnappedAxis SnapAxis(std::int32_t p, std::int32_t e, const GridAxis& axis)
{
    // Works on the distance from the edge, so both sides snap alike. With major 80, minor 20, four
    // subdivisions and the edge at 100, p = 215 is 115 away: one major and one minor reach 100,
    // the next minor is nearer, and the device result is 220. A tie stays at the position nearer
    // the edge.
    const double M = axis.majorPixels, m = axis.minorPixels;
    const double d = std::abs(p - e);
    double i = M > 0 ? std::floor(d / M) : 0;
    double f = i * M;
    double j = 0;
    if (f < d && m > 0) {
        j = std::floor((d - f) / m);
        f += j * m;
        if (f < d && (d - f) > (f + m - d)) {
            j += 1;
            // Rounding up past the last minor mark moves to the next major position.
            if (j >= axis.subdivisions) {
                j = 0;
                i += 1;
            }
        }
    }
    const int sign = p < e ? -1 : 1;
    SnappedAxis out;
    out.device = e + sign * std::int32_t(j * m + i * M + 0.5);
    out.units = sign * (j * axis.minorUnits + i * axis.majorUnits);
    return out;
}

// --- rulers

namespace {

constexpr std::int32_t kInch16[16] = {100, 13, 25, 13, 50, 13, 25, 13,
                                      75,  13, 25, 13, 50, 13, 25, 13};
constexpr std::int32_t kInch8[16] = {100, 0, 25, 0, 50, 0, 25, 0, 75, 0, 25, 0, 50, 0, 25, 0};
constexpr std::int32_t kInch4[16] = {100, 0, 0, 0, 50, 0, 0, 0, 75, 0, 0, 0, 50, 0, 0, 0};
constexpr std::int32_t kInch2[16] = {100, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0};
constexpr std::int32_t kInch1[16] = {100};
constexpr std::int32_t kCmMm[10] = {100, 25, 25, 25, 25, 50, 25, 25, 25, 25};
constexpr std::int32_t kCm2[10] = {100, 0, 0, 0, 0, 50, 0, 0, 0, 0};
constexpr std::int32_t kCm1[10] = {100};

// The pattern covers one labelled interval and must have as many entries as there are parts; a
// zero entry draws no tick. With 20 pixels per inch and a threshold of 48, the interval doubles to
// 80 pixels, the step is 4 and sixteen parts lie 5 pixels apart.
RulerTicks Ticks(float p, std::int32_t length, double threshold, int parts,
                 const std::int32_t* (*pattern)(float))
{
    RulerTicks out;
    if (p < 1 || length <= 0)
        return out;
    std::int32_t step = 1;
    float f = p;
    while (f < threshold) {
        step *= 2;
        f *= 2;
    }
    const std::int32_t* entries = pattern(f);
    const float increment = f * (1.0f / float(parts));
    float position = 0;
    for (int k = 0; position <= float(length); ++k, position += increment) {
        const std::int32_t height = entries[k % parts];
        if (height != 0) {
            out.positions.push_back(std::int32_t(position + 0.5f));
            out.heights.push_back(height);
        }
    }
    out.step = step;
    return out;
}

} // namespace

RulerTicks RulerTicksInch(int dpi, float pixelsPerInch, std::int32_t length)
{
    // The limits keep drawn ticks at least 4 pixels apart: 64 / 16, 32 / 8, 16 / 4 and 8 / 2.
    return Ticks(pixelsPerInch, length, InchThreshold(dpi), 16, [](float f) {
        return f >= 64 ? kInch16 : f >= 32 ? kInch8 : f >= 16 ? kInch4 : f >= 8 ? kInch2 : kInch1;
    });
}

RulerTicks RulerTicksCm(int dpi, float pixelsPerCm, std::int32_t length)
{
    return Ticks(pixelsPerCm, length, CmThreshold(dpi), 10, [](float f) {
        return f >= 40 ? kCmMm : f >= 8 ? kCm2 : kCm1;
    });
}

// --- tool bar numbers

std::string FormatLength(std::int32_t unit, double value)
{
    int decimals = 0;
    if (unit == 2 || unit == 4)
        decimals = 1;
    else if (unit == 1 || unit == 3)
        decimals = 2;
    const std::string text = FixedPointText(value, decimals);
    // The rounded text is tested, not the value, because -0.001 is not zero until it is cut to two
    // decimals.
    if (StrtodC(text.c_str(), nullptr) == 0)
        return FixedPointText(0.0, decimals); // no "-0.00"
    return text;
}

std::string FormatNudge(double value)
{
    // "%g" with a point whatever the locale.
    char text[64];
    // to_chars writes no terminating zero, so the string is built up to the returned end.
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

std::int32_t RoundAngle(double rotation)
{
    // The remainder turns a rounded 360 back into 0, as for 0.999 turns. A rotation of 0.75 gives
    // 270 and then -90.
    std::int32_t a = std::int32_t(rotation * 360 + 0.5) % 360;
    if (a >= 180)
        a -= 360;
    return a;
}

double DegreesToTurns(std::int32_t degrees)
{
    // Adding 360 first makes -90 into 270, about 0.75 turns. The factor is computed as a float, so
    // the result has only float precision.
    return double((degrees + 360) % 360) * double(1.0f / 360.0f);
}

double RoundHalfUp(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::trunc(v * scale + 0.5) / scale;
}

FrameSize GetNudge(std::int32_t unit)
{
    // The absolute nudge is stored in inches when nudgeAbsoluteUnits is 0 and in millimetres when
    // it is 1, and is converted only if the page uses the other one. 10 mm becomes 0.39 inches,
    // and 0.1 inches becomes 2.5 mm. Any other setting falls through to (0, 0).
    const DesignerSettings& s = GetDesignerSettings();
    switch (unit) {
    case mzrImage::UnitAbstract:
        return {unit, s.nudgeAbstractX, s.nudgeAbstractY};
    case mzrImage::UnitInch:
        if (s.nudgeAbsoluteUnits == 0)
            return {unit, s.nudgeAbsoluteX, s.nudgeAbsoluteY};
        if (s.nudgeAbsoluteUnits == 1)
            return {unit, RoundHalfUp(s.nudgeAbsoluteX * 0.03937007874015748, 2),
                    RoundHalfUp(s.nudgeAbsoluteY * 0.03937007874015748, 2)};
        break;
    case mzrImage::UnitMillimetre:
        if (s.nudgeAbsoluteUnits == 1)
            return {unit, s.nudgeAbsoluteX, s.nudgeAbsoluteY};
        if (s.nudgeAbsoluteUnits == 0)
            return {unit, RoundHalfUp(s.nudgeAbsoluteX * 25.4, 1),
                    RoundHalfUp(s.nudgeAbsoluteY * 25.4, 1)};
        break;
    default:
        break;
    }
    return {unit, 0, 0};
}
