#pragma once
// Pictures and checks shared by the bitmap tests.
#include "engine/Bitmap.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace bitmaptest {

// A picture with distinct pixels: colour from position, a few shapes.
inline QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + x * 3) & 255, (x * y) & 255));
    return image;
}

inline ComPtr<mzrImage::IBitmap> MakeBitmap(const QImage& image)
{
    auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

inline QImage Rgb(const ComPtr<mzrImage::IBitmap>& bitmap)
{
    return bitmap->ToImage().convertToFormat(QImage::Format_RGB888);
}

template <class Call>
void ExpectEngineError(const IID& iid, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Interface(), iid) << e.what();
        EXPECT_TRUE(FAILED(e.Error()));
    }
}

} // namespace bitmaptest
