#pragma once
// Keying a bitmap from the keyer's settings text, with the same maths as the
// keyer (keyer/ChromaKeyer.h), and the region operations drawn over a key.
#include "engine/BitmapData.h"
#include "engine/EngineObject.h"
#include "platform/com/Bstr.h"

#include "ArchiveValues.h"

#include <string_view>

namespace mzrImage {

// Keys the picture by a settings text.
struct IBitmapKeyingSettings : IUnknown
{
    static constexpr IID iid = Guid("3F1C2A60-7B4E-4D21-9E5A-61C0D2B8F4A1");
    enum Method
    {
        MethodSetKeyingSettings = 3,
    };
    // The pixels become the keyed colours and the alpha the matte (times the
    // mask the picture had; a transparent colour is dropped); the fresh state
    // ("" or no background colour) leaves the picture as it is. A text the
    // keyer cannot read is refused with the keyer's error
    // (KEYER_E_BADSETTINGS, source "Keyer") and leaves the bitmap as it was.
    virtual HRESULT SetKeyingSettings(const Bstr& text) = 0;
};

// Region operations over a keyed picture.
struct IBitmapKeyingOperations : IUnknown
{
    static constexpr IID iid = Guid("3F1C2A61-7B4E-4D21-9E5A-61C0D2B8F4A1");
    enum Method
    {
        MethodSetKeyingOperations = 3,
    };
    // Each list holds operations " kind left top right bottom": kind 1 an
    // ellipse, 0 a rectangle, in thousandths of the picture as it was before
    // any turn. The first list protects its areas (the pixels and opacity
    // from before the key), the second clears them (transparent). angle is 0
    // for an unturned picture, else its turn (fraction, counter-clockwise)
    // minus 1.
    virtual HRESULT SetKeyingOperations(const Bstr& first, const Bstr& second, float angle) = 0;
};

// Keys data by a settings text on every core; data keeps its size.
void KeyBitmapData(BitmapData& data, std::string_view settings);

// Applies the two region lists to a keyed picture; unkeyed is the picture
// before the key (when empty, protected areas only become opaque).
void ApplyKeyingRegions(BitmapData& keyed, const BitmapData& unkeyed,
                        const ChromaKeyOperations& protect, const ChromaKeyOperations& garbage,
                        float angle);

} // namespace mzrImage
