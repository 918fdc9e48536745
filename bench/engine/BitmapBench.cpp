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
#include "engine/ImageCodec.h"
#include "engine/JpegSplit.h"
#include "bench/support/Processes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace mzrImage;
using bench::Median;
using bench::RunTool;
using bench::ThisProgram;

constexpr int kWidth = 6000, kHeight = 4000;

// A detailed picture: textures and noise over smooth shading, as a camera
// gives; or only the smooth shading.
QImage MakePicture(bool detailed, int seed = 0)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::mt19937 rng(std::uint32_t(7 + seed));
    const float phase = float(seed) * 0.37f;
    std::normal_distribution<float> noise(0, 6);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            float base = 120 + 70 * std::sin(x * 0.0011f + phase) * std::cos(y * 0.0017f);
            if (detailed)
                base += 25 * std::sin(x * 0.21f + y * 0.13f + phase) +
                        ((x / (37 + seed % 11) + y / 53) % 2 ? 12 : -12) + noise(rng);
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
    bench::Pairs pairs;
    for (auto _ : state) {
        const bench::Timed a = bench::TimeOf(ours, ok), b = bench::TimeOf(vips, ok);
        state.SetIterationTime(a.wall);
        pairs.Add(a, b);
    }
    if (!ok) {
        state.SkipWithError("a thumbnail could not be made");
        return;
    }
    state.counters["vips_ms"] = Median(pairs.toolWall) * 1000;
    state.counters["ratio"] = Median(pairs.wallRatios);
    state.counters["cpu_ratio"] = Median(pairs.cpuRatios);
    state.counters["peak_MB"] = PeakOf(ours);
    state.counters["vips_peak_MB"] = PeakOf(vips);
    static const char* const inputs[] = {"24 MP JPEG (detailed)", "24 MP JPEG (smooth)",
                                         "24 MP 16-bit TIFF"};
    bench::PrintPair(size + " px " + (state.range(1) > 256 ? "draft" : "thumbnail") + " of a " +
                         inputs[state.range(0)],
                     pairs, "vipsthumbnail", state.counters["peak_MB"],
                     state.counters["vips_peak_MB"]);
}

// The batch's pictures: `count` different 24 MP JPEGs (quality 92), made
// once and kept in a folder of the machine's temporary files for later runs.
std::vector<std::string> BatchFiles(int count)
{
    const fs::path dir = fs::temp_directory_path() / "velmor-bench-thumbnail-batch-24mp";
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path path = dir / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        if (!fs::exists(path)) {
            // Written under another name first: a run stopped half way
            // leaves no half file behind.
            const fs::path part = dir / (path.filename().string() + ".part");
            ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
            bitmap->AdoptImage(MakePicture(true, i + 1));
            bitmap->SaveFile(Bstr::FromUtf8(part.string()), FormatJPEG, 24, 92);
            fs::rename(part, path);
        }
        files.push_back(path.string());
    }
    return files;
}

// 256 px thumbnails of many different 24 MP JPEGs, one process a file, two
// processes side by side (each chain with every other file, one after
// another), against vipsthumbnail making the same files the same way (one
// process a file, as the single thumbnail's pair runs it, two at a time). The count is
// THUMBNAIL_BATCH_FILES, 100 when it is not set.
void BM_ThumbnailBatch(benchmark::State& state)
{
    const char* value = std::getenv("THUMBNAIL_BATCH_FILES");
    const int count = value && std::atoi(value) > 0 ? std::atoi(value) : 100;
    const std::vector<std::string> files = BatchFiles(count);
    const fs::path out = TheFiles().dir / "batch";
    fs::create_directories(out);
    std::vector<std::vector<std::vector<std::string>>> chains(2), vips(2);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        chains[i % 2].push_back(
            {ThisProgram(), "--thumbnail", files[i], (out / ("ours" + name)).string(), "256"});
        vips[i % 2].push_back({"vipsthumbnail", files[i], "-s", "256", "-o",
                               (out / ("vips" + name)).string() + "[Q=75]"});
    }
    bool ok = bench::RunChains(chains) && bench::RunChains(vips); // warm the file cache
    bench::Pairs pairs;
    const auto timed = [&ok](const auto& run) {
        const double cpu = bench::ChildCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ok = run() && ok;
        return bench::Timed{
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            bench::ChildCpuSeconds() - cpu};
    };
    for (auto _ : state) {
        const bench::Timed a = timed([&] { return bench::RunChains(chains); });
        const bench::Timed b = timed([&] { return bench::RunChains(vips); });
        state.SetIterationTime(a.wall);
        pairs.Add(a, b);
    }
    if (!ok) {
        state.SkipWithError("a thumbnail could not be made");
        return;
    }
    // Each side's peak for one file: what each of the two processes holds.
    const double peak = PeakOf(chains[0][0]);
    const double vipsPeak = PeakOf(vips[0][0]);
    state.counters["files"] = double(files.size());
    bench::PrintPair("256 px thumbnails of " + std::to_string(files.size()) +
                         " different 24 MP JPEGs, one process a file, two at a time",
                     pairs, "vipsthumbnail", peak, vipsPeak);
}

// The split decoder's own cost: the photo decoded at 1/8 on two threads
// against the same decoder on one (the calling thread held to one core), in
// turns, in process. CPU is the process's user + system time over the
// decodes, every thread's summed; the pair's ratios are two threads' over
// one's.
void BM_SplitEighthTwoThreads(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(TheFiles().photo);
    const int width = (kWidth + 7) / 8, height = (kHeight + 7) / 8;
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    constexpr int kDecodes = 8;
    bool ok = true;
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    const cpu_set_t one = bench::FirstCpuOf(all);
    // One thread: the calling thread held to one core, so that nothing in
    // the decode (the parts of its bytes, its colouring) goes to another.
    const auto decodes = [&](int threads) {
        sched_setaffinity(0, sizeof(cpu_set_t), threads == 1 ? &one : &all);
        const double cpu = bench::OwnCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kDecodes; ++i)
            ok = DecodeJpegSplit(bytes, 1, rgb.data(), width * 3, width, height, threads) && ok;
        return bench::Timed{
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                kDecodes,
            (bench::OwnCpuSeconds() - cpu) / kDecodes};
    };
    decodes(1);
    decodes(2); // the pool's threads started, the buffers warm
    bench::Pairs pairs;
    for (auto _ : state) {
        const bench::Timed two = decodes(2), one = decodes(1);
        state.SetIterationTime(two.wall);
        pairs.Add(two, one);
    }
    sched_setaffinity(0, sizeof all, &all);
    if (!ok) {
        state.SkipWithError("the split decoder did not take the photo");
        return;
    }
    state.counters["cpu_ratio"] = Median(pairs.cpuRatios);
    bench::PrintPair("DecodeJpegSplit of a 24 MP JPEG at 1/8, 2 threads against 1", pairs,
                     "the same decoder on 1 thread", 0, 0);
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
BENCHMARK(BM_SplitEighthTwoThreads)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailBatch)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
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
