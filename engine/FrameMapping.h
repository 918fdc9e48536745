#pragma once
// How a frame lies on a device rectangle: the record the program fills and
// hands to the engine's drawing, and the maps between frame units and
// device pixels that it defines.
#include "engine/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mzrImage {

// A source point (x, y) lands at deviceCenter + ((x - origin) / scale); the
// three records use the FrameSize layout with width and height as x and y.
// 184 bytes.
struct FrameMapping
{
    Rect rect;              // the device rectangle
    TMzrFrame unitFrame;    // unit 1, centre (0, 0), size 1 x 1
    FrameSize origin;       // source point that lands on the device centre
    FrameSize deviceCenter; // unit 0
    FrameSize scale;        // frame units per device unit
    std::array<std::uint8_t, 24> reserved{};

    FrameMapping() : FrameMapping(Rect{}) {}
    explicit FrameMapping(const Rect& deviceRect);

    // Sets origin, device centre and scale so that the frame fills the
    // rectangle. Throws IllegalMappingParameter for a rotated frame.
    void FitFrame(const TMzrFrame& frame, const Rect& deviceRect);

    // A point or size in device units (unit 0). A size turned by a quarter or
    // three-quarter turn is measured across the other axis.
    UnitPoint PointToDevice(const UnitPoint& point) const;
    FrameSize SizeToDevice(const FrameSize& size) const;
    // A frame in device units: its centre and its size mapped, rotation kept.
    TMzrFrame FrameToDevice(const TMzrFrame& frame) const;

    // The way back: device coordinates in the unit of the scale record.
    UnitPoint PointFromDevice(double x, double y) const;
    FrameSize SizeFromDevice(const FrameSize& deviceSize) const;
    TMzrFrame FrameFromDevice(const TMzrFrame& deviceFrame) const;
};

static_assert(sizeof(FrameMapping) == 184 && offsetof(FrameMapping, unitFrame) == 16 &&
              offsetof(FrameMapping, origin) == 64 && offsetof(FrameMapping, deviceCenter) == 96 &&
              offsetof(FrameMapping, scale) == 128 && offsetof(FrameMapping, reserved) == 160);

} // namespace mzrImage
