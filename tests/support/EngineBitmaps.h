#pragma once
// Engine bitmaps for the tests of code that handles pictures (engine-linked
// test executables only).
#include "engine/Bitmap.h"

#include <QImage>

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

} // namespace testsupport
