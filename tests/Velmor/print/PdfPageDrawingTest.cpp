/*
 * Checks that CPdfPageDrawing writes display items into a PDF page that looks as the renderer
 * paints the design. Page builds the design, ListAt300 turns it into display items, DrawItems puts
 * those into a PdfPageContent and gets its image objects through CPdfImageSources, and
 * RenderPdfPage makes a picture of the finished file to compare. Item frames count pixels at 300
 * per inch while PDF pages count points at 72, so the same length has two numbers in these tests.
 */
#include "Velmor/print/PdfPageDrawing.h"

#include "DesignTestSupport.h"
#include "EngineBitmaps.h"
#include "PdfTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace mzrImage;
using namespace pdftest;
using testsupport::TempDir;

// Reports colour space 0 and no profile, so images are not tied to a job profile. With sources
// left empty, pictures can come from their pixels alone.
class NoJob : public PdfJobSource
{
public:
    std::int32_t GetJobColorSpace() override { return 0; }
    bool ReadJobColorProfile(std::vector<std::uint8_t>&) override { return false; }
    std::optional<SourceFile> GetUnchangedSource(const std::string& id) override
    {
        const auto it = sources.find(id);
        return it == sources.end() ? std::nullopt : std::optional<SourceFile>(it->second);
    }
    std::map<std::string, SourceFile> sources;
};

// Points as pixels at 300 per inch.
constexpr double Px(double points)
{
    return points * 300.0 / 72.0;
}

TEST(PdfPageDrawing, ItemsOverlappingTheRegionByFourPointsOrLessAreLeftOut)
{
    // The region: 100 x 100 points from (100, 100).
    const TMzrFrame region(UnitDevice, Px(150), Px(150), Px(100), Px(100));
    struct Case
    {
        const char* name;
        TMzrFrame item;
        bool drawn;
    };
    // The region runs from 100 to 200 points both ways. An item 100 wide centred on 54 ends at 104
    // and overlaps by 4, which is still left out; centred on 55 it ends at 105 and is drawn. At
    // the bottom, centre 246 starts at 196 and centre 245 at 195.
    const Case cases[] = {
        {"inside", TMzrFrame(UnitDevice, Px(150), Px(150), Px(10), Px(10)), true},
        {"4 points over the left edge", TMzrFrame(UnitDevice, Px(54), Px(150), Px(100), Px(10)),
         false},
        {"5 points over the left edge", TMzrFrame(UnitDevice, Px(55), Px(150), Px(100), Px(10)),
         true},
        {"4 points over the bottom edge", TMzrFrame(UnitDevice, Px(150), Px(246), Px(10), Px(100)),
         false},
        {"5 points over the bottom edge", TMzrFrame(UnitDevice, Px(150), Px(245), Px(10), Px(100)),
         true},
        {"apart", TMzrFrame(UnitDevice, Px(400), Px(150), Px(10), Px(10)), false},
        // Turned, the bounding frame reaches into the region.
        {"turned into the region", TMzrFrame(UnitDevice, Px(60), Px(150), Px(10), Px(100), 0.25),
         true},
        {"turned out of it", TMzrFrame(UnitDevice, Px(60), Px(150), Px(100), Px(10), 0.25), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned a quarter, 10 x 100 about x = 60 becomes 100 wide and reaches 110, inside the
        // region. 100 x 10 becomes 10 wide and ends at 65, although unturned it would have reached
        // in.
        EXPECT_EQ(IsItemInRegion(c.item, region), c.drawn);
    }
}

ComPtr<IImage> SolidFill(COLORREF color)
{
    auto fill = CreateObject<IFill>(CLSID_Fill);
    fill->PutColors(color, 0);
    return fill.as<IImage>();
}

ComPtr<IImage> PictureIn(const QImage& picture, const QImage& mask, std::int32_t fit)
{
    auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    render->SetBitmap(testsupport::BitmapOf(picture).get());
    // A default QImage is null and means no mask. The mask is set on the bitmap renderer and not
    // on the hole around it.
    if (!mask.isNull())
        render.as<IMaskable>()->SetMask(testsupport::BitmapOf(mask).get());
    auto hole = CreateObject<IHolder>(CLSID_ImageHole);
    hole->SetContent(render.as<IImage>().get());
    HolderRecord record;
    record.fitMode = fit;
    hole->SetRecord(record);
    return hole.as<IImage>();
}

// A page of 2 x 1 inches: a masked picture, a turned picture that fills and
// is cut by its hole, a red fill under a half see-through blue one, a turned
// gradient and a barcode.
ComPtr<ICompositeDocument> Page()
{
    auto page = designtest::NewComposite();
    designtest::ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    QImage mask(60, 40, QImage::Format_RGB888);
    mask.fill(Qt::black);
    // The temporary painter ends with this statement, so nothing is painting on the mask any more
    // when its pixels are read.
    QPainter(&mask).fillRect(0, 0, 20, 40, Qt::white);
    // Frames give the centre and then the size: this one covers 0.1 to 0.7 inches across and 0.1
    // to 0.5 down.
    designtest::AddChild(page, PictureIn(Quarters(60, 40), mask, IImage::FitInside),
                         {UnitInch, 0.4, 0.3, 0.6, 0.4});
    // After the quarter turn it covers 0.35 to 0.65 inches across and 0.45 to 1.05 down, so it
    // overlaps the masked picture and runs past the page's lower edge at 1.
    designtest::AddChild(page, PictureIn(Quarters(80, 40), {}, IImage::FitFill),
                         {UnitInch, 0.5, 0.75, 0.6, 0.3, 0.25});
    designtest::AddChild(page, SolidFill(RGB(255, 0, 0)), {UnitInch, 1.5, 0.25, 0.8, 0.4});
    // Half see-through, over the fill and the page.
    auto veil = CreateObject<IFill>(CLSID_Fill);
    veil->PutColors(RGB(0, 0, 255), 0);
    veil->PutOpacity(0.5f);
    // Covers 1.0 to 1.4 inches across while the red fill starts at 1.1, so one part blends with
    // red and a strip with the bare page.
    designtest::AddChild(page, veil.as<IImage>(), {UnitInch, 1.2, 0.3, 0.4, 0.3});
    auto gradient = CreateObject<IFill>(CLSID_Fill);
    gradient->PutType(IFill::Gradient);
    gradient->PutColors(RGB(255, 255, 255), RGB(0, 0, 0));
    designtest::AddChild(page, gradient.as<IImage>(), {UnitInch, 1.5, 0.75, 0.4, 0.8, 0.25});
    auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
    barcode->PutText(Bstr::FromUtf8("42"));
    barcode->PutSymbology(IBarcode::Code128);
    designtest::AddChild(page, barcode.as<IImage>(), {UnitInch, 1.0, 0.92, 0.6, 0.12});
    return page;
}

// The page's items in the region (inches) mapped onto w x h pixels.
std::vector<DisplayItem> ListAt300(IImage* page, const TMzrFrame& region, int w, int h)
{
    FrameMapping mapping;
    mapping.FitFrame(region, Rect{0, 0, w, h});
    PageDisplayList list;
    std::vector<RenderFailure> failures;
    // The frame is the whole page for each region; the region enters through the mapping alone,
    // which puts its corner at pixel (0, 0).
    const TMzrFrame frame(UnitInch, 1, 0.5, 2, 1);
    EXPECT_EQ(BuildDisplayList(page, mapping, frame, list, nullptr, &failures), S_OK);
    EXPECT_TRUE(failures.empty());
    return list.Items();
}

TEST(PdfPageDrawing, APageDrawsAsTheRendererPaintsIt)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    auto page = Page();
    const TMzrFrame whole(UnitInch, 1, 0.5, 2, 1);
    const std::vector<DisplayItem> items =
        ListAt300(designtest::ImageOf(page).get(), whole, 600, 300);
    // Without this an empty list would go on to be compared as a blank page.
    ASSERT_GE(items.size(), 5u);
    const std::string path = dir.file("page.pdf");
    {
        CPdf pdf(path, 1.5);
        NoJob job;
        CPdfImageSources sources(pdf, job, dir.file("tmp"), false);
        // 2 x 1 inches in points, to match the 600 x 300 pixels of the item list.
        PdfPageContent content(144, 72);
        CPdfPageDrawing(content, sources).DrawItems(items, WholePageFrame());
        pdf.AddPage(content);
        pdf.Finish();
    }
    ExpectValidPdf(path);
    const QImage expected = designtest::Render(designtest::ImageOf(page).get(), 100)
                                .convertToFormat(QImage::Format_RGB32);
    const QImage actual = RenderPdfPage(path, 100);
    ASSERT_EQ(actual.size(), expected.size());
    // Edges move by up to half a point (whole points) and JPEG blurs them.
    const int differing = DifferingPixels(expected, actual, 48, 2);
    // At 100 per inch the page has 200 x 100 pixels, so fewer than 200 of them may differ.
    EXPECT_LT(differing, expected.width() * expected.height() / 100)
        << differing << " pixels differ";
}

// A region of the page: only the items within it, moved to its corner.
TEST(PdfPageDrawing, ARegionShowsItsPartOfThePage)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    auto page = Page();
    // The right half: the fill above the gradient.
    const TMzrFrame right(UnitInch, 1.5, 0.5, 1, 1);
    // Both pictures end by 0.7 inches, left of the region's start at 1, so what remains are fills
    // and the barcode, which have to do without image objects.
    const std::vector<DisplayItem> items =
        ListAt300(designtest::ImageOf(page).get(), right, 300, 300);
    const std::string path = dir.file("region.pdf");
    {
        CPdf pdf(path, 1.5);
        NoJob job;
        CPdfImageSources sources(pdf, job, dir.file("tmp"), false);
        PdfPageContent content(72, 72);
        // The mapping has moved the region to 0 to 300 pixels both ways, so it is named here by
        // its centre (150, 150) in those pixels and not by its place on the page.
        CPdfPageDrawing(content, sources)
            .DrawItems(items, TMzrFrame(UnitDevice, 150, 150, 300, 300));
        pdf.AddPage(content);
        pdf.Finish();
    }
    const QImage actual = RenderPdfPage(path, 100);
    ASSERT_EQ(actual.size(), QSize(100, 100));
    // The fill: 0.8 x 0.4 inches at the top, centred.
    EXPECT_EQ(actual.pixelColor(50, 20), QColor(255, 0, 0));
    // The fill starts 0.05 inches down, which is row 5 at 100 per inch, so row 2 still shows the
    // page.
    EXPECT_EQ(actual.pixelColor(50, 2), QColor(255, 255, 255));
    // No picture of the left half was written.
    EXPECT_EQ(testsupport::ReadFileBytes(path).find("/Subtype /Image"), std::string::npos);
}

TEST(PdfPageDrawing, AJobImageTurnedOnImportIsItsUnturnedFileDrawnTurned)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const QImage source = Quarters(120, 60);
    const std::string jpeg = MakeJpeg(dir.file("source.jpg"), source);
    // The job shows it a quarter turn counter-clockwise: 60 x 120.
    const QImage shown = source.transformed(QTransform().rotate(-90));
    ASSERT_EQ(shown.size(), QSize(60, 120));

    NoJob job;
    job.sources["J"] = {jpeg, 1};
    DisplayItem item;
    item.isImage = true;
    item.id = "J";
    // The corner lies 36 points from the left and the top, and the centre half of 60 x 120 points
    // further in.
    item.frame = TMzrFrame(UnitDevice, Px(36) + Px(30), Px(36) + Px(60), Px(60), Px(120));
    item.placed = QRectF(0, 0, Px(60), Px(120));
    // Px(60) x Px(120) is 250 x 500 pixels, so the bitmap fits the item. It is not the file's
    // size, and drawing it would put other bytes into the PDF.
    item.bitmap = testsupport::BitmapOf(shown.scaled(250, 500));
    const std::string path = dir.file("turned.pdf");
    {
        CPdf pdf(path, 1.5);
        CPdfImageSources sources(pdf, job, dir.file("tmp"), false);
        // Both pages draw through one sources object, which lets the second page use the image
        // written for the first.
        for (int page = 0; page < 2; ++page) {
            PdfPageContent content(144, 200);
            CPdfPageDrawing(content, sources).DrawItems({item}, WholePageFrame());
            pdf.AddPage(content);
        }
        pdf.Finish();
    }
    ExpectValidPdf(path);
    const std::string file = testsupport::ReadFileBytes(path);
    const std::string bytes = testsupport::ReadFileBytes(jpeg);
    // Written once, as it is.
    EXPECT_NE(file.find(bytes), std::string::npos);
    // First and last find agree only if the JPEG's bytes occur once in the file.
    EXPECT_EQ(file.find(bytes), file.rfind(bytes));
    EXPECT_EQ(file.find("/Subtype /Image"), file.rfind("/Subtype /Image"));

    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage actual = RenderPdfPage(path, 72, page);
        ASSERT_EQ(actual.size(), QSize(144, 200));
        QImage expected(144, 200, QImage::Format_RGB32);
        expected.fill(Qt::white);
        // At 72 per inch a point is a pixel, so the 60 x 120 picture goes in unscaled at (36, 36).
        QPainter(&expected).drawImage(36, 36, shown);
        EXPECT_LT(DifferingPixels(expected, actual, 48, 2), 40);
    }
}

} // namespace
