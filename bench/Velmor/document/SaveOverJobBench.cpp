// Ctrl+S of an opened job against the first write of the same job into a new
// file, both in process, for a class list of N subjects (classes of 30) and P
// stored pictures (640 x 480) of the job:
// - BM_FirstWrite: a new job, the class list imported and the pictures
//   stored (not timed), then Save as into a new file (timed);
// - BM_SaveOpened: that job's file opened once (not timed); each round
//   changes one subject (not timed) and saves the job into its own file
//   (timed).
// Both times include the save's syncs. Beside the time each gives the read
// and write system calls of one save (read_calls, write_calls: pread64,
// pwrite64 and any other read or write of the process, from /proc/self/io),
// the bytes it handed to write calls, and calls_per_64k: both counts per 64 KiB written;
// cpu_ms is the process's CPU (user + system, every thread) over one save.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/TheDocument.h"
#include "bench/support/ClassListJob.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

// The process's read and write system calls, the bytes it wrote and its CPU
// seconds so far.
struct IoCount
{
    double reads = 0, writes = 0, written = 0, cpu = 0;

    static IoCount Now()
    {
        IoCount c;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        c.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        FILE* f = std::fopen("/proc/self/io", "r");
        if (!f)
            return c;
        char key[64];
        double value = 0;
        while (std::fscanf(f, "%63[^:]: %lf\n", key, &value) == 2) {
            const std::string k = key;
            if (k == "syscr")
                c.reads = value;
            else if (k == "syscw")
                c.writes = value;
            else if (k == "wchar")
                c.written = value;
        }
        std::fclose(f);
        return c;
    }
    IoCount operator-(const IoCount& o) const
    {
        return {reads - o.reads, writes - o.writes, written - o.written, cpu - o.cpu};
    }
    IoCount operator+(const IoCount& o) const
    {
        return {reads + o.reads, writes + o.writes, written + o.written, cpu + o.cpu};
    }
};

ComPtr<mzrImage::IBitmap> Picture(int seed)
{
    constexpr int kWidth = 640, kHeight = 480;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::mt19937 random(std::uint32_t(seed) + 1);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const int grain = int(random() % 9) - 4;
            row[3 * x] = std::uint8_t(std::clamp(x * 255 / kWidth + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp(y * 255 / kHeight + grain, 0, 255));
            row[3 * x + 2] = std::uint8_t(std::clamp((seed * 40) % 256 + grain, 0, 255));
        }
    }
    auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

struct Sizes
{
    QTemporaryDir dir;
    std::map<int, std::string> lists;

    const std::string& ClassList(int subjects)
    {
        auto& csv = lists[subjects];
        if (csv.empty())
            csv = bench::WriteClassList(
                dir.path().toStdString() + "/class" + std::to_string(subjects) + ".csv", subjects);
        return csv;
    }
};

Sizes& Shared()
{
    static Sizes sizes;
    return sizes;
}

// A new job of the class list and that many pictures, not yet saved; false
// when it could not be made.
bool MakeNewJob(CTheDocument& doc, int subjects, int pictures)
{
    bench::SetUpClassListImport(Shared().dir.path().toStdString());
    if (!doc.NewJob() || !ImportTextFile(doc, Shared().ClassList(subjects)))
        return false;
    for (int i = 0; i < pictures; ++i)
        doc.Images().ImportImageFile(0, Picture(i % 8).get(), "IMG_" + std::to_string(i) + ".jpg",
                                     false, {});
    return true;
}

// Save as into path, answering the file dialog.
bool SaveAs(CTheDocument& doc, const std::string& path)
{
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {path}};
        return ui::ModalAnswer{IDNO, {}};
    });
    return doc.SaveJobAs();
}

void Report(benchmark::State& state, const IoCount& total)
{
    const double n = double(state.iterations());
    state.counters["subjects"] = double(state.range(0));
    state.counters["pictures"] = double(state.range(1));
    state.counters["read_calls"] = total.reads / n;
    state.counters["write_calls"] = total.writes / n;
    state.counters["written_MB"] = total.written / n / 1e6;
    state.counters["cpu_ms"] = total.cpu / n * 1000;
    state.counters["calls_per_64k"] =
        total.written > 0 ? (total.reads + total.writes) / (total.written / 65536) : 0;
}

void BM_FirstWrite(benchmark::State& state)
{
    const int subjects = int(state.range(0)), pictures = int(state.range(1));
    IoCount total;
    int round = 0;
    for (auto _ : state) {
        CTheDocument doc;
        if (!MakeNewJob(doc, subjects, pictures)) {
            state.SkipWithError("the job could not be made");
            break;
        }
        const std::string path =
            Shared().dir.path().toStdString() + "/first" + std::to_string(++round) + ".hvj";
        const IoCount before = IoCount::Now();
        const auto start = std::chrono::steady_clock::now();
        const bool saved = SaveAs(doc, path);
        const auto end = std::chrono::steady_clock::now();
        total = total + (IoCount::Now() - before);
        doc.CloseJob();
        if (!saved) {
            state.SkipWithError("save as failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    Report(state, total);
}

void BM_SaveOpened(benchmark::State& state)
{
    const int subjects = int(state.range(0)), pictures = int(state.range(1));
    const std::string path = Shared().dir.path().toStdString() + "/opened" +
                             std::to_string(subjects) + "_" + std::to_string(pictures) + ".hvj";
    {
        CTheDocument doc;
        if (!MakeNewJob(doc, subjects, pictures) || !SaveAs(doc, path)) {
            state.SkipWithError("the job could not be made");
            return;
        }
        doc.CloseJob();
    }
    CTheDocument doc;
    if (!doc.OpenJob(path, false)) {
        state.SkipWithError("the job could not be opened");
        return;
    }
    const CItemsList& list = doc.Subjects().GetSubjectsList();
    const std::string subject = list.GetAt(list.Begin(0)).id;
    IoCount total;
    int round = 0;
    for (auto _ : state) {
        doc.Subjects().SetSubjectLabel(subject, "Changed " + std::to_string(++round));
        const IoCount before = IoCount::Now();
        const auto start = std::chrono::steady_clock::now();
        const bool saved = doc.SaveJob();
        const auto end = std::chrono::steady_clock::now();
        total = total + (IoCount::Now() - before);
        if (!saved) {
            state.SkipWithError("save failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    doc.CloseJob();
    Report(state, total);
}

// 1,000 subjects with 200 pictures, 5,000 and 50,000 subjects.
void JobSizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 200})->Args({5000, 0})->Args({50000, 0});
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
}
BENCHMARK(BM_FirstWrite)->Apply(JobSizes);
BENCHMARK(BM_SaveOpened)->Apply(JobSizes);

} // namespace
