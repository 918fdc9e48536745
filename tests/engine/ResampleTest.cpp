#include "engine/Resample.h"

#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace mzrImage;

namespace {

// A camera-like picture: shading, texture, hard edges and noise, so that a
// filter's phase or width shows in the result.
QImage Detailed(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    const int channels = format == QImage::Format_Grayscale8 ? 1 : 3;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double base = 120 + 70 * std::sin(x * 0.011) * std::cos(y * 0.017) +
                                25 * std::sin(x * 0.21 + y * 0.13) +
                                ((x / 37 + y / 53) % 2 ? 12 : -12) + noise(rng);
            for (int c = 0; c < channels; ++c)
                p[x * channels + c] =
                    std::uint8_t(std::clamp(std::lround(base + c * 18 - 18), 0L, 255L));
        }
    }
    return image;
}

// Only gentle shading, where a result off by one level shows as banding.
QImage Smooth(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    const int channels = format == QImage::Format_Grayscale8 ? 1 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                image.scanLine(y)[x * channels + c] = std::uint8_t(std::lround(
                    120 + 70 * std::sin(x * 4.0 / w) * std::cos(y * 6.0 / h) + c * 18 - 18));
    return image;
}

// One pass of Lanczos-3 widened by the scale, in doubles: the reference the
// resampler's staged reduction is held to.
std::vector<double> Reference(const QImage& src, int outW, int outH)
{
    const int channels = src.format() == QImage::Format_Grayscale8 ? 1 : 3;
    auto weights = [](int in, int out, int o, int& first) {
        const double scale = double(in) / out, widen = std::max(1.0, scale);
        const double centre = (o + 0.5) * scale - 0.5, radius = 3 * widen;
        first = std::max(0, int(std::ceil(centre - radius)));
        const int last = std::min(in - 1, int(std::floor(centre + radius)));
        std::vector<double> w;
        double sum = 0;
        for (int i = first; i <= last; ++i) {
            const double x = std::abs(i - centre) / widen;
            auto sinc = [](double t) {
                return t == 0 ? 1.0 : std::sin(t * std::numbers::pi) / (t * std::numbers::pi);
            };
            w.push_back(x < 3 ? sinc(x) * sinc(x / 3) : 0);
            sum += w.back();
        }
        for (double& v : w)
            v /= sum;
        return w;
    };
    std::vector<double> mid(std::size_t(outW) * src.height() * channels);
    std::vector<std::vector<double>> across(static_cast<std::size_t>(outW));
    std::vector<int> firsts(static_cast<std::size_t>(outW));
    for (int o = 0; o < outW; ++o)
        across[std::size_t(o)] = weights(src.width(), outW, o, firsts[std::size_t(o)]);
    for (int y = 0; y < src.height(); ++y)
        for (int o = 0; o < outW; ++o) {
            const int first = firsts[std::size_t(o)];
            const std::vector<double>& w = across[std::size_t(o)];
            for (int c = 0; c < channels; ++c) {
                double acc = 0;
                for (std::size_t k = 0; k < w.size(); ++k)
                    acc += w[k] * src.constScanLine(y)[(first + int(k)) * channels + c];
                mid[(std::size_t(y) * outW + o) * channels + c] = acc;
            }
        }
    std::vector<double> out(std::size_t(outW) * outH * channels);
    for (int o = 0; o < outH; ++o) {
        int first = 0;
        const std::vector<double> w = weights(src.height(), outH, o, first);
        for (int x = 0; x < outW * channels; ++x) {
            double acc = 0;
            for (std::size_t k = 0; k < w.size(); ++k)
                acc += w[k] * mid[std::size_t(first + int(k)) * outW * channels + x];
            out[std::size_t(o) * outW * channels + x] = std::clamp(acc, 0.0, 255.0);
        }
    }
    return out;
}

// A reduction of a Detailed (or Smooth) picture, named in a trace.
struct Case
{
    int inW, inH, outW, outH;
    QImage::Format format;
    bool smooth = false;

    QImage Source() const { return smooth ? Smooth(inW, inH, format) : Detailed(inW, inH, format); }
};

testing::Message Named(const Case& c)
{
    return testing::Message() << c.inW << "x" << c.inH << " to " << c.outW << "x" << c.outH;
}

TEST(ResampleTest, StagedReductionStaysWithinALevelOfOneLanczosPass)
{
    // Reductions by 6 (as a 24 MP photo to a page's hole), by uneven factors on
    // the two axes with cut-short edge blocks, by 4 exactly, by 8 and by 2.9
    // (a thumbnail after the decoder's own scaling), in colour and grey.
    // Smooth shading by 24 and 6 (boxed) and by 3.75 (not): there a rounding
    // to whole levels between the passes, which the short filter after the box
    // averages little, would set many pixels a level off the single pass
    // (6 to 20% of them); with the fraction kept, few are.
    for (const Case c : {Case{367, 245, 60, 40, QImage::Format_RGB888},
                         Case{367, 195, 48, 91, QImage::Format_RGB888},
                         Case{300, 228, 75, 57, QImage::Format_RGB888},
                         Case{375, 250, 128, 85, QImage::Format_RGB888},
                         Case{300, 150, 75, 37, QImage::Format_Grayscale8},
                         Case{517, 261, 64, 40, QImage::Format_Grayscale8},
                         Case{1536, 1024, 64, 43, QImage::Format_RGB888, true},
                         Case{1536, 1024, 64, 43, QImage::Format_Grayscale8, true},
                         Case{720, 480, 120, 80, QImage::Format_RGB888, true},
                         Case{600, 400, 160, 107, QImage::Format_RGB888, true}}) {
        SCOPED_TRACE(Named(c));
        const QImage src = c.Source();
        const QImage got = ResampleImage(src, c.outW, c.outH, ResampleFilter::Lanczos3);
        ASSERT_EQ(got.size(), QSize(c.outW, c.outH));
        ASSERT_EQ(got.format(), c.format);
        const std::vector<double> want = Reference(src, c.outW, c.outH);
        const int channels = c.format == QImage::Format_Grayscale8 ? 1 : 3;
        const int samples = c.outW * c.outH * channels;
        double sum = 0;
        int off = 0;
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW * channels; ++x) {
                const long d = std::abs(got.constScanLine(y)[x] -
                                        std::lround(want[std::size_t(y) * c.outW * channels + x]));
                sum += double(d);
                off += d != 0;
            }
        EXPECT_LE(sum / samples, 1.0);
        if (c.smooth)
            EXPECT_LE(off, 3 * samples / 100);
    }
}

TEST(ResampleTest, FlatPicturesStayFlatThroughEveryStage)
{
    // A flat picture reduced by several factors keeps its value exactly, the
    // cut-short blocks at the edges included.
    for (const QSize out : {QSize(13, 7), QSize(50, 33), QSize(1, 1)}) {
        QImage src(203, 101, QImage::Format_RGB888);
        src.fill(QColor(17, 140, 251));
        const QImage got = ResampleImage(src, out.width(), out.height(), ResampleFilter::Lanczos3);
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                ASSERT_EQ(got.pixel(x, y), qRgb(17, 140, 251)) << x << "," << y;
    }
}

TEST(ResampleTest, RowsResampledAsTheyArriveMatchTheWholePicture)
{
    // Another thread lets the rows in by bands of 7 while the resampler waits
    // for them; the result is the whole picture's, boxed and not.
    for (const Case c : {Case{367, 245, 60, 40, QImage::Format_RGB888},
                         Case{300, 200, 213, 142, QImage::Format_RGB888},
                         Case{517, 261, 64, 40, QImage::Format_Grayscale8},
                         Case{120, 90, 240, 180, QImage::Format_RGB888}}) {
        SCOPED_TRACE(Named(c));
        const QImage src = c.Source();
        QImage arriving(src.size(), src.format());
        arriving.fill(0);
        std::mutex lock;
        std::condition_variable moved;
        int rows = 0, highest = 0;
        std::thread writer([&] {
            for (int y = 0; y < c.inH;) {
                const int band = std::min(7, c.inH - y);
                for (int r = y; r < y + band; ++r)
                    std::memcpy(arriving.scanLine(r), src.constScanLine(r),
                                std::size_t(src.bytesPerLine()));
                const std::lock_guard guard(lock);
                rows = y += band;
                moved.notify_all();
            }
        });
        const QImage got = ResampleArrivingImage(std::as_const(arriving), c.outW, c.outH,
                                                 ResampleFilter::Lanczos3, [&](int n) {
                                                     std::unique_lock guard(lock);
                                                     highest = std::max(highest, n);
                                                     moved.wait(guard, [&] { return rows >= n; });
                                                     return true;
                                                 });
        writer.join();
        EXPECT_EQ(highest, c.inH);
        EXPECT_EQ(got, ResampleImage(src, c.outW, c.outH, ResampleFilter::Lanczos3));
    }
    // Rows that never come give no picture.
    const QImage src = Detailed(50, 40, QImage::Format_RGB888);
    EXPECT_TRUE(ResampleArrivingImage(src, 20, 16, ResampleFilter::Lanczos3, [](int n) {
                    return n < 10;
                }).isNull());
}

// Where a step from 40 to 200 stands along a row, to a fraction of a pixel:
// the row's length less the share of 200 its pixels hold. The middle of a
// ramp; unmoved by rounding to levels or by ringing either side.
double EdgeAt(const QImage& image, int y)
{
    double light = 0;
    for (int x = 0; x < image.width(); ++x)
        light += image.constScanLine(y)[x] - 40.0;
    return image.width() - light / 160;
}

TEST(ResampleTest, AnExtentShortOfTheLastPixelIsWhatTheResultCovers)
{
    // A picture 1001 x 601 rising from 40 to 200 over the 128 pixels about
    // x = 900, reduced by blocks of 8 (as a decoder scaling by an eighth):
    // 126 x 76 pixels, the last column standing for one of the picture's
    // pixels and the last row for one, so the picture covers 125.125 x
    // 75.125 of them. Resampled from that extent, the ramp's middle lands
    // where resampling the whole picture puts it; from the whole pixels it
    // would land a third of a pixel to the left.
    const int w = 1001, h = 601, k = 8;
    QImage whole(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            whole.scanLine(y)[x] = std::uint8_t(
                std::lround(std::clamp(120 + (x + 0.5 - 900) * 160 / 128, 40.0, 200.0)));
    QImage blocks((w + k - 1) / k, (h + k - 1) / k, QImage::Format_Grayscale8);
    for (int by = 0; by < blocks.height(); ++by)
        for (int bx = 0; bx < blocks.width(); ++bx) {
            int sum = 0, n = 0;
            for (int y = by * k; y < std::min(h, by * k + k); ++y)
                for (int x = bx * k; x < std::min(w, bx * k + k); ++x, ++n)
                    sum += whole.scanLine(y)[x];
            blocks.scanLine(by)[bx] = std::uint8_t((sum + n / 2) / n);
        }
    const QSizeF extent(double(w) / k, double(h) / k);
    for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Triangle})
        for (const QSize out : {QSize(50, 30), QSize(120, 72), QSize(126, 76)}) {
            SCOPED_TRACE(testing::Message()
                         << out.width() << "x" << out.height() << " filter " << int(filter));
            const QImage got = ResampleImage(blocks, out.width(), out.height(), filter, {}, extent);
            const QImage want = ResampleImage(whole, out.width(), out.height(), filter);
            EXPECT_NEAR(EdgeAt(got, out.height() / 2), EdgeAt(want, out.height() / 2), 0.05);
            // As the rows arrive, the same.
            EXPECT_EQ(
                ResampleArrivingImage(
                    blocks, out.width(), out.height(), filter, [](int) { return true; }, extent),
                got);
        }
    // An extent of whole pixels changes nothing; one that is not within the
    // last pixel is refused.
    const QImage detailed = Detailed(157, 91, QImage::Format_RGB888);
    EXPECT_EQ(ResampleImage(detailed, 60, 35, ResampleFilter::Lanczos3, {}, QSizeF(157, 91)),
              ResampleImage(detailed, 60, 35, ResampleFilter::Lanczos3));
    for (const QSizeF bad : {QSizeF(156, 91), QSizeF(157, 91.5), QSizeF(157.5, 91)})
        EXPECT_THROW(ResampleImage(detailed, 60, 35, ResampleFilter::Lanczos3, {}, bad), ComError);
}

TEST(ResampleTest, SameSizeGivesTheSourcePixelsInABufferOfItsOwn)
{
    // At the source's own size both filters give every pixel back as it is;
    // the result keeps them when the source's borrowed rows (as a cut of a
    // larger picture shares them) change or go.
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8})
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Triangle}) {
            SCOPED_TRACE(testing::Message()
                         << "format " << int(format) << " filter " << int(filter));
            const QImage whole = Detailed(157, 91, format);
            std::vector<std::uint8_t> rows(std::size_t(whole.bytesPerLine()) * whole.height());
            std::memcpy(rows.data(), whole.constBits(), rows.size());
            const QImage borrowed(rows.data(), whole.width(), whole.height(), whole.bytesPerLine(),
                                  format);
            const QImage got = ResampleImage(borrowed, 157, 91, filter);
            std::fill(rows.begin(), rows.end(), std::uint8_t(0));
            ASSERT_EQ(got.format(), format);
            ASSERT_EQ(got.size(), whole.size());
            const int row = whole.width() * (format == QImage::Format_Grayscale8 ? 1 : 3);
            for (int y = 0; y < got.height(); ++y)
                ASSERT_EQ(
                    std::memcmp(got.constScanLine(y), whole.constScanLine(y), std::size_t(row)), 0)
                    << "row " << y;
        }
}

} // namespace
