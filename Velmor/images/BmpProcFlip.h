#pragma once
// A pixel process for the engine bitmap that mirrors every row of 3-byte
// pixels (left for right). The import transform runs one for each
// horizontal flip.
#include "engine/Bitmap.h"

class CBmpProcFlip : public ComObject<mzrImage::IBitmapProcess, mzrImage::IBitmapProcessRaster>
{
public:
    // --- IBitmapProcess
    HRESULT GetName(Bstr* name) override;
    HRESULT GetParameter(std::uint16_t index, Variant* value) override;
    HRESULT Start() override { return S_OK; }
    HRESULT Finish() override { return S_OK; }

    // --- IBitmapProcessRaster
    HRESULT GetInputOptions(std::int32_t* options) override;
    HRESULT GetRasterFormat(RasterFormat* format) override;
    HRESULT GetOutputOptions(std::int32_t* options) override;
    HRESULT ProcessRow(std::int32_t index, std::uint8_t* row) override;

    // Mirrors n bytes of whole 3-byte pixels; bytes past the last whole
    // pixel stay.
    static void MirrorRow(std::uint8_t* pixels, std::uint16_t n);
};
