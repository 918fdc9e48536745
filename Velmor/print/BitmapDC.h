#pragma once
// The picture that a target writing bitmaps draws one page into: 24-bit
// pixels, white at the start, with the resolution of the output. It is saved
// once, through the engine's image, with the output's corrections.
#include "Velmor/print/PrintTo.h"
#include "SharpenValues.h"
#include "platform/com/Variant.h"

#include <QImage>

#include <span>
#include <string>

class CPrintTo::CBitmapDC
{
public:
    CBitmapDC() = default;

    // A white picture of the size, at the resolution given in dots per inch;
    // false when it cannot be made (no room, or a size that is not positive).
    bool Create(int dpiX, int dpiY, int width, int height);
    // What the page is drawn into; null before Create and after SaveImage.
    QImage* GetImage() { return m_bitmap.isNull() ? nullptr : &m_bitmap; }

    // Hands the pixels to a new engine image (this picture is empty after),
    // mirrors it, sets its resolution, applies the correction and the
    // sharpening, turns it by quarter turns and saves it in the file format
    // (quality only for JPEG, code 10), naming the colour profile in the files
    // that carry one. Throws ComError when the engine fails, the save
    // included; false when the save answers anything but S_OK.
    bool SaveImage(const std::string& path, const Variant& correction, const SharpenValues& sharpen,
                   int format, int quality, bool mirror, int quarterTurns,
                   std::span<const std::uint8_t> profile = {});

private:
    int m_nDpiX = 0;
    int m_nDpiY = 0;
    QImage m_bitmap;
};
