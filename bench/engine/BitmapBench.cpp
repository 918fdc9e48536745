// Drafts (1600 px), thumbnails (256 px) and full decodes of two 24-megapixel
// JPEGs made here (a detailed camera-like photo and a smooth one), by the
// engine and by the best tools on this machine: vipsthumbnail for drafts and
// thumbnails, tjbench for the full decode. Each benchmark reports the peak
// resident memory of a process doing that work once (peak_MB), measured in a
// child process so that the figures compare.
#include "engine/Bitmap.h"
#include "engine/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mzrImage;

constexpr int kWidth = 6000, kHeight = 4000;

// A detailed picture: textures and noise over smooth shading, as a camera
// gives; or only the smooth shading.
QImage MakePicture(bool detailed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 6);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            float base = 120 + 70 * std::sin(x * 0.0011f) * std::cos(y * 0.0017f);
            if (detailed)
                base += 25 * std::sin(x * 0.21f + y * 0.13f) + ((x / 37 + y / 53) % 2 ? 12 : -12) +
                        noise(rng);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp(base + c * 18 - 18, 0.f, 255.f));
        }
    }
    return image;
}

struct Files
{
    fs::path dir;
    std::string photo, smooth;

    Files()
    {
        char pattern[] = "/tmp/velmor-bitmap-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        photo = (dir / "photo.jpg").string();
        smooth = (dir / "smooth.jpg").string();
        for (const auto& [path, detailed] : {std::pair{photo, true}, std::pair{smooth, false}}) {
            ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
            bitmap->AdoptImage(MakePicture(detailed));
            bitmap->SaveFile(Bstr::FromUtf8(path), FormatJPEG, 24, 92);
        }
    }
    ~Files() { fs::remove_all(dir); }
    const std::string& Of(int which) const { return which ? smooth : photo; }
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

// Runs a program and waits; false when it failed.
bool RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The peak resident memory of a program in MB, measured by GNU time (a
// child of the bench would count the bench's own pages).
double PeakOf(std::vector<std::string> args)
{
    const std::string report = (TheFiles().dir / "peak.txt").string();
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    if (!RunTool(args))
        return -1;
    FILE* f = std::fopen(report.c_str(), "r");
    double kb = -1;
    if (f && std::fscanf(f, "%lf", &kb) != 1)
        kb = -1;
    if (f)
        std::fclose(f);
    return kb / 1024.0;
}

// Our peak: the bench runs itself as a fresh process that only loads one
// picture (see main).
double PeakOfOurs(const std::string& path, int size)
{
    return PeakOf(
        {fs::read_symlink("/proc/self/exe").string(), "--peak", path, std::to_string(size)});
}

void OurScaled(benchmark::State& state, int size)
{
    const std::string& path = TheFiles().Of(int(state.range(0)));
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    const Bstr file = Bstr::FromUtf8(path);
    for (auto _ : state) {
        bitmap->LoadFileScaled(file, size, size, true);
        benchmark::DoNotOptimize(bitmap->GetWidth());
    }
    state.counters["peak_MB"] = PeakOfOurs(path, size);
}

void VipsScaled(benchmark::State& state, int size)
{
    const std::string& path = TheFiles().Of(int(state.range(0)));
    const std::string out = (TheFiles().dir / "vips_out.v").string();
    const std::vector<std::string> args{"vipsthumbnail",      path, "-s",
                                        std::to_string(size), "-o", out};
    for (auto _ : state)
        if (!RunTool(args))
            state.SkipWithError("vipsthumbnail failed");
    state.counters["peak_MB"] = PeakOf(args);
}

void BM_OurDraft(benchmark::State& state)
{
    OurScaled(state, 1600);
}
void BM_VipsDraft(benchmark::State& state)
{
    VipsScaled(state, 1600);
}
void BM_OurThumbnail(benchmark::State& state)
{
    OurScaled(state, 256);
}
void BM_VipsThumbnail(benchmark::State& state)
{
    VipsScaled(state, 256);
}

// A full decode into a bitmap that is used again (its buffer is reused).
void BM_OurFullDecode(benchmark::State& state)
{
    const Bstr file = Bstr::FromUtf8(TheFiles().Of(int(state.range(0))));
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    for (auto _ : state)
        bitmap->LoadFile(file, 0);
    state.counters["peak_MB"] = PeakOfOurs(TheFiles().Of(int(state.range(0))), 0);
    state.counters["Mpixel_per_s"] = benchmark::Counter(
        double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// tjbench decodes the file for a second and reports its rate; the bench
// reports that rate so that the two stand side by side.
void BM_TjbenchFullDecode(benchmark::State& state)
{
    const std::string& path = TheFiles().Of(int(state.range(0)));
    double rate = 0;
    for (auto _ : state) {
        const std::string cmd =
            "tjbench '" + path + "' -nowrite -benchtime 1 -warmup 0.2 2>/dev/null";
        FILE* pipe = popen(cmd.c_str(), "r");
        char line[512];
        while (pipe && std::fgets(line, sizeof line, pipe))
            if (const char* at = std::strstr(line, "Throughput:"))
                rate = std::atof(at + 11);
        if (pipe)
            pclose(pipe);
    }
    state.counters["Mpixel_per_s"] = rate;
}

BENCHMARK(BM_OurDraft)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsDraft)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurFullDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TjbenchFullDecode)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RegisterEngineClasses();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        const int size = std::atoi(argv[3]);
        if (size > 0)
            bitmap->LoadFileScaled(Bstr::FromUtf8(argv[2]), size, size, true);
        else
            bitmap->LoadFile(Bstr::FromUtf8(argv[2]), 0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
