/*
 * Converts colours between COLORREF and HSV, and reduces a pixel sample to one colour. The
 * arithmetic takes red from the low byte, then green, then blue, and fractions are cut off rather
 * than rounded, so a colour converted there and back can differ slightly.
 */
#include "Velmor/images/PrimatteColor.h"

#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstring>

HsvColor RgbToHsv(COLORREF color)
{
    const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    HsvColor hsv;
    hsv.value = float(max) / 255.0f;
    // Greys leave here, black among them, so neither d nor max is zero in the divisions below.
    if (max == min)
        return hsv;
    const float d = float(max - min);
    hsv.saturation = d / float(max);
    float hue = 0;
    if (r > g && r > b)
        hue = 60.0f * float(g - b) / d;
    else if (g > b)
        hue = 60.0f * (float(b - r) / d + 2.0f);
    else
        hue = 60.0f * (float(r - g) / d + 4.0f);
    // Hues on the blue side of red come out negative and are wrapped: red 255, green 0, blue 128
    // gives -30, stored as 330.
    hsv.hue = (std::int32_t(hue) + 360) % 360;
    return hsv;
}

// The hue picks one of six sectors of 60 degrees, and f is the place within it. Hue 90 with
// saturation and value 1 is sector 1 with f 0.5, so q is 0.5 and the result is red 127, green 255,
// blue 0.
COLORREF HsvToRgb(std::int32_t hue, float saturation, float value)
{
    // Clamped, so a value outside 0 to 1 cannot spill into the neighbouring channel's byte.
    const auto byte = [](float x) { return COLORREF(std::clamp(int(x * 255.0f), 0, 255)); };
    const auto rgb = [&](float r, float g, float b) {
        return byte(r) | byte(g) << 8 | byte(b) << 16;
    };
    if (saturation == 0)
        return rgb(value, value, value);
    // A hue far below -360 stays negative: its sector is no colour.
    const std::int32_t h = (hue + 360) % 360;
    if (h < 0)
        return 0;
    const std::int32_t sector = h / 60;
    const float f = float(h) / 60.0f - float(sector);
    const float v = value, p = v * (1 - saturation), q = v * (1 - saturation * f),
                t = v * (1 - saturation * (1 - f));
    switch (sector) {
    case 0:
        return rgb(v, t, p);
    case 1:
        return rgb(q, v, p);
    case 2:
        return rgb(p, v, t);
    case 3:
        return rgb(p, q, v);
    case 4:
        return rgb(t, p, v);
    case 5:
        return rgb(v, p, q);
    default:
        return 0;
    }
}

std::int32_t SampleColor(const Variant& sample)
{
    const VARTYPE vt = sample.vt();
    if (vt == VT_I4 || vt == VT_UI4)
        return sample.lVal();
    const SafeArray* array = (vt & VT_ARRAY) ? sample.Array() : nullptr;
    if (!array || array->GetDim() != 2 || (array->VarType() != VT_I4 && array->VarType() != VT_UI4))
        return -1;
    const std::size_t count = array->ElementCount();
    // An array without elements has no average; the divisions below need a count above zero.
    if (count == 0)
        return -1;
    const auto bytes = array->Data();
    // Each channel is summed apart, in 64 bits so that large samples do not overflow. Red bytes 16
    // and 33 average to 24. The top byte of a pixel is ignored, so an average is never negative
    // and cannot be mistaken for -1.
    std::uint64_t sums[3] = {};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, bytes.data() + i * 4, 4);
        sums[0] += pixel & 0xFF;
        sums[1] += (pixel >> 8) & 0xFF;
        sums[2] += (pixel >> 16) & 0xFF;
    }
    return std::int32_t((sums[2] / count) << 16 | (sums[1] / count) << 8 | (sums[0] / count));
}
