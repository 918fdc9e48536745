#pragma once
// The geometry of the designer canvas that needs no window: frame extents
// and the selection's frame group, the selection outline with its handles,
// the grid axes and snapping, ruler ticks, and the number texts of the
// designer tool bar.
#include "engine/Frame.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

// The axis-aligned box of a turned frame as the canvas measures it (not the
// exact box of the turned corners).
struct FrameExtents
{
    double left = 0, top = 0, right = 0, bottom = 0;
};
FrameExtents GetFrameExtents(const mzrImage::TMzrFrame& frame);

// Unit 2, centre (0, 0), 1 x 1, no rotation.
mzrImage::TMzrFrame DefaultFrame();

// The frame with centre and size converted to another unit, rotation kept.
mzrImage::TMzrFrame ConvertFrame(const mzrImage::TMzrFrame& frame, std::int32_t unit);

// A frame of an object on a page in the page's unit, and back. Frames
// relative to the page are measured by the page's size (converting the unit
// alone would take fractions of the page for lengths).
mzrImage::TMzrFrame FrameInPageUnits(const mzrImage::TMzrFrame& frame,
                                     const mzrImage::FrameSize& page);
mzrImage::TMzrFrame FrameFromPageUnits(const mzrImage::TMzrFrame& frame, std::int32_t unit,
                                       const mzrImage::FrameSize& page);

// The frame resized to the box (l, t)-(r, b) from its extents e: its turned
// width and height grow by the box's growth, its centre becomes the box's.
mzrImage::TMzrFrame GrowFrameToBox(const mzrImage::TMzrFrame& frame, const FrameExtents& e,
                                   double l, double t, double r, double b);

// The frames of the selected items and their common bounding frame, which
// keeps the rotation of the first frame added.
class CFrameGroup
{
public:
    bool Add(const mzrImage::TMzrFrame& frame);
    bool Remove(const mzrImage::TMzrFrame& frame);
    void Reset();
    const mzrImage::TMzrFrame& GetBoundingFrame() const { return m_Bounding; }
    const std::vector<mzrImage::TMzrFrame>& GetFrames() const { return m_Frames; }

private:
    void Join(const mzrImage::TMzrFrame& frame);

    std::vector<mzrImage::TMzrFrame> m_Frames;
    mzrImage::TMzrFrame m_Bounding = DefaultFrame();
};

// The outline of the selection: the rectangles of the selected items, their
// bounding rectangle and the handles around it. Every edge is kept once, as
// merged one-pixel segments, so that drawing the outline by inverting and
// drawing it again restores the screen.
class CDragFrame
{
public:
    struct Segment
    {
        // Horizontal: row `line` from `from` to `to` (exclusive); vertical:
        // column `line`.
        bool horizontal = true;
        std::int32_t line = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    explicit CDragFrame(int handleStyle = 1) : m_HandleStyle(handleStyle) {}

    // An empty rectangle is ignored.
    void AddRect(const Rect& rect);
    // Removes the first member equal to rect.
    void RemoveRect(const Rect& rect);
    void Clear();

    bool PtInBounds(Point p) const { return m_Bounds.PtInRect(p); }
    // 1 to 9, the first handle holding the point; 0 for none.
    int HitHandle(Point p) const;
    // 1 to 9: the third of the bounding rectangle the point falls in.
    int GetZone(Point p) const;
    Point GetAnchor(int number) const;

    const Rect& GetBounds() const { return m_Bounds; }
    // Handles 1 to 9 (index 0 is handle 1).
    const Rect& GetHandle(int number) const { return m_Handles[std::size_t(number - 1)]; }
    const std::vector<Rect>& GetMembers() const { return m_Members; }
    // Horizontal segments by row then start, then vertical ones by column
    // then start.
    const std::vector<Segment>& GetSegments() const { return m_Segments; }
    bool IsEmpty() const { return m_Members.empty(); }

    // 0 no handles, 1 filled handles (they and the inside start drags),
    // 2 outlined handles.
    int m_HandleStyle;

private:
    void Rebuild();

    Rect m_Bounds;
    Rect m_Handles[9]{};
    std::vector<Rect> m_Members;
    std::vector<Segment> m_Segments;
};

// One axis of the grid; all zero means no grid.
struct GridAxis
{
    float majorPixels = 0;
    float minorPixels = 0;
    double majorUnits = 0;
    double minorUnits = 0;
    std::uint32_t subdivisions = 0;
};

// The grid of spacing a units with b subdivisions at p pixels per unit: the
// major spacing doubled until it is at least threshold pixels, the
// subdivisions cut so that minor marks stay 4 pixels apart.
// A spacing or scale that is not a finite positive number gives no grid
// (all zero).
GridAxis MakeGridAxis(double a, std::int32_t b, double p, double threshold);
// A grid that may be drawn and snapped to: finite spacings, at least a pixel
// between major points, at least one subdivision.
bool IsUsableGridAxis(const GridAxis& axis);
// Thresholds: half an inch, half a centimetre of screen.
double InchThreshold(int dpi);
double CmThreshold(int dpi);

// Snaps device coordinate p on an axis whose page edge is at e: the device
// coordinate and the page-unit coordinate of the nearest grid position.
struct SnappedAxis
{
    std::int32_t device = 0;
    double units = 0;
};
SnappedAxis SnapAxis(std::int32_t p, std::int32_t e, const GridAxis& axis);

// Ruler ticks: offsets from the page edge with their heights in percent;
// the label step, 0 for none.
struct RulerTicks
{
    std::vector<std::int32_t> positions;
    std::vector<std::int32_t> heights;
    std::int32_t step = 0;
};
RulerTicks RulerTicksInch(int dpi, float pixelsPerInch, std::int32_t length);
RulerTicks RulerTicksCm(int dpi, float pixelsPerCm, std::int32_t length);

// --- the designer tool bar's numbers

// A length with the decimals of its unit (1 for relative and millimetres, 2
// for abstract and inches, none else); never a negative zero.
std::string FormatLength(std::int32_t unit, double value);
// A nudge distance ("%g").
std::string FormatNudge(double value);
// A rotation in turns as whole degrees from -180 to 179.
std::int32_t RoundAngle(double rotation);
double DegreesToTurns(std::int32_t degrees);
// The nudge distances of the settings for a page unit: (0, 0) for units
// without nudges.
mzrImage::FrameSize GetNudge(std::int32_t unit);
// v rounded half up to the decimals.
double RoundHalfUp(double v, int decimals);
