#include "engine/Resample.h"

#include "platform/sync/ParallelRows.h"

#include "engine/BitmapData.h"
#include "engine/EngineObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mzrImage {

namespace {

constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;

double Sinc(double x)
{
    if (x == 0)
        return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double FilterValue(ResampleFilter filter, double x)
{
    x = std::abs(x);
    if (filter == ResampleFilter::Triangle)
        return x < 1 ? 1 - x : 0;
    return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

double FilterRadius(ResampleFilter filter)
{
    return filter == ResampleFilter::Triangle ? 1 : 3;
}

// For each output position, the first input position and the fixed-point
// weights of the inputs from there on. `extent` is the length of the input in
// its own pixels (in, or less when the last input pixel stands for part of
// one: the remainder of a box reduction).
struct Contributions
{
    std::vector<int> start;
    std::vector<int> count;
    int stride = 0;
    std::vector<std::int16_t> weights; // stride per output

    Contributions(int in, int out, ResampleFilter filter)
        : Contributions(in, double(in), out, filter)
    {
    }

    Contributions(int in, double extent, int out, ResampleFilter filter)
    {
        const double scale = extent / out;
        const double widen = std::max(1.0, scale);
        const double radius = FilterRadius(filter) * widen;
        stride = int(std::ceil(radius)) * 2 + 2;
        start.resize(std::size_t(out));
        count.resize(std::size_t(out));
        weights.assign(std::size_t(out) * std::size_t(stride), 0);
        std::vector<double> w(static_cast<std::size_t>(stride));
        for (int o = 0; o < out; ++o) {
            const double center = (o + 0.5) * scale - 0.5;
            int first = int(std::ceil(center - radius));
            int last = int(std::floor(center + radius));
            first = std::max(first, 0);
            last = std::min(last, in - 1);
            if (last - first + 1 > stride)
                last = first + stride - 1;
            double sum = 0;
            for (int i = first; i <= last; ++i)
                sum += w[std::size_t(i - first)] = FilterValue(filter, (i - center) / widen);
            if (sum == 0) { // tiny filters between samples: take the nearest
                first = last = std::clamp(int(std::lround(center)), 0, in - 1);
                w[0] = sum = 1;
            }
            std::int16_t* dst = &weights[std::size_t(o) * std::size_t(stride)];
            int total = 0, biggest = 0;
            for (int i = first; i <= last; ++i) {
                const int k = i - first;
                dst[k] = std::int16_t(std::lround(w[std::size_t(k)] / sum * WeightOne));
                total += dst[k];
                if (std::abs(dst[k]) > std::abs(dst[biggest]))
                    biggest = k;
            }
            dst[biggest] = std::int16_t(dst[biggest] + (WeightOne - total));
            start[std::size_t(o)] = first;
            count[std::size_t(o)] = last - first + 1;
        }
    }
};

// A sample between the two passes (and a grey sample before the first):
// a level with MidBits bits of fraction. The filter after a box is short and
// averages little of the rounding before it, so rounding to whole levels there
// would leave a smooth picture's pixels a level off the single pass in great
// numbers; with the fraction the result stays the single pass's. Fixed-point
// weights times these samples, summed, stay well within an int.
using Mid = std::int16_t;
constexpr int MidBits = 6;
constexpr int MidOne = 1 << MidBits;
constexpr int MidMax = 255 * MidOne;

// A sum of weights times samples with `fraction` bits of fraction: the Mid.
template <int Fraction>
inline Mid ClampMid(int v)
{
    constexpr int Shift = WeightBits + Fraction - MidBits;
    v = (v + (1 << (Shift - 1))) >> Shift;
    return Mid(std::clamp(v, 0, MidMax));
}

// A sum of weights times Mid samples: the final level.
inline std::uint8_t Clamp8(int v)
{
    v = (v + (1 << (WeightBits + MidBits - 1))) >> (WeightBits + MidBits);
    return std::uint8_t(std::clamp(v, 0, 255));
}

// Sums of weights times Mid samples, as Clamp8 makes each a level, into d.
void StoreLevels(const int* acc, std::uint8_t* d, std::size_t n)
{
    std::size_t i = 0;
#ifdef __SSE2__
    // Eight at a time: shifted, then narrowed with saturation to 16 and to
    // 8 bits, which holds them to 0..255.
    constexpr int Shift = WeightBits + MidBits;
    const __m128i half = _mm_set1_epi32(1 << (Shift - 1));
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, half), Shift),
                                              _mm_srai_epi32(_mm_add_epi32(b, half), Shift));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < n; ++i)
        d[i] = Clamp8(acc[i]);
}

// As ParallelRows, in bands of rows between which progress is told the
// fraction [from, to] of the whole done; rows are done as in one run.
void BandedRows(int count, const std::function<void(int, int)>& body, const WorkProgress& progress,
                double from, double to)
{
    if (!progress) {
        ParallelRows(count, body);
        return;
    }
    const int band = std::max(64, count / 16);
    for (int first = 0; first < count; first += band) {
        progress(from + (to - from) * double(first) / count);
        const int last = std::min(count, first + band);
        ParallelRows(last - first, [&](int y0, int y1) { body(first + y0, first + y1); });
    }
}

// Four floats in one vector register: the compiler's own vector type, which
// it turns into packed multiplies and adds on every target.
using Float4 = float __attribute__((vector_size(16)));
// Four sums of samples, as the box adds a colour pixel's.
using Sum4 = std::uint32_t __attribute__((vector_size(16)));

// One row of the picture as the horizontal pass reads it: a colour pixel as
// four floats (the fourth unused), so that the taps of a pixel are one vector
// of four lanes and the tap loop compiles to packed multiplies and adds; a
// grey pixel as one Mid, whose tap loop is a vectorised integer dot product
// (an unboxed grey row is read where it is, as bytes).
template <int Channels>
struct LineOf
{
    using Sample = float;
    static constexpr int Step = 4;
};
template <>
struct LineOf<1>
{
    using Sample = Mid;
    static constexpr int Step = 1;
};

// Row `by` of the picture reduced by whole kx x ky blocks (each block's mean;
// the blocks at the right and bottom edges may be cut short and are averaged
// over what they hold), into `line` as LineOf samples. With kx = ky = 1 it is
// the source row (a colour one: HorizontalRows reads a grey one where it is).
// `sum` holds a source row's samples.
template <int Channels>
void BoxRow(const QImage& src, int by, int kx, int ky, std::vector<std::uint32_t>& sum,
            typename LineOf<Channels>::Sample* line)
{
    constexpr int Step = LineOf<Channels>::Step;
    const int w = src.width();
    if (kx == 1 && ky == 1) { // the source row as it is
        if constexpr (Channels != 1) {
            const std::uint8_t* s = src.constScanLine(by);
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < Channels; ++c)
                    line[x * Step + c] = float(s[x * Channels + c]);
                line[x * Step + Channels] = 0;
            }
        }
        return;
    }
    const int top = by * ky, rows = std::min(ky, src.height() - top);
    const std::size_t row = std::size_t(w) * Channels;
    // A colour pixel's sums are read as four lanes: one more, cleared.
    if constexpr (Channels == 3) {
        sum.resize(row + 1);
        sum[row] = 0;
    }
    // The block's rows added up column by column: a plain element-wise loop
    // the compiler vectorises.
    const std::uint8_t* first = src.constScanLine(top);
    for (std::size_t i = 0; i < row; ++i)
        sum[i] = first[i];
    for (int r = 1; r < rows; ++r) {
        const std::uint8_t* s = src.constScanLine(top + r);
        for (std::size_t i = 0; i < row; ++i)
            sum[i] += s[i];
    }
    const int bw = (w + kx - 1) / kx;
    if constexpr (Channels == 3) {
        // A block's pixels added as vectors of four lanes, the fourth (the
        // next pixel's first sample) cleared after: the same sums and floats
        // as sample by sample, in a few instructions a block.
        const Sum4 keep = {~0u, ~0u, ~0u, 0};
        for (int bx = 0; bx < bw; ++bx) {
            const int left = bx * kx, cols = std::min(kx, w - left);
            const float inverse = 1.0f / float(cols * rows);
            const std::uint32_t* p = sum.data() + std::size_t(left) * Channels;
            Sum4 acc = {};
            for (int x = 0; x < cols; ++x) {
                Sum4 pixel;
                std::memcpy(&pixel, p + x * Channels, sizeof pixel);
                acc += pixel;
            }
            const Float4 mean = __builtin_convertvector(acc, Float4) * inverse;
            const Sum4 bits = std::bit_cast<Sum4>(mean) & keep;
            std::memcpy(line + std::size_t(bx) * Step, &bits, sizeof bits);
        }
        return;
    }
    for (int bx = 0; bx < bw; ++bx) {
        const int left = bx * kx, cols = std::min(kx, w - left);
        const float inverse = 1.0f / float(cols * rows);
        const std::uint32_t* p = sum.data() + std::size_t(left) * Channels;
        std::uint32_t acc[Channels] = {};
        for (int x = 0; x < cols; ++x)
            for (int c = 0; c < Channels; ++c)
                acc[c] += p[x * Channels + c];
        for (int c = 0; c < Channels; ++c) {
            if constexpr (Channels == 1)
                line[bx] = Mid(float(acc[c]) * inverse * MidOne + 0.5f);
            else
                line[bx * Step + c] = float(acc[c]) * inverse;
        }
        if constexpr (Step != Channels)
            line[bx * Step + Channels] = 0;
    }
}

// One output pixel of the horizontal filter: its taps k in [from, to), added
// in order onto acc.
inline void AddTaps(Float4& acc, const float* w, const float* p, int from, int to)
{
    for (int k = from; k < to; ++k) {
        Float4 pixel;
        std::memcpy(&pixel, p + k * 4, sizeof pixel);
        acc += w[k] * pixel;
    }
}

// The weights carry MidOne: the sums are Mid levels.
inline void StorePixel(const Float4& acc, Mid* d)
{
    for (int c = 0; c < 3; ++c)
        d[c] = Mid(std::clamp(acc[c] + 0.5f, 0.0f, float(MidMax)));
}

// The horizontal filter over one line into a row of `mid`. Each output adds
// its taps in order, as alone; four outputs go side by side over the taps
// they all have, so that their adds do not wait on one another.
void FilterRow(const float* line, const Contributions& cx, const std::vector<float>& weights,
               Mid* d, int outW)
{
    const std::size_t stride = std::size_t(cx.stride);
    const auto taps = [&](int o) { return &weights[std::size_t(o) * stride]; };
    const auto pixels = [&](int o) { return line + std::size_t(cx.start[std::size_t(o)]) * 4; };
    int o = 0;
    for (; o + 4 <= outW; o += 4) {
        const float *w0 = taps(o), *w1 = taps(o + 1), *w2 = taps(o + 2), *w3 = taps(o + 3);
        const float *p0 = pixels(o), *p1 = pixels(o + 1), *p2 = pixels(o + 2), *p3 = pixels(o + 3);
        const int n0 = cx.count[std::size_t(o)], n1 = cx.count[std::size_t(o) + 1],
                  n2 = cx.count[std::size_t(o) + 2], n3 = cx.count[std::size_t(o) + 3];
        const int common = std::min(std::min(n0, n1), std::min(n2, n3));
        Float4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int k = 0; k < common; ++k) {
            Float4 q0, q1, q2, q3;
            std::memcpy(&q0, p0 + k * 4, sizeof q0);
            std::memcpy(&q1, p1 + k * 4, sizeof q1);
            std::memcpy(&q2, p2 + k * 4, sizeof q2);
            std::memcpy(&q3, p3 + k * 4, sizeof q3);
            a0 += w0[k] * q0;
            a1 += w1[k] * q1;
            a2 += w2[k] * q2;
            a3 += w3[k] * q3;
        }
        AddTaps(a0, w0, p0, common, n0);
        AddTaps(a1, w1, p1, common, n1);
        AddTaps(a2, w2, p2, common, n2);
        AddTaps(a3, w3, p3, common, n3);
        StorePixel(a0, d + o * 3);
        StorePixel(a1, d + o * 3 + 3);
        StorePixel(a2, d + o * 3 + 6);
        StorePixel(a3, d + o * 3 + 9);
    }
    for (; o < outW; ++o) {
        Float4 acc = {};
        AddTaps(acc, taps(o), pixels(o), 0, cx.count[std::size_t(o)]);
        StorePixel(acc, d + o * 3);
    }
}

template <typename Sample>
void FilterRow(const Sample* line, const Contributions& cx, const std::vector<float>&, Mid* d,
               int outW)
{
    for (int o = 0; o < outW; ++o) {
        const std::int16_t* w = &cx.weights[std::size_t(o) * std::size_t(cx.stride)];
        const Sample* p = line + cx.start[std::size_t(o)];
        const int n = cx.count[std::size_t(o)];
        std::int32_t acc = 0;
        for (int k = 0; k < n; ++k)
            acc += std::int32_t(w[k]) * std::int32_t(p[k]);
        constexpr int Fraction = std::is_same_v<Sample, Mid> ? MidBits : 0; // or bytes
        d[o] = ClampMid<Fraction>(acc);
    }
}

// The float weights of the horizontal filter (the colour rows' tap loop).
std::vector<float> FloatWeights(const Contributions& cx)
{
    std::vector<float> weights(cx.weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = float(cx.weights[i]) * MidOne / WeightOne;
    return weights;
}

// Box reduction (when kx or ky is above 1) and the horizontal filter for the
// rows [y0, y1) of `mid`, a row at a time: the boxed picture is never held
// whole. `sum` and `line` are scratch, sized here.
template <int Channels>
void HorizontalRows(const QImage& src, int kx, int ky, Mid* mid, int outW, const Contributions& cx,
                    const std::vector<float>& weights, std::vector<std::uint32_t>& sum,
                    std::vector<typename LineOf<Channels>::Sample>& line, int y0, int y1)
{
    constexpr int Step = LineOf<Channels>::Step;
    const std::size_t midRow = std::size_t(outW) * Channels;
    const int bw = (src.width() + kx - 1) / kx;
    sum.resize(std::size_t(src.width()) * Channels);
    line.resize(std::size_t(bw) * Step);
    for (int y = y0; y < y1; ++y) {
        if (Channels == 1 && kx == 1 && ky == 1) { // a grey row read where it is
            FilterRow(src.constScanLine(y), cx, weights, mid + midRow * std::size_t(y), outW);
            continue;
        }
        BoxRow<Channels>(src, y, kx, ky, sum, line.data());
        FilterRow(line.data(), cx, weights, mid + midRow * std::size_t(y), outW);
    }
}

template <int Channels>
void Horizontal(const QImage& src, int kx, int ky, Mid* mid, int outW, int rows,
                const Contributions& cx, const WorkProgress& progress)
{
    using Sample = typename LineOf<Channels>::Sample;
    const std::vector<float> weights = FloatWeights(cx);
    BandedRows(
        rows,
        [&](int y0, int y1) {
            std::vector<std::uint32_t> sum;
            std::vector<Sample> line;
            HorizontalRows<Channels>(src, kx, ky, mid, outW, cx, weights, sum, line, y0, y1);
        },
        progress, 0, 0.7);
}

// The vertical filter for row y of dst from the rows of `mid`; `acc` is
// scratch of a row's samples.
template <int Channels>
void VerticalRow(const Mid* mid, QImage& dst, const Contributions& cy, int y, std::vector<int>& acc)
{
    const std::size_t row = std::size_t(dst.width()) * Channels;
    acc.assign(row, 0);
    const std::int16_t* w = &cy.weights[std::size_t(y) * std::size_t(cy.stride)];
    const Mid* s = mid + row * std::size_t(cy.start[std::size_t(y)]);
    const int n = cy.count[std::size_t(y)];
    int k = 0;
    // Four taps a sweep, so that `acc` is read and written a quarter as often.
    for (; k + 4 <= n; k += 4, s += 4 * row) {
        const int w0 = w[k], w1 = w[k + 1], w2 = w[k + 2], w3 = w[k + 3];
        const Mid *s1 = s + row, *s2 = s1 + row, *s3 = s2 + row;
        for (std::size_t i = 0; i < row; ++i)
            acc[i] += w0 * s[i] + w1 * s1[i] + w2 * s2[i] + w3 * s3[i];
    }
    for (; k < n; ++k, s += row)
        for (std::size_t i = 0; i < row; ++i)
            acc[i] += w[k] * s[i];
    StoreLevels(acc.data(), dst.scanLine(y), row);
}

template <int Channels>
void Vertical(const Mid* mid, QImage& dst, const Contributions& cy, const WorkProgress& progress)
{
    BandedRows(
        dst.height(),
        [&](int y0, int y1) {
            std::vector<int> acc;
            for (int y = y0; y < y1; ++y)
                VerticalRow<Channels>(mid, dst, cy, y, acc);
        },
        progress, 0.7, 1);
}

// The rows between the two passes, in a pooled pixel buffer rather than one
// each thread keeps: it goes back to the pool with the call, where work that
// bounds its memory (the import) counts and trims it with its pictures.
struct MidRows
{
    static constexpr int kRowBytes = 4096; // a multiple of 4: no padding
    QImage store;
    Mid* data;

    explicit MidRows(std::size_t count)
    {
        const std::size_t bytes = std::max<std::size_t>(count * sizeof(Mid), 1);
        store = NewGreyImage(kRowBytes, std::int32_t((bytes + kRowBytes - 1) / kRowBytes));
        data = reinterpret_cast<Mid*>(store.bits());
    }
};

// The whole factor by which a side is boxed before the filter: the largest
// that still leaves the filter a reduction of at least 2 (so of 2 to 4),
// none for a reduction below 4. The filter keeps a share of the reduction
// wide enough that the result stays near a single pass of it (and near
// what vipsthumbnail makes); the box, exact and cheap, does the rest.
int BoxFactor(int in, int out, ResampleFilter filter)
{
    const std::int64_t twice = 2 * std::int64_t(out);
    if (filter != ResampleFilter::Lanczos3 || in <= twice)
        return 1;
    return int(in / twice);
}

// The reduction's plan: the box factors and the filter's contributions.
// `extent` is the picture's extent in source pixels (ResampleImage).
struct Plan
{
    int kx, ky, bw, bh;
    Contributions cx, cy;

    Plan(const QImage& src, QSizeF extent, int width, int height, ResampleFilter filter)
        : kx(BoxFactor(src.width(), width, filter)), ky(BoxFactor(src.height(), height, filter)),
          bw((src.width() + kx - 1) / kx), bh((src.height() + ky - 1) / ky),
          // The boxed sides in source pixels over the factor, so that the
          // filter's centres stay where a single pass over the source puts
          // them.
          cx(bw, extent.width() / kx, width, filter), cy(bh, extent.height() / ky, height, filter)
    {
    }
};

// The extent a resampling maps onto: the source's size when none is given;
// ComError E_INVALIDARG when a side is not within the source's last pixel.
QSizeF ExtentOf(const QImage& src, QSizeF extent)
{
    if (extent.isEmpty())
        return QSizeF(src.size());
    if (!(extent.width() > src.width() - 1 && extent.width() <= src.width() &&
          extent.height() > src.height() - 1 && extent.height() <= src.height()))
        ThrowEngineError(E_INVALIDARG, GUID_NULL,
                         "The picture's extent is not within its last pixel");
    return extent;
}

template <int Channels>
QImage Resample(const QImage& src, QSizeF extent, int width, int height, ResampleFilter filter,
                const WorkProgress& progress)
{
    const Plan plan(src, extent, width, height, filter);
    MidRows mid(std::size_t(width) * Channels * std::size_t(plan.bh));
    Horizontal<Channels>(src, plan.kx, plan.ky, mid.data, width, plan.bh, plan.cx, progress);
    QImage dst = Channels == 3 ? NewRgbImage(width, height) : NewGreyImage(width, height);
    Vertical<Channels>(mid.data, dst, plan.cy, progress);
    return dst;
}

// As Resample, on the calling thread, as the source's rows arrive: each row
// of the result as soon as the rows it stands on are there.
template <int Channels>
QImage ResampleArriving(const QImage& src, QSizeF extent, int width, int height,
                        ResampleFilter filter, const std::function<bool(int)>& waitRows)
{
    const Plan plan(src, extent, width, height, filter);
    const std::vector<float> weights = FloatWeights(plan.cx);
    MidRows mid(std::size_t(width) * Channels * std::size_t(plan.bh));
    QImage dst = Channels == 3 ? NewRgbImage(width, height) : NewGreyImage(width, height);
    std::vector<std::uint32_t> sum;
    std::vector<typename LineOf<Channels>::Sample> line;
    std::vector<int> acc;
    int filtered = 0; // rows of mid done
    for (int y = 0; y < height; ++y) {
        const int needed = plan.cy.start[std::size_t(y)] + plan.cy.count[std::size_t(y)];
        if (needed > filtered) { // mid's rows [filtered, needed), once their source is there
            if (!waitRows(std::min(src.height(), needed * plan.ky)))
                return {};
            HorizontalRows<Channels>(src, plan.kx, plan.ky, mid.data, width, plan.cx, weights, sum,
                                     line, filtered, needed);
            filtered = needed;
        }
        VerticalRow<Channels>(mid.data, dst, plan.cy, y, acc);
    }
    return dst;
}

} // namespace

void ParallelRows(int count, const std::function<void(int, int)>& body)
{
    threading::ParallelRows(count, body);
}

QImage ResampleImage(const QImage& src, std::int32_t width, std::int32_t height,
                     ResampleFilter filter, const WorkProgress& progress, QSizeF extent)
{
    CheckBitmapSize(width, height);
    extent = ExtentOf(src, extent);
    if (src.size() == QSize(width, height) && !IsPartialEdge(extent, src.size())) {
        // Each output pixel's centre falls on its own input pixel, where
        // both filters weigh that pixel alone: the result is the source.
        // Copied, as src may share pixels it does not own.
        const bool grey = src.format() == QImage::Format_Grayscale8;
        QImage same = grey ? NewGreyImage(width, height) : NewRgbImage(width, height);
        const std::size_t row = std::size_t(width) * (grey ? 1 : 3);
        ParallelRows(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(same.scanLine(y), src.constScanLine(y), row);
        });
        return same;
    }
    if (src.format() == QImage::Format_Grayscale8)
        return Resample<1>(src, extent, width, height, filter, progress);
    return Resample<3>(src, extent, width, height, filter, progress);
}

QImage ResampleArrivingImage(const QImage& src, std::int32_t width, std::int32_t height,
                             ResampleFilter filter, const std::function<bool(int)>& waitRows,
                             QSizeF extent)
{
    CheckBitmapSize(width, height);
    extent = ExtentOf(src, extent);
    if (src.format() == QImage::Format_Grayscale8)
        return ResampleArriving<1>(src, extent, width, height, filter, waitRows);
    return ResampleArriving<3>(src, extent, width, height, filter, waitRows);
}

} // namespace mzrImage
