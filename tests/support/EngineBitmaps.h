#pragma once
// Engine bitmaps for the tests of code that handles pictures (engine-linked
// test executables only).
#include "engine/Bitmap.h"

#include <QImage>

#include <cstdint>
#include <iterator>
#include <vector>

namespace testsupport {

// A white picture of the size.
inline ComPtr<mzrImage::IBitmap> BlankBitmap(int width, int height)
{
    auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->CreateBlank(width, height);
    return bitmap;
}

// A bitmap holding the picture.
inline ComPtr<mzrImage::IBitmap> BitmapOf(const QImage& image)
{
    auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

// The bytes of the smallest placeable metafile: 100 x 50 units, no drawing.
inline std::vector<std::uint8_t> TinyWmf()
{
    // Placeable header, standard header and the end record.
    const std::uint8_t header[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0,    0, 0, 0, 0, 0, 100,
                                     0,    50,   0,    0xA0, 0x05, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> b(header, header + 22);
    std::uint16_t check = 0;
    for (int i = 0; i < 20; i += 2)
        check ^= std::uint16_t(b[std::size_t(i)] | b[std::size_t(i) + 1] << 8);
    b[20] = std::uint8_t(check);
    b[21] = std::uint8_t(check >> 8);
    const std::uint8_t rest[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0,
                                 3, 0, 0, 0, 0, 0, 3,  0, 0, 0, 0, 0};
    b.insert(b.end(), std::begin(rest), std::end(rest));
    return b;
}

} // namespace testsupport
