// The bitmap stream form (left-difference rows, zstd level 1) against the
// candidates it was chosen over, on a 24-megapixel camera-like picture (made
// once, before any timing): raw rows, and the same filtered rows through
// deflate level 1. Each reports the size as a fraction of the raw rows.
// BM_StreamSave is the whole save into a reused buffer: filtering the rows
// into a scratch buffer, zstd level 1 over the 72 MB of filtered rows, and
// the header; BM_StreamSaveZstdOnly is zstd level 1 alone over the same
// filtered bytes, so the difference is what the save adds to compression
// (the filtering pass, and clearing the output's worst-case size before zstd
// writes into it). The buffers are the thread's own and are reused from save
// to save, as the bitmap object's saves reuse them; the first save in a
// thread also pays for touching them first (here about 0.5 s for the 144 MB),
// which the timed runs leave out.
// Loading reuses its target's buffers, as loading into a bitmap that already
// holds a picture does.
#include "engine/BitmapStream.h"

#include <benchmark/benchmark.h>

#include <zlib.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <memory>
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
    const BitmapData& picture = Picture();
    UnclearedBytes out;
    for (auto _ : state) {
        out.clear();
        SaveBitmapData(picture, out);
    }
    state.counters["size_ratio"] = double(out.size()) / RawSize();
}

void BM_StreamSaveZstdOnly(benchmark::State& state)
{
    const QImage& rgb = Picture().rgb;
    const std::size_t row = std::size_t(rgb.width()) * 3;
    std::vector<std::uint8_t> filtered(row * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const std::uint8_t* s = rgb.constScanLine(y);
        std::uint8_t* d = filtered.data() + row * std::size_t(y);
        for (std::size_t i = 0; i < row; ++i)
            d[i] = std::uint8_t(i < 3 ? s[i] : s[i] - s[i - 3]);
    }
    std::vector<std::uint8_t> out(ZSTD_compressBound(filtered.size()));
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    std::size_t size = 0;
    for (auto _ : state)
        size = ZSTD_compressCCtx(ctx.get(), out.data(), out.size(), filtered.data(),
                                 filtered.size(), 1);
    state.counters["size_ratio"] = double(size) / RawSize();
}

void BM_StreamLoad(benchmark::State& state)
{
    UnclearedBytes bytes;
    SaveBitmapData(Picture(), bytes);
    // The target is loaded once before timing, so that every timed load
    // reuses its buffers.
    ComPtr<IStream> stream = CreateMemoryStream({bytes.begin(), bytes.end()});
    BitmapData target;
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    target = LoadBitmapData(stream.get(), &target);
    for (auto _ : state) {
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        target = LoadBitmapData(stream.get(), &target);
    }
}

void BM_RawRowsCopy(benchmark::State& state)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(RawSize()));
    const QImage& rgb = Picture().rgb;
    for (auto _ : state) {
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
BENCHMARK(BM_StreamSaveZstdOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRowsCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateCandidate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
