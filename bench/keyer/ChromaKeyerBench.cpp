// Keying a 24-megapixel green-screen picture (6000 x 4000) from its automatic
// key, on one core and on all cores: both in process, the same settings and
// the same picture; the picture is copied afresh outside the timed part. The
// time includes building the key's colour table and making the matte.
#include "keyer/ChromaKeyer.h"
#include "platform/sync/Cores.h"

#include "tests/support/ScreenPictures.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace keyer;

struct Scene
{
    QImage picture;
    KeySettings settings;
};

const Scene& TheScene()
{
    static const Scene scene = [] {
        Scene s;
        // The synthetic scene at a tenth of the size, enlarged smoothly: a
        // screen, a subject with soft edges, hair and spill, as a camera gives.
        const screen::Picture small = screen::MakePicture({0.2f, 0.66f, 0.3f}, 600, 400);
        s.picture = small.rgb.scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB888);
        AutoCompute(s.settings, s.picture, 0, 0);
        return s;
    }();
    return scene;
}

void KeyPicture24MP(benchmark::State& state)
{
    const Scene& scene = TheScene();
    const int threads = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QImage rgb = scene.picture.copy();
        QImage alpha;
        state.ResumeTiming();
        KeyPicture(scene.settings, rgb, alpha, threads);
        benchmark::DoNotOptimize(alpha.constBits());
    }
    state.counters["MPix/s"] =
        benchmark::Counter(24.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads > 0 ? threads : double(threading::UsableCores());
}
// 1: one core; 0: all cores.
BENCHMARK(KeyPicture24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void AutoCompute24MP(benchmark::State& state)
{
    const Scene& scene = TheScene();
    for (auto _ : state) {
        KeySettings s;
        AutoCompute(s, scene.picture, 0, 0);
        benchmark::DoNotOptimize(s.outer.data());
    }
}
BENCHMARK(AutoCompute24MP)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
