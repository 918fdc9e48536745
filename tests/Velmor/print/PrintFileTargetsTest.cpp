// What the file targets share: an output folder that cannot be made is said
// once, stops the run and leaves nothing; one that is a file is named before
// a page is drawn; the progress dialog names each file before it is drawn.
#include "FakePrinter.h"
#include "PathFunctions.h"
#include "PrintRunFixture.h"
#include "Velmor/print/PrintToPdf.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

namespace {

using namespace printrun;
namespace fs = std::filesystem;

TEST_F(TargetRun, AnOutputFolderThatCannotBeMadeIsSaidOnceAndStopsTheRun)
{
    // A file stands where a folder on the way would be.
    testsupport::WriteFileBytes(m_Dir.file("taken"), "x");
    const std::string folder = m_Dir.file("taken/out");
    CGroupPage page(&m_Doc, m_Group);
    for (std::int32_t kind : {CPrintOptions::TargetBitmap, CPrintOptions::TargetScript}) {
        SCOPED_TRACE(kind);
        UseTarget(kind, folder);
        ui::ModalHook hook;
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
        ASSERT_TRUE(target);
        EXPECT_FALSE(Run(*target, {&page}));
        target->ReportError();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to create directory " + folder +
                                                   "\nA part of the path is a file, not a folder.");
        EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("taken")), "x");
    }
}

// A page that must not be drawn.
class UndrawablePage : public CPage
{
public:
    UndrawablePage() : CPage(nullptr) {}
    mzrImage::FrameSize GetPageSize() override { return {mzrImage::UnitInch, 4, 4}; }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t) override
    {
        ADD_FAILURE() << "drawn";
        throw ComError(E_ABORT, GUID_NULL, "test", "not drawn");
    }
};

// A Path that names a file stops every target that writes files before it
// draws a page, with the words and the folder.
TEST_F(TargetRun, AFolderThatIsAFileIsNamedBeforeAPageIsDrawn)
{
    fakeprinter::FakeSystem system;
    PrinterSystemScope printers{system};
    GetPrintOptions()->m_printer = CPrinterChoice("Studio");
    GetPrintOptions()->m_ToFile = CPrintOptions::ToFileOnePerPage;
    const std::string file = m_Dir.file("a file");
    testsupport::WriteFileBytes(file, "x");
    UndrawablePage page;
    for (std::int32_t kind : {CPrintOptions::TargetBitmap, CPrintOptions::TargetScript,
                              CPrintOptions::TargetPdf, CPrintOptions::TargetPrinter}) {
        SCOPED_TRACE(kind);
        UseTarget(kind, file);
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
        ASSERT_TRUE(target);
        EXPECT_FALSE(Run(*target, {&page}));
        EXPECT_EQ(target->ErrorMessage(),
                  "Print Error: This is a file, not a folder.\nFolder: " + file);
        EXPECT_EQ(testsupport::ReadFileBytes(file), "x");
    }
}

// While a file is drawn the file line names it: the bitmap files and the
// printer's individual files (PDF, named ".pdf") each, the PDF's one file
// from its start; and a PDF run's file is named when the command ends.
TEST_F(TargetRun, TheFileLineNamesEachFileBeforeItIsDrawn)
{
    fakeprinter::FakeSystem system;
    system.draw = true;
    system.writeFiles = true; // a printer to file leaves its file
    PrinterSystemScope printers{system};
    CPrintOptions& options = *GetPrintOptions();
    options.m_printer = CPrinterChoice("Studio");
    options.m_ToFile = CPrintOptions::ToFileOnePerPage;
    options.m_FilenamePre = "grp";
    options.m_FilenamePost.clear();
    options.m_FilenameExt = "png";
    options.m_FilenameUse = 2;
    options.m_CutMarksOn = false;
    options.m_BitmapDPI = 10;
    for (std::int32_t kind :
         {CPrintOptions::TargetBitmap, CPrintOptions::TargetPrinter, CPrintOptions::TargetPdf}) {
        SCOPED_TRACE(kind);
        const std::string folder = m_Dir.file("out" + std::to_string(kind));
        fs::create_directories(folder); // the printer's is not made for it
        UseTarget(kind, folder);
        options.StoreFilenameNextNo(4);
        FileLine line;
        FileLineWatchingPage page(&m_Doc, m_Group, line);
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
        ASSERT_TRUE(Run(*target, {&page, &page}, 1, &line));
        std::vector<std::string> expected;
        if (kind == CPrintOptions::TargetPdf) {
            const std::string pdf = dynamic_cast<CPrintToPdf&>(*target).GetPdfPath();
            expected = {pdf};
            EXPECT_EQ(target->GetFilesToName(), std::vector<std::string>{pdf});
            EXPECT_EQ(FolderNames(folder), std::set<std::string>{GetFileNamePart(pdf)});
        } else {
            const std::string ext = kind == CPrintOptions::TargetBitmap ? ".png" : ".pdf";
            expected = {folder + "/grp4(1)" + ext, folder + "/grp5(1)" + ext};
            EXPECT_TRUE(target->GetFilesToName().empty());
        }
        EXPECT_EQ(page.shown, expected);
    }
}

} // namespace
