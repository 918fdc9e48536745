// Writing and reading a job-like tree (100 storages, each with one 2 MiB
// stream and four of 700 bytes) with our compound files, on the same files:
// - writing, both whole processes run alternately: this program started with
//   --createole (start, read the source tree, write the compound file, commit
//   with its syncs, exit) against `gsf createole` making a compound file of
//   the same tree followed by a sync of its file, so that both reach the
//   disk. The time is ours; gsf_ms is gsf's and ratio the median of ours /
//   gsf's over the pairs;
// - writing in process (ours only): the cost of the writer without a start;
// - reading every stream through ours against a plain sequential read of the
//   same file into the same buffer, both in process; the file is in the page
//   cache for both.
#include "bench/support/Processes.h"
#include "platform/storage/Storage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 100;
constexpr int kSmallPerImage = 4;
constexpr std::size_t kBig = 2u << 20;
constexpr std::size_t kSmall = 700;

struct Files
{
    fs::path dir;
    fs::path source; // the tree as plain files: src/ImgNNN/{pic,s0..s3}
    fs::path ours, gsf;

    Files()
    {
        char pattern[] = "/tmp/velmor-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        source = dir / "src";
        ours = dir / "ours.cf";
        gsf = dir / "gsf.cf";
        std::vector<char> data(kBig);
        std::uint32_t x = 12345;
        for (auto& c : data) {
            x = x * 1103515245 + 12345;
            c = char(x >> 16);
        }
        for (int i = 0; i < kImages; ++i) {
            const fs::path img = source / Name(i);
            fs::create_directories(img);
            WriteFile(img / "pic", data.data(), kBig);
            for (int k = 0; k < kSmallPerImage; ++k) {
                fs::path small = img / "s";
                small += std::to_string(k);
                WriteFile(small, data.data() + 1000 * (i + k), kSmall);
            }
        }
    }
    ~Files() { fs::remove_all(dir); }

    static std::string Name(int i)
    {
        char b[16];
        std::snprintf(b, sizeof b, "Img%03d", i);
        return b;
    }
    static void WriteFile(const fs::path& p, const char* data, std::size_t n)
    {
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(data, 1, n, f) != n)
            std::abort();
        std::fclose(f);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void SyncFile(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    ::fdatasync(fd);
    ::close(fd);
}

std::vector<char> ReadFile(const fs::path& p)
{
    std::vector<char> data(fs::file_size(p));
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f || std::fread(data.data(), 1, data.size(), f) != data.size())
        std::abort();
    std::fclose(f);
    return data;
}

// Each folder of the tree becomes a storage and each file a stream, as gsf's
// createole does.
void WriteTree(IStorage* storage, const fs::path& dir)
{
    constexpr DWORD child = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (entry.is_directory()) {
            ComPtr<IStorage> sub;
            if (storage->CreateStorage(name, child, 0, 0, sub.put()) != S_OK)
                std::abort();
            WriteTree(sub.get(), entry.path());
            continue;
        }
        const std::vector<char> data = ReadFile(entry.path());
        ComPtr<IStream> s;
        if (storage->CreateStream(name, child, 0, 0, s.put()) != S_OK ||
            s->Write(data.data(), ULONG(data.size()), nullptr) != S_OK)
            std::abort();
    }
}

void WriteOurs(const fs::path& target, const fs::path& source)
{
    ComPtr<IStorage> root;
    if (StgCreateDocfile(target,
                         STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                         root.put()) != S_OK)
        std::abort();
    WriteTree(root.get(), source);
    if (root->Commit(STGC_DEFAULT) != S_OK)
        std::abort();
}

void WriteOurs(const fs::path& target)
{
    WriteOurs(target, TheFiles().source);
}

// Ours, with its two syncs per commit.
void BM_WriteOurs(benchmark::State& state)
{
    TheFiles(); // the source tree is made once, outside the timing
    for (auto _ : state)
        WriteOurs(TheFiles().ours);
    state.SetBytesProcessed(state.iterations() * (kImages * (kBig + kSmallPerImage * kSmall)));
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Ours and gsf's writer as whole processes, in turn (see the top).
void BM_WriteWholeProcess(benchmark::State& state)
{
    Files& files = TheFiles();
    const std::vector<std::string> ours{bench::ThisProgram(), "--createole", files.ours,
                                        files.source};
    const std::vector<std::string> gsf{"gsf", "createole", files.gsf, files.source};
    bool ok = bench::RunTool(ours) && bench::RunTool(gsf); // warm the caches for both
    std::vector<double> gsfSeconds, ratios;
    for (auto _ : state) {
        const double a = bench::SecondsOf(ours, ok);
        const auto start = std::chrono::steady_clock::now();
        ok = bench::RunTool(gsf) && ok;
        SyncFile(files.gsf);
        const double b =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(a);
        gsfSeconds.push_back(b);
        ratios.push_back(a / b);
    }
    if (!ok)
        state.SkipWithError("a compound file could not be written");
    state.counters["gsf_ms"] = bench::Median(gsfSeconds) * 1000;
    state.counters["ratio"] = bench::Median(ratios);
}
BENCHMARK(BM_WriteWholeProcess)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every stream of the file, read whole through ours.
void BM_ReadOurs(benchmark::State& state)
{
    Files& files = TheFiles();
    if (!fs::exists(files.ours))
        WriteOurs(files.ours);
    std::vector<char> buffer(1 << 20);
    constexpr DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    for (auto _ : state) {
        ComPtr<IStorage> root;
        if (StgOpenStorage(files.ours, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                           root.put()) != S_OK)
            std::abort();
        ComPtr<IEnumSTATSTG> images;
        root->EnumElements(0, nullptr, 0, images.put());
        STATSTG img;
        while (images->Next(1, &img, nullptr) == S_OK) {
            ComPtr<IStorage> sub;
            root->OpenStorage(img.name, nullptr, mode, nullptr, 0, sub.put());
            ComPtr<IEnumSTATSTG> streams;
            sub->EnumElements(0, nullptr, 0, streams.put());
            STATSTG st;
            while (streams->Next(1, &st, nullptr) == S_OK) {
                ComPtr<IStream> s;
                sub->OpenStream(st.name, nullptr, mode, 0, s.put());
                ULONG got = 0;
                while (s->Read(buffer.data(), ULONG(buffer.size()), &got) == S_OK && got)
                    benchmark::DoNotOptimize(buffer.data());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(files.ours)));
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same file read front to back with plain reads into the same 1 MiB
// buffer, in process like BM_ReadOurs: the floor for reading its bytes.
void BM_ReadPlain(benchmark::State& state)
{
    Files& files = TheFiles();
    if (!fs::exists(files.ours))
        WriteOurs(files.ours);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(files.ours.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        while (::read(fd, buffer.data(), buffer.size()) > 0)
            benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(files.ours)));
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Archives write and read streams a few bytes at a time: 100,000 four-byte
// fields into one stream, committed, then read back the same way.
void BM_SmallFields(benchmark::State& state)
{
    Files& files = TheFiles();
    const fs::path path = files.dir / "fields.cf";
    constexpr DWORD child = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (auto _ : state) {
        ComPtr<IStorage> root;
        ComPtr<IStream> s;
        if (StgCreateDocfile(path, STGM_TRANSACTED | child, 0, root.put()) != S_OK ||
            root->CreateStream("@Details", child, 0, 0, s.put()) != S_OK)
            std::abort();
        for (std::uint32_t i = 0; i < 100000; ++i)
            s->Write(&i, 4, nullptr);
        root->Commit(STGC_DEFAULT);
        s->Seek(0, STREAM_SEEK_SET, nullptr);
        std::uint32_t v = 0, sum = 0;
        for (std::uint32_t i = 0; i < 100000; ++i) {
            s->Read(&v, 4, nullptr);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SmallFields)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // One compound file of a folder tree, as a whole process: --createole
    // <file> <folder>.
    if (argc == 4 && std::string(argv[1]) == "--createole") {
        WriteOurs(argv[2], argv[3]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
