// The bitmap-files target: a run of the class job, the area the index line
// takes, copies as files, and the failures that leave no file behind.
#include "Velmor/print/PrintToBitmap.h"

#include "PrintRunFixture.h"
#include "IccTestProfiles.h"
#include "Velmor/print/BitmapDC.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/UiServices.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/ColorSpacePolicy.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using namespace printrun;
namespace fs = std::filesystem;

class PrintToBitmapRun : public TargetRun
{
protected:
    void SetUp() override
    {
        TargetRun::SetUp();
        UseTarget(CPrintOptions::TargetBitmap, Folder());
        CPrintOptions& options = *GetPrintOptions();
        options.m_BitmapDPI = 30;
        options.m_BitmapFormat = 75;
        options.m_BitmapRotate = 0;
        options.m_FilenameExt = "png";
        options.m_FilenamePre = "P";
        options.m_FilenamePost.clear();
        options.m_FilenameUse = 2;
        options.m_FilenameNextNo = 1;
        options.m_ToFileCopies = false;
        options.m_CutMarksOn = false;
        options.m_IndexLineOn = false;
        options.m_Mirror = false;
        options.m_LUT.clear();
    }
    std::string Folder() const { return m_Dir.file("out/bitmaps"); }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }
};

TEST_F(PrintToBitmapRun, EachPageIsAFileAtTheResolutionNamedBySequence)
{
    CGroupPage page(&m_Doc, m_Group);
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
    ASSERT_TRUE(dynamic_cast<CPrintToBitmap*>(target.get()));
    ASSERT_TRUE(Run(*target, {&page, &page}));
    EXPECT_EQ(FolderNames(Folder()), (std::set<std::string>{"P1(1).png", "P2(1).png"}));
    EXPECT_EQ(GetPrintOptions()->m_FilenameNextNo, 3);

    const QImage saved(QString::fromStdString(File("P1(1).png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(300, 240)) << "10 x 8 inches at 30 dpi";
    EXPECT_NEAR(saved.dotsPerMeterX(), 30 / 0.0254, 1);
    EXPECT_NEAR(saved.dotsPerMeterY(), 30 / 0.0254, 1);
    // The name carries the copies, "(1)". The page is drawn: the banner at the top is dark blue.
    EXPECT_LT(qBlue(saved.pixel(5, 5)), 160);
    EXPECT_LT(qRed(saved.pixel(5, 5)), 80);
}

// A page of 254 x 203.2 mm is 10 x 8 inches: at 300 dpi 3000 x 2400 pixels,
// whole or as the one panel its cut marks make, never a row short.
TEST_F(PrintToBitmapRun, AMetricPageKeepsEveryRowOfItsExactSize)
{
    AddTemplate("Metric", mzrImage::FrameSize(mzrImage::UnitMillimetre, 254, 203.2));
    m_Doc.SetGroupDesign(m_Group, "Metric");
    CPrintOptions& options = *GetPrintOptions();
    options.m_BitmapDPI = 300;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "panels" : "whole page");
        fs::remove_all(Folder());
        options.m_CutMarksOn = cut;
        CGroupPage page(&m_Doc, m_Group);
        CPrintToBitmap target(&m_Doc);
        ASSERT_TRUE(Run(target, {&page}));
        std::vector<QSize> sizes;
        for (const std::string& name : FolderNames(Folder()))
            sizes.push_back(QImage(QString::fromStdString(File(name))).size());
        EXPECT_EQ(sizes, std::vector<QSize>{QSize(3000, 2400)});
    }
}

TEST_F(PrintToBitmapRun, TurnAndFormatAreThoseOfTheOptions)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_BitmapFormat = 10;
    options.m_FilenameExt = "jpg";
    options.m_BitmapRotate = 1;
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));
    const std::string bytes = testsupport::ReadFileBytes(File("P1(1).jpg"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << "a JPEG file";
    EXPECT_EQ(QImage(QString::fromStdString(File("P1(1).jpg"))).size(), QSize(240, 300));
}

TEST_F(PrintToBitmapRun, CopiesAsFilesMakeNumberedFilesAndNoPlainOne)
{
    GetPrintOptions()->m_ToFileCopies = true;
    GetPrintOptions()->m_FilenameUse = 3; // the caption
    GetPrintOptions()->m_FilenamePre.clear();
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap three(&m_Doc);
    ASSERT_TRUE(Run(three, {&page}, 3));
    const std::string name = MakeFileNameSafe(page.GetCaption()) + "(3)";
    EXPECT_EQ(FolderNames(Folder()),
              (std::set<std::string>{name + "[1].png", name + "[2].png", name + "[3].png"}));
    EXPECT_EQ(testsupport::ReadFileBytes(File(name + "[1].png")),
              testsupport::ReadFileBytes(File(name + "[3].png")));

    fs::remove_all(Folder());
    CPrintToBitmap one(&m_Doc);
    ASSERT_TRUE(Run(one, {&page}, 1));
    EXPECT_EQ(FolderNames(Folder()),
              (std::set<std::string>{MakeFileNameSafe(page.GetCaption()) + "(1).png"}));
}

// The files of a print command sweep their folder once, over all the runs
// of its target: the abandoned temporaries of the pages' names there at the
// start go, those of other names stay, and one left after the first page
// stays too.
TEST_F(PrintToBitmapRun, ThePagesSweepTheirFolderOnce)
{
    fs::create_directories(Folder());
    for (const char* name : {"P1(1).png.tmp-Ab12Cd", "P9(1).png.tmp-Ab12Cd"})
        testsupport::WriteFileBytes(File(name), "left");
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));
    testsupport::WriteFileBytes(File("P2(1).png.tmp-Later1"), "left later");
    ASSERT_TRUE(Run(target, {&page}));
    EXPECT_EQ(FolderNames(Folder()),
              (std::set<std::string>{"P1(1).png", "P2(1).png", "P2(1).png.tmp-Later1",
                                     "P9(1).png.tmp-Ab12Cd"}));
}

TEST_F(PrintToBitmapRun, AFullDiskFailsThePageAndLeavesNoFile)
{
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    {
        FileSizeLimit full(512);
        EXPECT_FALSE(Run(target, {&page}));
    }
    EXPECT_TRUE(target.HasError());
    EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{});
    EXPECT_EQ(GetPrintOptions()->m_FilenameNextNo, 1) << "a failed page takes no number";
}

// The user presses Abort at the turn of the user interface that comes once
// a page's file is written, on the page told.
class AbortAtPage : public IUiServices
{
public:
    explicit AbortAtPage(int page) : m_Page(page) {}
    void PumpUserInterface() override
    {
        if (++m_Turns == m_Page)
            g_bPrintAbort = true;
    }

private:
    int m_Page;
    int m_Turns = 0;
};

// A page written when Abort comes takes its number, whole or as its panel:
// the next run goes on after it and replaces no file.
TEST_F(PrintToBitmapRun, APageWrittenBeforeAnAbortKeepsItsNumber)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "panels" : "whole page");
        fs::remove_all(Folder());
        GetPrintOptions()->m_CutMarksOn = cut;
        GetPrintOptions()->m_FilenameNextNo = 15;
        CGroupPage page(&m_Doc, m_Group);
        {
            AbortAtPage abort(2);
            UiServicesScope scope(abort);
            CPrintToBitmap target(&m_Doc);
            Run(target, {&page, &page, &page});
            EXPECT_FALSE(target.HasError()) << "an abort is no error";
        }
        EXPECT_EQ(FolderNames(Folder()).size(), 2u);
        EXPECT_EQ(GetPrintOptions()->m_FilenameNextNo, 17);
        g_bPrintAbort = false;
        CPrintToBitmap next(&m_Doc);
        ASSERT_TRUE(Run(next, {&page}));
        EXPECT_EQ(FolderNames(Folder()).size(), 3u) << "no file is replaced";
        EXPECT_EQ(GetPrintOptions()->m_FilenameNextNo, 18);
    }
}

// A page whose drawing fails.
class UndrawablePage : public CPage
{
public:
    UndrawablePage() : CPage(nullptr) {}
    mzrImage::FrameSize GetPageSize() override { return {mzrImage::UnitInch, 4, 4}; }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t) override
    {
        throw ComError(E_ABORT, GUID_NULL, "test", "not drawn");
    }
};

// A picture that cannot be written is reported with its cause: a folder
// named in the prefix that is not there (found before the page is drawn for
// nothing), a full disk, a folder in the way.
TEST_F(PrintToBitmapRun, AFailedWriteIsReportedWithItsCause)
{
    struct Case
    {
        const char* what;
        std::string prefix;
        bool undrawable;
        rlim_t sizeLimit; // 0: none
        const char* message;
    };
    const Case cases[] = {
        {"a missing folder", m_Dir.file("missing/grp"), false, 0,
         "Print Error: The path cannot be found."},
        {"a missing folder, before drawing", m_Dir.file("missing/grp"), true, 0,
         "Print Error: The path cannot be found."},
        {"a full disk", "P", false, 512,
         "Print Error: There is not enough disk space to complete the operation."},
        {"a folder of the file's name", "D", false, 0, "Print Error: Access denied."},
        {"a file where the folder is", File("D1(1).png") + "/file/grp", false, 0,
         "Print Error: The path cannot be found."},
    };
    fs::create_directories(File("D1(1).png"));
    testsupport::WriteFileBytes(File("D1(1).png") + "/file", "x");
    CGroupPage page(&m_Doc, m_Group);
    UndrawablePage undrawable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPrintOptions()->m_FilenamePre = c.prefix;
        CPrintToBitmap target(&m_Doc);
        {
            std::optional<FileSizeLimit> full;
            if (c.sizeLimit)
                full.emplace(c.sizeLimit);
            EXPECT_FALSE(Run(target, {c.undrawable ? static_cast<CPage*>(&undrawable) : &page}));
        }
        ui::ModalHook hook;
        target.ReportError();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, c.message);
    }
    EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{"D1(1).png"});
}

TEST_F(PrintToBitmapRun, WithTheCutterOnTheHeaderPageStartsTheRun)
{
    WriteProfileString(CSCRCutter::kSection, nullptr, nullptr);
    GetPrintOptions()->m_PrintCutter = true;
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));
    EXPECT_EQ(FolderNames(Folder()), (std::set<std::string>{"P1(1).png", "P2(1).png"}));
    // No media width: the header takes "Header Width", 5 x 3.5 inches.
    EXPECT_EQ(QImage(QString::fromStdString(File("P1(1).png"))).size(), QSize(150, 105));
    EXPECT_EQ(QImage(QString::fromStdString(File("P2(1).png"))).size(), QSize(300, 240));
}

TEST_F(PrintToBitmapRun, WithColourManagementAProfileThatCannotBeReadStopsTheRun)
{
    ColorManagementSettings& cm = ColorManagementSettings::Instance();
    const ColorManagementSettings saved = cm;
    cm.m_Enabled = true;
    GetPrintOptions()->m_IcmProfileBitmap = m_Dir.file("missing.icc");
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    EXPECT_FALSE(Run(target, {&page}));
    EXPECT_EQ(target.GetErrorCode(), ENOENT);
    EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{});
    cm = saved;
}

// The class job, in the colour space an opened job gets, printed for an
// sRGB target: every transform is made (no failure reported), and the file
// names the target's profile.
TEST_F(PrintToBitmapRun, WithColourManagementAnSrgbTargetDrawsAndNamesItsProfile)
{
    ColorManagementSettings& cm = ColorManagementSettings::Instance();
    const ColorManagementSettings saved = cm;
    cm.m_Enabled = true;
    ASSERT_TRUE(ApplyDefaultColorSpace(m_Doc, false));
    const std::vector<std::uint8_t> srgb = icctest::TakeProfileBytes(cmsCreate_sRGBProfile());
    testsupport::WriteFileBytes(m_Dir.file("srgb.icc"), std::string(srgb.begin(), srgb.end()));
    GetPrintOptions()->m_IcmProfileBitmap = m_Dir.file("srgb.icc");
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    ui::ModalHook hook;
    EXPECT_TRUE(Run(target, {&page}));
    EXPECT_FALSE(target.HasError()) << std::hex << target.GetErrorCode();
    EXPECT_TRUE(hook.MessageBoxes().empty()) << hook.MessageBoxes().front().text;
    EXPECT_EQ(icctest::EmbeddedProfileOf(File("P1(1).png")), srgb);
    cm = saved;
}

TEST(BitmapFileProfile, JpegPngAndTiffFilesNameTheProfileOthersNone)
{
    testsupport::TempDir dir;
    const std::vector<std::uint8_t> srgb = icctest::TakeProfileBytes(cmsCreate_sRGBProfile());
    const struct
    {
        int format;
        const char* name;
        bool carries;
    } cases[] = {{75, "page.png", true},
                 {10, "page.jpg", true},
                 {3, "page.tif", true},
                 {6, "page.bmp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        CPrintTo::CBitmapDC dc;
        ASSERT_TRUE(dc.Create(100, 100, 40, 30));
        dc.GetImage()->fill(Qt::red);
        ASSERT_TRUE(dc.SaveImage(path, Variant(), SharpenValues{}, c.format, 2, false, 0, srgb));
        const QImage saved(QString::fromStdString(path));
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), QSize(40, 30));
        EXPECT_NEAR(saved.dotsPerMeterX(), 100 / 0.0254, 1);
        EXPECT_LT(qGreen(saved.pixel(20, 15)), 40);
        EXPECT_EQ(icctest::EmbeddedProfileOf(path), c.carries ? srgb : std::vector<std::uint8_t>());
    }
}

TEST(PrintToBitmapArea, TheIndexLineWidensTheAreaByItsPositionAndAlignment)
{
    struct Case
    {
        double w, h;
        int align, position;
        double first, second;
    };
    // Height 12 points and gap 50 %: t = 18 / 72 = 0.25 inch.
    const Case cases[] = {
        {4, 6, 1, 2, 6.5, 4},  {4, 6, 2, 2, 6.25, 4}, {4, 6, 1, 1, 4.5, 6},  {4, 6, 8, 1, 4.5, 6},
        {4, 6, 2, 1, 4.25, 6}, {4, 6, 1, 0, 4.5, 6},  {6, 4, 1, 0, 4.5, 6},  {6, 4, 6, 0, 6.25, 4},
        {6, 4, 9, 0, 4.25, 6}, {6, 4, 3, 0, 4.25, 6}, {4, 6, 3, 0, 4.25, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " align " << c.align << " position " << c.position);
        const IndexLineAreaSize area = IndexLineArea(c.w, c.h, c.align, c.position, 12, 50);
        EXPECT_DOUBLE_EQ(area.first, c.first);
        EXPECT_DOUBLE_EQ(area.second, c.second);
    }
    // The percentage is taken in whole points: 10 + 10 * 15 / 100 = 11.
    EXPECT_DOUBLE_EQ(IndexLineArea(4, 6, 3, 1, 10, 15).first, 4 + 11 / 72.0);
}

} // namespace
