// The bitmap-files target: a run of the class job, the area the index line
// takes, copies as files, and the failures that leave no file behind.
#include "Velmor/print/PrintToBitmap.h"

#include "PrintRunFixture.h"
#include "FolderSyncFails.h"
#include "IccTestProfiles.h"
#include "Velmor/print/BitmapDC.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/UiServices.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "Velmor/designer/CutMarks.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/ColorSpacePolicy.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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
        // Where a run reads it: the settings file.
        options.StoreFilenameNextNo(1);
        options.m_ToFileCopies = false;
        options.m_CutMarksOn = false;
        options.m_IndexLineOn = false;
        options.m_Mirror = false;
        options.m_LUT.clear();
    }
    std::string Folder() const { return m_Dir.file("out/bitmaps"); }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }
};

// The next sequence number as the settings file holds it, read as another
// program reads it.
std::int32_t StoredNextNumber()
{
    registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
    DWORD number = 0;
    EXPECT_EQ(file.GetDword("Print", "FilenameNextNo", number), ERROR_SUCCESS);
    return std::int32_t(number);
}

// The class page cut by a hard mark into two panels of 5 x 8 inches; from
// the drawing told on (counted from 1), every drawing fails.
class PanelledPage : public CGroupPage
{
public:
    PanelledPage(CTheDocument* doc, const std::string& group, int failFrom = 0)
        : CGroupPage(doc, group), m_FailFrom(failFrom)
    {
    }
    CutMarks GetCutMarks() override
    {
        CutMarks marks;
        marks.SetUnit(mzrImage::UnitInch);
        marks.EditMarks().push_back(CutMark{5.0, true, false});
        return marks;
    }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
    {
        if (m_FailFrom > 0 && ++m_Drawings >= m_FailFrom)
            throw ComError(E_ABORT, GUID_NULL, "test", "not drawn");
        return CGroupPage::GetPageObject(kind);
    }

private:
    int m_FailFrom;
    int m_Drawings = 0;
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

// A page's file, and each copy's, is printed once it has its name, also when
// the folder cannot be synced after: the run succeeds and each file is noted
// for the warning.
TEST_F(PrintToBitmapRun, AFileInPlaceIsPrintedWhenItsFolderCannotBeSynced)
{
    GetPrintOptions()->m_ToFileCopies = true;
    GetPrintOptions()->m_FilenameUse = 3; // the caption
    GetPrintOptions()->m_FilenamePre.clear();
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBitmap target(&m_Doc);
    testsupport::FolderSyncFails fails;
    ASSERT_TRUE(Run(target, {&page}, 2));
    EXPECT_FALSE(target.HasError());
    const std::string name = MakeFileNameSafe(page.GetCaption()) + "(2)";
    EXPECT_EQ(FolderNames(Folder()), (std::set<std::string>{name + "[1].png", name + "[2].png"}));
    const std::vector<std::string> noted = testsupport::FolderSyncFails::Noted();
    for (const char* copy : {"[1].png", "[2].png"})
        EXPECT_NE(std::find(noted.begin(), noted.end(), File(name + copy)), noted.end()) << copy;
}

// The files of a print command sweep their folder once, over all the runs
// of its target: the abandoned temporaries of numbered files there at the
// start go, whatever their number, and one left after the first page stays.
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
              (std::set<std::string>{"P1(1).png", "P3(1).png", "P2(1).png.tmp-Later1"}));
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

// Two programs share the settings and both read 56 at start. A number is
// taken while any file of its page exists (a panel's, a copy's file with
// copies as files, or a folder of the name): the other program's run goes
// on from the number the first one stored, or, when that one was killed
// before it stored, from the first number none of whose files exists. No
// file there is replaced, and the run stores the number after its own.
TEST_F(PrintToBitmapRun, ATakenNumberMovesOnAndNoFileIsReplaced)
{
    struct Case
    {
        const char* what;
        bool panels;
        int copies;
        std::vector<std::string> there; // a name ending in "/" is a folder
        std::int32_t stored;
        std::set<std::string> written;
    };
    const Case cases[] = {
        {"stored by the program that printed",
         false,
         1,
         {"P56(1).png", "P57(1).png", "P58(1).png"},
         59,
         {"P59(1).png", "P60(1).png"}},
        {"whole pages' files",
         false,
         1,
         {"P56(1).png", "P57(1).png"},
         56,
         {"P58(1).png", "P59(1).png"}},
        {"a panel's file",
         true,
         1,
         {"P56^2(1).png"},
         56,
         {"P57^1(1).png", "P57^2(1).png", "P58^1(1).png", "P58^2(1).png"}},
        {"a copy's file",
         false,
         2,
         {"P56(2)[2].png", "P57(2).png"},
         56,
         {"P58(2)[1].png", "P58(2)[2].png", "P59(2)[1].png", "P59(2)[2].png"}},
        {"a folder of the name", false, 1, {"P56(1).png/"}, 56, {"P57(1).png", "P58(1).png"}},
    };
    CPrintOptions& options = *GetPrintOptions();
    options.m_ToFileCopies = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        std::set<std::string> names = c.written;
        for (const std::string& name : c.there) {
            if (name.back() == '/')
                fs::create_directories(File(name));
            else
                testsupport::WriteFileBytes(File(name), "earlier");
            names.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
        }
        options.m_CutMarksOn = c.panels;
        options.m_FilenameNextNo = 56; // as this program read it at start
        {
            registry::SettingsStore other(registry::SettingsStore::Instance().FilePath());
            ASSERT_EQ(other.SetDword("Print", "FilenameNextNo", DWORD(c.stored)), ERROR_SUCCESS);
        }
        PanelledPage page(&m_Doc, m_Group);
        CPrintToBitmap target(&m_Doc);
        ASSERT_TRUE(Run(target, {&page, &page}, c.copies));
        EXPECT_EQ(FolderNames(Folder()), names);
        for (const std::string& name : c.there)
            if (name.back() != '/')
                EXPECT_EQ(testsupport::ReadFileBytes(File(name)), "earlier") << name;
        const std::string last = *c.written.rbegin();
        EXPECT_EQ(StoredNextNumber(), std::stoi(last.substr(1)) + 1);
    }
}

// A number is free only when no file of it stands in the folder, whatever
// its copies, section or extension, and no live program's claim: a page
// with other copies or another cut passes over it. A claim whose program is
// gone is removed at the run's first page, with its temporaries, and its
// number taken again.
TEST_F(PrintToBitmapRun, ANumberIsTakenByAnyFileOrLiveClaimOfIt)
{
    const pid_t gone = testsupport::Fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string goneClaim = std::to_string(gone) + " " + host + " 1\n";
    const std::string liveClaim = std::to_string(::getpid()) + " " + host + " 0\n";
    struct Case
    {
        const char* what;
        bool panels;
        int copies;
        std::map<std::string, std::string> there;
        std::set<std::string> written;
        std::set<std::string> left; // of the names there
    };
    const Case cases[] = {
        {"another count of copies", false, 2, {{"P57(1).png", "x"}}, {"P58(2).png"}, {}},
        {"another extension", false, 1, {{"P57(1).jpg", "x"}}, {"P58(1).png"}, {}},
        {"a panel of a whole page", false, 1, {{"P57^2(1).png", "x"}}, {"P58(1).png"}, {}},
        {"a whole page of a panelled one",
         true,
         1,
         {{"P57(1).png", "x"}},
         {"P58^1(1).png", "P58^2(1).png"},
         {}},
        {"a live claim", false, 1, {{"P57.print-claim", liveClaim}}, {"P58(1).png"}, {}},
        {"a claim whose program is gone, with its temporaries",
         false,
         1,
         {{"P57.print-claim", goneClaim},
          {"P57.print-claim." + std::to_string(gone) + "-1", "part"},
          {"P57(1).png.tmp-Ab12Cd", "part"}},
         {"P57(1).png"},
         {"P57.print-claim", "P57.print-claim." + std::to_string(gone) + "-1",
          "P57(1).png.tmp-Ab12Cd"}},
        {"a number with more digits", false, 1, {{"P570(1).png", "x"}}, {"P57(1).png"}, {}},
    };
    CPrintOptions& options = *GetPrintOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        std::set<std::string> names = c.written;
        for (const auto& [name, text] : c.there) {
            testsupport::WriteFileBytes(File(name), text);
            if (c.left.count(name) == 0)
                names.insert(name);
        }
        options.m_CutMarksOn = c.panels;
        options.StoreFilenameNextNo(57);
        PanelledPage page(&m_Doc, m_Group);
        CPrintToBitmap target(&m_Doc);
        ASSERT_TRUE(Run(target, {&page}, c.copies));
        EXPECT_EQ(FolderNames(Folder()), names);
        for (const auto& [name, text] : c.there)
            if (c.left.count(name) == 0)
                EXPECT_EQ(testsupport::ReadFileBytes(File(name)), text) << name;
    }
}

// The panelled page whose drawing told on (counted from 1) kills its
// program, after its number is taken.
class KillingPage : public PanelledPage
{
public:
    KillingPage(CTheDocument* doc, const std::string& group, int killAt)
        : PanelledPage(doc, group), m_KillAt(killAt)
    {
    }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
    {
        if (++m_Drawings == m_KillAt)
            ::raise(SIGKILL);
        return PanelledPage::GetPageObject(kind);
    }

private:
    int m_KillAt;
    int m_Drawings = 0;
};

// A program killed while it draws a page leaves no file under a final name
// that is not whole: a panel written before stays and keeps the number, the
// claim stays until the next run removes it; that run takes the first free
// number.
TEST_F(PrintToBitmapRun, AKilledRunLeavesNoFileUnderAFinalName)
{
    struct Case
    {
        const char* what;
        bool panels;
        int killAt;
        std::set<std::string> left;
        std::set<std::string> next;
    };
    const Case cases[] = {
        {"whole page", false, 1, {"P5.print-claim"}, {"P5(2)[1].png", "P5(2)[2].png"}},
        {"second panel",
         true,
         2,
         {"P5.print-claim", "P5^1(2)[1].png", "P5^1(2)[2].png"},
         {"P5^1(2)[1].png", "P5^1(2)[2].png", "P6^1(2)[1].png", "P6^1(2)[2].png", "P6^2(2)[1].png",
          "P6^2(2)[2].png"}},
    };
    GetPrintOptions()->m_ToFileCopies = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        GetPrintOptions()->m_CutMarksOn = c.panels;
        GetPrintOptions()->StoreFilenameNextNo(5);
        const pid_t child = ForkToDraw();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingPage page(&m_Doc, m_Group, c.killAt);
            CPrintToBitmap target(&m_Doc);
            Run(target, {&page}, 2);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(FolderNames(Folder()), c.left);
        PanelledPage page(&m_Doc, m_Group);
        CPrintToBitmap target(&m_Doc);
        ASSERT_TRUE(Run(target, {&page}, 2));
        EXPECT_EQ(FolderNames(Folder()), c.next);
        for (const std::string& name : FolderNames(Folder()))
            EXPECT_FALSE(QImage(QString::fromStdString(File(name))).isNull()) << name;
    }
}

// A page whose drawing lets another road (the user, an older program) make
// the final name it will take.
class NameTakingPage : public FileLineWatchingPage
{
public:
    NameTakingPage(CTheDocument* doc, const std::string& group, const FileLine& line,
                   std::string taken)
        : FileLineWatchingPage(doc, group, line), m_Taken(std::move(taken))
    {
    }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
    {
        if (!m_Taken.empty())
            testsupport::WriteFileBytes(std::exchange(m_Taken, std::string()), "made meanwhile");
        return FileLineWatchingPage::GetPageObject(kind);
    }

private:
    std::string m_Taken;
};

// The final name made meanwhile stays as it is; the page moves on to the
// next free number, and the file line names the file it took.
TEST_F(PrintToBitmapRun, AFinalNameMadeMeanwhileMovesThePageOn)
{
    GetPrintOptions()->StoreFilenameNextNo(5);
    fs::create_directories(Folder());
    FileLine line;
    NameTakingPage page(&m_Doc, m_Group, line, File("P5(1).png"));
    CPrintToBitmap target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}, 1, &line));
    EXPECT_EQ(FolderNames(Folder()), (std::set<std::string>{"P5(1).png", "P6(1).png"}));
    EXPECT_EQ(testsupport::ReadFileBytes(File("P5(1).png")), "made meanwhile");
    EXPECT_FALSE(QImage(QString::fromStdString(File("P6(1).png"))).isNull());
    EXPECT_EQ(line.file, File("P6(1).png"));
    EXPECT_EQ(StoredNextNumber(), 7);
}

// A page whose drawing lets another program's run store its next number.
class StoringPage : public CGroupPage
{
public:
    StoringPage(CTheDocument* doc, const std::string& group, DWORD number)
        : CGroupPage(doc, group), m_Number(number)
    {
    }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
    {
        registry::SettingsStore other(registry::SettingsStore::Instance().FilePath());
        EXPECT_EQ(other.SetDword("Print", "FilenameNextNo", m_Number), ERROR_SUCCESS);
        return CGroupPage::GetPageObject(kind);
    }

private:
    DWORD m_Number;
};

// A run's end stores the higher of its next number and the stored one.
TEST_F(PrintToBitmapRun, ARunsEndNeverStoresANumberBelowTheStoredOne)
{
    for (const auto& [stored, next] : {std::pair{90, 90}, std::pair{3, 6}}) {
        SCOPED_TRACE(stored);
        fs::remove_all(Folder());
        GetPrintOptions()->StoreFilenameNextNo(5);
        StoringPage page(&m_Doc, m_Group, DWORD(stored));
        CPrintToBitmap target(&m_Doc);
        ASSERT_TRUE(Run(target, {&page}));
        EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{"P5(1).png"});
        EXPECT_EQ(StoredNextNumber(), next);
        EXPECT_EQ(GetPrintOptions()->m_FilenameNextNo, next);
    }
}

// Two programs read the same stored number and print at once, one page of
// one copy after another and one of two: no number names pages of both,
// and the stored number is the higher run's next.
TEST_F(PrintToBitmapRun, TwoProgramsPrintingAtOnceNeverShareANumber)
{
    GetPrintOptions()->StoreFilenameNextNo(1);
    fs::create_directories(Folder());
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const int copies : {1, 2}) {
        const pid_t child = ForkToDraw();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CGroupPage page(&m_Doc, m_Group);
            CPrintToBitmap target(&m_Doc);
            const std::vector<CPage*> pages(8, &page);
            bool ok = target.Start(nullptr, int(pages.size()));
            // Both have read the stored number before either prints.
            char byte = 0;
            ok = ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1 && ok;
            for (CPage* p : pages)
                ok = ok && target.PrintOne(p, copies, -1);
            ok = target.Finish(ok) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    char bytes[2] = {};
    for (char& byte : bytes)
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(::write(go[1], bytes, 2), 2);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    std::map<int, std::set<std::string>> byNumber;
    for (const std::string& name : FolderNames(Folder()))
        byNumber[std::stoi(name.substr(1))].insert(name);
    EXPECT_EQ(byNumber.size(), 16u) << "every page a number of its own";
    for (const auto& [number, files] : byNumber)
        EXPECT_EQ(files.size(), 1u) << number;
    EXPECT_EQ(StoredNextNumber(), byNumber.rbegin()->first + 1);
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

// A page written when Abort comes, or before a later panel fails, takes its
// number, whole or as its panel, and the run stores the number it ends with:
// the next run goes on after it and replaces no file.
TEST_F(PrintToBitmapRun, APageWrittenBeforeAnAbortKeepsItsNumber)
{
    struct Case
    {
        const char* what;
        bool panels;
        int abortAtTurn; // 0: none
        int failFrom;    // 0: none
        std::size_t written;
        std::int32_t next;
    };
    const Case cases[] = {
        {"whole pages, an abort after the second", false, 2, 0, 2, 17},
        {"an abort between panels", true, 1, 0, 1, 16},
        {"a second panel that fails", true, 0, 2, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        GetPrintOptions()->m_CutMarksOn = c.panels;
        GetPrintOptions()->StoreFilenameNextNo(15);
        GetPrintOptions()->m_FilenameNextNo = 3; // as this program last knew it
        PanelledPage page(&m_Doc, m_Group, c.failFrom);
        {
            AbortAtPage abort(c.abortAtTurn);
            UiServicesScope scope(abort);
            CPrintToBitmap target(&m_Doc);
            Run(target, {&page, &page, &page});
            EXPECT_EQ(target.HasError(), c.failFrom != 0) << "an abort is no error";
        }
        EXPECT_EQ(FolderNames(Folder()).size(), c.written);
        EXPECT_EQ(StoredNextNumber(), c.next);
        g_bPrintAbort = false;
        PanelledPage next(&m_Doc, m_Group);
        CPrintToBitmap again(&m_Doc);
        ASSERT_TRUE(Run(again, {&next}));
        EXPECT_EQ(FolderNames(Folder()).size(), c.written + (c.panels ? 2 : 1))
            << "no file is replaced";
        EXPECT_EQ(StoredNextNumber(), c.next + 1);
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

// A picture that cannot be written is reported with its cause in words and
// the file or folder it concerns: a folder named in the prefix that is not
// there or is a file (found before the page is drawn for nothing), a full
// disk, a folder in the way of a file named by the page.
TEST_F(PrintToBitmapRun, AFailedWriteIsReportedWithItsCause)
{
    struct Case
    {
        const char* what;
        std::string prefix;
        std::int32_t use; // how files are named
        bool undrawable;
        rlim_t sizeLimit; // 0: none
        std::string message;
    };
    CGroupPage page(&m_Doc, m_Group);
    const std::string caption = MakeFileNameSafe(page.GetCaption());
    const Case cases[] = {
        {"a missing folder", m_Dir.file("missing/grp"), 2, false, 0,
         "Print Error: The folder is not there.\nFolder: " + Folder() + "/" +
             m_Dir.file("missing")},
        {"a missing folder, before drawing", m_Dir.file("missing/grp"), 2, true, 0,
         "Print Error: The folder is not there.\nFolder: " + Folder() + "/" +
             m_Dir.file("missing")},
        {"a full disk", "P", 2, false, 512,
         "Print Error: There is no space left on the disk.\nFile: " + File("P1(1).png")},
        {"a folder of the file's name", "D", 3, false, 0,
         "Print Error: A folder has the file's name.\nFile: " + File("D" + caption + "(1).png")},
        {"a file where the folder is, before drawing", "D" + caption + "(1).png/file/grp", 2, true,
         0,
         "Print Error: This is a file, not a folder.\nFolder: " + File("D" + caption + "(1).png") +
             "/file"},
    };
    fs::create_directories(File("D" + caption + "(1).png"));
    testsupport::WriteFileBytes(File("D" + caption + "(1).png") + "/file", "x");
    UndrawablePage undrawable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPrintOptions()->m_FilenamePre = c.prefix;
        GetPrintOptions()->m_FilenameUse = c.use;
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
    EXPECT_EQ(FolderNames(Folder()), std::set<std::string>{"D" + caption + "(1).png"});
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
