// Writing a PDF of 200 pages with four JPEG images each (800 images, each
// embedded anew, as a print run of distinct pictures does) with CPdf, against
// Qt's QPdfWriter drawing the same images (it decodes and re-encodes them) and
// against copying the JPEG bytes into one file (the physical limit); and
// 2,000 pages of little drawing each, where compressing the content streams
// is most of the work.
#include "Velmor/print/Pdf.h"
#include "engine/EngineClasses.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 200;
constexpr int kImagesPerPage = 4;
constexpr int kWidth = 800, kHeight = 600;

// Four photo-like JPEG files (gradients with grain, quality 90) in a
// temporary folder.
struct Files
{
    fs::path dir;
    std::array<std::string, kImagesPerPage> jpegs;
    std::string out;

    Files()
    {
        char pattern[] = "/tmp/velmor-pdf-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        out = (dir / "out.pdf").string();
        QRandomGenerator random(42);
        for (int i = 0; i < kImagesPerPage; ++i) {
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, kWidth, kHeight);
            g.setColorAt(0, QColor::fromHsv(i * 80, 160, 230));
            g.setColorAt(1, QColor::fromHsv(i * 80 + 40, 200, 60));
            p.fillRect(image.rect(), g);
            p.end();
            for (int y = 0; y < kHeight; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < kWidth; ++x) {
                    const int n = int(random.bounded(24)) - 12;
                    const QRgb c = row[x];
                    row[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                                  qBound(0, qBlue(c) + n, 255));
                }
            }
            jpegs[std::size_t(i)] = (dir / ("img" + std::to_string(i) + ".jpg")).string();
            image.save(QString::fromStdString(jpegs[std::size_t(i)]), "JPG", 90);
        }
    }
    ~Files() { fs::remove_all(dir); }

    std::int64_t JpegBytes() const
    {
        std::int64_t total = 0;
        for (const auto& j : jpegs)
            total += std::int64_t(fs::file_size(j));
        return total * kPages;
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * TheFiles().JpegBytes());
}

// A4 landscape in points, the four images in a 2 x 2 grid.
constexpr double kPageW = 842, kPageH = 595;

void BM_CPdf(benchmark::State& state)
{
    Files& f = TheFiles();
    for (auto _ : state) {
        CPdf pdf(f.out, 1.5);
        for (int page = 0; page < kPages; ++page) {
            PdfPageContent content(kPageW, kPageH);
            for (int i = 0; i < kImagesPerPage; ++i) {
                const PdfImageInfo image = pdf.AddImage(f.jpegs[std::size_t(i)], false);
                content.DrawImage(image.object, (i % 2) * kPageW / 2, (i / 2) * kPageH / 2,
                                  kPageW / 2, kPageH / 2, 0);
            }
            pdf.AddPage(content);
        }
        pdf.Finish();
    }
    SetBytes(state);
}
BENCHMARK(BM_CPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many pages of little drawing each, as a run of small prints makes: one
// image placed, clipped and drawn on every page. The time goes to writing
// and compressing the content streams, not to copying image bytes.
void BM_CPdfManyPages(benchmark::State& state)
{
    Files& f = TheFiles();
    const int pages = int(state.range(0));
    for (auto _ : state) {
        CPdf pdf(f.out, 1.5);
        const PdfImageInfo image = pdf.AddImage(f.jpegs[0], false);
        for (int page = 0; page < pages; ++page) {
            PdfPageContent content(kPageW, kPageH);
            content.SaveState();
            content.Clip({{10, 10}, {10, 585}, {832, 585}, {832, 10}}, true);
            content.DrawImage(image.object, 20 + page % 7, 20, 400, 300, page % 4 * 0.25);
            content.RestoreState();
            pdf.AddPage(content);
        }
        pdf.Finish();
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_CPdfManyPages)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPdfWriter(benchmark::State& state)
{
    Files& f = TheFiles();
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(f.out));
        writer.setPageSize(QPageSize(QSizeF(kPageW, kPageH), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < kPages; ++page) {
            if (page > 0)
                writer.newPage();
            for (int i = 0; i < kImagesPerPage; ++i) {
                // Loaded per drawing, as each picture of a run is another file.
                const QImage image(QString::fromStdString(f.jpegs[std::size_t(i)]));
                painter.drawImage(
                    QRectF((i % 2) * kPageW / 2, (i / 2) * kPageH / 2, kPageW / 2, kPageH / 2),
                    image);
            }
        }
        painter.end();
    }
    SetBytes(state);
}
BENCHMARK(BM_QPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CopyJpegBytes(benchmark::State& state)
{
    Files& f = TheFiles();
    for (auto _ : state) {
        const int out = ::open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        for (int page = 0; page < kPages; ++page) {
            for (const auto& jpeg : f.jpegs) {
                const int in = ::open(jpeg.c_str(), O_RDONLY | O_CLOEXEC);
                while (::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) > 0) {
                }
                ::close(in);
            }
        }
        ::close(out);
    }
    SetBytes(state);
}
BENCHMARK(BM_CopyJpegBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The print pair's processes (PrintToPdfBench.cpp).
int PrintProcessMain(int argc, char** argv);

int main(int argc, char** argv)
{
    // glibc raises its heap trimming and mmap thresholds after the first large
    // block is freed, so a benchmark's figures would depend on what ran before
    // it. Fixing them at glibc's starting values makes every run see the heap
    // of a fresh process, where a page that allocates and frees a few hundred
    // kilobytes at the top of the heap costs system calls and fresh pages.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The print runs keep their settings away from the user's.
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    QGuiApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (const int child = PrintProcessMain(argc, argv); child >= 0)
        return child;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
