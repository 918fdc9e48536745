// Saving many files into a full folder, as an export or a print run to files
// does: kSaves files of 4 KiB, each through a SafeSave (write, sync, rename,
// sync of the folder), into a folder that holds 5,000 or 20,000 files in all.
// Both sides do the same saves in process, into the same folder:
// - one save at a time: every save lists the folder for abandoned
//   temporaries of its name, as a save outside a run does;
// - within a run: the saves share one storage::SweepRun, which lists the
//   folder once.
// file_time is the time of one file. The folder is made in $TMPDIR (/tmp
// without it): on a disk the syncs take most of the time, in a tmpfs
// (TMPDIR=/dev/shm) the rest shows.
#include "platform/storage/SafeSave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 200;
constexpr std::size_t kBytes = 4096;

// A folder of `files` files in all: the saves' kSaves names and others.
class FullFolder
{
public:
    explicit FullFolder(int files)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_Dir = pattern;
        for (int i = 0; i < files - kSaves; ++i)
            if (!(std::ofstream(m_Dir / Name("other", i)) << 'x'))
                std::abort();
        for (int i = 0; i < kSaves; ++i)
            m_Targets.push_back((m_Dir / Name("img", i)).string());
        m_Bytes.assign(kBytes, 'b');
    }
    ~FullFolder() { fs::remove_all(m_Dir); }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Saves every target once.
    void SaveAll() const
    {
        for (const std::string& target : m_Targets) {
            storage::SafeSave save(target);
            if (save.Open() != 0)
                std::abort();
            save.Write(m_Bytes.data(), m_Bytes.size());
            if (save.Commit() != 0)
                std::abort();
        }
    }

private:
    static std::string Name(const char* stem, int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "%s%05d.jpg", stem, i);
        return name;
    }

    fs::path m_Dir;
    std::vector<std::string> m_Targets;
    std::vector<char> m_Bytes;
};

void BM_SaveFilesIntoFolder(benchmark::State& state)
{
    const bool inRun = state.range(1) != 0;
    const FullFolder folder(int(state.range(0)));
    folder.SaveAll(); // the targets exist, as in a second export
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (inRun) {
            storage::SweepRun run;
            const storage::SweepRun::Scope scope(run);
            folder.SaveAll();
        } else {
            folder.SaveAll();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel(inRun ? "within a run" : "one save at a time");
    state.counters["file_time"] = benchmark::Counter(
        kSaves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveFilesIntoFolder)
    ->ArgNames({"files", "run"})
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
