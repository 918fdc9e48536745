// The colour profile in encoded files: the bitmap's profile reaches the files
// that carry one, and bytes that cannot take one are left alone.
#include "engine/IccEmbedding.h"

#include "IccTestProfiles.h"
#include "TestSupport.h"
#include "engine/Bitmap.h"
#include "engine/EngineObject.h"
#include "engine/ImageCodec.h"

#include <gtest/gtest.h>

using namespace mzrImage;

namespace {

// Saves one bitmap in several formats and reads the profile back from each file. The expected
// value is either the exact profile bytes or an empty vector, so a changed profile fails as well
// as a missing one.
TEST(IccEmbedding, TheBitmapsProfileReachesItsSavedFilesButNotGreyOnes)
{
    testsupport::TempDir dir;
    const std::vector<std::uint8_t> srgb = icctest::TakeProfileBytes(cmsCreate_sRGBProfile());
    auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    ASSERT_EQ(bitmap->CreateBlank(30, 20), S_OK);
    ASSERT_EQ(bitmap.as<IBitmapColorProfile>()->SetColorProfile(srgb), S_OK);
    // The format number and the bit depth decide together: format 10 carries the profile at 24
    // bits but not at 8, where the pixels are grey and an RGB profile does not describe them.
    const struct
    {
        std::int32_t format;
        std::int32_t bits;
        const char* name;
        bool carries;
    } cases[] = {
        {10, 24, "a.jpg", true}, {75, 24, "a.png", true}, {3, 24, "a.tif", true},
        {10, 8, "g.jpg", false}, {4, 24, "a.tga", false}, {1, 24, "a.pcx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_EQ(bitmap->SaveFile(Bstr::FromUtf8(path), c.format, c.bits, 0), S_OK);
        EXPECT_EQ(icctest::EmbeddedProfileOf(path), c.carries ? srgb : std::vector<std::uint8_t>());
    }
    // Initialising forgets it.
    bitmap->Initialize(nullptr);
    // The bitmap needs pixels again before it can be saved, and making them must not bring the old
    // profile back.
    ASSERT_EQ(bitmap->CreateBlank(30, 20), S_OK);
    ASSERT_EQ(bitmap->SaveFile(Bstr::FromUtf8(dir.file("b.png")), 75, 24, 0), S_OK);
    EXPECT_TRUE(icctest::EmbeddedProfileOf(dir.file("b.png")).empty());
}

TEST(IccEmbedding, BytesThatCannotTakeAProfileAreLeftAlone)
{
    const std::vector<std::uint8_t> srgb = icctest::TakeProfileBytes(cmsCreate_sRGBProfile());
    BitmapData data;
    data.rgb = NewRgbImage(4, 4);
    data.rgb.fill(Qt::blue);
    // These bytes already hold a profile because srgb was passed to the encoder. An empty result
    // from WithIccProfile means that nothing was embedded.
    const std::vector<std::uint8_t> png = EncodeImage(data, 75, 24, 0, srgb);
    EXPECT_TRUE(WithIccProfile(png, srgb).empty()) << "a PNG with a profile";
    const std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0};
    EXPECT_TRUE(WithIccProfile(bmp, srgb).empty());
    // The eight signature bytes are right, but the chunk length says 99 and no bytes follow. The
    // length must be checked against the data before it is used to step forward.
    const std::vector<std::uint8_t> damaged = {0x89, 'P',  'N', 'G', 0x0D, 0x0A,
                                               0x1A, 0x0A, 0,   0,   0,    99};
    EXPECT_TRUE(WithIccProfile(damaged, srgb).empty()) << "a damaged chunk length";
    // A profile larger than 255 JPEG segments hold is refused, not cut.
    const std::vector<std::uint8_t> huge(256 * 65519, 1);
    EXPECT_THROW(EncodeImage(data, 10, 24, 0, huge), ComError);
}

} // namespace
