/*
 * Changes the pixels of a picture held as a colour plane of three bytes a pixel and an optional
 * alpha plane of one. Operations that change the geometry run the same helper over both planes,
 * with the channel count as template argument, so that colour and alpha stay aligned. Flips,
 * sharpening, saturation and the colour key write into the images they are given, while turns and
 * cut-outs build new ones. Parameters are checked before pixels are touched, so a thrown error
 * leaves the picture as it was. Nothing is kept between calls.
 */
#include "engine/RasterOps.h"

#include "engine/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace mzrImage {

namespace {

// Swaps whole pixels from both ends towards the middle, keeping the channel order inside each; the
// middle pixel of an odd width stays. A null image has no rows and passes through.
template <int Channels>
void MirrorRows(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int a = 0, b = image.width() - 1; a < b; ++a, --b)
            for (int c = 0; c < Channels; ++c)
                std::swap(row[a * Channels + c], row[b * Channels + c]);
    }
}

void FlipRows(QImage& image)
{
    // One row's bytes, padding included, so the three copies below can exchange two rows without
    // further allocation.
    std::vector<std::uint8_t> tmp(static_cast<std::size_t>(image.bytesPerLine()));
    for (int a = 0, b = image.height() - 1; a < b; ++a, --b) {
        std::uint8_t* ra = image.scanLine(a);
        std::uint8_t* rb = image.scanLine(b);
        std::copy_n(ra, tmp.size(), tmp.data());
        std::copy_n(rb, tmp.size(), ra);
        std::copy_n(tmp.data(), tmp.size(), rb);
    }
}

// One counter-clockwise quarter turn: the new pixel (x, y) is the old
// (w - 1 - y, x).
template <int Channels>
QImage QuarterTurn(const QImage& src)
{
    const int w = src.width(), h = src.height();
    // Width and height change places. A picture 3 wide and 2 high becomes 2 wide and 3 high, and
    // its top-right pixel (2, 0) lands at (0, 0).
    QImage dst = Channels == 3 ? NewRgbImage(h, w) : NewGreyImage(h, w);
    for (int y = 0; y < w; ++y) {
        std::uint8_t* d = dst.scanLine(y);
        const int sx = w - 1 - y;
        for (int x = 0; x < h; ++x) {
            const std::uint8_t* s = src.constScanLine(x) + sx * Channels;
            for (int c = 0; c < Channels; ++c)
                d[x * Channels + c] = s[c];
        }
    }
    return dst;
}

// The weight of a source pixel at distance x from the sampled point. Halfway between pixels the
// four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1, so flat areas keep
// their level.
double Cubic(double x)
{
    // Catmull-Rom.
    x = std::abs(x);
    if (x < 1)
        return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2)
        return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// Works backwards: each destination pixel looks up its point in the source, so the turned picture
// has no holes. Both images are turned about their centres, and the destination must already have
// its final size.
template <int Channels>
void TurnPlane(const QImage& src, QImage& dst, double cosA, double sinA, std::uint8_t fill)
{
    const double cxs = src.width() / 2.0, cys = src.height() / 2.0;
    const double cxd = dst.width() / 2.0, cyd = dst.height() / 2.0;
    ParallelRows(dst.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* d = dst.scanLine(y);
            for (int x = 0; x < dst.width(); ++x) {
                // Counter-clockwise on screen (y down): the source point is the
                // destination turned clockwise.
                const double dx = x + 0.5 - cxd, dy = y + 0.5 - cyd;
                // The closing -0.5 puts pixel centres at whole numbers. For a quarter turn of a
                // picture 4 wide, row 0 has dy = -1.5, which gives sx = 1.5 + 2 - 0.5 = 3, the
                // last column, as in QuarterTurn.
                const double sx = cosA * dx - sinA * dy + cxs - 0.5;
                const double sy = sinA * dx + cosA * dy + cys - 0.5;
                // Half a pixel beyond the outermost centres is the picture's true edge; points
                // past it get the fill.
                if (sx < -0.5 || sy < -0.5 || sx > src.width() - 0.5 || sy > src.height() - 0.5) {
                    for (int c = 0; c < Channels; ++c)
                        d[x * Channels + c] = fill;
                    continue;
                }
                const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
                const double fx = sx - ix, fy = sy - iy;
                double wx[4], wy[4];
                for (int k = 0; k < 4; ++k) {
                    wx[k] = Cubic(fx - (k - 1));
                    wy[k] = Cubic(fy - (k - 1));
                }
                double acc[Channels] = {};
                for (int j = 0; j < 4; ++j) {
                    // Near the edge the four-by-four neighbourhood leaves the picture, so the edge
                    // pixels are repeated.
                    const int yy = std::clamp(iy + j - 1, 0, src.height() - 1);
                    const std::uint8_t* row = src.constScanLine(yy);
                    for (int i = 0; i < 4; ++i) {
                        const int xx = std::clamp(ix + i - 1, 0, src.width() - 1);
                        const double wgt = wx[i] * wy[j];
                        for (int c = 0; c < Channels; ++c)
                            acc[c] += wgt * row[xx * Channels + c];
                    }
                }
                // The negative weights can overshoot at sharp edges; without the clamp the byte
                // would wrap around.
                for (int c = 0; c < Channels; ++c)
                    d[x * Channels + c] = std::uint8_t(std::clamp(std::lround(acc[c]), 0L, 255L));
            }
        }
    });
}

// Copies row by row, since the two images' rows may differ in length. The rectangle must already
// lie inside the picture; CutOut clips it first.
QImage CopyRect(const QImage& src, const Rect& r)
{
    QImage dst = src.format() == QImage::Format_Grayscale8 ? NewGreyImage(r.Width(), r.Height())
                                                           : NewRgbImage(r.Width(), r.Height());
    const int bpp = src.format() == QImage::Format_Grayscale8 ? 1 : 3;
    for (int y = 0; y < r.Height(); ++y)
        std::copy_n(src.constScanLine(r.top + y) + r.left * bpp, std::size_t(r.Width() * bpp),
                    dst.scanLine(y));
    return dst;
}

} // namespace

void FlipHorizontal(BitmapData& data)
{
    MirrorRows<3>(data.rgb);
    if (!data.alpha.isNull())
        MirrorRows<1>(data.alpha);
}

void FlipVertical(BitmapData& data)
{
    FlipRows(data.rgb);
    if (!data.alpha.isNull())
        FlipRows(data.alpha);
}

void RotateQuarters(BitmapData& data, int quarters)
{
    // The remainder keeps the sign in C++, hence the second step: -1 becomes 3, one clockwise
    // turn, and 5 becomes 1.
    quarters = ((quarters % 4) + 4) % 4;
    if (data.IsEmpty() || quarters == 0)
        return;
    // A half turn equals both flips, needs no new image and leaves the resolutions in place.
    if (quarters == 2) {
        FlipHorizontal(data);
        FlipVertical(data);
        return;
    }
    for (int i = 0; i < quarters; ++i) {
        data.rgb = QuarterTurn<3>(data.rgb);
        if (!data.alpha.isNull())
            data.alpha = QuarterTurn<1>(data.alpha);
    }
    // Only one or three quarters get here, and both exchange the axes, so one swap is right for
    // either.
    std::swap(data.dpiX, data.dpiY);
}

void RotateFree(BitmapData& data, double turns)
{
    if (data.IsEmpty())
        return;
    const double a = turns * 2 * std::numbers::pi;
    const double cosA = std::cos(a), sinA = std::sin(a);
    const double w = data.rgb.width(), h = data.rgb.height();
    // The bounding box of the turned picture. The small subtraction absorbs rounding noise in the
    // sine and cosine, which could otherwise add an empty column or row at exact quarter turns.
    const int nw = std::max(1, int(std::ceil(std::abs(w * cosA) + std::abs(h * sinA) - 1e-6)));
    const int nh = std::max(1, int(std::ceil(std::abs(w * sinA) + std::abs(h * cosA) - 1e-6)));
    QImage rgb = NewRgbImage(nw, nh);
    TurnPlane<3>(data.rgb, rgb, cosA, sinA, 255);
    if (!data.alpha.isNull()) {
        QImage alpha = NewGreyImage(nw, nh);
        // Fill 0 makes the new corners transparent; a picture without alpha gets none and shows
        // them white.
        TurnPlane<1>(data.alpha, alpha, cosA, sinA, 0);
        data.alpha = alpha;
    }
    data.rgb = rgb;
}

BitmapData CutOut(const BitmapData& data, const Rect& rect)
{
    // Right and bottom are exclusive. In a picture 100 wide, a rectangle from -10 to 30 is cut to
    // 0 to 30; one wholly outside ends up empty and is refused below.
    const Rect r{std::max(rect.left, 0), std::max(rect.top, 0),
                 std::min(rect.right, data.rgb.width()), std::min(rect.bottom, data.rgb.height())};
    if (data.IsEmpty() || r.IsRectEmpty())
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The rectangle lies outside the picture");
    BitmapData out;
    out.rgb = CopyRect(data.rgb, r);
    if (!data.alpha.isNull())
        out.alpha = CopyRect(data.alpha, r);
    // The transparent colour and the resolutions go along, so the part shows as it did in the
    // whole.
    out.transparent = data.transparent;
    out.dpiX = data.dpiX;
    out.dpiY = data.dpiY;
    return out;
}

void Sharpen(QImage& rgb, int kernel, int strength)
{
    if (kernel != 3 && kernel != 5 && kernel != 7)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The sharpening kernel is 3, 5 or 7");
    if (strength < 0 || strength > 500)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The sharpening strength is 0 to 500");
    if (rgb.isNull() || strength == 0)
        return;
    // Unsharp masking: add back the difference to a box-blurred copy.
    const int r = kernel / 2, w = rgb.width(), h = rgb.height();
    // Neighbouring rows are read after their own results may have been written, also by other
    // threads, so the blur must come from an untouched copy.
    const QImage src = rgb.copy();
    std::vector<int> rowSum(std::size_t(w) * 3);
    ParallelRows(h, [&](int y0, int y1) {
        std::vector<int> col(std::size_t(w) * 3);
        for (int y = y0; y < y1; ++y) {
            std::fill(col.begin(), col.end(), 0);
            int n = 0;
            // Sums each column over the rows of the box that exist; n counts them, fewer than the
            // kernel at the top and bottom.
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy, ++n) {
                const std::uint8_t* s = src.constScanLine(yy);
                for (std::size_t i = 0; i < col.size(); ++i)
                    col[i] += s[i];
            }
            const std::uint8_t* s = src.constScanLine(y);
            std::uint8_t* d = rgb.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const int x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
                // The box shrinks at the borders instead of reading outside: with kernel 3 a
                // corner averages 2 x 2 = 4 pixels.
                const int count = (x1 - x0 + 1) * n;
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int xx = x0; xx <= x1; ++xx)
                        sum += col[std::size_t(xx * 3 + c)];
                    const int p = s[x * 3 + c];
                    const int blur = (sum + count / 2) / count;
                    // Strength is a percentage of the difference: p = 100, blur = 90 and strength
                    // 150 give 100 + 15 = 115. Flat areas have no difference and stay.
                    d[x * 3 + c] =
                        std::uint8_t(std::clamp(p + (p - blur) * strength / 100, 0, 255));
                }
            }
        }
    });
}

void Saturate(QImage& rgb, float factor)
{
    if (!std::isfinite(factor) || factor < 0 || factor > 10)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The saturation factor is 0 to 10");
    // Fixed point with 10 fraction bits: 1024 leaves colours unchanged and 0 leaves only the grey
    // level. At factor 1.5, a channel of 200 over grey 100 becomes 100 + (100 * 1536 >> 10) = 250.
    const int f = int(std::lround(factor * 1024));
    for (int y = 0; y < rgb.height(); ++y) {
        std::uint8_t* p = rgb.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3) {
            // Taken before the channels are overwritten, as all three move away from or towards
            // the same grey.
            const int l = Luma(p);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp(l + (((p[c] - l) * f) >> 10), 0, 255));
        }
    }
}

void ApplyColorKey(BitmapData& data, const ColorKeyValues& key)
{
    if (data.IsEmpty())
        return;
    if (!std::isfinite(key.hue) || !std::isfinite(key.range1) || !std::isfinite(key.range2) ||
        key.range1 < 0 || key.range2 < 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The colour key's values are out of range");
    // Remembered before the plane is made, because a new plane holds no alpha to combine with.
    const bool had = !data.alpha.isNull();
    if (!had)
        data.alpha = NewGreyImage(data.rgb.width(), data.rgb.height());
    // Hues are in turns, so whole turns are dropped: 1.25 and -0.75 both mean 0.25.
    const double hue = key.hue - std::floor(key.hue);
    for (int y = 0; y < data.rgb.height(); ++y) {
        const std::uint8_t* p = data.rgb.constScanLine(y);
        std::uint8_t* a = data.alpha.scanLine(y);
        for (int x = 0; x < data.rgb.width(); ++x, p += 3) {
            const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
            int alpha = 255;
            const double value = mx / 255.0;
            const double sat = mx ? double(mx - mn) / mx : 0;
            // Greys have no hue and would divide by zero below; they stay opaque, as do pixels
            // under either minimum.
            if (mx != mn && sat >= key.minSaturation && value >= key.minValue) {
                double h;
                const double d = mx - mn;
                if (mx == p[0])
                    h = (p[1] - p[2]) / d;
                else if (mx == p[1])
                    h = 2 + (p[2] - p[0]) / d;
                else
                    h = 4 + (p[0] - p[1]) / d;
                h /= 6;
                // Reds leaning to magenta come out negative and wrap: (255, 0, 51) gives -0.2 / 6,
                // which becomes about 0.967.
                h -= std::floor(h);
                double dist = std::abs(h - hue);
                // The shorter way round the colour circle: hues 0.95 and 0.05 are 0.1 apart, not
                // 0.9.
                dist = std::min(dist, 1 - dist);
                // Fully transparent within range1, then a linear rise to opaque across range2.
                // With range1 0.1 and range2 0.2, a distance of 0.15 gives 255 * 0.25, rounded to
                // 64.
                if (dist <= key.range1)
                    alpha = 0;
                else if (key.range2 > 0 && dist < key.range1 + key.range2)
                    alpha = int(std::lround(255 * (dist - key.range1) / key.range2));
            }
            // Taking the lower value lets keys be applied one after another without making a pixel
            // more opaque again.
            a[x] = std::uint8_t(had ? std::min<int>(a[x], alpha) : alpha);
        }
    }
}

// The renderer uses this to read masks, where white means transparent, as one level per pixel.
QImage GreyLevels(const QImage& rgb)
{
    QImage grey = NewGreyImage(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const std::uint8_t* s = rgb.constScanLine(y);
        std::uint8_t* d = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x, s += 3)
            d[x] = Luma(s);
    }
    return grey;
}

// Repeats each level in three channels, for code that expects three bytes a pixel; the input stays
// unchanged.
QImage RgbOfGrey(const QImage& grey)
{
    QImage rgb = NewRgbImage(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* s = grey.constScanLine(y);
        std::uint8_t* d = rgb.scanLine(y);
        for (int x = 0; x < grey.width(); ++x, d += 3)
            d[0] = d[1] = d[2] = s[x];
    }
    return rgb;
}

} // namespace mzrImage
