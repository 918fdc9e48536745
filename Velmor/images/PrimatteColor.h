#pragma once
// The colour arithmetic of the chroma-key tool bar: the hexcone HSV model of
// its spill-colour page, and the colour of a sample the tool sends.
#include "platform/com/Variant.h"
#include "platform/types.h"

#include <cstdint>

struct HsvColor
{
    std::int32_t hue = 0; // degrees, 0 to 359
    float saturation = 0; // 0 to 1
    float value = 0;      // 0 to 1
};

// COLORREF (red in the low byte) to HSV; a grey has hue and saturation 0.
// Ties for the largest channel count blue over green.
HsvColor RgbToHsv(COLORREF color);
// HSV to COLORREF; the hue is brought into 0 to 359 first, a hue past the
// sixth sector gives black, saturation 0 the grey of the value.
COLORREF HsvToRgb(std::int32_t hue, float saturation, float value);

// The colour of a sample: a VT_I4 or VT_UI4 value as it is; an array (also
// by reference) of two dimensions of VT_I4 or VT_UI4 pixels as the average
// of each byte (integer division); anything else -1.
std::int32_t SampleColor(const Variant& sample);
