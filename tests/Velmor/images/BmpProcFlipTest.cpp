/*
 * Tests the left-to-right mirroring of picture rows at three bytes a pixel. Hand-made rows go
 * straight to the processor first, then its answers about itself are checked, and last a bitmap
 * runs it over a whole picture, with Qt's own mirroring as the measure.
 */
#include "Velmor/images/BmpProcFlip.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace mzrImage;

TEST(BmpProcFlipTest, MirrorsWholePixelsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> row, expected;
    };
    const std::vector<Case> cases{
        {"three pixels", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {"one pixel", {1, 2, 3}, {1, 2, 3}},
        {"nothing", {}, {}},
        {"partial pixel stays", {1, 2, 3, 4, 5, 6, 7, 8}, {4, 5, 6, 1, 2, 3, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row handed over starts with two bytes, the data's byte count and a zero, and the
        // pixels follow. With 8 bytes only two whole pixels change places and the bytes 7, 8 stay
        // at the end.
        std::vector<std::uint8_t> row{std::uint8_t(c.row.size()), 0};
        row.insert(row.end(), c.row.begin(), c.row.end());
        ComPtr<CBmpProcFlip> flip(new CBmpProcFlip);
        EXPECT_EQ(flip->ProcessRow(0, row.data()), S_OK);
        EXPECT_EQ(std::vector<std::uint8_t>(row.begin() + 2, row.end()), c.expected);
    }
}

TEST(BmpProcFlipTest, AnswersNameParametersAndFormat)
{
    ComPtr<CBmpProcFlip> flip(new CBmpProcFlip);
    Bstr name;
    EXPECT_EQ(flip->GetName(&name), S_OK);
    EXPECT_FALSE(name.IsNull());
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(flip->GetName(nullptr), E_POINTER);
    Variant v;
    flip->GetParameter(0, &v);
    EXPECT_EQ(v.vt(), VT_I2);
    EXPECT_EQ(v.iVal(), 1);
    flip->GetParameter(1, &v);
    EXPECT_EQ(v.iVal(), 5);
    // The variant still holds 5 from the call before, so finding it empty shows that an index past
    // the last parameter clears it.
    flip->GetParameter(2, &v);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(flip->GetParameter(0, nullptr), E_POINTER);
    IBitmapProcessRaster::RasterFormat format{};
    EXPECT_EQ(flip->GetRasterFormat(&format), S_OK);
    EXPECT_EQ(format.byte0, 2);
    EXPECT_EQ(format.byte2, 0);
    // Starts at 7 so that the 0 must come from the call.
    std::int32_t options = 7;
    EXPECT_EQ(flip->GetInputOptions(&options), S_OK);
    EXPECT_EQ(options, 0);
    EXPECT_EQ(flip->GetOutputOptions(nullptr), E_POINTER);
}

TEST(BmpProcFlipTest, EngineRunsItOverEveryRow)
{
    // Red grows by 40 a column and green by 60 a row, so a pixel in the wrong column or row shows.
    // The odd width leaves a middle pixel that must keep its place.
    QImage picture(5, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(x * 40, y * 60, x + y));
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmap->AdoptImage(picture);
    ComPtr<CBmpProcFlip> flip(new CBmpProcFlip);
    EXPECT_EQ(bitmap->RunProcess(static_cast<IBitmapProcess*>(flip.get()), 1), S_OK);
    EXPECT_EQ(bitmap->ToImage(), picture.mirrored(true, false));
}
