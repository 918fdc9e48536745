// A large picture's JPEG coded in bands: one valid baseline file whose pixels
// are exactly those of one pass of TurboJPEG over the whole picture.
#include "engine/JpegBands.h"

#include "engine/Bitmap.h"
#include "engine/BitmapData.h"
#include "engine/ImageCodec.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace mzrImage;

namespace {

// Texture, edges and noise: every coefficient of a block has work to do.
QImage Busy(int width, int height, bool grey, unsigned seed)
{
    // The two formats that EncodeJpegInBands is expected to accept below.
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::mt19937 rng(seed);
    const int channels = grey ? 1 : 3;
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes: 61 RGB
        // pixels are 183 bytes in a row of 184.
        std::uint8_t* p = image.scanLine(y);
        // Values run from 60 to 180 + 39 + 12 = 231, so the cast to a byte never wraps.
        for (int x = 0; x < width * channels; ++x)
            p[x] = std::uint8_t(((x / 7 + y / 5) % 2 ? 180 : 60) + int(rng() % 40) + y % 13);
    }
    return image;
}

// The reference for the banded coder: the same picture, subsampling and quality in one call. Empty
// when the coder fails.
std::vector<std::uint8_t> OnePass(const QImage& image, int subsampling, int quality)
{
    tjhandle tj = tjInitCompress();
    // With a null buffer TurboJPEG allocates the output itself, so it is copied out and then
    // released with tjFree.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const int failed =
        tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                    grey ? TJPF_GRAY : TJPF_RGB, &buffer, &size, subsampling, quality, 0);
    tjDestroy(tj);
    std::vector<std::uint8_t> out;
    if (!failed)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

// The decoded pixels; empty when the decoder fails or warns (a restart
// marker out of turn is a warning).
std::vector<std::uint8_t> Decoded(const std::vector<std::uint8_t>& jpeg, bool grey, int width,
                                  int height)
{
    tjhandle tj = tjInitDecompress();
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * (grey ? 1 : 3));
    // A pitch of 0 means rows without padding, which matches the size of pixels.
    const int failed = tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), width, 0, height,
                                     grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_STOPONWARNING);
    tjDestroy(tj);
    return failed ? std::vector<std::uint8_t>() : pixels;
}

// Counts FF D0 to FF D7. Within coded picture data a plain FF byte is followed by 00, so it is not
// taken for a marker.
std::size_t RestartMarkers(const std::vector<std::uint8_t>& jpeg)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        count += jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7;
    return count;
}

TEST(JpegBands, DecodeToExactlyTheOnePassPixels)
{
    // The band counts agree with bands of 32 MCU rows. At 4:4:4 an MCU is 8 rows high, so 2600
    // rows are 325 MCU rows and 11 bands; at 4:2:0 it is 16 high, so 5001 rows are 313 and 10
    // bands. The wide picture has 2125 MCUs in a row: 30 rows make 63750, but 31 would pass 65535,
    // so 481 pixel rows need 3 bands of at most 240.
    const struct
    {
        const char* name;
        int width, height;
        bool grey;
        int subsampling, quality;
        int bands;
    } cases[] = {
        // More than eight bands: the restart markers' numbers wrap.
        {"colour 4:4:4, a short last band", 61, 2600, false, TJSAMP_444, 90, 11},
        {"colour 4:2:0, rows beyond whole MCUs", 45, 5001, false, TJSAMP_420, 75, 10},
        {"grey", 70, 600, true, TJSAMP_GRAY, 85, 3},
        {"accurate transform at high quality", 33, 520, false, TJSAMP_444, 97, 3},
        // So wide that a band has fewer MCU rows: the restart interval
        // stays within its 16 bits.
        {"very wide", 17000, 481, false, TJSAMP_444, 90, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Busy(c.width, c.height, c.grey, unsigned(c.width));
        const std::vector<std::uint8_t> banded = EncodeJpegInBands(image, c.subsampling, c.quality);
        ASSERT_FALSE(banded.empty());
        // One marker stands between two bands and none after the last. Eleven bands have ten
        // markers, numbered 0 to 7 and then 0 and 1.
        EXPECT_EQ(RestartMarkers(banded), std::size_t(c.bands - 1));
        int width = 0, height = 0, subsampling = -1, space = 0;
        tjhandle tj = tjInitDecompress();
        ASSERT_EQ(tjDecompressHeader3(tj, banded.data(), banded.size(), &width, &height,
                                      &subsampling, &space),
                  0);
        tjDestroy(tj);
        EXPECT_EQ(width, c.width);
        // The header must give the height of the whole picture, not that of a band.
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(subsampling, c.subsampling);
        const std::vector<std::uint8_t> pixels = Decoded(banded, c.grey, c.width, c.height);
        // Decoded is empty on failure, so without this check two failed decodes would compare as
        // equal.
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(pixels ==
                    Decoded(OnePass(image, c.subsampling, c.quality), c.grey, c.width, c.height));
    }
}

TEST(JpegBands, SmallOrOtherPicturesAreLeftToOnePass)
{
    // An empty result tells the caller to code in one pass. This picture and the next fit in a
    // single band: 256 rows at 4:4:4 and 511 at 4:2:0, where a band has 512.
    EXPECT_TRUE(EncodeJpegInBands(Busy(300, 256, false, 1), TJSAMP_444, 90).empty());
    EXPECT_TRUE(EncodeJpegInBands(Busy(40, 511, false, 1), TJSAMP_420, 90).empty());
    // 600 rows are enough for bands, so here the refusal comes from grey pixels paired with a
    // colour subsampling, and in the next check from the 32-bit pixel format.
    EXPECT_TRUE(EncodeJpegInBands(Busy(40, 600, true, 1), TJSAMP_444, 90).empty());
    EXPECT_TRUE(EncodeJpegInBands(Busy(40, 600, false, 1).convertToFormat(QImage::Format_RGB32),
                                  TJSAMP_444, 90)
                    .empty());
}

TEST(JpegBands, TheSavedFileKeepsItsDensity)
{
    BitmapData data;
    data.rgb = Busy(50, 900, false, 3);
    // Different values, so that a swap of the two directions would show.
    data.dpiX = 300;
    data.dpiY = 150;
    const std::vector<std::uint8_t> jpeg = EncodeImage(data, FormatJPEG, 24, 90);
    // Makes sure that EncodeImage took the banded way; otherwise the density checks would say
    // nothing about it.
    ASSERT_GT(RestartMarkers(jpeg), 0u);
    const BitmapData read = DecodeImage(jpeg);
    // Only the size is compared, as JPEG does not keep pixels exactly.
    EXPECT_EQ(read.rgb.size(), data.rgb.size());
    EXPECT_DOUBLE_EQ(read.dpiX, 300);
    EXPECT_DOUBLE_EQ(read.dpiY, 150);
}

} // namespace
