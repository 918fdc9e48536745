#include "engine/BitmapData.h"
#include "engine/PixelBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include <sys/resource.h>

using namespace mzrImage;

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A picture of the size with every byte written, as a decoder writes it.
QImage Filled(int width, int height)
{
    QImage image = NewRgbImage(width, height);
    for (int y = 0; y < height; ++y)
        std::memset(image.scanLine(y), y & 0xFF, std::size_t(image.bytesPerLine()));
    return image;
}

} // namespace

// A folder of camera files of several sizes, read one after another: once
// the largest picture's buffer is kept, smaller and larger pictures in any
// order take its pages (a part of it, or all of it grown) and the kernel
// clears no fresh ones, and what is given back is joined again, so nothing
// is kept twice or lost from the count.
TEST(PixelBuffers, PicturesOfChangingSizesReuseTheKeptPages)
{
    TrimPixelBuffers(0, 0);
    ASSERT_EQ(KeptPixelBufferBytes(), 0u);
    const std::size_t largest = RgbImageBytes(4000, 3000);
    Filled(4000, 3000);
    ASSERT_EQ(KeptPixelBufferBytes(), largest);

    const std::vector<std::pair<int, int>> sizes = {{1000, 3000}, {2000, 3000}, {4000, 3000},
                                                    {3000, 3000}, {1000, 1000}, {4000, 3000}};
    const long before = MinorFaults();
    for (const auto& [w, h] : sizes) {
        const QImage picture = Filled(w, h);
        EXPECT_LE(KeptPixelBufferBytes() + RgbImageBytes(w, h), largest) << w << " x " << h;
    }
    // Two pictures at once share the range too.
    {
        const QImage a = Filled(2000, 3000), b = Filled(1500, 3000);
    }
    // A few faults of the test's own bookkeeping at most; a fresh buffer of
    // the smallest picture here would be at least one a large page.
    EXPECT_LT(MinorFaults() - before, 3) << "pictures took fresh pages";
    EXPECT_EQ(KeptPixelBufferBytes(), largest);

    // Larger than anything kept: the kept range grows into it.
    const std::size_t grown = RgbImageBytes(5000, 3000);
    {
        const QImage picture = Filled(5000, 3000);
        EXPECT_EQ(KeptPixelBufferBytes(), 0u);
    }
    EXPECT_EQ(KeptPixelBufferBytes(), grown);
    TrimPixelBuffers(0, 0);
    EXPECT_EQ(KeptPixelBufferBytes(), 0u);
}

// What a bounded piece of work keeps idle beside its next picture: a kept
// range larger than that picture keeps only the part the picture takes.
TEST(PixelBuffers, TrimKeepsOnlyThePartTheNextPictureTakes)
{
    TrimPixelBuffers(0, 0);
    Filled(4000, 3000);
    const std::size_t next = RgbImageBytes(1000, 1000);
    TrimPixelBuffers(0, next);
    EXPECT_GE(KeptPixelBufferBytes(), next);
    EXPECT_LT(KeptPixelBufferBytes(), next + (std::size_t(2) << 20));
    const long before = MinorFaults();
    Filled(1000, 1000);
    EXPECT_LT(MinorFaults() - before, 3) << "the part kept was not the next picture's";
    TrimPixelBuffers(0, 0);
}
