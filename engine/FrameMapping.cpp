/*
 * Maps points, sizes and frames between frame units and device pixels by an offset and one scale
 * per axis. FitFrame sets origin, deviceCenter and scale; the mapping methods only read them, so
 * it comes first unless the constructor's one-to-one mapping is wanted. Going to the device
 * divides by the scale and coming back multiplies by it, and the frame methods join the point and
 * size maps.
 */
#include "engine/FrameMapping.h"

#include "engine/MzrImageException.h"

namespace mzrImage {

namespace {

bool IsQuarterTurn(double rotation)
{
    // Other rotations, 1.25 and -0.25 included, are scaled like an unturned size.
    return rotation == 0.25 || rotation == 0.75;
}

} // namespace

FrameMapping::FrameMapping(const Rect& deviceRect)
    : rect(deviceRect), unitFrame(UnitAbstract, 0, 0, 1, 1, 0), origin(UnitAbstract, 0, 0, 0),
      deviceCenter(UnitDevice, 0, 0, 0), scale(UnitDevice, 1.0, 1.0, 0)
{
}

void FrameMapping::FitFrame(const TMzrFrame& frame, const Rect& deviceRect)
{
    if (frame.rotation != 0)
        throw IllegalMappingParameter();
    const double l = deviceRect.left, t = deviceRect.top;
    const double r = deviceRect.right, b = deviceRect.bottom;
    origin = FrameSize(frame.unit, frame.cx, frame.cy, 0);
    deviceCenter = FrameSize(UnitDevice, l + (r - l) * 0.5, t + (b - t) * 0.5, 0);
    // The rectangle needs extent on both axes, as its sides are divisors here. A 4 x 2 frame on
    // 400 x 100 pixels gets the scale 0.01 x 0.02.
    scale = FrameSize(frame.unit, frame.width / (r - l), frame.height / (b - t), 0);
}

UnitPoint FrameMapping::PointToDevice(const UnitPoint& point) const
{
    const double x = ConvertLength(point.x, point.unit, scale.unit);
    const double y = ConvertLength(point.y, point.unit, scale.unit);
    // With that frame centred on (2, 1) and the device centre at (200, 50), x = 3 gives (3 - 2) /
    // 0.01 + 200 = 300.
    return {UnitDevice, (x - origin.width) / scale.width + deviceCenter.width,
            (y - origin.height) / scale.height + deviceCenter.height};
}

FrameSize FrameMapping::SizeToDevice(const FrameSize& size) const
{
    const double w = ConvertLength(size.width, size.unit, scale.unit);
    const double h = ConvertLength(size.height, size.unit, scale.unit);
    // A width turned this way runs along the vertical axis and takes its scale: at 0.01 x 0.02, a
    // 1 x 1 size becomes 50 x 100.
    if (IsQuarterTurn(size.rotation))
        return {UnitDevice, w / scale.height, h / scale.width, size.rotation};
    return {UnitDevice, w / scale.width, h / scale.height, size.rotation};
}

TMzrFrame FrameMapping::FrameToDevice(const TMzrFrame& frame) const
{
    const UnitPoint c = PointToDevice({frame.unit, frame.cx, frame.cy});
    const FrameSize s = SizeToDevice(frame.GetSize());
    return {UnitDevice, c.x, c.y, s.width, s.height, frame.rotation};
}

UnitPoint FrameMapping::PointFromDevice(double x, double y) const
{
    return {scale.unit, (x - deviceCenter.width) * scale.width + origin.width,
            (y - deviceCenter.height) * scale.height + origin.height};
}

FrameSize FrameMapping::SizeFromDevice(const FrameSize& deviceSize) const
{
    const double w = deviceSize.width, h = deviceSize.height;
    // The same swap undoes SizeToDevice: 50 x 100 becomes 1 x 1 again. The unit of deviceSize is
    // not read.
    if (IsQuarterTurn(deviceSize.rotation))
        return {scale.unit, w * scale.height, h * scale.width, deviceSize.rotation};
    return {scale.unit, w * scale.width, h * scale.height, deviceSize.rotation};
}

TMzrFrame FrameMapping::FrameFromDevice(const TMzrFrame& deviceFrame) const
{
    const UnitPoint c = PointFromDevice(deviceFrame.cx, deviceFrame.cy);
    const FrameSize s = SizeFromDevice(deviceFrame.GetSize());
    return {scale.unit, c.x, c.y, s.width, s.height, deviceFrame.rotation};
}

} // namespace mzrImage
