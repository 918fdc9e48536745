#include "Velmor/print/PrintToPdf.h"

#include "DesignTestSupport.h"
#include "EngineBitmaps.h"
#include "PathFunctions.h"
#include "PdfTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "platform/storage/Storage.h"
#include "platform/ui/ModalQuestion.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace mzrImage;
using namespace pdftest;
using testsupport::TempDir;
namespace fs = std::filesystem;

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A page whose size, object and cut marks a test gives.
class TestPage : public CPage
{
public:
    using CPage::CPage;
    FrameSize GetPageSize() override { return size; }
    ComPtr<IImage> GetPageObject(std::int32_t) override { return object; }
    CutMarks GetCutMarks() override { return marks; }

    FrameSize size = FrameSize(UnitInch, 8.5, 11);
    ComPtr<IImage> object;
    CutMarks marks;
};

// A job named "Class 3:B" with two images of one JPEG file: one linked to
// it and shown as it is, one stored and colour-corrected; the PDF options
// point into the test's folder. The print options are put back at the end.
class PrintToPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bPrintAbort = false;
        const std::string path = m_Dir.file("Class 3:B.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        doc.AttachJob(root, path, false);

        photoFile = MakeJpeg(m_Dir.file("photo.jpg"), Quarters(600, 400));
        const ComPtr<IBitmap> pixels = testsupport::BitmapOf(Quarters(600, 400));
        const auto linkedRef = doc.Images().StoreNewImage(pixels.get(), true, {});
        doc.Images().InsertImage(-1, linkedRef.id, photoFile, true, {});
        linked = linkedRef.id;
        const auto storedRef = doc.Images().StoreNewImage(pixels.get(), false, {});
        doc.Images().InsertImage(-1, storedRef.id, photoFile, false, {});
        corrected = storedRef.id;
        ColorCorrectionValues correction;
        correction.intensity = 20;
        doc.Images().SetImageColorCorrection(corrected, correction);

        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPdf;
        options.SetFilenamePath(OutFolder());
        options.m_CutMarksOn = true;
        options.m_PrintCutter = false;
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_Saved;
        g_bPrintAbort = false;
    }

    std::string OutFolder() const { return m_Dir.file("out/pdf"); }

    // A job image as the group page shows it: its output picture, named by
    // its identifier, in a hole.
    ComPtr<IImage> JobImageHole(const std::string& id)
    {
        auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
        render->SetBitmap(doc.Images().GetOutputImageBitmap(id).get());
        render.as<IImage>()->SetAttribute(Bstr::FromUtf8("id"), Variant::FromString(id));
        auto hole = CreateObject<IHolder>(CLSID_ImageHole);
        hole->SetContent(render.as<IImage>().get());
        return hole.as<IImage>();
    }

    // A letter page: the linked photo above the corrected one, a red band
    // and a barcode.
    void MakePage(TestPage& page)
    {
        auto composite = designtest::NewComposite();
        designtest::ImageOf(composite)->SetSize(FrameSize(UnitInch, 8.5, 11));
        designtest::AddChild(composite, JobImageHole(linked), {UnitInch, 4.25, 2.5, 6, 4});
        designtest::AddChild(composite, JobImageHole(corrected), {UnitInch, 4.25, 7, 3, 2});
        auto fill = CreateObject<IFill>(CLSID_Fill);
        fill->PutColors(RGB(255, 0, 0), 0);
        designtest::AddChild(composite, fill.as<IImage>(), {UnitInch, 4.25, 9, 7, 0.5});
        auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
        barcode->PutText(Bstr::FromUtf8("3B"));
        barcode->PutSymbology(IBarcode::Code128);
        designtest::AddChild(composite, barcode.as<IImage>(), {UnitInch, 4.25, 10, 3, 0.6});
        page.object = designtest::ImageOf(composite);
    }

    // The PDF files in the output folder.
    std::vector<std::string> PdfFiles() const
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(OutFolder(), ec))
            files.push_back(e.path().filename().string());
        return files;
    }

    CTheDocument doc;
    std::string linked, corrected, photoFile;

private:
    TempDir m_Dir;
    CPrintOptions m_Saved = *GetPrintOptions();
};

TEST_F(PrintToPdfTest, ARunWritesOnePdfThatReadersAcceptAndThatShowsThePages)
{
    TestPage page(&doc);
    MakePage(page);
    std::string pdfPath, tempFolder;
    {
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
        auto* pdf = dynamic_cast<CPrintToPdf*>(target.get());
        ASSERT_NE(pdf, nullptr);
        ASSERT_TRUE(target->Start(nullptr, 2));
        pdfPath = pdf->GetPdfPath();
        tempFolder = pdf->GetTempFolder();
        EXPECT_TRUE(fs::is_directory(tempFolder));
        EXPECT_TRUE(target->PrintOne(&page, 1, -1));
        EXPECT_TRUE(target->PrintOne(&page, 1, -1));
        EXPECT_TRUE(target->Finish(true));
        EXPECT_FALSE(target->HasError());
    }
    // "<title>_NNNN.pdf" with the colon replaced; the temporary folder has the
    // run's name and is gone.
    const std::string name = fs::path(pdfPath).filename().string();
    EXPECT_TRUE(QRegularExpression("^Class 3_B_\\d{4}\\.pdf$")
                    .match(QString::fromStdString(name))
                    .hasMatch())
        << name;
    EXPECT_EQ(fs::path(pdfPath).parent_path(), fs::path(OutFolder()));
    EXPECT_EQ(tempFolder, AppendBackslash(QDir::tempPath().toStdString()) +
                              name.substr(0, name.size() - 4) + ".tmp");
    EXPECT_FALSE(fs::exists(tempFolder));
    EXPECT_EQ(PdfFiles(), std::vector<std::string>{name});

    ExpectValidPdf(pdfPath);
    const std::string file = testsupport::ReadFileBytes(pdfPath);
    EXPECT_NE(file.find("/MediaBox [ 0.0 0.0 612.0 792.0 ]"), std::string::npos);

    // The linked photo is its file, once for both pages; the corrected one is
    // its processed pixels at the size it is printed (3 x 2 inches at 300
    // pixels an inch).
    const std::vector<ListedImage> images = ListImages(pdfPath);
    std::map<std::uint32_t, std::vector<int>> pagesOf;
    for (const ListedImage& image : images)
        pagesOf[image.object].push_back(image.page);
    ASSERT_EQ(images.size(), 4u);
    ASSERT_EQ(pagesOf.size(), 2u);
    const ListedImage& source = images[0];
    EXPECT_EQ(source.width, 600);
    EXPECT_EQ(source.height, 400);
    EXPECT_EQ(source.encoding, "jpeg");
    EXPECT_EQ(pagesOf[source.object], (std::vector<int>{1, 2}));
    EXPECT_EQ(StreamBytes(file, source.object), testsupport::ReadFileBytes(photoFile));
    const ListedImage& processed = images[1];
    EXPECT_EQ(processed.width, 900);
    EXPECT_EQ(processed.height, 600);
    EXPECT_EQ(processed.encoding, "jpeg");
    EXPECT_EQ(pagesOf[processed.object], (std::vector<int>{1, 2}));

    // Each page shows what the renderer draws of it.
    const QImage expected =
        designtest::Render(page.object.get(), 30).convertToFormat(QImage::Format_RGB32);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const QImage actual = RenderPdfPage(pdfPath, 30, n);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_LT(DifferingPixels(expected, actual, 40, 1),
                  expected.width() * expected.height() / 200);
    }
}

TEST_F(PrintToPdfTest, AWholePageShowsWhatLiesAlongItsEdges)
{
    // Rules 3 points wide along the left and the bottom edge: nothing is
    // culled against the whole page.
    TestPage page(&doc);
    auto composite = designtest::NewComposite();
    designtest::ImageOf(composite)->SetSize(FrameSize(UnitInch, 8.5, 11));
    constexpr double rule = 3.0 / 72;
    auto red = CreateObject<IFill>(CLSID_Fill);
    red->PutColors(RGB(255, 0, 0), 0);
    designtest::AddChild(composite, red.as<IImage>(), {UnitInch, rule / 2, 5.5, rule, 11});
    auto blue = CreateObject<IFill>(CLSID_Fill);
    blue->PutColors(RGB(0, 0, 255), 0);
    designtest::AddChild(composite, blue.as<IImage>(), {UnitInch, 4.25, 11 - rule / 2, 8.5, rule});
    page.object = designtest::ImageOf(composite);

    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    ASSERT_TRUE(target->Start(nullptr, 1));
    const std::string pdfPath = dynamic_cast<CPrintToPdf&>(*target).GetPdfPath();
    EXPECT_TRUE(target->PrintOne(&page, 1, -1));
    EXPECT_TRUE(target->Finish(true));
    const QImage picture = RenderPdfPage(pdfPath, 72);
    ASSERT_EQ(picture.size(), QSize(612, 792));
    EXPECT_EQ(picture.pixel(1, 396), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(306, 790), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(306, 396), qRgb(255, 255, 255));
}

TEST_F(PrintToPdfTest, EachRunOfATargetHasAFileOfItsOwn)
{
    // Batch printing runs one target once per group.
    TestPage page(&doc);
    MakePage(page);
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    auto& pdf = dynamic_cast<CPrintToPdf&>(*target);
    std::vector<std::string> names, tempFolders;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(target->Start(nullptr, 1));
        names.push_back(fs::path(pdf.GetPdfPath()).filename().string());
        tempFolders.push_back(pdf.GetTempFolder());
        EXPECT_TRUE(target->PrintOne(&page, 1, -1));
        EXPECT_TRUE(target->Finish(true));
    }
    // A run that fails after them leaves their files as they are.
    ASSERT_TRUE(target->Start(nullptr, 1));
    tempFolders.push_back(pdf.GetTempFolder());
    page.object = nullptr;
    EXPECT_FALSE(target->PrintOne(&page, 1, -1));
    target->Finish(false);
    target.reset();

    EXPECT_NE(names[0], names[1]);
    std::vector<std::string> files = PdfFiles();
    std::sort(files.begin(), files.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files, names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = OutFolder() + "/" + name;
        ExpectValidPdf(path);
        EXPECT_NE(testsupport::ReadFileBytes(path).find("/Count 1"), std::string::npos);
        EXPECT_EQ(ListImages(path).size(), 2u);
    }
    for (const std::string& folder : tempFolders)
        EXPECT_FALSE(fs::exists(folder)) << folder;
}

TEST_F(PrintToPdfTest, CutPiecesArePagesOfTheirOwnSize)
{
    struct Case
    {
        const char* name;
        double width;
        bool sideBySide; // else one above the other
        double mark;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        // Whole points, the nearest: 8.27 inches are 595.44 points, 595.
        {"across the page", 8.27, false, 5.5, {"[ 0.0 0.0 595.0 396.0 ]"}},
        // A mark 0.002 inches from the right edge leaves a piece of less than
        // a point (and of no whole pixel at 300 an inch): a page of one point,
        // which readers accept. The piece before it, 611.856 points, is 612.
        {"a sliver at the edge",
         8.5,
         true,
         8.498,
         {"[ 0.0 0.0 612.0 792.0 ]", "[ 0.0 0.0 1.0 792.0 ]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page(&doc);
        MakePage(page);
        page.size = FrameSize(UnitInch, c.width, 11);
        page.marks.SetOrientation(c.sideBySide);
        page.marks.SetUnit(UnitInch);
        page.marks.EditMarks().push_back(CutMark{c.mark, true, false});
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
        ASSERT_TRUE(target->Start(nullptr, 1));
        const std::string pdfPath = dynamic_cast<CPrintToPdf&>(*target).GetPdfPath();
        EXPECT_TRUE(target->PrintOne(&page, 1, -1));
        EXPECT_TRUE(target->Finish(true));
        const std::string file = testsupport::ReadFileBytes(pdfPath);
        for (const std::string& box : c.boxes)
            EXPECT_NE(file.find("/MediaBox " + box), std::string::npos) << box;
        EXPECT_NE(file.find("/Count 2"), std::string::npos);
        ExpectValidPdf(pdfPath);
    }
}

TEST_F(PrintToPdfTest, FailedAndCancelledRunsLeaveNoFile)
{
    struct Case
    {
        const char* name;
        std::function<void(TestPage&)> spoil; // before the second page
        long error;
    };
    const Case cases[] = {
        {"a page without its object", [](TestPage& page) { page.object = nullptr; }, E_FAIL},
        {"cancelled", [](TestPage&) { g_bPrintAbort = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_bPrintAbort = false;
        TestPage page(&doc);
        MakePage(page);
        std::string tempFolder;
        {
            std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
            ASSERT_TRUE(target->Start(nullptr, 2));
            tempFolder = dynamic_cast<CPrintToPdf&>(*target).GetTempFolder();
            EXPECT_TRUE(target->PrintOne(&page, 1, -1));
            c.spoil(page);
            EXPECT_FALSE(target->PrintOne(&page, 1, -1));
            EXPECT_EQ(target->GetErrorCode(), c.error);
            target->Finish(false);
        }
        EXPECT_TRUE(PdfFiles().empty());
        EXPECT_FALSE(fs::exists(tempFolder));
    }

    // A target dropped in the middle of a run leaves no file either.
    g_bPrintAbort = false;
    TestPage page(&doc);
    MakePage(page);
    {
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
        ASSERT_TRUE(target->Start(nullptr, 2));
        EXPECT_TRUE(target->PrintOne(&page, 1, -1));
    }
    EXPECT_TRUE(PdfFiles().empty());
}

TEST_F(PrintToPdfTest, ARunNeverTakesTheNameOfAnEarlierFile)
{
    // Every name a run may draw is taken.
    fs::create_directories(OutFolder());
    for (int n = 0; n <= 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/Class 3_B_%04d.pdf", n);
        testsupport::WriteFileBytes(OutFolder() + name, "earlier");
    }
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    EXPECT_FALSE(target->Start(nullptr, 1));
    EXPECT_EQ(target->GetErrorCode(), HResultFromErrno(EEXIST));
    EXPECT_TRUE(dynamic_cast<CPrintToPdf&>(*target).GetTempFolder().empty());
    target.reset();
    for (const std::string& name : PdfFiles())
        ASSERT_EQ(testsupport::ReadFileBytes(OutFolder() + "/" + name), "earlier") << name;
    EXPECT_EQ(PdfFiles().size(), 10001u);
}

TEST_F(PrintToPdfTest, AnOutputFolderThatCannotBeMadeIsShownAndStopsTheRun)
{
    // A file stands where a folder on the way would be.
    testsupport::WriteFileBytes(fs::path(OutFolder()).parent_path().string(), "x");
    ui::ModalHook hook;
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    EXPECT_FALSE(target->Start(nullptr, 1));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to create directory " + OutFolder() +
                                               "\nA part of the path is a file, not a folder.");
    EXPECT_TRUE(target->HasError());
    // Shown already: the run's report adds nothing.
    target->ReportError();
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
}

} // namespace
