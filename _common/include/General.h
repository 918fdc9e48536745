#pragma once
// The colour correction of a job image as six slider values, their engine
// values (exponents, contrast and saturation factors), the four correction
// curves the engine applies to an image, and their stored form.
#include <cstdint>

class Variant;
namespace mzr {
class Archive;
}

// Slider to engine value and back. The forward conversions compute in double
// precision with single-precision constants and give a float; the backward
// ones round half away from zero and do not clamp.
float GammaFromSlider(float slider);
std::int32_t SliderFromGamma(float gamma);
float ContrastFromSlider(float slider);
std::int32_t SliderFromContrast(float contrast);
float SaturationFromSlider(float slider);
std::int32_t SliderFromSaturation(float saturation);

// One tone curve of 256 levels: an exponent over an input and an output range.
class ToneCurve
{
public:
    // An exponent of 0 counts as 1.
    explicit ToneCurve(float exponent);

    // The output level (0..255) of an input level.
    std::int32_t Map(std::int32_t level) const;
    void FillTable(std::uint8_t (&table)[256]) const;

    std::int16_t m_InLow = 0;
    std::int16_t m_InHigh = 255;
    std::int16_t m_OutLow = 0;
    std::int16_t m_OutHigh = 255;

private:
    float m_Exponent;
};

struct ColorCorrectionValues
{
    // Slider ranges: balance and intensity -40..40, contrast -20..20,
    // saturation -20..40. All 0: no correction.
    std::int32_t redCyan = 0;
    std::int32_t greenMagenta = 0;
    std::int32_t blueYellow = 0;
    std::int32_t intensity = 0;
    std::int32_t contrast = 0;
    std::int32_t saturation = 0;

    bool IsZero() const { return *this == ColorCorrectionValues(); }

    // The red, green and blue exponents (from the balance shifts, which sum
    // to 0), the master exponent, the contrast and the saturation factors.
    void GetEngineValues(float& red, float& green, float& blue, float& master,
                         float& contrastFactor, float& saturationFactor) const;
    // The correction tables: VT_ARRAY | VT_UI1 over bounds (256 from 0) and
    // (4 from 0), curves master, red, green, blue one after another. Callers
    // skip it when all six values are 0.
    void BuildLutVariant(Variant& out) const;
    // The saturation factor, applied after the tables when saturation is not 0.
    float GetExtraFactor() const;

    friend bool operator==(const ColorCorrectionValues&, const ColorCorrectionValues&) = default;
};

// u16 version (0x0100, or 0x0200 with a saturation), the raw exponents of the
// three balance sliders and of the intensity, the contrast factor [, the
// saturation factor], float32 each. The reader accepts major versions 1 and 2
// (BadSchema otherwise); a version 1 record leaves saturation as it was.
mzr::Archive& WriteColorCorrection(mzr::Archive& ar, const ColorCorrectionValues& values);
mzr::Archive& ReadColorCorrection(mzr::Archive& ar, ColorCorrectionValues& values);
