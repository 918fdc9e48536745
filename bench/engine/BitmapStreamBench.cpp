// The bitmap stream form (left-difference rows, zstd level 1) against the
// candidates it was chosen over, on a 24-megapixel camera-like picture:
// raw rows, and the same filtered rows through deflate level 1. Each reports
// the size as a fraction of the raw rows. Loading reuses its target's
// buffers, as loading into a bitmap that already holds a picture does.
#include "engine/BitmapStream.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace mzrImage;

const BitmapData& Picture()
{
    static const BitmapData data = [] {
        BitmapData d;
        d.rgb = QImage(6000, 4000, QImage::Format_RGB888);
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0, 4);
        for (int y = 0; y < d.rgb.height(); ++y) {
            std::uint8_t* p = d.rgb.scanLine(y);
            for (int x = 0; x < d.rgb.width(); ++x, p += 3) {
                const float b = 128 + 60 * std::sin(x * 0.002f) * std::cos(y * 0.003f) +
                                ((x / 700 + y / 500) % 2 ? 30 : -30);
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(std::clamp(b + c * 10 + noise(rng), 0.f, 255.f));
            }
        }
        return d;
    }();
    return data;
}

double RawSize()
{
    return double(Picture().rgb.width()) * 3 * Picture().rgb.height();
}

void BM_StreamSave(benchmark::State& state)
{
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        SaveBitmapData(Picture(), out);
    }
    state.counters["size_ratio"] = double(out.size()) / RawSize();
}

void BM_StreamLoad(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes;
    SaveBitmapData(Picture(), bytes);
    ComPtr<IStream> stream = CreateMemoryStream(bytes);
    BitmapData target;
    for (auto _ : state) {
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        target = LoadBitmapData(stream.get(), &target);
    }
}

void BM_RawRowsCopy(benchmark::State& state)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(RawSize()));
    for (auto _ : state) {
        const QImage& rgb = Picture().rgb;
        const std::size_t row = std::size_t(rgb.width()) * 3;
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(out.data() + row * std::size_t(y), rgb.constScanLine(y), row);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["size_ratio"] = 1;
}

void BM_DeflateCandidate(benchmark::State& state)
{
    const QImage& rgb = Picture().rgb;
    const std::size_t row = std::size_t(rgb.width()) * 3;
    std::vector<std::uint8_t> filtered(row * std::size_t(rgb.height()));
    std::vector<std::uint8_t> out(compressBound(uLong(filtered.size())));
    uLongf size = 0;
    for (auto _ : state) {
        for (int y = 0; y < rgb.height(); ++y) {
            const std::uint8_t* s = rgb.constScanLine(y);
            std::uint8_t* d = filtered.data() + row * std::size_t(y);
            for (std::size_t i = 0; i < row; ++i)
                d[i] = std::uint8_t(i < 3 ? s[i] : s[i] - s[i - 3]);
        }
        size = uLongf(out.size());
        compress2(out.data(), &size, filtered.data(), uLong(filtered.size()), 1);
    }
    state.counters["size_ratio"] = double(size) / RawSize();
}

BENCHMARK(BM_StreamSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRowsCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateCandidate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
