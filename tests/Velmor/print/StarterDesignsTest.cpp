// The group designs that ship with the program: the build's folder holds what
// the template writer makes, and the class job prints through each of them to
// PDF with its photo and its rows of names.
#include "Velmor/designer/StarterDesigns.h"

#include "GroupPageFixture.h"
#include "PathFunctions.h"
#include "PdfTestSupport.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintToPdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

using namespace grouppagetest;
using namespace pdftest;
namespace fs = std::filesystem;

// The one resolution serves RenderPagePicture, CPrintToMemory and RenderPdfPage, so their pictures
// can be compared pixel by pixel. It has to stay a whole number, because RenderPdfPage gets it
// through int(). At 20 a letter page is 170 x 220 pixels.
constexpr double kDpi = 20;

// Points the global print options at a PDF below the job's own folder and puts them back
// afterwards. The tests choose a design folder with UseDesigns and then draw the group through
// each design with Pictures.
class StarterDesignsTest : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPdf;
        options.SetFilenamePath(m_Dir.file("pdf"));
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_Saved;
        // The search paths are global, so the list is emptied here; otherwise a later test would
        // look for designs in this test's folder.
        GetSearchPaths().designs.m_Folders = SharedStringVector();
        GroupPageJob::TearDown();
    }

    // The design library over one folder of designs.
    static void UseDesigns(const std::string& folder)
    {
        // The list is replaced, not extended, so a design of the same name in another folder
        // cannot stand in for the one under test. The refresh comes second because it has to see
        // the new folder.
        GetSearchPaths().designs.m_Folders = SharedStringVector(std::vector<std::string>{folder});
        RefreshDesignLibrary();
    }

    // The class's page through each starter design, drawn at kDpi.
    std::vector<QImage> Pictures()
    {
        // Picture i belongs to StarterDesigns()[i]; both tests index the result that way. The
        // group is left with the last design set.
        std::vector<QImage> pictures;
        for (const StarterDesign& design : StarterDesigns()) {
            m_Doc.SetGroupDesign(m_Group, design.name);
            CGroupPage page(&m_Doc, m_Group);
            pictures.push_back(RenderPagePicture(page, kDpi));
        }
        return pictures;
    }

    const std::string m_Folder = StarterDesignsFolder(VELMOR_BINARY_DIR);
    // Copied while the fixture is constructed, which is before SetUp changes the options.
    CPrintOptions m_Saved = *GetPrintOptions();
};

TEST_F(StarterDesignsTest, TheBuildsFolderHoldsWhatTheWriterMakes)
{
    // Sets make the comparison independent of the order in which the directory is read. They also
    // merge equal names, so two designs sharing a file name would leave 7 entries and fail the
    // count of 8 below.
    std::set<std::string> expected, found;
    for (const StarterDesign& design : StarterDesigns())
        expected.insert(StarterDesignFileName(design));
    for (const auto& entry : fs::directory_iterator(m_Folder))
        found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected);
    ASSERT_EQ(expected.size(), 8u) << "three and four rows, letter and A4, both orientations";

    // Designs written just now are the reference for the ones in the build's folder: a build
    // folder left from an older writer shows up as a differing picture.
    const std::string fresh = m_Dir.file("fresh");
    WriteStarterDesigns(fresh);
    UseDesigns(fresh);
    const std::vector<QImage> written = Pictures();
    UseDesigns(m_Folder);
    const std::vector<QImage> built = Pictures();
    ASSERT_EQ(built.size(), written.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        const StarterDesign& design = StarterDesigns()[i];
        SCOPED_TRACE(design.name);
        // The description is checked twice, once read straight from the file and once as the
        // library gives it for the design's name.
        const DesignHeader header =
            ReadTemplateHeader(JoinPaths(m_Folder, StarterDesignFileName(design)));
        EXPECT_EQ(header.kind, DesignGroup);
        EXPECT_EQ(header.description, design.description);
        EXPECT_EQ(GetDesignLibrary().GetDescription(design.name), design.description);
        // Exact equality is possible because the same code drew both pictures at the same
        // resolution.
        EXPECT_EQ(built[i], written[i]);
    }
}

TEST_F(StarterDesignsTest, TheClassPrintsThroughEachToPdf)
{
    UseDesigns(m_Folder);
    std::vector<std::unique_ptr<CGroupPage>> pages;
    for (const StarterDesign& design : StarterDesigns()) {
        ASSERT_TRUE(GetDesignLibrary().HasDesign(design.name)) << design.name;
        m_Doc.SetGroupDesign(m_Group, design.name);
        // Each page is built right after its design is set, since the next round gives the same
        // group another design and printing starts only after the loop.
        pages.push_back(std::make_unique<CGroupPage>(&m_Doc, m_Group));
        ASSERT_TRUE(pages.back()->HasContent());
    }
    CPrintToMemory memory(&m_Doc, kDpi);
    CPrintToPdf pdf(&m_Doc);
    // Both targets take the same pages in the same order through Start, PrintOne and Finish. The
    // pictures kept in memory are then what the PDF's pages are measured against.
    for (CPrintTo* target : {static_cast<CPrintTo*>(&memory), static_cast<CPrintTo*>(&pdf)}) {
        ASSERT_TRUE(target->Start(nullptr, int(pages.size())));
        for (const auto& page : pages)
            ASSERT_TRUE(target->PrintOne(page.get(), 1, -1));
        ASSERT_TRUE(target->Finish(true));
    }
    const std::string path = pdf.GetPdfPath();
    ExpectValidPdf(path);

    // The same pages without their names: where they differ, the names are.
    m_Doc.SetGroupNames(m_Group, GroupNames());
    // The names are emptied only now, after both targets have finished, so the printed pages still
    // carry them.
    const std::vector<QImage> nameless = Pictures();
    const ProcessResult info =
        RunProgram("pdfinfo", {"-f", "1", "-l", "8", QString::fromStdString(path)});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const StarterDesign& design = StarterDesigns()[i];
        SCOPED_TRACE(design.name);
        // The paper: letter in points, A4 in millimetres.
        const bool a4 = design.pageSize.unit == UnitMillimetre;
        // A point is 1/72 inch and an inch 25.4 mm: A4's 210 mm become about 595.3 points,
        // letter's 8.5 inches 612.
        const double w = design.pageSize.width * (a4 ? 72 / 25.4 : 72);
        const double h = design.pageSize.height * (a4 ? 72 / 25.4 : 72);
        char label[48];
        // pdfinfo pads the page number to four places and counts from 1, so page 1 is found as
        // "Page    1 size: ".
        std::snprintf(label, sizeof label, "Page %4zu size: ", i + 1);
        const std::size_t at = info.out.find(label);
        ASSERT_NE(at, std::string::npos) << info.out;
        double pw = 0, ph = 0;
        ASSERT_EQ(std::sscanf(info.out.c_str() + at + std::strlen(label), "%lf x %lf", &pw, &ph),
                  2);
        EXPECT_NEAR(pw, w, 1);
        EXPECT_NEAR(ph, h, 1);

        const QImage expected = memory.GetPages()[i].picture.convertToFormat(QImage::Format_RGB32);
        // The PDF's page is whole points: A4 may come a pixel short or over.
        const QImage drawn = RenderPdfPage(path, int(kDpi), int(i) + 1);
        ASSERT_LE(std::abs(drawn.width() - expected.width()), 1);
        ASSERT_LE(std::abs(drawn.height() - expected.height()), 1);
        // Cut or padded to the expected size, so that both pictures have the same pixels to
        // compare even when the PDF's page came out one short or over.
        const QImage printed = drawn.copy(expected.rect());
        // Less than one percent of the pixels may differ: 374 of the 37400 of a letter page.
        EXPECT_LT(DifferingPixels(expected, printed, 48, 1),
                  expected.width() * expected.height() / 100);
        // The same one percent the other way round: a PDF page without its names would match the
        // nameless picture and fall below it.
        EXPECT_GT(
            DifferingPixels(nameless[i].convertToFormat(QImage::Format_RGB32), printed, 48, 0),
            expected.width() * expected.height() / 100)
            << "the rows of names are missing";
    }
}

} // namespace
