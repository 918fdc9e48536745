// A print run of the class job to PDF, against the same run to the in-memory
// target.
#include "Velmor/document/JobImages.h"
#include "Velmor/print/PrintToPdf.h"

#include "GroupPageFixture.h"
#include "PdfTestSupport.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace grouppagetest;
using namespace pdftest;
namespace fs = std::filesystem;

constexpr double kDpi = 30;

// The class job with a second group whose photo is linked to its JPEG file
// and shown as it is; the first group's photo is stored in the job.
class PrintToPdfRun : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        m_LinkedFile = MakeJpeg(m_Dir.file("class-3b-linked.jpg"), GroupPhoto(480, 320));
        const ComPtr<IBitmap> pixels =
            testsupport::BitmapOf(QImage(QString::fromStdString(m_LinkedFile)));
        m_Linked = m_Doc.Images().StoreNewImage(pixels.get(), true, {}).id;
        m_Doc.Images().InsertImage(-1, m_Linked, m_LinkedFile, true, {});
        GroupImages images;
        images.Add(GroupImageEntry{m_Linked, {}, {}});
        m_LinkedGroup = m_Doc.AddGroup(m_Class, GroupCopies(), images);
        m_Doc.SetGroupDesign(m_LinkedGroup, kDesign);

        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPdf;
        options.SetFilenamePath(m_Dir.file("pdf"));
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_Saved;
        GroupPageJob::TearDown();
    }

    // Runs the target over the pages; true when every step succeeded.
    static bool Run(CPrintTo& target, const std::vector<CPage*>& pages)
    {
        if (!target.Start(nullptr, int(pages.size())))
            return false;
        bool ok = true;
        for (CPage* page : pages)
            ok = ok && target.PrintOne(page, 1, -1);
        return target.Finish(ok) && ok;
    }

    std::string m_LinkedFile, m_Linked, m_LinkedGroup;
    CPrintOptions m_Saved = *GetPrintOptions();
};

TEST_F(PrintToPdfRun, PagesMatchTheInMemoryRunAndUnchangedPhotosAreTheirFiles)
{
    CGroupPage stored(&m_Doc, m_Group), linked(&m_Doc, m_LinkedGroup);
    const std::vector<CPage*> pages{&stored, &linked, &stored};

    CPrintToMemory memory(&m_Doc, kDpi);
    ASSERT_TRUE(Run(memory, pages));
    ASSERT_EQ(memory.GetPages().size(), pages.size());

    std::string path, tempFolder;
    {
        CPrintToPdf pdf(&m_Doc);
        ASSERT_TRUE(Run(pdf, pages));
        path = pdf.GetPdfPath();
        tempFolder = pdf.GetTempFolder();
    }
    EXPECT_FALSE(fs::exists(tempFolder));
    ExpectValidPdf(path);

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage expected = memory.GetPages()[i].picture.convertToFormat(QImage::Format_RGB32);
        const QImage actual = RenderPdfPage(path, int(kDpi), int(i) + 1);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_LT(DifferingPixels(expected, actual, 48, 1),
                  expected.width() * expected.height() / 100);
    }

    // The stored photo is written from its pixels at the size printed, the
    // linked one is its own file at its own size; each once.
    const std::vector<ListedImage> images = ListImages(path);
    std::map<std::uint32_t, std::vector<int>> pagesOf;
    std::map<std::uint32_t, ListedImage> byObject;
    for (const ListedImage& image : images) {
        pagesOf[image.object].push_back(image.page);
        byObject[image.object] = image;
        EXPECT_EQ(image.encoding, "jpeg");
    }
    const std::string file = testsupport::ReadFileBytes(path);
    const std::string linkedBytes = testsupport::ReadFileBytes(m_LinkedFile);
    int sources = 0, processed = 0;
    for (const auto& [object, image] : byObject) {
        if (StreamBytes(file, object) == linkedBytes) {
            ++sources;
            EXPECT_EQ(image.width, 480);
            EXPECT_EQ(image.height, 320);
            EXPECT_EQ(pagesOf[object], std::vector<int>{2});
        } else if (pagesOf[object] == std::vector<int>{1, 3}) {
            ++processed;
            // Printed larger than its 360 x 240 pixels: resampled to 300
            // pixels an inch.
            EXPECT_GT(image.width, 360);
            EXPECT_NEAR(double(image.width) / image.height, 1.5, 0.02);
        }
    }
    EXPECT_EQ(sources, 1);
    EXPECT_EQ(processed, 1);
}

} // namespace
