#pragma once
// Frames, sizes and points in length units: the geometry records that every
// page, object and print area is placed by, and that cross to the engine byte
// for byte. A frame is a centre, a size and a rotation about the centre given
// as a fraction of a full turn; y grows downwards, as on a device.
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace mzrImage {

// Length unit codes (a signed 32-bit integer in every record).
enum : std::int32_t
{
    UnitDevice = 0,   // pixels of the device rectangle of a mapping
    UnitAbstract = 1, // no physical length
    UnitRelative = 2, // fractions of the parent frame's width and height
    UnitInch = 3,
    UnitMillimetre = 4,
    UnitTwip = 5,
};

constexpr double MillimetresPerInch = 25.4;
constexpr double TwipsPerInch = 1440.0;
// 1440 / 25.4, kept as the constant that stored geometry was computed with.
constexpr double TwipsPerMillimetre = 56.69291338582677;
constexpr double TwoPi = 6.283185307179586;

// The value in another unit. Only inch, millimetre and twip convert among
// themselves; every other pair (equal codes included) gives the value unchanged.
double ConvertLength(double value, std::int32_t fromUnit, std::int32_t toUnit);

// A point in a unit (24 bytes).
struct UnitPoint
{
    std::int32_t unit = 0;
    std::int32_t reserved = 0;
    double x = 0;
    double y = 0;

    UnitPoint() = default;
    UnitPoint(std::int32_t unit_, double x_, double y_) : unit(unit_), x(x_), y(y_) {}
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

// A size in a unit with a rotation carried along (32 bytes).
struct FrameSize
{
    std::int32_t unit = 0;
    std::int32_t reserved = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;

    FrameSize() = default;
    FrameSize(std::int32_t unit_, double width_, double height_, double rotation_ = 0)
        : unit(unit_), width(width_), height(height_), rotation(rotation_)
    {
    }
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The point (x, y) turned about the centre by a fraction of a turn: a quarter
// turn takes the offset (dx, dy) to (dy, -dx). Rotations of exactly 0, 0.25,
// 0.5 and 0.75 are exact; any other is computed from the fraction of the turn
// and rounded to a multiple of 0.00001.
struct RealPoint
{
    double x = 0;
    double y = 0;
    friend bool operator==(const RealPoint&, const RealPoint&) = default;
};
RealPoint RotatePoint(double x, double y, double centreX, double centreY, double rotation);

// A size or point record in another unit by the length table; the values of
// units that do not convert are kept and only relabelled.
FrameSize ConvertFrameToUnits(const FrameSize& size, std::int32_t toUnit);
UnitPoint ConvertFrameToUnits(const UnitPoint& point, std::int32_t toUnit);

// The frame record (48 bytes).
struct TMzrFrame
{
    std::int32_t unit = 0;
    std::int32_t reserved = 0;
    double cx = 0;
    double cy = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;

    TMzrFrame() = default;
    TMzrFrame(std::int32_t unit_, double cx_, double cy_, double width_, double height_,
              double rotation_ = 0)
        : unit(unit_), cx(cx_), cy(cy_), width(width_), height(height_), rotation(rotation_)
    {
    }
    friend bool operator==(const TMzrFrame&, const TMzrFrame&) = default;

    // The corners at offsets (+w/2, +h/2), (-w/2, +h/2), (-w/2, -h/2) and
    // (+w/2, -h/2) from the centre, turned by the frame's rotation.
    UnitPoint GetCornerA() const;
    UnitPoint GetCornerB() const;
    UnitPoint GetCornerC() const;
    UnitPoint GetCornerD() const;

    // The axis-aligned frame, rotation 0, that holds the turned frame.
    TMzrFrame GetBoundingFrame() const;
    // The integer rectangle of the frame, ignoring rotation; it always has
    // the rounded size of the frame, so a non-empty frame never gives an
    // empty rectangle.
    Rect GetRect() const;
    Rect GetBoundingRect() const { return GetBoundingFrame().GetRect(); }

    TMzrFrame ConvertUnits(std::int32_t toUnit) const;
    void SetUnits(std::int32_t toUnit) { *this = ConvertUnits(toUnit); }

    // The largest frame of the size's proportions that fits inside this
    // frame, centred on it, with this frame's unit and rotation. Throws
    // IllegalParentFrameUnits when this frame is relative.
    TMzrFrame FitSize(const FrameSize& size) const;

    // True when the other frame, converted to this frame's unit, has exactly
    // the same centre, size and rotation.
    bool IsSameFrame(const TMzrFrame& other) const;
    // The child frame in this (parent) frame's unit and coordinate space; a
    // child's centre counts from the parent's top-left corner. Throws
    // IllegalParentFrameUnits or IllegalChildFrameUnits for units that cannot
    // be mapped.
    TMzrFrame MapChildFrame(const TMzrFrame& child) const;

    // The frame's size record.
    FrameSize GetSize() const { return {unit, width, height, rotation}; }
};

static_assert(sizeof(UnitPoint) == 24 && offsetof(UnitPoint, x) == 8 &&
              offsetof(UnitPoint, y) == 16);
static_assert(sizeof(FrameSize) == 32 && offsetof(FrameSize, width) == 8 &&
              offsetof(FrameSize, height) == 16 && offsetof(FrameSize, rotation) == 24);
static_assert(sizeof(TMzrFrame) == 48 && offsetof(TMzrFrame, cx) == 8 &&
              offsetof(TMzrFrame, cy) == 16 && offsetof(TMzrFrame, width) == 24 &&
              offsetof(TMzrFrame, height) == 32 && offsetof(TMzrFrame, rotation) == 40);

} // namespace mzrImage
