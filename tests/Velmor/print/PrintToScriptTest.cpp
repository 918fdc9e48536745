// The print-job file: a run of the class job read back through the compound
// file layer, field by field as the header lays them out, and the runs that
// leave no file.
#include "Velmor/print/PrintToScript.h"

#include "ArchiveValues.h"
#include "PrintRunFixture.h"
#include "FolderSyncFails.h"
#include "Velmor/designer/CutMarks.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/com/OleDate.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

using namespace printrun;
namespace fs = std::filesystem;

// Streams and storages inside a compound file must be opened with exclusive sharing, so this one
// mode serves the root file, "@Header" and the two storages under the root.
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// One page entry of the header, with members in the order ReadHeader takes them from the stream.
// zero and variant start at 1 because the test expects 0 in both: a field that was never read
// can't pass as one read correctly.
struct PageRecord
{
    std::uint16_t version = 0;
    std::uint32_t flag = 0;
    std::string title, name;
    std::uint32_t copies = 0;
    double width = 0, height = 0;
    CutMarks marks;
    std::uint32_t align = 0, zero = 1;
    std::uint16_t variant = 1;
};

// The header as plain values, in stream order. profile stays empty unless colorCode is -2, and
// pageCount is kept apart from pages so that a test can compare the number the file states with
// the entries it really holds.
struct Header
{
    std::string magic, print;
    std::uint16_t version = 0;
    GUID guid;
    std::uint32_t field5 = 0;
    std::string user, computer;
    double created = 0;
    std::string app, job;
    std::uint16_t field11 = 0;
    std::int32_t colorCode = 0;
    std::vector<std::uint8_t> profile;
    std::uint32_t pageCount = 0;
    std::vector<PageRecord> pages;
};

// The "@Header" stream of a print-job file, read to its last byte.
Header ReadHeader(IStorage* root)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(root->OpenStream("@Header", nullptr, kRead, 0, stream.put()), S_OK);
    mzr::TArchiveStream ar(stream.get());
    Header h;
    // The magic is read as five bare characters, with no archive string around it; resize gives
    // ReadExactly the room to write them.
    h.magic.resize(5);
    ar.ReadExactly(h.magic.data(), 5);
    h.print = ReadArchiveString(ar);
    h.version = ar.ReadValue<std::uint16_t>();
    h.guid = ReadArchiveGuid(ar);
    h.field5 = ar.ReadValue<std::uint32_t>();
    h.user = ReadArchiveString(ar);
    h.computer = ReadArchiveString(ar);
    h.created = ar.ReadValue<double>();
    h.app = ReadArchiveString(ar);
    h.job = ReadArchiveString(ar);
    h.field11 = ar.ReadValue<std::uint16_t>();
    h.colorCode = ar.ReadValue<std::int32_t>();
    // The profile's length and bytes are in the stream only for code -2. With another code the
    // page count comes next, so reading a length here would shift every field after it.
    if (h.colorCode == -2)
        h.profile = ReadArchiveBytes(ar, ar.ReadValue<std::uint32_t>());
    h.pageCount = ar.ReadValue<std::uint32_t>();
    // Origin 1 seeks from the current position and 2 from the end, so these calls measure the
    // stream; the third goes back to the first page entry.
    const std::int32_t here = ar.Seek(0, 1);
    const std::int32_t end = ar.Seek(0, 2);
    ar.Seek(here, 0);
    // Entries are read until the bytes run out, not pageCount times. A file that states 3 pages
    // but holds 4 entries then gives pages.size() 4, and the comparison in the test fails.
    while (ar.Seek(0, 1) < end) {
        PageRecord r;
        r.version = ar.ReadValue<std::uint16_t>();
        r.flag = ar.ReadValue<std::uint32_t>();
        r.title = ReadArchiveString(ar);
        r.name = ReadArchiveString(ar);
        r.copies = ar.ReadValue<std::uint32_t>();
        r.width = ar.ReadValue<double>();
        r.height = ar.ReadValue<double>();
        // CutMarks reads its own part of the entry from the same archive. The fields after it line
        // up only if it takes exactly the bytes that were written for it.
        r.marks.Read(ar);
        r.align = ar.ReadValue<std::uint32_t>();
        r.zero = ar.ReadValue<std::uint32_t>();
        r.variant = ar.ReadValue<std::uint16_t>();
        h.pages.push_back(r);
    }
    return h;
}

// Runs the class job with the print-job file as its target. Tests may change the colour management
// settings freely, as TearDown puts back the copy held here.
class PrintToScriptRun : public TargetRun
{
protected:
    void SetUp() override
    {
        TargetRun::SetUp();
        UseTarget(CPrintOptions::TargetScript, Folder());
        // The first test looks for this 7 in the align field of each page entry.
        GetPrintOptions()->m_Align = 7;
    }
    void TearDown() override
    {
        ColorManagementSettings::Instance() = m_SavedColor;
        TargetRun::TearDown();
    }
    std::string Folder() const { return m_Dir.file("out/jobs"); }

    // Copied when the fixture is constructed, so before SetUp and the test body can change the
    // settings. RunsThatFailLeaveNoFile also uses it to reset them between two of its cases.
    ColorManagementSettings m_SavedColor = ColorManagementSettings::Instance();
};

// Prints one page object three times and reads the result back. Entries and images are named by
// their position in the run, so the same page still gives Page0, Page1 and Page2.
TEST_F(PrintToScriptRun, ARunWritesTheHeaderAndAnEntryPerPage)
{
    CGroupPage page(&m_Doc, m_Group);
    // An OLE date counts in days. The checks on created therefore allow about 0.09 seconds (1e-6
    // day) of rounding before this moment, and one hour (1.0 / 24) after it.
    const double before = [] {
        DATE d = 0;
        OleDateFromQDateTime(QDateTime::currentDateTime(), &d);
        return d;
    }();
    std::string path;
    {
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
        // Proves that the factory picks this class for TargetScript; the static_cast to read the
        // path below relies on it.
        ASSERT_TRUE(dynamic_cast<CPrintToScript*>(target.get()));
        ASSERT_TRUE(target->Start(nullptr, 3));
        ASSERT_TRUE(target->PrintOne(&page, 2, -1));
        ASSERT_TRUE(target->PrintOne(&page, 1, -1));
        ASSERT_TRUE(target->PrintOne(&page, 5, -1));
        ASSERT_TRUE(target->Finish(true));
        path = static_cast<CPrintToScript&>(*target).GetPath();
    }
    EXPECT_TRUE(
        std::regex_match(fs::path(path).filename().string(), std::regex("@class_[0-9]{4}\\.hpj")))
        << path;
    // The finished file is the only name in the folder, so no part file is left beside it.
    EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{fs::path(path).filename().string()});

    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, nullptr, kRead, nullptr, 0, root.put()), S_OK);
    const Header h = ReadHeader(root.get());
    EXPECT_EQ(h.magic, "@hkx@");
    EXPECT_EQ(h.print, "<print>");
    EXPECT_EQ(h.version, 0x0300);
    EXPECT_NE(h.guid, GUID{});
    EXPECT_LE(h.computer.size(), 15u);
    EXPECT_GE(h.created, before - 1e-6);
    EXPECT_LT(h.created, before + 1.0 / 24);
    EXPECT_EQ(h.app, "Clasmont");
    EXPECT_EQ(h.job, "class");
    EXPECT_EQ(h.colorCode, ColorManagementSettings::Instance().m_BitmapSpace)
        << "a job without a space: the default's code alone";
    ASSERT_EQ(h.pageCount, 3u);
    ASSERT_EQ(h.pages.size(), 3u);
    // Three different counts, in the order of the PrintOne calls, so entries that were swapped or
    // repeated show up.
    const std::uint32_t copies[] = {2, 1, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PageRecord& r = h.pages[std::size_t(i)];
        EXPECT_EQ(r.version, 0x0200);
        EXPECT_EQ(r.flag, 0u);
        EXPECT_EQ(r.title, page.GetCaption());
        EXPECT_EQ(r.name, "Page" + std::to_string(i));
        EXPECT_EQ(r.copies, copies[i]);
        EXPECT_DOUBLE_EQ(r.width, 10);
        EXPECT_DOUBLE_EQ(r.height, 8);
        ASSERT_EQ(r.marks.GetMarks().size(), 1u);
        EXPECT_DOUBLE_EQ(r.marks.GetMarks()[0].position, 5.0);
        EXPECT_EQ(r.align, 7u);
        EXPECT_EQ(r.zero, 0u);
        EXPECT_EQ(r.variant, 0);
    }

    // "@Bitmaps" is only checked to exist and open; the images are looked up through a store
    // attached to "@Images".
    ComPtr<IStorage> images, bitmaps;
    ASSERT_EQ(root->OpenStorage("@Images", nullptr, kRead, nullptr, 0, images.put()), S_OK);
    ASSERT_EQ(root->OpenStorage("@Bitmaps", nullptr, kRead, nullptr, 0, bitmaps.put()), S_OK);
    auto store = mzrImage::CreateObject<mzrImage::IImageStore>(mzrImage::CLSID_ImageStore);
    ASSERT_EQ(store->Attach(images.get()), S_OK);
    for (const char* name : {"Page0", "Page1", "Page2"}) {
        EXPECT_EQ(store->Contains(Variant(name)), S_OK) << name;
        const ComPtr<mzrImage::IBitmap> preview = store->GetPreview(Variant(name));
        ASSERT_TRUE(preview) << name;
        EXPECT_TRUE(store->Get(Variant(name))) << name;
    }
    // S_FALSE is a success code, so a missing name has to be told from a present one by the exact
    // value, not by SUCCEEDED.
    EXPECT_EQ(store->Contains(Variant("Page3")), S_FALSE);
}

// The bytes are no real profile, so this checks a plain copy. 300000 is more than 16 bits can
// count (65535), so a length cut to that size would be noticed.
TEST_F(PrintToScriptRun, AnEmbeddedDefaultProfileIsCopiedIntoTheHeader)
{
    const std::string profile = m_Dir.file("default.icc");
    testsupport::WriteFileBytes(profile, std::string(300000, '\x5A'));
    ColorManagementSettings::Instance().m_BitmapSpace = -2;
    ColorManagementSettings::Instance().m_BitmapSpaceIccFile = profile;
    CGroupPage page(&m_Doc, m_Group);
    CPrintToScript target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(target.GetPath(), nullptr, kRead, nullptr, 0, root.put()), S_OK);
    const Header h = ReadHeader(root.get());
    EXPECT_EQ(h.colorCode, -2);
    EXPECT_EQ(std::string(h.profile.begin(), h.profile.end()), std::string(300000, '\x5A'));
    EXPECT_EQ(h.pageCount, 1u);
    EXPECT_EQ(h.pages.size(), 1u);
}

// The print-job file is written once it has its name, also when its folder
// cannot be synced after: the run succeeds and the file is noted for the
// warning.
TEST_F(PrintToScriptRun, AFileInPlaceIsWrittenWhenItsFolderCannotBeSynced)
{
    CGroupPage page(&m_Doc, m_Group);
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
    // Made after the target, so the failing sync is in force for the run and still there when the
    // noted files are read.
    testsupport::FolderSyncFails fails;
    ASSERT_TRUE(Run(*target, {&page}));
    const std::string path = static_cast<CPrintToScript&>(*target).GetPath();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(testsupport::FolderSyncFails::Noted(), std::vector<std::string>{path});
}

// Each case has its own block and target, and each must leave the folder empty, as the next one
// checks the same folder.
TEST_F(PrintToScriptRun, RunsThatFailLeaveNoFile)
{
    CGroupPage page(&m_Doc, m_Group);
    {
        SCOPED_TRACE("a failed run");
        CPrintToScript target(&m_Doc);
        ASSERT_TRUE(target.Start(nullptr, 1));
        ASSERT_TRUE(target.PrintOne(&page, 1, -1));
        // Finish(false) ends a failed run. Its true result says that the ending went well, not
        // that a file was kept.
        EXPECT_TRUE(target.Finish(false));
        EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{});
    }
    {
        SCOPED_TRACE("a profile over 4 MiB fails Begin after the file was made");
        const std::string profile = m_Dir.file("huge.icc");
        // 0x400001 is 4194305 bytes, one more than 4 MiB, the smallest size over the limit.
        testsupport::WriteFileBytes(profile, std::string(0x400001, 'x'));
        ColorManagementSettings::Instance().m_BitmapSpace = -2;
        ColorManagementSettings::Instance().m_BitmapSpaceIccFile = profile;
        CPrintToScript target(&m_Doc);
        EXPECT_FALSE(target.Start(nullptr, 1));
        EXPECT_EQ(target.GetErrorCode(), E_FAIL);
        EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{});
        // Without this the next case would fail on the huge profile again and never show what a
        // full disk does.
        ColorManagementSettings::Instance() = m_SavedColor;
    }
    {
        SCOPED_TRACE("a full disk");
        CPrintToScript target(&m_Doc);
        {
            // The limit holds for the inner block only; the error and the folder are checked once
            // it is lifted.
            FileSizeLimit full(4096);
            EXPECT_FALSE(Run(target, {&page, &page}));
        }
        EXPECT_TRUE(target.HasError());
        EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{});
    }
}

// A disk that fills as real ones do (a small file system, not a size limit)
// while the print-job file is written is said in words with the file, at
// every size at which it fills; nothing is left.
TEST_F(PrintToScriptRun, AFullDiskIsSaidInWordsWithTheFile)
{
    fs::create_directories(Folder());
    for (const std::size_t bytes : {std::size_t(64) << 10, std::size_t(1) << 20}) {
        SCOPED_TRACE(bytes);
        // The lambda answers with a number: 0 as wanted, 2 if the run succeeded, 3 for a wrong
        // message, 4 if a file was left. A failure of the check below thus names its cause.
        const int result = testsupport::RunOnSmallFileSystem(Folder(), bytes, [&] {
            // Pages enough to fill the disk.
            CGroupPage page(&m_Doc, m_Group);
            const std::vector<CPage*> pages(40, &page);
            CPrintToScript target(&m_Doc);
            if (Run(target, pages))
                return 2;
            const std::string message = target.ErrorMessage();
            const std::string expected = "Print Error: There is no space left on the disk.\nFile: ";
            // The message must start with the expected words and name a file in this folder. The
            // name is matched only up to "@", which leaves its number open.
            if (message.rfind(expected, 0) != 0 ||
                message.find(Folder() + "/@") == std::string::npos) {
                std::fprintf(stderr, "message: %s (code %lx)\n", message.c_str(),
                             static_cast<unsigned long>(target.GetErrorCode()));
                return 3;
            }
            return FolderNames(Folder()).empty() ? 0 : 4;
        });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

// A run killed part way leaves its part file; the next run of the job takes
// away the part files of the job's title that no run holds, and leaves a run
// still being written and every other name.
TEST_F(PrintToScriptRun, ARunRemovesThePartFilesOfKilledRunsOfItsJob)
{
    fs::create_directories(Folder());
    // Each name misses the pattern of a removable part file in one way: two digits for four,
    // another title, a finished file without ".part", and a letter among the digits.
    const std::set<std::string> kept = {"@class_12.hpj.part", "@other_0003.hpj.part",
                                        "@class_0004.hpj", "@class_00x5.hpj.part"};
    for (const std::string& name : kept)
        testsupport::WriteFileBytes(Folder() + "/" + name, "kept");
    // Numbers near both ends of the four-digit range, held by no run, so both have to go.
    testsupport::WriteFileBytes(Folder() + "/@class_0001.hpj.part", "killed");
    testsupport::WriteFileBytes(Folder() + "/@class_9999.hpj.part", "killed");

    CGroupPage page(&m_Doc, m_Group);
    // This run stays open while the second one starts and finishes. Its part file fits the pattern
    // too, and only being held keeps it from removal.
    CPrintToScript writing(&m_Doc);
    ASSERT_TRUE(writing.Start(nullptr, 1));
    ASSERT_TRUE(writing.PrintOne(&page, 1, -1));
    CPrintToScript target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));

    std::set<std::string> expected = kept;
    expected.insert(fs::path(writing.GetPartPath()).filename().string());
    expected.insert(fs::path(target.GetPath()).filename().string());
    EXPECT_EQ(FolderNames(Folder()), expected);
    ASSERT_TRUE(writing.Finish(true));
    // Finish swaps the part name for the final one. GetPartPath has to give the old path even
    // after that, or the wrong name would be taken out of the set.
    expected.erase(fs::path(writing.GetPartPath()).filename().string());
    expected.insert(fs::path(writing.GetPath()).filename().string());
    EXPECT_EQ(FolderNames(Folder()), expected);
}

// The four digits allow 10000 names, 0000 to 9999, and all are taken here. Start must give up with
// EEXIST, overwrite none of them and add no file, which the count and the sampled content check.
TEST_F(PrintToScriptRun, EveryNameTakenFailsInsteadOfLoopingForever)
{
    fs::create_directories(Folder());
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/@class_%04d.hpj", i);
        testsupport::WriteFileBytes(Folder() + name, "earlier");
    }
    CPrintToScript target(&m_Doc);
    EXPECT_FALSE(target.Start(nullptr, 1));
    EXPECT_EQ(target.GetErrorCode(), HResultFromErrno(EEXIST));
    EXPECT_EQ(FolderNames(Folder()).size(), 10000u);
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "/@class_0042.hpj"), "earlier");
}

TEST(PrintToScript, FileTitlesAndPreviewSizes)
{
    // The title ends at the dot, so "final" is dropped like an extension. In the next line the
    // colon, question mark and stars each become one underscore.
    EXPECT_EQ(CPrintToScript::SanitizeFileTitle("Class 4B.final"), "Class 4B");
    EXPECT_EQ(CPrintToScript::SanitizeFileTitle("Year 3: who? *all*"), "Year 3_ who_ _all_");
    // At three bytes a pixel, 353 by 494 takes 523146 bytes, just under 524288. The sides keep the
    // 5 to 7 shape: about 70.66 pixels to the inch gives 353.3 and 494.6, cut to whole pixels.
    EXPECT_EQ(CPrintToScript::PreviewSize(5, 7), std::make_pair(353, 494));
    // Under a third of a square inch: no division by nought, a small preview.
    const auto [w, h] = CPrintToScript::PreviewSize(0.2, 0.3);
    EXPECT_GE(w, 1);
    EXPECT_GE(h, 1);
    // The slack covers a side rounded up by less than a pixel: if (w - 1) * (h - 1) * 3 fits in
    // 524288, then w * h * 3 stays within this bound.
    EXPECT_LE(w * h * 3, 524288 + 3 * (w + h));
}

} // namespace
