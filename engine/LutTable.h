#pragma once
// A colour look-up table: four tone curves of 256 levels (master, red, green,
// blue), and its VARIANT form, which is also the form of the correction
// tables that images take: VT_ARRAY | VT_UI1 over a two-dimensional array
// with the bounds (256 from 0) and (4 from 0), so that element (i, k) is the
// output level of input level i on curve k and the curves lie one after
// another, 256 bytes each.
//
// A pixel's channel c goes through its own curve first and then through the
// master curve.
#include "platform/com/Variant.h"

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mzrImage {

class LutTable
{
public:
    static constexpr int Levels = 256;
    static constexpr int Curves = 4;
    enum Curve
    {
        Master = 0,
        Red = 1,
        Green = 2,
        Blue = 3
    };
    using CurveLevels = std::array<std::uint8_t, Levels>;

    // The identity table.
    LutTable();

    bool IsIdentity() const;
    void Reset() { *this = LutTable(); }

    const CurveLevels& GetCurve(int curve) const { return m_Curves.at(std::size_t(curve)); }
    void SetCurve(int curve, const CurveLevels& levels)
    {
        m_Curves.at(std::size_t(curve)) = levels;
    }

    // The 1024 bytes, curve after curve.
    std::span<const std::uint8_t, Levels * Curves> Bytes() const;
    std::span<std::uint8_t, Levels * Curves> Bytes();

    // The VARIANT form (see above).
    Variant ToVariant() const;
    // Reads the VARIANT form, also by reference: S_OK; DISP_E_TYPEMISMATCH for
    // a value that is no byte array, DISP_E_BADINDEX for other bounds. The
    // table is unchanged on failure.
    HRESULT FromVariant(const Variant& value);

    // For each of red, green and blue: the channel's curve followed by the master.
    std::array<CurveLevels, 3> ChannelMaps() const;

    // Applies the table to pixels of three bytes red, green, blue.
    void ApplyToRgb(std::uint8_t* pixels, std::size_t count) const;
    // Applies the table to an image of any format: alpha is kept; formats
    // other than 24-bit RGB and 32-bit (A)RGB are converted to one of them.
    void ApplyToImage(QImage& image) const;

    friend bool operator==(const LutTable&, const LutTable&) = default;

private:
    std::array<CurveLevels, Curves> m_Curves;
};

} // namespace mzrImage
