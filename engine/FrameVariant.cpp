/*
 * Packs a frame's bytes into a VARIANT byte array and unpacks them again after checking its type
 * and shape.
 */
#include "engine/FrameVariant.h"

#include "engine/MzrImageException.h"

#include <cstring>
#include <new>

namespace mzrImage {

Variant FrameToVariant(const TMzrFrame& frame)
{
    try {
        SafeArray array = SafeArray::Vector(VT_I1, 0, sizeof(TMzrFrame));
        std::memcpy(array.Data().data(), &frame, sizeof(TMzrFrame));
        return Variant::FromArray(std::move(array));
    } catch (const std::bad_alloc&) {
        throw bad_allocation();
    } catch (const ComError&) {
        throw bad_allocation();
    }
}

bool FrameFromVariant(const Variant& value, TMzrFrame& frame)
{
    if ((value.vt() & ~VT_BYREF) != FrameVariantType)
        return false;
    const SafeArray* array = value.Array();
    // The exact length is checked before the copy, so memcpy neither reads past the array nor
    // leaves the frame half filled. The values themselves are not checked.
    if (!array || array->GetDim() != 1 || array->Data().size() != sizeof(TMzrFrame))
        return false;
    std::memcpy(&frame, array->Data().data(), sizeof(TMzrFrame));
    return true;
}

} // namespace mzrImage
