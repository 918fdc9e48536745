#include "engine/Resample.h"

#include "platform/sync/ParallelRows.h"

#include "engine/BitmapData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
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

inline std::uint8_t Clamp8(int v)
{
    v = (v + (1 << (WeightBits - 1))) >> WeightBits;
    return std::uint8_t(std::clamp(v, 0, 255));
}

// Sums of weights times samples, rounded back to samples and held to
// 0..255 (as Clamp8 does each), into d.
void StoreRounded(const int* acc, std::uint8_t* d, std::size_t n)
{
    std::size_t i = 0;
#ifdef __SSE2__
    // Eight at a time: shifted, then narrowed with saturation to 16 and to
    // 8 bits, which holds them to 0..255.
    const __m128i half = _mm_set1_epi32(1 << (WeightBits - 1));
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, half), WeightBits),
                                              _mm_srai_epi32(_mm_add_epi32(b, half), WeightBits));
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

// One row of the picture as the horizontal pass reads it: a colour pixel as
// four floats (the fourth unused), so that the taps of a pixel are one vector
// of four lanes and the tap loop compiles to packed multiplies and adds; a
// grey pixel as one byte, whose tap loop is a vectorised integer dot product.
template <int Channels>
struct LineOf
{
    using Sample = float;
    static constexpr int Step = 4;
};
template <>
struct LineOf<1>
{
    using Sample = std::uint8_t;
    static constexpr int Step = 1;
};

// Row `by` of the picture reduced by whole kx x ky blocks (each block's mean;
// the blocks at the right and bottom edges may be cut short and are averaged
// over what they hold), into `line`. With kx = ky = 1 it is the source row.
// `sum` holds a source row's samples.
template <int Channels>
void BoxRow(const QImage& src, int by, int kx, int ky, std::vector<std::uint32_t>& sum,
            typename LineOf<Channels>::Sample* line)
{
    constexpr int Step = LineOf<Channels>::Step;
    const int w = src.width();
    if (kx == 1 && ky == 1) { // the source row as it is
        const std::uint8_t* s = src.constScanLine(by);
        if constexpr (Channels == 1) {
            std::memcpy(line, s, std::size_t(w));
        } else {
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
                line[bx] = std::uint8_t(float(acc[c]) * inverse + 0.5f);
            else
                line[bx * Step + c] = float(acc[c]) * inverse;
        }
        if constexpr (Step != Channels)
            line[bx * Step + Channels] = 0;
    }
}

// Four floats in one vector register: the compiler's own vector type, which
// it turns into packed multiplies and adds on every target.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// The horizontal filter over one line into a row of `mid`.
void FilterRow(const float* line, const Contributions& cx, const std::vector<float>& weights,
               std::uint8_t* d, int outW)
{
    for (int o = 0; o < outW; ++o) {
        const float* w = &weights[std::size_t(o) * std::size_t(cx.stride)];
        const float* p = line + std::size_t(cx.start[std::size_t(o)]) * 4;
        const int n = cx.count[std::size_t(o)];
        // Two sums, of the even and the odd taps, so that each add waits on
        // half as many before it.
        Float4 even = {}, odd = {};
        int k = 0;
        for (; k + 1 < n; k += 2) {
            Float4 a, b;
            std::memcpy(&a, p + k * 4, sizeof a);
            std::memcpy(&b, p + k * 4 + 4, sizeof b);
            even += w[k] * a;
            odd += w[k + 1] * b;
        }
        if (k < n) {
            Float4 a;
            std::memcpy(&a, p + k * 4, sizeof a);
            even += w[k] * a;
        }
        // Rounded and held to 0..255 in the vector, then truncated.
        Float4 v = even + odd + 0.5f;
        v = v < 0.0f ? 0.0f : v;
        v = v > 255.0f ? 255.0f : v;
        const Int4 q = __builtin_convertvector(v, Int4);
        for (int c = 0; c < 3; ++c)
            d[o * 3 + c] = std::uint8_t(q[c]);
    }
}

void FilterRow(const std::uint8_t* line, const Contributions& cx, const std::vector<float>&,
               std::uint8_t* d, int outW)
{
    for (int o = 0; o < outW; ++o) {
        const std::int16_t* w = &cx.weights[std::size_t(o) * std::size_t(cx.stride)];
        const std::uint8_t* p = line + cx.start[std::size_t(o)];
        const int n = cx.count[std::size_t(o)];
        std::int32_t acc = 0;
        for (int k = 0; k < n; ++k)
            acc += std::int32_t(w[k]) * std::int32_t(p[k]);
        d[o] = Clamp8(acc);
    }
}

// Box reduction (when kx or ky is above 1) and the horizontal filter, a row
// at a time: the boxed picture is never held whole.
template <int Channels>
void Horizontal(const QImage& src, int kx, int ky, std::vector<std::uint8_t>& mid, int outW,
                int rows, const Contributions& cx, const WorkProgress& progress)
{
    using Sample = typename LineOf<Channels>::Sample;
    constexpr int Step = LineOf<Channels>::Step;
    const std::size_t midRow = std::size_t(outW) * Channels;
    const int bw = (src.width() + kx - 1) / kx;
    std::vector<float> weights(cx.weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = float(cx.weights[i]) / WeightOne;
    BandedRows(
        rows,
        [&](int y0, int y1) {
            std::vector<std::uint32_t> sum(std::size_t(src.width()) * Channels);
            std::vector<Sample> line(std::size_t(bw) * Step);
            for (int y = y0; y < y1; ++y) {
                BoxRow<Channels>(src, y, kx, ky, sum, line.data());
                FilterRow(line.data(), cx, weights, mid.data() + midRow * std::size_t(y), outW);
            }
        },
        progress, 0, 0.7);
}

template <int Channels>
void Vertical(const std::vector<std::uint8_t>& mid, QImage& dst, const Contributions& cy,
              const WorkProgress& progress)
{
    const std::size_t row = std::size_t(dst.width()) * Channels;
    BandedRows(
        dst.height(),
        [&](int y0, int y1) {
            std::vector<int> acc(row);
            for (int y = y0; y < y1; ++y) {
                std::fill(acc.begin(), acc.end(), 0);
                const std::int16_t* w = &cy.weights[std::size_t(y) * std::size_t(cy.stride)];
                for (int k = 0; k < cy.count[std::size_t(y)]; ++k) {
                    const std::uint8_t* s =
                        mid.data() + row * std::size_t(cy.start[std::size_t(y)] + k);
                    const int wk = w[k];
                    for (std::size_t i = 0; i < row; ++i)
                        acc[i] += wk * s[i];
                }
                StoreRounded(acc.data(), dst.scanLine(y), row);
            }
        },
        progress, 0.7, 1);
}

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

template <int Channels>
QImage Resample(const QImage& src, int width, int height, ResampleFilter filter,
                const WorkProgress& progress)
{
    const int kx = BoxFactor(src.width(), width, filter);
    const int ky = BoxFactor(src.height(), height, filter);
    const int bw = (src.width() + kx - 1) / kx, bh = (src.height() + ky - 1) / ky;
    // The boxed sides in source pixels over the factor, so that the filter's
    // centres stay where a single pass over the source puts them.
    const Contributions cx(bw, double(src.width()) / kx, width, filter);
    const Contributions cy(bh, double(src.height()) / ky, height, filter);
    thread_local std::vector<std::uint8_t> mid;
    mid.resize(std::size_t(width) * Channels * std::size_t(bh));
    Horizontal<Channels>(src, kx, ky, mid, width, bh, cx, progress);
    QImage dst = Channels == 3 ? NewRgbImage(width, height) : NewGreyImage(width, height);
    Vertical<Channels>(mid, dst, cy, progress);
    return dst;
}

} // namespace

void ParallelRows(int count, const std::function<void(int, int)>& body)
{
    threading::ParallelRows(count, body);
}

QImage ResampleImage(const QImage& src, std::int32_t width, std::int32_t height,
                     ResampleFilter filter, const WorkProgress& progress)
{
    CheckBitmapSize(width, height);
    if (src.size() == QSize(width, height)) {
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
        return Resample<1>(src, width, height, filter, progress);
    return Resample<3>(src, width, height, filter, progress);
}

} // namespace mzrImage
