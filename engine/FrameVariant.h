#pragma once
// A frame packed into a VARIANT, the form in which frames pass through the
// properties of engine objects: VT_ARRAY | VT_I1 over a one-dimensional array
// of 48 elements from 0 holding the frame record's bytes.
#include "engine/Frame.h"
#include "platform/com/Variant.h"

namespace mzrImage {

constexpr VARTYPE FrameVariantType = VT_ARRAY | VT_I1;

// Throws bad_allocation ("bad allocation") when the array cannot be made.
Variant FrameToVariant(const TMzrFrame& frame);

// The frame of a frame VARIANT (also by reference): false, frame untouched,
// for any other value.
bool FrameFromVariant(const Variant& value, TMzrFrame& frame);

} // namespace mzrImage
