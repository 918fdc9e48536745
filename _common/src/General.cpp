/*
 * Converts the sliders of a color correction to engine factors and back. GetEngineValues mixes the
 * three color sliders before converting them, and BuildLutVariant turns those gammas and the
 * contrast into four 256-level tables through ToneCurve. The archive functions instead store the
 * factor of each unmixed slider, so that reading can recover it by the inverse conversion. Each
 * conversion and its inverse must therefore change together.
 */
#include "General.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "platform/com/Variant.h"

#include <cmath>
#include <limits>

namespace {

// The conversions' constants are single-precision values used in double arithmetic.
constexpr double k0_025 = double(0.025f);
constexpr double k0_05 = double(0.05f);
constexpr double k0_4 = double(0.4f);
constexpr double k0_8 = double(0.8f);

// Half away from zero. Values read from damaged records may be anything: NaN
// gives 0 and values beyond the int32 range saturate.
std::int32_t RoundSlider(double value)
{
    // NaN would fail both range tests below and reach the integer cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(rounded);
}

} // namespace

// Two slopes meet at gamma 1: slider 20 gives 1 + 2 * 20 * 0.025 = 2, slider -20 gives 1 - 0.5 *
// 20 * 0.025 = 0.75.
float GammaFromSlider(float slider)
{
    const double s = slider;
    return float(s >= 0 ? 1 + 2 * s * k0_025 : 1 - (1 - 0.5) * s * -k0_025);
}

// Gamma 2 gives 20 and 0.75 gives 0.25 * -40 / 0.5 = -20. Rounding removes the error left by
// keeping the gamma as a float.
std::int32_t SliderFromGamma(float gamma)
{
    const double v = gamma;
    return RoundSlider(v >= 1 ? (v - 1) * 40 / 2 : (1 - v) * -40 / (1 - 0.5));
}

// Both branches come to about 0.02 per step: 20 gives 0.4, -20 gives -0.4.
float ContrastFromSlider(float slider)
{
    const double s = slider;
    return float(s >= 0 ? k0_4 * s * k0_05 : -k0_4 * s * -k0_05);
}

std::int32_t SliderFromContrast(float contrast)
{
    const double v = contrast;
    return RoundSlider(v >= 0 ? v * 20 / k0_4 : v * -20 / -k0_4);
}

float SaturationFromSlider(float slider)
{
    const double s = slider;
    return float(s >= 0 ? k0_8 * s * k0_025 : -k0_4 * s * -k0_05);
}

std::int32_t SliderFromSaturation(float saturation)
{
    const double v = saturation;
    return RoundSlider(v >= 0 ? v * 40 / k0_8 : v * -20 / -k0_4);
}

// Map divides by the exponent, so 0 becomes 1, a straight line.
ToneCurve::ToneCurve(float exponent) : m_Exponent(exponent == 0 ? 1.0f : exponent) {}

std::int32_t ToneCurve::Map(std::int32_t level) const
{
    if (level < m_InLow)
        return m_OutLow;
    if (level > m_InHigh)
        return m_OutHigh;
    double out = m_OutLow;
    // An input range of one level would divide by zero; it yields m_OutLow.
    if (m_InHigh > m_InLow) {
        const double x = double(level - m_InLow) / double(m_InHigh - m_InLow);
        // With exponent 2 and both ranges 0 to 255, level 64 gives the root of 0.251, scaled to
        // 127.75 and rounded to 128.
        out += std::trunc(std::pow(x, 1.0 / double(m_Exponent)) * (m_OutHigh - m_OutLow) + 0.5);
    }
    // Clamped before the conversion: a negative exponent (from a damaged
    // record) makes the power infinite at 0.
    if (!(out >= 0))
        return 0;
    return out > 255 ? 255 : std::int32_t(out);
}

void ToneCurve::FillTable(std::uint8_t (&table)[256]) const
{
    for (std::int32_t i = 0; i < 256; ++i)
        table[i] = std::uint8_t(Map(i));
}

void ColorCorrectionValues::GetEngineValues(float& red, float& green, float& blue, float& master,
                                            float& contrastFactor, float& saturationFactor) const
{
    const float r = float(redCyan), g = float(greenMagenta), b = float(blueYellow);
    // The shifts sum to zero, so three equal sliders cancel out. Red alone at 20 gives 10, -5 and
    // -5, hence gammas 1.5, 0.9375 and 0.9375.
    const float redShift = r / 2 - g / 4 - b / 4;
    const float greenShift = g / 2 - r / 4 - b / 4;
    const float blueShift = b / 2 - r / 4 - g / 4;
    red = GammaFromSlider(redShift);
    green = GammaFromSlider(greenShift);
    blue = GammaFromSlider(blueShift);
    master = GammaFromSlider(float(intensity));
    contrastFactor = ContrastFromSlider(float(contrast));
    saturationFactor = SaturationFromSlider(float(saturation));
}

void ColorCorrectionValues::BuildLutVariant(Variant& out) const
{
    float red, green, blue, master, c, saturationFactor;
    GetEngineValues(red, green, blue, master, c, saturationFactor);

    ToneCurve curves[4] = {ToneCurve(master), ToneCurve(red), ToneCurve(green), ToneCurve(blue)};
    if (c >= 0 && c <= 1) {
        // Positive contrast narrows the master curve's input: 0.4 gives 102 / 2 = 51, so levels up
        // to 51 map to the low end and those from 204 to the high end. Even at 1 the range 127 to
        // 128 is not empty.
        const std::int16_t a = std::int16_t(std::int32_t(c * 255) / 2);
        curves[0].m_InLow = a;
        curves[0].m_InHigh = std::int16_t(255 - a);
    } else if (c >= -1 && c < 0) {
        // Negative contrast narrows the output instead: -0.4 squeezes it into 51 to 204.
        const std::int16_t a = std::int16_t(std::int32_t(-c * 255) / 2);
        curves[0].m_OutLow = a;
        curves[0].m_OutHigh = std::int16_t(255 - a);
    }

    // The level is the first dimension, which a safe array stores contiguously, so a curve is
    // copied as one run of 256 bytes.
    SafeArray array(VT_UI1, {{256, 0}, {4, 0}});
    for (LONG k = 0; k < 4; ++k) {
        std::size_t row = 0;
        if (FAILED(array.PositionOf({0, k}, &row)))
            return; // out stays empty: the image goes without the tables
        std::uint8_t table[256];
        curves[k].FillTable(table);
        std::copy(std::begin(table), std::end(table), array.Data().begin() + std::ptrdiff_t(row));
    }
    out = Variant(std::move(array));
}

float ColorCorrectionValues::GetExtraFactor() const
{
    return SaturationFromSlider(float(saturation));
}

mzr::Archive& WriteColorCorrection(mzr::Archive& ar, const ColorCorrectionValues& values)
{
    // The version tells the reader whether a saturation follows the other five values.
    WriteArchiveWord(ar, values.saturation == 0 ? 0x0100 : 0x0200);
    ar.WriteValue(GammaFromSlider(float(values.redCyan)));
    ar.WriteValue(GammaFromSlider(float(values.greenMagenta)));
    ar.WriteValue(GammaFromSlider(float(values.blueYellow)));
    ar.WriteValue(GammaFromSlider(float(values.intensity)));
    ar.WriteValue(ContrastFromSlider(float(values.contrast)));
    if (values.saturation != 0)
        ar.WriteValue(SaturationFromSlider(float(values.saturation)));
    return ar;
}

mzr::Archive& ReadColorCorrection(mzr::Archive& ar, ColorCorrectionValues& values)
{
    const std::uint8_t major = MajorVersion(ar.ReadArchiveWord());
    if (major != 1 && major != 2)
        ThrowBadSchemaAt("General", 262);
    // Filled as a copy, so an exception halfway leaves the caller's values untouched. Major
    // version 1 keeps the caller's saturation.
    ColorCorrectionValues read = values;
    read.redCyan = SliderFromGamma(ar.ReadValue<float>());
    read.greenMagenta = SliderFromGamma(ar.ReadValue<float>());
    read.blueYellow = SliderFromGamma(ar.ReadValue<float>());
    read.intensity = SliderFromGamma(ar.ReadValue<float>());
    read.contrast = SliderFromContrast(ar.ReadValue<float>());
    if (major == 2)
        read.saturation = SliderFromSaturation(ar.ReadValue<float>());
    values = read;
    return ar;
}
