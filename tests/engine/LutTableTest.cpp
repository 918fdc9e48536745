/*
 * Checks a table of four 256-level curves, red, green and blue plus a master, as a Variant array
 * and at work on pixels. The tests share one table whose red curve inverts and whose master curve
 * halves, so expected colours follow by hand: red 200 becomes 55 and then 27. Green and blue keep
 * their identity curves and are just halved. Refused arrays must leave the table as it was.
 */
#include "engine/LutTable.h"

#include <gtest/gtest.h>

using namespace mzrImage;

namespace {

// Samples f at the 256 levels, so c is filled in full before it is returned. f is a plain function
// pointer, so a lambda passed here can't capture anything.
LutTable::CurveLevels Curve(std::uint8_t (*f)(int))
{
    LutTable::CurveLevels c;
    for (int i = 0; i < 256; ++i)
        c[std::size_t(i)] = f(i);
    return c;
}

// Red inverted, then everything halved by the master curve.
LutTable InvertRedHalveAll()
{
    LutTable t;
    t.SetCurve(LutTable::Red, Curve([](int i) { return std::uint8_t(255 - i); }));
    t.SetCurve(LutTable::Master, Curve([](int i) { return std::uint8_t(i / 2); }));
    return t;
}

} // namespace

TEST(LutTableTest, VariantFormIsTheCorrectionTableForm)
{
    const LutTable t = InvertRedHalveAll();
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_TRUE(LutTable().IsIdentity());

    const Variant v = t.ToVariant();
    EXPECT_EQ(v.vt(), VT_ARRAY | VT_UI1);
    const SafeArray& a = *v.Array();
    ASSERT_EQ(a.GetDim(), 2u);
    EXPECT_EQ(a.Bounds()[0], (SAFEARRAYBOUND{256, 0}));
    EXPECT_EQ(a.Bounds()[1], (SAFEARRAYBOUND{4, 0}));
    for (LONG k = 0; k < 4; ++k)
        for (LONG i : {0, 1, 100, 255}) {
            std::uint8_t level = 0;
            ASSERT_EQ(a.GetElement({i, k}, &level), S_OK);
            EXPECT_EQ(level, t.GetCurve(k)[std::size_t(i)]) << i << "," << k;
        }
    // The first dimension runs fastest in the flat data, so curve 1 starts at byte 256 and its
    // level 10 holds 255 - 10 = 245. The master's halving isn't folded in.
    EXPECT_EQ(a.Data()[256 + 10], 245); // curve 1 follows curve 0

    LutTable back;
    EXPECT_EQ(back.FromVariant(v), S_OK);
    EXPECT_EQ(back, t);
}

TEST(LutTableTest, OtherValuesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* name;
        Variant value;
        HRESULT hr;
    };
    // A wrong element type and a wrong shape give different codes. The vector has the right 1024
    // bytes, but in one dimension.
    const Case cases[] = {
        {"empty", Variant(), DISP_E_TYPEMISMATCH},
        {"number", Variant(std::int32_t(1)), DISP_E_TYPEMISMATCH},
        {"signed bytes",
         Variant::FromArray(SafeArray(VT_I1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{4, 0}})),
         DISP_E_TYPEMISMATCH},
        {"one curve", Variant::FromArray(SafeArray::Vector(VT_UI1, 0, 1024)), DISP_E_BADINDEX},
        {"swapped bounds",
         Variant::FromArray(SafeArray(VT_UI1, {SAFEARRAYBOUND{4, 0}, SAFEARRAYBOUND{256, 0}})),
         DISP_E_BADINDEX},
        {"lower bound 1",
         Variant::FromArray(SafeArray(VT_UI1, {SAFEARRAYBOUND{256, 1}, SAFEARRAYBOUND{4, 0}})),
         DISP_E_BADINDEX},
    };
    for (const Case& c : cases) {
        // A table that is not the identity shows whether a refused load has cleared it.
        LutTable t = InvertRedHalveAll();
        EXPECT_EQ(t.FromVariant(c.value), c.hr) << c.name;
        EXPECT_EQ(t, InvertRedHalveAll()) << c.name;
    }
}

TEST(LutTableTest, PixelsGoThroughTheirCurveThenTheMaster)
{
    const LutTable t = InvertRedHalveAll();
    std::uint8_t pixels[] = {200, 100, 0, 0, 255, 31};
    t.ApplyToRgb(pixels, 2);
    EXPECT_EQ(std::vector<int>(pixels, pixels + 6), (std::vector<int>{27, 50, 0, 127, 127, 15}));

    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32,
                                  QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        // Three RGB888 pixels take 9 bytes, but QImage starts each row on a multiple of 4, so row
        // 1 begins at byte 12.
        QImage image(3, 2, format);
        image.fill(QColor(200, 100, 0, 255));
        image.setPixelColor(1, 1, QColor(0, 255, 31, 255));
        t.ApplyToImage(image);
        EXPECT_EQ(image.format(), format);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(27, 50, 0)) << format;
        EXPECT_EQ(image.pixelColor(1, 1), QColor(127, 127, 15)) << format;
    }

    QImage translucent(1, 1, QImage::Format_ARGB32);
    // Alpha 77 has to come through unchanged while the colours are mapped.
    translucent.setPixel(0, 0, qRgba(200, 100, 0, 77));
    t.ApplyToImage(translucent);
    EXPECT_EQ(translucent.pixel(0, 0), qRgba(27, 50, 0, 77));
}

TEST(LutTableTest, EveryRowOfATallPictureChangesAndItsCopiesStay)
{
    // The rows go through the table on every core; a copy sharing the
    // picture's pixels keeps them.
    const LutTable t = InvertRedHalveAll();
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        QImage image(9, 500, format);
        image.fill(QColor(200, 100, 0));
        const QImage copy = image;
        t.ApplyToImage(image);
        EXPECT_EQ(copy.pixelColor(4, 499), QColor(200, 100, 0)) << format;
        // Column 8 is the last of the 9, so a row left half done fails too.
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(image.pixelColor(8, y), QColor(27, 50, 0)) << format << " row " << y;
    }
}
