/*
 * Mirrors raster rows in place, one ProcessRow call at a time. No state is kept between rows; the
 * other methods only answer with fixed values.
 */
#include "Velmor/images/BmpProcFlip.h"

#include <algorithm>

HRESULT CBmpProcFlip::GetName(Bstr* name)
{
    if (!name)
        return E_POINTER;
    *name = Bstr(u"");
    return S_OK;
}

HRESULT CBmpProcFlip::GetParameter(std::uint16_t index, Variant* value)
{
    if (!value)
        return E_POINTER;
    *value = index == 0 ? Variant::FromI2(1) : index == 1 ? Variant::FromI2(5) : Variant();
    return S_OK;
}

HRESULT CBmpProcFlip::GetInputOptions(std::int32_t* options)
{
    if (!options)
        return E_POINTER;
    *options = 0;
    return S_OK;
}

HRESULT CBmpProcFlip::GetRasterFormat(RasterFormat* format)
{
    if (!format)
        return E_POINTER;
    *format = {2, 1, 0};
    return S_OK;
}

HRESULT CBmpProcFlip::GetOutputOptions(std::int32_t* options)
{
    return GetInputOptions(options);
}

HRESULT CBmpProcFlip::ProcessRow(std::int32_t, std::uint8_t* row)
{
    if (!row)
        return E_POINTER;
    // The row starts with its byte count, low byte first, and the pixels follow: bytes 44 and 1
    // mean 300 bytes, or 100 pixels.
    MirrorRow(row + 2, std::uint16_t(row[0] | (row[1] << 8)));
    return S_OK;
}

void CBmpProcFlip::MirrorRow(std::uint8_t* pixels, std::uint16_t n)
{
    // For 15 bytes, 5 pixels, two swaps exchange 0 with 4 and 1 with 3; the middle one stays.
    const int count = n / 3;
    for (int i = 0; i < n / 6; ++i)
        std::swap_ranges(pixels + 3 * i, pixels + 3 * i + 3, pixels + 3 * (count - 1 - i));
}
