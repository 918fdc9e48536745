// Drafts (1600 px) and thumbnails (256 px) of two 24-megapixel JPEGs made
// here (a detailed camera-like photo and a smooth one) and of the photo as a
// 16-bit TIFF (144 MB), and full decodes of the JPEGs.
//
// What is compared, each side doing the same work:
// - Drafts and thumbnails: whole processes, run alternately. Ours is this
//   program started with --thumbnail (read, decode, reduce, encode a JPEG of
//   quality 75, write the file), against vipsthumbnail making the same file
//   (the same size and quality). The time is ours; vips_ms is vipsthumbnail's
//   and ratio the median of ours / vipsthumbnail's over the pairs. peak_MB
//   and vips_peak_MB are each process's peak resident memory.
// - Full decodes: both in process, steady state. Ours decodes into a bitmap
//   whose buffers are reused (made and warmed before the timed loop); tjbench
//   reports its own decode rate over a second.
//
// The engine needs no QGuiApplication: the program starts none, so that the
// whole-process figures hold no start-up of Qt's.
#include "engine/Bitmap.h"
#include "engine/EngineClasses.h"
#include "bench/support/Processes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace mzrImage;
using bench::Median;
using bench::RunTool;
using bench::SecondsOf;
using bench::ThisProgram;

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

// The two JPEGs (quality 92) at the given paths.
void WritePhotos(const std::string& photo, const std::string& smooth)
{
    for (const auto& [path, detailed] : {std::pair{photo, true}, std::pair{smooth, false}}) {
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        bitmap->AdoptImage(MakePicture(detailed));
        bitmap->SaveFile(Bstr::FromUtf8(path), FormatJPEG, 24, 92);
    }
}

struct Files
{
    fs::path dir;
    std::string photo, smooth, tiff;

    Files()
    {
        char pattern[] = "/tmp/velmor-bitmap-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        photo = (dir / "photo.jpg").string();
        smooth = (dir / "smooth.jpg").string();
        tiff = (dir / "photo16.tif").string();
        WritePhotos(photo, smooth);
        RunTool({"convert", photo, "-depth", "16", tiff});
    }
    ~Files() { fs::remove_all(dir); }
    // 0 the photo, 1 the smooth picture, 2 the photo as a 16-bit TIFF.
    const std::string& Of(int which) const { return which == 2 ? tiff : which ? smooth : photo; }
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

double PeakOf(const std::vector<std::string>& args)
{
    return bench::PeakOf(args, TheFiles().dir);
}

// Our peak: the bench runs itself as a fresh process that only loads one
// picture (see main).
double PeakOfOurs(const std::string& path, int size)
{
    return PeakOf({ThisProgram(), "--peak", path, std::to_string(size)});
}

// Makes the same thumbnail file both ways, as whole processes in turn.
// Arguments: the input (see Files::Of) and the longest side.
void BM_ThumbnailFile(benchmark::State& state)
{
    const std::string& path = TheFiles().Of(int(state.range(0)));
    const std::string size = std::to_string(state.range(1));
    const std::string ourOut = (TheFiles().dir / "ours.jpg").string();
    const std::string vipsOut = (TheFiles().dir / "vips.jpg").string();
    const std::vector<std::string> ours{ThisProgram(), "--thumbnail", path, ourOut, size};
    const std::vector<std::string> vips{"vipsthumbnail",   path, "-s", size, "-o",
                                        vipsOut + "[Q=75]"};
    bool ok = RunTool(ours) && RunTool(vips); // warm the file cache for both
    std::vector<double> ourSeconds, vipsSeconds, ratios;
    for (auto _ : state) {
        const double a = SecondsOf(ours, ok), b = SecondsOf(vips, ok);
        state.SetIterationTime(a);
        ourSeconds.push_back(a);
        vipsSeconds.push_back(b);
        ratios.push_back(a / b);
    }
    if (!ok) {
        state.SkipWithError("a thumbnail could not be made");
        return;
    }
    state.counters["vips_ms"] = Median(vipsSeconds) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["peak_MB"] = PeakOf(ours);
    state.counters["vips_peak_MB"] = PeakOf(vips);
    static const char* const inputs[] = {"24 MP JPEG (detailed)", "24 MP JPEG (smooth)",
                                         "24 MP 16-bit TIFF"};
    bench::PrintPair(size + " px " + (state.range(1) > 256 ? "draft" : "thumbnail") + " of a " +
                         inputs[state.range(0)],
                     Median(ourSeconds) * 1000, "vipsthumbnail", Median(vipsSeconds) * 1000,
                     Median(ratios), state.counters["peak_MB"], state.counters["vips_peak_MB"],
                     ratios.size());
}

// A full decode into a bitmap that is used again (its buffer is reused).
void BM_OurFullDecode(benchmark::State& state)
{
    const Bstr file = Bstr::FromUtf8(TheFiles().Of(int(state.range(0))));
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmap->LoadFile(file, 0); // the bitmap's and the decoder's buffers, made once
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

BENCHMARK(BM_ThumbnailFile)
    ->ArgsProduct({{0, 1, 2}, {256, 1600}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurFullDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TjbenchFullDecode)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The page pair's processes (RendererBench.cpp).
int PageProcessMain(int argc, char** argv);

int main(int argc, char** argv)
{
    if (const int page = PageProcessMain(argc, argv); page >= 0)
        return page;
    RegisterEngineClasses();
    // One thumbnail file, as a whole process: read, decode, reduce, encode and
    // write, as vipsthumbnail does.
    if (argc == 5 && std::string(argv[1]) == "--thumbnail") {
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        const int size = std::atoi(argv[4]);
        try {
            bitmap->LoadFileScaled(Bstr::FromUtf8(argv[2]), size, size, true);
            // A .png output (lossless) lets the reductions be compared alone.
            const std::string out = argv[3];
            const bool png = out.size() > 4 && out.substr(out.size() - 4) == ".png";
            bitmap->SaveFile(Bstr::FromUtf8(out), png ? FormatPNG : FormatJPEG, 24, 75);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    // The whole picture read, then resampled to exactly w x h and written
    // (PNG for a .png name): the resampler alone, for comparisons of quality.
    if (argc == 6 && std::string(argv[1]) == "--resample") {
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        const std::string out = argv[3];
        const bool png = out.size() > 4 && out.substr(out.size() - 4) == ".png";
        return bitmap->LoadFile(Bstr::FromUtf8(argv[2]), 0) == S_OK &&
                       bitmap->Resample(std::atoi(argv[4]), std::atoi(argv[5]), 24) == S_OK &&
                       bitmap->SaveFile(Bstr::FromUtf8(out), png ? FormatPNG : FormatJPEG, 24,
                                        90) == S_OK
                   ? 0
                   : 1;
    }
    // The two JPEGs into a folder (photo.jpg, smooth.jpg), for comparisons
    // with other tools.
    if (argc == 3 && std::string(argv[1]) == "--photos") {
        const fs::path dir = argv[2];
        WritePhotos((dir / "photo.jpg").string(), (dir / "smooth.jpg").string());
        return 0;
    }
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
