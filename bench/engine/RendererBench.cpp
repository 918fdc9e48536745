// Rendering a group page: 40 portraits (1200 x 1600 pixel pictures in bitmap
// render objects inside image holes, fill mode, cropped), 8 x 10 inches at
// 300 dpi (2400 x 3000 pixels), into a picture.
//
// What is compared: the same page drawn in process, with everything made
// before the timed loop (pictures, page, target picture), once with the
// process held to one core (sched_setaffinity) and once on all cores; each
// picture is resampled once to its device size with the high-quality
// resampler, the pictures of the page together, one a core.
//
// The engine needs no QGuiApplication for this and the program starts none.
//
// A page to a JPEG file, as whole processes in turn: a page 8 x 10 inches at
// 300 dpi holding six 24-megapixel JPEGs in 3.6 x 2.4 inch holes and three
// texts, written as a JPEG of quality 90. Ours is this program started with
// --page: the pictures are loaded as the product loads a linked picture at a
// read size (each decoded at the size its hole draws, side by side on the
// cores), the page drawn by the renderer and encoded; with --page-road the
// page goes the program's own road: a job (made beforehand, untimed, with
// --page-job) holding the six photos as linked images is opened, and a
// program page (CPage) draws itself at 300 dpi as printing draws it, taking
// each photo's output picture through CPage::GetImage at the size its hole
// draws it, one after another. The anchor, where cairo
// is found, is this program started with --cairo-page: TurboJPEG decodes each
// picture at the smallest of its DCT scales not below the hole, cairo draws
// the page (the pictures scaled with its good filter, the texts with its own
// fonts) and TurboJPEG encodes it. The pair prints a PAIR line with both
// medians, the median ratio and each process's peak memory.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Page.h"
#include "Velmor/render/PageFill.h"
#include "engine/Bitmap.h"
#include "engine/BitmapData.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/EngineClasses.h"
#include "engine/Renderer.h"
#include "engine/Text.h"
#include "bench/support/Processes.h"
#include "platform/sync/ParallelRows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#ifdef VELMOR_CAIRO_ANCHOR
#include <cairo.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using namespace mzrImage;

constexpr int kColumns = 5, kRows = 8;
constexpr double kDpi = 300;

QImage Portrait(int seed)
{
    QImage image(1200, 1600, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            const double shade = 128 + 60 * std::sin(x * 0.007 + seed) * std::cos(y * 0.005);
            p[0] = std::uint8_t(shade);
            p[1] = std::uint8_t((shade + x / 10 + seed * 7) * 0.8);
            p[2] = std::uint8_t(255 - shade + ((x / 16 + y / 16) % 2) * 10);
        }
    }
    return image;
}

ComPtr<IImage> GroupPage()
{
    auto page = CreateObject<ICompositeDocument>(CLSID_Composite);
    page.as<IImage>()->SetSize(FrameSize(UnitInch, 8, 10));
    for (int i = 0; i < kColumns * kRows; ++i) {
        auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        bitmap->AdoptImage(Portrait(i));
        auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
        render->SetBitmap(bitmap.get());
        render.as<IBitmapCrop>()->PutScale(1.1);
        auto hole = CreateObject<IHolder>(CLSID_ImageHole);
        hole->SetContent(render.as<IImage>().get());
        hole.as<IImage>()->SetFitMode(IImage::FitFill);
        const TMzrFrame frame(UnitInch, 0.8 + 1.6 * (i % kColumns), 0.65 + 1.2 * (i / kColumns),
                              1.4, 1.1);
        page->AddItem(Variant(), Bstr(), &frame, nullptr, hole.as<IImage>().get());
    }
    return page.as<IImage>();
}

void RenderGroupPage(benchmark::State& state, bool oneCore)
{
    RegisterEngineClasses();
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (oneCore) {
        const cpu_set_t one = bench::FirstCpuOf(all);
        sched_setaffinity(0, sizeof one, &one);
    }
    ComPtr<IImage> page = GroupPage();
    const int w = int(8 * kDpi), h = int(10 * kDpi);
    QImage target(w, h, QImage::Format_RGB32);
    const TMzrFrame frame(UnitInch, 4, 5, 8, 10);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, w, h});
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter painter(&target);
        if (RenderToPainter(&painter, page.get(), mapping, frame, nullptr, 0, nullptr) != S_OK)
            state.SkipWithError("the page failed to render");
    }
    state.counters["pictures"] = kColumns * kRows;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    sched_setaffinity(0, sizeof all, &all);
}

void BM_GroupPage40Pictures300DpiOneCore(benchmark::State& state)
{
    RenderGroupPage(state, true);
}
void BM_GroupPage40Pictures300DpiAllCores(benchmark::State& state)
{
    RenderGroupPage(state, false);
}

BENCHMARK(BM_GroupPage40Pictures300DpiOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupPage40Pictures300DpiAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the page of six photos to a JPEG --------------------------------------

namespace fs = std::filesystem;

constexpr int kPhotos = 6;
constexpr double kPageW = 8, kPageH = 10, kHoleW = 3.6, kHoleH = 2.4;
const char* const kTexts[] = {"Harrowick Primary School", "Class 4B  2026",
                              "Photographed by the studio"};

// The centre of hole i in inches: two columns, three rows.
double HoleX(int i)
{
    return i % 2 ? kPageW - 0.3 - kHoleW / 2 : 0.3 + kHoleW / 2;
}
double HoleY(int i)
{
    return 0.4 + kHoleH / 2 + (i / 2) * (kHoleH + 0.2);
}
double TextY(int i)
{
    return 8.3 + i * 0.5;
}

// A camera-like 6000 x 4000 photo: shading, texture and noise.
QImage CameraPhoto(int seed)
{
    QImage image(6000, 4000, QImage::Format_RGB888);
    std::mt19937 rng{std::uint32_t(seed)};
    std::normal_distribution<float> noise(0, 6);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            const float base = 120 + 70 * std::sin(x * 0.0011f + seed) * std::cos(y * 0.0017f) +
                               25 * std::sin(x * 0.21f + y * 0.13f) +
                               ((x / 37 + y / 53) % 2 ? 12 : -12) + noise(rng);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp(base + c * 18 - 18, 0.f, 255.f));
        }
    }
    return image;
}

struct PagePhotos
{
    fs::path dir;
    std::vector<std::string> files;

    PagePhotos()
    {
        char pattern[] = "/tmp/velmor-page-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        for (int i = 0; i < kPhotos; ++i) {
            files.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
            ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
            bitmap->AdoptImage(CameraPhoto(i));
            bitmap->SaveFile(Bstr::FromUtf8(files.back()), FormatJPEG, 24, 92);
        }
    }
    ~PagePhotos() { fs::remove_all(dir); }
};

const PagePhotos& ThePagePhotos()
{
    static const PagePhotos photos;
    return photos;
}

// The page's holes, each holding its picture (none yet when null), and its
// texts.
ComPtr<ICompositeDocument> PageOfSix(const std::vector<ComPtr<IBitmap>>& pictures,
                                     std::vector<ComPtr<IImage>>* holes = nullptr)
{
    auto page = CreateObject<ICompositeDocument>(CLSID_Composite);
    page.as<IImage>()->SetSize(FrameSize(UnitInch, kPageW, kPageH));
    for (int i = 0; i < int(pictures.size()); ++i) {
        auto hole = CreateObject<IHolder>(CLSID_ImageHole);
        if (pictures[std::size_t(i)]) {
            auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
            render->SetBitmap(pictures[std::size_t(i)].get());
            hole->SetContent(render.as<IImage>().get());
        }
        hole.as<IImage>()->SetFitMode(IImage::FitFill);
        const TMzrFrame frame(UnitInch, HoleX(i), HoleY(i), kHoleW, kHoleH);
        page->AddItem(Variant(), Bstr(), &frame, nullptr, hole.as<IImage>().get());
        if (holes)
            holes->push_back(hole.as<IImage>());
    }
    for (int i = 0; i < 3; ++i) {
        auto text = CreateObject<ITextBox>(CLSID_TextObject);
        text->SetText(Bstr::FromUtf8(kTexts[i]), -1);
        const TMzrFrame frame(UnitInch, kPageW / 2, TextY(i), 7, 0.45);
        page->AddItem(Variant(), Bstr(), &frame, nullptr, text.as<IImage>().get());
    }
    return page;
}

// The page picture written as a JPEG of quality 90 (a .png name: as a PNG,
// lossless, to compare pages).
int WritePage(QImage target, const std::string& out)
{
    ComPtr<IBitmap> result = CreateObject<IBitmap>(CLSID_Bitmap);
    result->AdoptImage(target.convertToFormat(QImage::Format_RGB888));
    target = QImage();
    const bool png = out.size() > 4 && out.substr(out.size() - 4) == ".png";
    return result->SaveFile(Bstr::FromUtf8(out), png ? FormatPNG : FormatJPEG, 24, 90) == S_OK ? 0
                                                                                               : 1;
}

// Ours: the page with its pictures and texts, drawn and written as a JPEG.
int OurPage(const std::string& out, const std::vector<std::string>& files)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "page";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    RegisterEngineClasses();
    const int w = int(kPageW * kDpi), h = int(kPageH * kDpi);
    // Each picture decoded at the size its hole draws, the pictures side by
    // side on the cores.
    std::vector<ComPtr<IBitmap>> pictures(files.size());
    const int holeW = int(std::lround(kHoleW * kDpi)), holeH = int(std::lround(kHoleH * kDpi));
    bool loaded = true;
    threading::ParallelItems(int(files.size()), [&](int i) {
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        const Bstr file = Bstr::FromUtf8(files[std::size_t(i)]);
        if (bitmap->LoadFileScaled(file, holeW, holeH, true) != S_OK)
            loaded = false;
        pictures[std::size_t(i)] = bitmap;
    });
    if (!loaded)
        return 1;
    ComPtr<ICompositeDocument> page = PageOfSix(pictures);
    pictures.clear(); // the page holds them now, and lets them go with itself
    // The page's pixels as the program's print targets take them.
    QImage target = NewImageOf(w, h, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        const TMzrFrame frame(UnitInch, kPageW / 2, kPageH / 2, kPageW, kPageH);
        FrameMapping mapping;
        mapping.FitFrame(frame, Rect{0, 0, w, h});
        QPainter painter(&target);
        if (RenderToPainter(&painter, page.as<IImage>().get(), mapping, frame, nullptr, 0,
                            nullptr) != S_OK)
            return 1;
    }
    page = nullptr;
    return WritePage(std::move(target), out);
}

// The program's side of the page's road: a page of the job whose six holes
// take the job's images in their order, each as printing takes it
// (CPage::GetImage) for the size its hole draws at the drawn resolution.
class JobPageOfSix : public CPage
{
public:
    using CPage::CPage;
    FrameSize GetPageSize() override { return FrameSize(UnitInch, kPageW, kPageH); }
    ComPtr<IImage> GetPageObject(std::int32_t) override
    {
        CTheDocument* doc = GetDocument();
        const ImagesList& list = doc->Images().GetImagesList();
        std::vector<ComPtr<IImage>> holes;
        ComPtr<ICompositeDocument> page =
            PageOfSix(std::vector<ComPtr<IBitmap>>(std::size_t(list.GetCount())), &holes);
        for (std::size_t i = 0; i < holes.size(); ++i) {
            const std::string id = list.GetAt(std::uint32_t(i)).id;
            IImage* hole = holes[i].get();
            const ComPtr<IBitmap> bitmap =
                GetImage(id, nullptr,
                         DrawnHolesOf(page.as<IImage>().get(), GetDrawnResolution(),
                                      [hole](IImage* object) { return object == hole; }));
            if (!bitmap)
                return nullptr;
            const ComPtr<IBitmapRender> render = CreatePageRenderer(
                bitmap.get(), nullptr, nullptr, doc->Images().GetImageCropScale(id));
            holes[i].as<IHolder>()->SetContent(render.as<IImage>().get());
        }
        return page.as<IImage>();
    }
};

// The program's process around its side: settings of its own, away from the
// user's.
struct ProgramProcess
{
    QTemporaryDir settings;
    int argc = 1;
    char name[5] = "page";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;

    ProgramProcess()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
        RegisterEngineClasses();
    }
};

// Untimed, before the pair: the job of the six photos, linked to their files.
int MakePageJob(const std::string& path, const std::vector<std::string>& files)
{
    ProgramProcess process;
    constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ComPtr<IStorage> root;
    if (StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()) != S_OK)
        return 1;
    CTheDocument doc;
    doc.AttachJob(root, path, false);
    for (const std::string& file : files) {
        ComPtr<IBitmap> draft = CreateObject<IBitmap>(CLSID_Bitmap);
        if (draft->LoadFileScaled(Bstr::FromUtf8(file), 800, 800, true) != S_OK)
            return 1;
        const std::string id = doc.Images().StoreNewImage(draft.get(), true, {}).id;
        doc.Images().InsertImage(-1, id, file, true, {});
    }
    doc.WriteJobFile();
    return 0;
}

// Ours on the program's road: the job opened, its page drawn at 300 dpi as
// printing draws it (CPage::Render, the print transform) and written.
int RoadPage(const std::string& out, const std::string& jobPath)
{
    ProgramProcess process;
    ComPtr<IStorage> root;
    if (StgOpenStorage(jobPath, nullptr, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE,
                       nullptr, 0, root.put()) != S_OK)
        return 1;
    CTheDocument doc;
    doc.LoadJob(root, jobPath, true);
    const int w = int(kPageW * kDpi), h = int(kPageH * kDpi);
    // The page's pixels as the program's print targets take them.
    QImage target = NewImageOf(w, h, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        JobPageOfSix page(&doc);
        const Rect device{0, 0, w, h};
        const TMzrFrame frame(UnitInch, kPageW / 2, kPageH / 2, kPageW, kPageH);
        RenderTarget drawn(device, device);
        drawn.mapping.FitFrame(frame, device);
        QPainter painter(&target);
        page.Render(&painter, RenderPage::KindPrint, drawn, frame, FrameList(frame),
                    RenderPage::FlagPrint, 0);
    }
    return WritePage(std::move(target), out);
}

#ifdef VELMOR_CAIRO_ANCHOR
// The anchor: the same page by TurboJPEG and cairo.
int CairoPage(const std::string& out, const std::vector<std::string>& files)
{
    const int w = int(kPageW * kDpi), h = int(kPageH * kDpi);
    const int holeW = int(std::lround(kHoleW * kDpi)), holeH = int(std::lround(kHoleH * kDpi));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    tjhandle decoder = tjInitDecompress();
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < int(files.size()); ++i) {
        FILE* f = std::fopen(files[std::size_t(i)].c_str(), "rb");
        if (!f)
            return 1;
        std::vector<unsigned char> bytes(fs::file_size(files[std::size_t(i)]));
        const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
        int jw = 0, jh = 0, sub = 0, space = 0;
        if (!read ||
            tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &jw, &jh, &sub, &space) != 0)
            return 1;
        // The smallest DCT scale that still covers the hole.
        int sw = jw, sh = jh;
        for (int k = 0; k < count; ++k) {
            const int fw = TJSCALED(jw, factors[k]), fh = TJSCALED(jh, factors[k]);
            if (fw >= holeW && fh >= holeH && fw * fh < sw * sh)
                sw = fw, sh = fh;
        }
        cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
        cairo_surface_flush(photo);
        if (tjDecompress2(decoder, bytes.data(), bytes.size(), cairo_image_surface_get_data(photo),
                          sw, cairo_image_surface_get_stride(photo), sh, TJPF_BGRX, 0) != 0)
            return 1;
        cairo_surface_mark_dirty(photo);
        cairo_save(cr);
        const double x = (HoleX(i) - kHoleW / 2) * kDpi, y = (HoleY(i) - kHoleH / 2) * kDpi;
        cairo_rectangle(cr, x, y, holeW, holeH);
        cairo_clip(cr);
        const double scale = std::max(double(holeW) / sw, double(holeH) / sh);
        cairo_translate(cr, x + (holeW - sw * scale) / 2, y + (holeH - sh * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, photo, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(photo);
    }
    tjDestroy(decoder);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 0.3 * kDpi);
    for (int i = 0; i < 3; ++i) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, kTexts[i], &extents);
        cairo_move_to(cr, (kPageW * kDpi - extents.width) / 2, TextY(i) * kDpi);
        cairo_show_text(cr, kTexts[i]);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(encoder, cairo_image_surface_get_data(surface), w,
                                   cairo_image_surface_get_stride(surface), h, TJPF_BGRX, &jpeg,
                                   &size, TJSAMP_444, 90, 0);
    tjDestroy(encoder);
    cairo_surface_destroy(surface);
    FILE* f = failed ? nullptr : std::fopen(out.c_str(), "wb");
    const bool written = f && std::fwrite(jpeg, 1, size, f) == size;
    if (f)
        std::fclose(f);
    tjFree(jpeg);
    return written ? 0 : 1;
}
#endif

void BM_PageOfSixPhotosToJpeg(benchmark::State& state)
{
    const PagePhotos& photos = ThePagePhotos();
    const bool road = state.range(0) != 0;
    std::vector<std::string> ours{bench::ThisProgram(), road ? "--page-road" : "--page",
                                  (photos.dir / "ours.jpg").string()};
    if (road) {
        const std::string job = (photos.dir / "page.hvj").string();
        std::vector<std::string> make{bench::ThisProgram(), "--page-job", job};
        make.insert(make.end(), photos.files.begin(), photos.files.end());
        if (!std::filesystem::exists(job) && !bench::RunTool(make)) {
            state.SkipWithError("the page's job could not be made");
            return;
        }
        ours.push_back(job);
    } else {
        ours.insert(ours.end(), photos.files.begin(), photos.files.end());
    }
#ifdef VELMOR_CAIRO_ANCHOR
    std::vector<std::string> cairo{bench::ThisProgram(), "--cairo-page",
                                   (photos.dir / "cairo.jpg").string()};
    cairo.insert(cairo.end(), photos.files.begin(), photos.files.end());
#else
    const std::vector<std::string> cairo;
#endif
    bool ok = bench::RunTool(ours) && (cairo.empty() || bench::RunTool(cairo)); // warm
    bench::Pairs pairs;
    for (auto _ : state) {
        const bench::Timed a = bench::TimeOf(ours, ok);
        state.SetIterationTime(a.wall);
        if (!cairo.empty())
            pairs.Add(a, bench::TimeOf(cairo, ok));
    }
    if (!ok) {
        state.SkipWithError("a page could not be made");
        return;
    }
    const double oursPeak = bench::PeakOf(ours, photos.dir);
    state.counters["peak_MiB"] = oursPeak;
    if (cairo.empty())
        return;
    const double cairoPeak = bench::PeakOf(cairo, photos.dir);
    state.counters["cairo_ms"] = bench::Median(pairs.toolWall) * 1000;
    state.counters["ratio"] = bench::Median(pairs.wallRatios);
    state.counters["cpu_ratio"] = bench::Median(pairs.cpuRatios);
    state.counters["cairo_peak_MiB"] = cairoPeak;
    bench::PrintPair(std::string("page 8x10 in at 300 dpi, six 24 MP JPEGs, three texts, to "
                                 "JPEG; the pictures decoded ") +
                         (road ? "on the program's page road" : "at the size drawn"),
                     pairs, "cairo", oursPeak, cairoPeak);
}
BENCHMARK(BM_PageOfSixPhotosToJpeg)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The page's processes, started by the pair above; the bench's main
// (BitmapBench.cpp) asks here first. -1 when the arguments name neither.
int PageProcessMain(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--page")
        return OurPage(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 4 && std::string(argv[1]) == "--page-road")
        return RoadPage(argv[2], argv[3]);
    if (argc >= 3 && std::string(argv[1]) == "--page-job")
        return MakePageJob(argv[2], std::vector<std::string>(argv + 3, argv + argc));
#ifdef VELMOR_CAIRO_ANCHOR
    if (argc >= 3 && std::string(argv[1]) == "--cairo-page")
        return CairoPage(argv[2], std::vector<std::string>(argv + 3, argv + argc));
#endif
    return -1;
}
