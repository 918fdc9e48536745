// Transforming a 24-megapixel picture (6000 x 4000, 8-bit BGRA) from Adobe RGB
// (1998) to sRGB, all in this process: Little CMS alone (one transform, one
// cmsDoTransform call per row, as transicc does its work) on one core, against
// our cached transform on one core and on all cores. Profiles, transforms and
// the picture are made outside the timed loop on both sides.
#include "platform/icm/ColorTransform.h"
#include "platform/sync/Cores.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kStride = std::size_t(kWidth) * 4;

const std::vector<std::uint8_t>& Picture()
{
    static const std::vector<std::uint8_t> picture = [] {
        std::vector<std::uint8_t> p(kStride * kHeight);
        std::uint32_t seed = 1;
        for (auto& b : p)
            b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        return p;
    }();
    return picture;
}

void LittleCmsAlone(benchmark::State& state)
{
    const cmsCIExyY d65 = {0.3127, 0.329, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE adobe = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(adobe, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    const auto& in = Picture();
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            cmsDoTransform(t, in.data() + y * kStride, out.data() + y * kStride, kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    cmsDeleteTransform(t);
    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
    cmsFreeToneCurve(gamma);
}

void Ours(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    auto t = icm::TransformCache::Instance().Get(
        icm::ColorProfile::Named(2), icm::PixelFormat::Bgra32, icm::ColorProfile::Srgb(),
        icm::PixelFormat::Bgra32, icm::kIntentPerceptual);
    const auto& in = Picture();
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        t->Apply(in.data(), kStride, out.data(), kStride, kWidth, kHeight, threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["threads"] = threads ? threads : threading::UsableCores();
}

BENCHMARK(LittleCmsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
// 1: one core; 0: all cores.
BENCHMARK(Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
