// Keying engine bitmaps from the keyer's settings text, and the region
// operations drawn over a key.
#include "engine/BitmapKeying.h"

#include "engine/Bitmap.h"
#include "keyer/ChromaKeyer.h"
#include "keyer/KeySettings.h"
#include "keyer/PrimatteKeyer.h"

#include "BitmapTestSupport.h"
#include "tests/support/ScreenPictures.h"

#include <gtest/gtest.h>

namespace {

using namespace mzrImage;
using bitmaptest::MakeBitmap;

// The conversion to ARGB32 gives each pixel an alpha byte whatever format ToImage returns; a
// picture without an alpha channel reads as 255, fully opaque.
std::uint8_t AlphaAt(const ComPtr<IBitmap>& bitmap, int x, int y)
{
    const QImage image = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
    return std::uint8_t(qAlpha(image.pixel(x, y)));
}

// Follows the settings text from keyer to bitmap: the keyer computes it from the bitmap's
// IKeyerImage, GetSettings hands it out, and SetKeyingSettings applies it to a copy of the source.
// The result must match KeyPicture run directly on the same pixels with the same text.
TEST(BitmapKeying, KeysFromTheTextTheKeyerComputedThroughTheBitmap)
{
    const screen::Picture pic = screen::MakePicture({0.15f, 0.25f, 0.7f});
    ComPtr<IBitmap> source = MakeBitmap(pic.rgb);
    ComPtr<keyer::IKeyerImage> image = source.query<keyer::IKeyerImage>();
    ASSERT_TRUE(image);
    ComPtr<keyer::IPrimatteKeyer> keyer =
        CreateObject<keyer::IPrimatteKeyer>(keyer::CLSID_PrimatteKeyer);
    ASSERT_EQ(keyer->AutoCompute(image.get(), 0, 0), S_OK);
    Bstr text;
    ASSERT_EQ(keyer->GetSettings(&text), S_OK);

    ComPtr<IBitmap> keyed = CreateObject<IBitmap>(CLSID_Bitmap);
    ASSERT_EQ(keyed->Copy(source.get()), S_OK);
    ComPtr<IBitmapKeyingSettings> keying = keyed.query<IBitmapKeyingSettings>();
    ASSERT_TRUE(keying);
    ASSERT_EQ(keying->SetKeyingSettings(text), S_OK);

    // The same pixels as the keyer's own maths give.
    QImage rgb = pic.rgb.copy(), matte;
    keyer::KeyPicture(keyer::ParseKeySettings(text.ToUtf8()), rgb, matte);
    ComPtr<IBitmap> alpha = keyed->GetAlpha();
    ASSERT_TRUE(alpha);
    // The matte is compared exactly, pixel by pixel, so the bitmap may not round or smooth the key
    // in its own way; the score below then bounds how far that matte lies from the picture's true
    // one.
    EXPECT_EQ(bitmaptest::Rgb(alpha).convertToFormat(QImage::Format_Grayscale8), matte);
    const screen::Score score = screen::Judge(pic, bitmaptest::Rgb(keyed), matte);
    EXPECT_LT(score.matteError, 0.006);

    // A mask the picture had stays: the key only takes more away.
    ComPtr<IBitmap> masked = MakeBitmap(pic.rgb);
    QImage half(pic.rgb.size(), QImage::Format_RGB888);
    half.fill(Qt::black);
    // White in a mask means transparent, so the top half is hidden before keying. Only width * 3
    // bytes of each row are written, which leaves the padding at a scan line's end alone.
    for (int y = 0; y < half.height() / 2; ++y)
        std::memset(half.scanLine(y), 255, std::size_t(half.width()) * 3);
    ASSERT_EQ(masked->SetMask(MakeBitmap(half).get()), S_OK);
    ASSERT_EQ(masked.query<IBitmapKeyingSettings>()->SetKeyingSettings(text), S_OK);
    const int cx = pic.rgb.width() / 2, h = pic.rgb.height();
    EXPECT_EQ(AlphaAt(keyed, cx, h * 4 / 10), 255);  // the face
    EXPECT_EQ(AlphaAt(masked, cx, h * 4 / 10), 0);   // masked out before
    EXPECT_EQ(AlphaAt(masked, cx, h * 9 / 10), 255); // the shirt
}

TEST(BitmapKeying, RefusesTextItCannotReadAndKeepsThePicture)
{
    ComPtr<IBitmap> bitmap = MakeBitmap(bitmaptest::Pattern(20, 10));
    const QImage before = bitmap->ToImage();
    // A refusal arrives as a thrown ComError, not as a returned HRESULT, so the line after the
    // call runs only if the text was accepted. The error must name the keying interface but keep
    // the keyer's own code and source.
    try {
        bitmap.query<IBitmapKeyingSettings>()->SetKeyingSettings(Bstr::FromUtf8("keyer 1\nx\n"));
        ADD_FAILURE() << "accepted";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), keyer::KEYER_E_BADSETTINGS);
        EXPECT_EQ(e.Interface(), IBitmapKeyingSettings::iid);
        EXPECT_EQ(e.Source(), keyer::KeyerErrorSource);
    }
    EXPECT_EQ(bitmap->ToImage(), before);
    EXPECT_FALSE(bitmap->HasMask());
    // The fresh state keys nothing.
    ASSERT_EQ(bitmap.query<IBitmapKeyingSettings>()->SetKeyingSettings(Bstr::FromUtf8("")), S_OK);
    EXPECT_EQ(bitmap->ToImage(), before);
    EXPECT_FALSE(bitmap->HasMask());

    // A bitmap without a picture fails even with the empty text that a filled bitmap accepts, and
    // each error carries the id of the interface that was called.
    ComPtr<IBitmap> empty = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmaptest::ExpectEngineError(IBitmapKeyingSettings::iid, [&] {
        empty.query<IBitmapKeyingSettings>()->SetKeyingSettings(Bstr::FromUtf8(""));
    });
    QImage pixels;
    bitmaptest::ExpectEngineError(keyer::IKeyerImage::iid, [&] {
        empty.query<keyer::IKeyerImage>()->GetKeyerPixels(&pixels);
    });
    bitmaptest::ExpectEngineError(IBitmapKeyingOperations::iid, [&] {
        bitmap.query<IBitmapKeyingOperations>()->SetKeyingOperations(
            Bstr::FromUtf8(" 0 0 0 10 10"), Bstr::FromUtf8(""), std::nanf(""));
    });
}

TEST(BitmapKeying, RegionsFollowThePictureThroughItsTurn)
{
    // Left half screen, right half skin; keyed on the screen colour.
    const int w = 120, h = 80;
    QImage picture(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, x < w / 2 ? qRgb(40, 170, 70) : qRgb(220, 160, 130));
    keyer::KeySettings key;
    // The key is made from one sample, the exact green of the left half, so the skin half stays
    // opaque until a region clears it.
    keyer::ApplySample(key, keyer::OpSelectBackground, {{40 / 255.f, 170 / 255.f, 70 / 255.f}});
    const Bstr text = Bstr::FromUtf8(keyer::FormatKeySettings(key));
    // Protect the top-left quarter, clear an ellipse over the right half.
    const Bstr protect = Bstr::FromUtf8(FormatChromaKeyOperations({{0, {0, 0, 500, 500}}}));
    // Region corners are in thousandths of the picture: 500 to 1000 across and 0 to 1000 down is
    // the right half. The leading 1 makes an ellipse, where the 0 above makes a rectangle.
    const Bstr garbage = Bstr::FromUtf8(FormatChromaKeyOperations({{1, {500, 0, 1000, 1000}}}));

    struct Case
    {
        const char* name;
        float turns;
        // Where points of the unturned picture (fractions) land.
        std::function<QPointF(QPointF)> to;
    };
    // For the quarter turn, (0.25, 0.75) lands at (0.75, 0.75), which is pixel (60, 90) of the
    // turned 80 x 120 picture. Half a degree moves the points so little that they are left where
    // they were.
    const Case cases[] = {
        {"unturned", 0, [](QPointF p) { return p; }},
        {"a quarter turn", 0.25f, [](QPointF p) { return QPointF(p.y(), 1 - p.x()); }},
        {"half a degree back", -5 / 3600.f, [](QPointF p) { return p; }},
    };
    for (const Case& c : cases) {
        ComPtr<IBitmap> bitmap = MakeBitmap(picture);
        if (c.turns != 0) {
            ASSERT_EQ(bitmap->Rotate(c.turns), S_OK);
        }
        ASSERT_EQ(bitmap.query<IBitmapKeyingSettings>()->SetKeyingSettings(text), S_OK);
        // The angle handed over is one whole turn less than the real one, -0.75 for 0.25, and the
        // regions must still land in the same places: whole turns may not matter.
        const float angle = c.turns == 0 ? 0 : c.turns - 1;
        ASSERT_EQ(
            bitmap.query<IBitmapKeyingOperations>()->SetKeyingOperations(protect, garbage, angle),
            S_OK);
        const QImage out = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
        auto at = [&](double u, double v) {
            const QPointF p = c.to(QPointF(u, v));
            return out.pixel(int(p.x() * out.width()), int(p.y() * out.height()));
        };
        EXPECT_EQ(qAlpha(at(0.25, 0.25)), 255) << c.name; // protected screen
        EXPECT_EQ(qGreen(at(0.25, 0.25)), 170) << c.name; // with its own colour
        EXPECT_EQ(qAlpha(at(0.25, 0.75)), 0) << c.name;   // keyed screen
        EXPECT_EQ(qAlpha(at(0.75, 0.5)), 0) << c.name;    // cleared subject
        // The ellipse has its centre at (0.75, 0.5) and radii 0.25 and 0.5. For this point 0.88² +
        // 0.92² is about 1.62, more than 1, so it lies outside although it is within the ellipse's
        // bounding box.
        EXPECT_EQ(qAlpha(at(0.97, 0.04)), 255) << c.name; // subject outside the ellipse
    }

    // Over an unkeyed picture, protecting only makes opaque.
    ComPtr<IBitmap> plain = MakeBitmap(picture);
    // No settings were applied here, so the regions work without a key: (10, 10) lies in the
    // protected quarter and (90, 40) is the ellipse's centre.
    ASSERT_EQ(plain.query<IBitmapKeyingOperations>()->SetKeyingOperations(protect, garbage, 0),
              S_OK);
    EXPECT_EQ(AlphaAt(plain, 10, 10), 255);
    EXPECT_EQ(AlphaAt(plain, w * 3 / 4, h / 2), 0);
}

} // namespace
