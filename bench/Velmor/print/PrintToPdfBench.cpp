// A print run of 300 pages (3.5 x 5 inches, a portrait each) to the PDF
// target against the same run to the in-memory target drawing each page at
// 300 dpi, the PDF target's layout resolution; both in process, the job and
// its pages made before the timing. Each page holds its subject's photo, a
// coloured band and a barcode with the page's number; of the 30 photos, 15
// are linked to their JPEG files and shown unchanged (the PDF embeds the
// files), 15 are stored in the job and colour-corrected (written from their
// pixels), each used on 10 pages. The PDF's size per page is reported.
//
// Where cairo is found, an anchor beside the run: a small cairo program that
// writes the same PDF, in the same process and timed the same way (the JPEG
// bytes of the 30 photos ready in memory before the timing, the stored ones
// already corrected): 300 pages of 3.5 x 5 inches, each with its photo
// embedded once per file (its JPEG bytes, never decoded), clipped to the
// hole, the band, and 32 bars where the barcode is. Both report pages per
// minute.
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintToPdf.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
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
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

struct Job
{
    QTemporaryDir dir;
    CTheDocument doc;
    std::vector<std::string> photos;
    // The photos as the PDF embeds them: the linked ones' files, the stored
    // ones as their corrected pixels encode.
    std::vector<QByteArray> jpegs;
    std::vector<std::unique_ptr<BenchPage>> pages;

    Job()
    {
        const std::string path = dir.filePath("job.hvj").toStdString();
        ComPtr<IStorage> root;
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
        doc.AttachJob(root, path, false);
        for (int i = 0; i < kPhotos; ++i) {
            const QImage pixels = Photo(900, 1200, i);
            const std::string file = dir.filePath(QString("photo%1.jpg").arg(i)).toStdString();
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
        std::vector<ComPtr<IBitmap>> outputs;
        for (const std::string& id : photos)
            outputs.push_back(doc.Images().GetOutputImageBitmap(id));
        for (int i = 0; i < kPhotos; ++i) {
            QByteArray bytes;
            if (i % 2 == 0) {
                QFile file(dir.filePath(QString("photo%1.jpg").arg(i)));
                file.open(QIODevice::ReadOnly);
                bytes = file.readAll();
            } else {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                outputs[std::size_t(i)]->ToImage().save(&buffer, "JPEG", 90);
            }
            jpegs.push_back(bytes);
        }
        for (int n = 0; n < kPages; ++n) {
            auto page = std::make_unique<BenchPage>(&doc);
            auto composite = CreateObject<ICompositeDocument>(CLSID_Composite);
            const auto image = composite.as<IImage>();
            image->SetSize(FrameSize(UnitInch, kWidth, kHeight));
            auto add = [&](const ComPtr<IImage>& object, const TMzrFrame& frame) {
                composite->AddItem(Variant(), Bstr(), &frame, nullptr, object.get());
            };
            auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
            const std::size_t photo = std::size_t(n % kPhotos);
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
void BM_CairoAnchor(benchmark::State& state)
{
    Job& job = TheJob();
    constexpr double pt = 72;
    std::uintmax_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string path = job.dir.filePath("cairo.pdf").toStdString();
        cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kWidth * pt, kHeight * pt);
        std::vector<cairo_surface_t*> photos;
        for (int i = 0; i < kPhotos; ++i) {
            cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 1200);
            const QByteArray& jpeg = job.jpegs[std::size_t(i)];
            cairo_surface_set_mime_data(photo, CAIRO_MIME_TYPE_JPEG,
                                        reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                        std::size_t(jpeg.size()), nullptr, nullptr);
            const std::string id = "photo" + std::to_string(i);
            unsigned char* unique = reinterpret_cast<unsigned char*>(strdup(id.c_str()));
            cairo_surface_set_mime_data(photo, CAIRO_MIME_TYPE_UNIQUE_ID, unique, id.size(), free,
                                        unique);
            photos.push_back(photo);
        }
        cairo_t* cr = cairo_create(pdf);
        for (int n = 0; n < kPages; ++n) {
            // The photo fills the hole (3 x 3.6 inches at 0.25, 0.2), cut to it.
            cairo_save(cr);
            cairo_rectangle(cr, 0.25 * pt, 0.2 * pt, 3 * pt, 3.6 * pt);
            cairo_clip(cr);
            const double scale = std::max(3 * pt / 900, 3.6 * pt / 1200);
            cairo_translate(cr, 1.75 * pt - 450 * scale, 2 * pt - 600 * scale);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, photos[std::size_t(n % kPhotos)], 0, 0);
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
        if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
            state.SkipWithError("cairo failed");
            return;
        }
        cairo_surface_destroy(pdf);
        for (cairo_surface_t* photo : photos)
            cairo_surface_destroy(photo);
        seconds = SecondsSince(start);
        bytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
    }
    state.counters["KiB per page"] = double(bytes) / 1024 / kPages;
    state.counters["pages per minute"] = kPages * 60 / seconds;
}
BENCHMARK(BM_CairoAnchor)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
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
