/*
 * Moves or resizes a copy of one frame against a reference and returns it, leaving both arguments
 * as they were. The reference is first brought into the frame's unit, so positions and sizes can
 * be subtracted directly. The moves then act on the centre, which is what a frame stores as its
 * position.
 */
#include "Velmor/designer/DesignArrange.h"

#include "Velmor/designer/DesignerGeometry.h"

using namespace mzrImage;

namespace {

// The reference in the frame's unit.
TMzrFrame InUnitOf(const TMzrFrame& reference, const TMzrFrame& frame, const FrameSize& page)
{
    if (reference.unit == frame.unit)
        return reference;
    return FrameFromPageUnits(FrameInPageUnits(reference, page), frame.unit, page);
}

RealPoint TopLeft(const TMzrFrame& f)
{
    return RotatePoint(f.cx - f.width / 2, f.cy - f.height / 2, f.cx, f.cy, f.rotation);
}

double Offset(AlignTo to, double start, double end, double centre)
{
    switch (to) {
    case AlignTo::Start:
        return start;
    case AlignTo::End:
        return end;
    case AlignTo::Centre:
        return centre;
    case AlignTo::None:
        break;
    }
    return 0;
}

} // namespace

TMzrFrame AlignFrame(const TMzrFrame& frame, const TMzrFrame& reference, AlignTo horizontal,
                     AlignTo vertical, const FrameSize& page)
{
    const TMzrFrame r = InUnitOf(reference, frame, page);
    // These are turned corners, so a rotated frame lines up by that corner, not by the outermost
    // point of its outline.
    const RealPoint rStart = TopLeft(r), fStart = TopLeft(frame);
    const UnitPoint rEnd = r.GetCornerA(), fEnd = frame.GetCornerA();
    TMzrFrame out = frame;
    out.cx += Offset(horizontal, rStart.x - fStart.x, rEnd.x - fEnd.x, r.cx - frame.cx);
    out.cy += Offset(vertical, rStart.y - fStart.y, rEnd.y - fEnd.y, r.cy - frame.cy);
    return out;
}

TMzrFrame MakeSameFrame(const TMzrFrame& frame, const TMzrFrame& reference, bool width, bool height,
                        bool angle, const FrameSize& page)
{
    const TMzrFrame r = InUnitOf(reference, frame, page);
    TMzrFrame out = frame;
    if (width) {
        // Half the growth goes to the centre, before the width is replaced: cx 5 with width 4
        // becomes cx 8 with width 10, and the left edge stays at 3.
        out.cx += (r.width - out.width) / 2;
        out.width = r.width;
    }
    if (height) {
        out.cy += (r.height - out.height) / 2;
        out.height = r.height;
    }
    if (angle)
        out.rotation = reference.rotation;
    return out;
}
