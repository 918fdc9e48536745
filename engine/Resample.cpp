#include "engine/Resample.h"

#include "platform/sync/ParallelRows.h"

#include "engine/BitmapData.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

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
// weights of the inputs from there on.
struct Contributions
{
    std::vector<int> start;
    std::vector<int> count;
    int stride = 0;
    std::vector<std::int16_t> weights; // stride per output

    Contributions(int in, int out, ResampleFilter filter)
    {
        const double scale = double(in) / out;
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

template <int Channels>
void Horizontal(const QImage& src, std::vector<std::uint8_t>& mid, int outW,
                const Contributions& cx, const WorkProgress& progress)
{
    const std::size_t midRow = std::size_t(outW) * Channels;
    BandedRows(
        src.height(),
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* s = src.constScanLine(y);
                std::uint8_t* d = mid.data() + midRow * std::size_t(y);
                for (int o = 0; o < outW; ++o) {
                    const std::int16_t* w = &cx.weights[std::size_t(o) * std::size_t(cx.stride)];
                    const std::uint8_t* p = s + std::size_t(cx.start[std::size_t(o)]) * Channels;
                    int acc[Channels] = {};
                    for (int k = 0; k < cx.count[std::size_t(o)]; ++k, p += Channels)
                        for (int c = 0; c < Channels; ++c)
                            acc[c] += w[k] * p[c];
                    for (int c = 0; c < Channels; ++c)
                        d[o * Channels + c] = Clamp8(acc[c]);
                }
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
                std::uint8_t* d = dst.scanLine(y);
                for (std::size_t i = 0; i < row; ++i)
                    d[i] = Clamp8(acc[i]);
            }
        },
        progress, 0.7, 1);
}

template <int Channels>
QImage Resample(const QImage& src, int width, int height, ResampleFilter filter,
                const WorkProgress& progress)
{
    const Contributions cx(src.width(), width, filter), cy(src.height(), height, filter);
    thread_local std::vector<std::uint8_t> mid;
    mid.resize(std::size_t(width) * Channels * std::size_t(src.height()));
    Horizontal<Channels>(src, mid, width, cx, progress);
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
    if (src.format() == QImage::Format_Grayscale8)
        return Resample<1>(src, width, height, filter, progress);
    return Resample<3>(src, width, height, filter, progress);
}

} // namespace mzrImage
