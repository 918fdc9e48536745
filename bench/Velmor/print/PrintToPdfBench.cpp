// A print run of 300 pages (3.5 x 5 inches, a portrait each) to the PDF
// target against the same run to the in-memory target drawing each page at
// 300 dpi, the PDF target's layout resolution; both in process, the job and
// its pages made before the timing. Each page holds its subject's photo, a
// coloured band and a barcode with the page's number; of the 30 photos, 15
// are linked to their JPEG files and shown unchanged (the PDF embeds the
// files), 15 are stored in the job and colour-corrected (written from their
// pixels), each used on 10 pages. The PDF's size per page is reported.
//
// Where cairo is found, an anchor beside the run: a small cairo program doing
// the run's work in the same process and timed the same way: 300 pages of
// 3.5 x 5 inches, the 15 linked photos embedded once per file (their JPEG
// bytes, never decoded), the 15 corrected ones decoded from their files,
// passed through a brightness table, scaled to 810 x 1080 and encoded as
// JPEGs of quality 90 without chroma subsampling; each photo clipped to its
// hole, the band, and 32 bars where the barcode is. Both report pages per
// minute.
//
// The same pair as whole processes in turn (BM_PrintProcesses): ours is this
// program started with --print-job on the job saved beforehand (start, open
// the job, make its pages, print, end), the anchor this program started with
// --cairo-print on the photos' files. Each child writes the wall and CPU
// seconds of its run alone into a file: ours from before the job is opened
// (the open reads the pictures the pages show, as the cairo program's run
// reads and decodes its photos), the cairo program's from before it reads
// the first photo. The pair prints PAIR lines for the run alone and the
// whole process, each with wall and CPU (user + system) and each process's
// peak memory.
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintToPdf.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "bench/support/Processes.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "platform/sync/WorkerPool.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef VELMOR_CAIRO_ANCHOR
#include <cairo-pdf.h>
#include <cairo.h>
#include <turbojpeg.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace mzrImage;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr int kPages = 300;
constexpr int kPhotos = 30;
constexpr double kWidth = 3.5, kHeight = 5;

// A camera-like portrait: smooth shading with fine grain.
QImage Photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random{std::uint32_t(seed)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 9) - 4;
            row[3 * x] = std::uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
            row[3 * x + 2] = std::uint8_t(std::clamp(seed * 8 + grain, 0, 255));
        }
    }
    return image;
}

class BenchPage : public CPage
{
public:
    using CPage::CPage;
    FrameSize GetPageSize() override { return FrameSize(UnitInch, kWidth, kHeight); }
    ComPtr<IImage> GetPageObject(std::int32_t) override { return object; }
    ComPtr<IImage> object;
};

// The photo's file in the job's folder.
QString PhotoFile(const QString& folder, int i)
{
    return folder + QString("/photo%1.jpg").arg(i);
}

struct Job
{
    QTemporaryDir dir;
    CTheDocument doc;
    std::string path, saved;
    std::vector<std::string> photos;
    std::vector<std::unique_ptr<BenchPage>> pages;

    // A new job, saved in its file.
    Job()
    {
        path = dir.filePath("job.hvj").toStdString();
        ComPtr<IStorage> root;
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
        doc.AttachJob(root, path, false);
        for (int i = 0; i < kPhotos; ++i) {
            const QImage pixels = Photo(900, 1200, i);
            const std::string file = PhotoFile(dir.path(), i).toStdString();
            pixels.save(QString::fromStdString(file), "JPEG", 90);
            auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
            bitmap->AdoptImage(pixels);
            const bool linked = i % 2 == 0;
            const std::string id = doc.Images().StoreNewImage(bitmap.get(), linked, {}).id;
            doc.Images().InsertImage(-1, id, file, linked, {});
            if (!linked) {
                ColorCorrectionValues correction;
                correction.intensity = 10;
                doc.Images().SetImageColorCorrection(id, correction);
            }
            photos.push_back(id);
        }
        doc.WriteJobFile();
        // The file stays open here, its own: the processes open a copy.
        saved = dir.filePath("saved.hvj").toStdString();
        std::filesystem::copy_file(path, saved);
        MakePages();
    }

    // The job saved at jobPath, opened as a user opens it.
    explicit Job(const std::string& jobPath) : path(jobPath)
    {
        ComPtr<IStorage> root;
        StgOpenStorage(path, nullptr, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                       0, root.put());
        doc.LoadJob(root, path, true);
        const ImagesList& list = doc.Images().GetImagesList();
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            photos.push_back(list.GetAt(std::uint32_t(i)).id);
        MakePages();
    }

    void MakePages()
    {
        std::vector<ComPtr<IBitmap>> outputs;
        for (const std::string& id : photos)
            outputs.push_back(doc.Images().GetOutputImageBitmap(id));
        for (int n = 0; n < kPages; ++n) {
            auto page = std::make_unique<BenchPage>(&doc);
            auto composite = CreateObject<ICompositeDocument>(CLSID_Composite);
            const auto image = composite.as<IImage>();
            image->SetSize(FrameSize(UnitInch, kWidth, kHeight));
            auto add = [&](const ComPtr<IImage>& object, const TMzrFrame& frame) {
                composite->AddItem(Variant(), Bstr(), &frame, nullptr, object.get());
            };
            auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
            const std::size_t photo = std::size_t(n) % photos.size();
            render->SetBitmap(outputs[photo].get());
            render.as<IImage>()->SetAttribute(Bstr::FromUtf8("id"),
                                              Variant::FromString(photos[photo]));
            auto hole = CreateObject<IHolder>(CLSID_ImageHole);
            hole->SetContent(render.as<IImage>().get());
            add(hole.as<IImage>(), {UnitInch, 1.75, 2, 3, 3.6});
            auto fill = CreateObject<IFill>(CLSID_Fill);
            fill->PutColors(RGB(30, 60, 140), 0);
            add(fill.as<IImage>(), {UnitInch, 1.75, 4.1, 3.5, 0.3});
            auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
            barcode->PutText(Bstr::FromUtf8(std::to_string(100000 + n)));
            barcode->PutSymbology(IBarcode::Code128);
            add(barcode.as<IImage>(), {UnitInch, 1.75, 4.6, 2, 0.4});
            page->object = image;
            pages.push_back(std::move(page));
        }
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPdf;
        options.SetFilenamePath(dir.filePath("pdf").toStdString());
    }

    bool Run(CPrintTo& target)
    {
        if (!target.Start(nullptr, kPages))
            return false;
        bool ok = true;
        for (const auto& page : pages)
            ok = ok && target.PrintOne(page.get(), 1, -1);
        return target.Finish(ok) && ok;
    }
};

// Seconds since start, of wall time.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Job& TheJob()
{
    static Job job;
    return job;
}

void BM_RunToPdf(benchmark::State& state)
{
    Job& job = TheJob();
    std::uintmax_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CPrintToPdf target(&job.doc);
        if (!job.Run(target)) {
            state.SkipWithError("the run failed");
            return;
        }
        seconds = SecondsSince(start);
        bytes = std::filesystem::file_size(target.GetPdfPath());
        std::filesystem::remove(target.GetPdfPath());
    }
    state.counters["KiB per page"] = double(bytes) / 1024 / kPages;
    state.counters["pages per minute"] = kPages * 60 / seconds;
    // Worker threads started in the process so far, against the pool's size.
    state.counters["threads started"] = threading::WorkerPool::ThreadsStarted();
    state.counters["pool size"] = threading::WorkerPool::Instance().Size();
}
BENCHMARK(BM_RunToPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

#ifdef VELMOR_CAIRO_ANCHOR
std::vector<unsigned char> FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// Gives the surface the JPEG bytes to embed, and an identifier so that the
// PDF holds each once.
void SetJpeg(cairo_surface_t* surface, std::vector<unsigned char>&& jpeg, int i)
{
    auto* bytes = new std::vector<unsigned char>(std::move(jpeg));
    cairo_surface_set_mime_data(
        surface, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
        [](void* data) { delete static_cast<std::vector<unsigned char>*>(data); }, bytes);
    const std::string id = "photo" + std::to_string(i);
    unsigned char* unique = reinterpret_cast<unsigned char*>(strdup(id.c_str()));
    cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID, unique, id.size(), free,
                                unique);
}

// A corrected photo as the anchor makes it: decoded, through a brightness
// table, scaled to 810 x 1080 and encoded at quality 90, 4:4:4.
cairo_surface_t* CorrectedPhoto(const std::vector<unsigned char>& file, tjhandle decoder,
                                tjhandle encoder, int i)
{
    int w = 0, h = 0, sub = 0, space = 0;
    if (tjDecompressHeader3(decoder, file.data(), file.size(), &w, &h, &sub, &space) != 0)
        return nullptr;
    cairo_surface_t* full = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(full);
    unsigned char* bits = cairo_image_surface_get_data(full);
    const int stride = cairo_image_surface_get_stride(full);
    if (tjDecompress2(decoder, file.data(), file.size(), bits, w, stride, h, TJPF_BGRX, 0) != 0)
        return nullptr;
    unsigned char table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = std::uint8_t(std::min(255, v + 26));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            bits[std::size_t(y) * stride + x] = table[bits[std::size_t(y) * stride + x]];
    cairo_surface_mark_dirty(full);
    constexpr int kW = 810, kH = 1080;
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, double(kW) / w, double(kH) / h);
    cairo_set_source_surface(cr, full, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(full);
    cairo_surface_flush(scaled);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder, cairo_image_surface_get_data(scaled), kW,
                    cairo_image_surface_get_stride(scaled), kH, TJPF_BGRX, &jpeg, &size, TJSAMP_444,
                    90, 0) != 0) {
        cairo_surface_destroy(scaled);
        return nullptr;
    }
    SetJpeg(scaled, std::vector<unsigned char>(jpeg, jpeg + size), i);
    tjFree(jpeg);
    return scaled;
}

// The anchor's run: the PDF of the 300 pages from the photos' files in the
// folder.
bool CairoRun(const QString& folder, const std::string& path)
{
    constexpr double pt = 72;
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kWidth * pt, kHeight * pt);
    std::vector<cairo_surface_t*> photos;
    tjhandle decoder = tjInitDecompress(), encoder = tjInitCompress();
    bool ok = true;
    for (int i = 0; i < kPhotos && ok; ++i) {
        std::vector<unsigned char> file = FileBytes(PhotoFile(folder, i));
        cairo_surface_t* photo = nullptr;
        if (i % 2 == 0) {
            photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 1200);
            SetJpeg(photo, std::move(file), i);
        } else {
            photo = CorrectedPhoto(file, decoder, encoder, i);
        }
        ok = photo != nullptr;
        if (photo)
            photos.push_back(photo);
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
    cairo_t* cr = cairo_create(pdf);
    for (int n = 0; n < kPages && ok; ++n) {
        // The photo fills the hole (3 x 3.6 inches at 0.25, 0.2), cut to it.
        cairo_surface_t* photo = photos[std::size_t(n % kPhotos)];
        const int w = cairo_image_surface_get_width(photo);
        const int h = cairo_image_surface_get_height(photo);
        cairo_save(cr);
        cairo_rectangle(cr, 0.25 * pt, 0.2 * pt, 3 * pt, 3.6 * pt);
        cairo_clip(cr);
        const double scale = std::max(3 * pt / w, 3.6 * pt / h);
        cairo_translate(cr, 1.75 * pt - w / 2.0 * scale, 2 * pt - h / 2.0 * scale);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, photo, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 30 / 255.0, 60 / 255.0, 140 / 255.0);
        cairo_rectangle(cr, 0, 3.95 * pt, 3.5 * pt, 0.3 * pt);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int bar = 0; bar < 32; ++bar)
            cairo_rectangle(cr, (0.75 + bar * 2.0 / 32) * pt, 4.4 * pt,
                            (1 + (bar * 7 + n) % 3) * 0.01 * pt, 0.4 * pt);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    ok = ok && cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    for (cairo_surface_t* photo : photos)
        cairo_surface_destroy(photo);
    return ok;
}

void BM_CairoAnchor(benchmark::State& state)
{
    Job& job = TheJob();
    std::uintmax_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string path = job.dir.filePath("cairo.pdf").toStdString();
        if (!CairoRun(job.dir.path(), path)) {
            state.SkipWithError("cairo failed");
            return;
        }
        seconds = SecondsSince(start);
        bytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
    }
    state.counters["KiB per page"] = double(bytes) / 1024 / kPages;
    state.counters["pages per minute"] = kPages * 60 / seconds;
}
BENCHMARK(BM_CairoAnchor)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The wall and CPU seconds a child process wrote for its run alone.
bench::Timed SecondsIn(const std::string& file)
{
    std::ifstream in(file);
    bench::Timed run{-1, -1};
    in >> run.wall >> run.cpu;
    return run;
}

// Ours and the anchor as whole processes in turn (see the top).
void BM_PrintProcesses(benchmark::State& state)
{
    Job& job = TheJob();
    const std::string times = job.dir.filePath("times.txt").toStdString();
    const std::vector<std::string> ours{bench::ThisProgram(), "--print-job", job.saved, times};
    const std::vector<std::string> cairo{bench::ThisProgram(), "--cairo-print",
                                         job.dir.path().toStdString(), times};
    bool ok = bench::RunTool(ours) && bench::RunTool(cairo); // warm the file cache
    bench::Pairs whole, run;
    for (auto _ : state) {
        const bench::Timed a = bench::TimeOf(ours, ok), aRun = SecondsIn(times);
        const bench::Timed b = bench::TimeOf(cairo, ok), bRun = SecondsIn(times);
        ok = ok && aRun.wall > 0 && bRun.wall > 0;
        state.SetIterationTime(a.wall);
        whole.Add(a, b);
        run.Add(aRun, bRun);
    }
    if (!ok) {
        state.SkipWithError("a print process failed");
        return;
    }
    const double oursPeak = bench::PeakOf(ours, job.dir.path().toStdString());
    const double cairoPeak = bench::PeakOf(cairo, job.dir.path().toStdString());
    state.counters["ratio_run"] = bench::Median(run.wallRatios);
    state.counters["ratio_whole"] = bench::Median(whole.wallRatios);
    state.counters["peak_MiB"] = oursPeak;
    state.counters["cairo_peak_MiB"] = cairoPeak;
    bench::PrintPair("print 300 pages of 30 photos to PDF, the run alone", run, "cairo", oursPeak,
                     cairoPeak);
    bench::PrintPair("print 300 pages of 30 photos to PDF, the whole process", whole, "cairo",
                     oursPeak, cairoPeak);
}
BENCHMARK(BM_PrintProcesses)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

void BM_RunToMemory(benchmark::State& state)
{
    Job& job = TheJob();
    for (auto _ : state) {
        CPrintToMemory target(&job.doc, 300);
        if (!job.Run(target)) {
            state.SkipWithError("the run failed");
            return;
        }
        benchmark::DoNotOptimize(target.GetPages().data());
    }
}
BENCHMARK(BM_RunToMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

// The pair's child processes, started by BM_PrintProcesses; the bench's main
// (PdfBench.cpp) asks here first. -1 when the arguments name neither.
int PrintProcessMain(int argc, char** argv)
{
    if (argc != 4)
        return -1;
    const std::string mode = argv[1], times = argv[3];
    const auto start = std::chrono::steady_clock::now();
    const double cpu = bench::OwnCpuSeconds();
    if (mode == "--print-job") {
        Job job(argv[2]);
        CPrintToPdf target(&job.doc);
        if (!job.Run(target))
            return 1;
        std::filesystem::remove(target.GetPdfPath());
#ifdef VELMOR_CAIRO_ANCHOR
    } else if (mode == "--cairo-print") {
        QTemporaryDir out;
        if (!CairoRun(QString::fromUtf8(argv[2]), out.filePath("cairo.pdf").toStdString()))
            return 1;
#endif
    } else {
        return -1;
    }
    std::ofstream(times) << SecondsSince(start) << " " << bench::OwnCpuSeconds() - cpu << "\n";
    return 0;
}
