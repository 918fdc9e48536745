/*
 * Drives the print base class through a target that records its steps, so that step order,
 * progress, abort and error texts can be compared as plain strings and numbers without printing.
 * Further tests check file names and the numbers read back from them, the index line macros, and
 * how options choose a target that a registered maker then builds. Much of what they touch is
 * shared by the whole program: the abort flag, the print options, the index line settings and the
 * map of makers. A test that changes these sets what it needs first, and saved settings and makers
 * are put back at its end.
 */
#include "Velmor/print/PrintTo.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Keeps what it is told in the order of the calls, so a test can compare the whole run at once.
// Pages are ignored because the tests here pass null ones.
class RecordingProgress : public IPrintProgress
{
public:
    void SetProgress(int percent) override { progress.push_back(percent); }
    void SetPageText(const std::string& text) override { pages.push_back(text); }
    void SetFileText(const std::string& path) override { files.push_back(path); }
    void ShowPage(CPage*, const mzrImage::FrameSize&) override {}
    std::vector<int> progress;
    std::vector<std::string> pages;
    std::vector<std::string> files;
};

// A target that records its steps and fails the step it is told to.
class StepTarget : public CPrintTo
{
public:
    // The targets here have no document, which is why the macros that name one come out empty in
    // the index line test.
    StepTarget() : CPrintTo(nullptr) {}
    bool Begin() override { return Step("Begin"); }
    bool StartDoc(IPrintProgress*) override { return Step("StartDoc"); }
    bool PrePage(IPrintProgress*, CPage*, int, int) override { return Step("PrePage"); }
    bool PrintPage(IPrintProgress*, CPage*, int, int) override { return Step("PrintPage"); }
    // The mark "!" stands for ok being false. It puts a good or bad ending into the same string as
    // the order of the steps, so "EndDoc! Close!" reads as both steps being told of a failure.
    bool EndPage(IPrintProgress*, bool ok) override { return Step(ok ? "EndPage" : "EndPage!"); }
    bool EndDoc(IPrintProgress*, bool ok) override { return Step(ok ? "EndDoc" : "EndDoc!"); }
    bool Close(bool ok) override { return Step(ok ? "Close" : "Close!"); }

    // The bare name of the step to fail, without "!". Left empty it equals no step name, so each
    // step succeeds.
    std::string failAt;
    std::string steps;

private:
    // Records the step before deciding its result, so a failing step still shows in the list.
    bool Step(const std::string& name)
    {
        steps += name + " ";
        std::string bare = name;
        // With the "!" taken off, failAt "Close" matches both a good and a bad close. back() needs
        // a name that is not empty, which the literals above ensure.
        if (bare.back() == '!')
            bare.pop_back();
        // The result of SetError becomes the result of the step, so the failure tests rely on it
        // being false.
        return bare == failAt ? SetError(0x80004005) : true;
    }
};

TEST(PrintTo, DriverCallsTheStepsInOrderAndAdvancesTheProgress)
{
    // The flag is global and could still be set from elsewhere, so it is cleared before the run
    // starts.
    g_bPrintAbort = false;
    RecordingProgress progress;
    StepTarget target;
    // The 3 is the number of pages the progress is measured against, and has to match the number
    // of PrintOne calls for the last value to be 100.
    ASSERT_TRUE(target.Start(&progress, 3));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(target.PrintOne(nullptr, 1, -1));
    EXPECT_TRUE(target.Finish(true));
    // Whole percents, rounded down: 100 / 3 is 33, 200 / 3 is 66, 300 / 3 is 100. One value comes
    // for each finished page.
    EXPECT_EQ(progress.progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(target.steps, "Begin StartDoc PrePage PrintPage EndPage PrePage PrintPage EndPage "
                            "PrePage PrintPage EndPage EndDoc Close ");
}

TEST(PrintTo, FailuresCloseAsTheRunRequires)
{
    struct Case
    {
        const char* failAt;
        const char* steps;
        // What Finish returns. It is not compared for "Begin" and "StartDoc", where Finish is not
        // called.
        bool finished;
    };
    // How far a run got decides what is still called. A failed Begin has opened nothing, so no
    // Close follows; a failed StartDoc is closed badly by Start itself. A failed PrintPage skips
    // EndPage, and Finish(false) then passes the failure to EndDoc and Close. When EndDoc fails
    // after good pages, it was still called with ok true, and only Close hears of the failure.
    for (const Case& c : {
             Case{"Begin", "Begin ", false},
             Case{"StartDoc", "Begin StartDoc Close! ", false},
             Case{"PrintPage", "Begin StartDoc PrePage PrintPage EndDoc! Close! ", true},
             Case{"EndDoc", "Begin StartDoc PrePage PrintPage EndPage EndDoc Close! ", false},
             Case{"Close", "Begin StartDoc PrePage PrintPage EndPage EndDoc Close ", false},
         }) {
        g_bPrintAbort = false;
        StepTarget target;
        target.failAt = c.failAt;
        bool good = target.Start(nullptr, 1);
        // A page is printed only after a good Start, and its result is what Finish is told below.
        if (good)
            good = target.PrintOne(nullptr, 1, -1);
        // Start has already done the closing for these two, so Finish is left out; the expected
        // steps show at most one Close.
        if (std::string(c.failAt) != "Begin" && std::string(c.failAt) != "StartDoc") {
            // Finish reports on the closing steps and not on the pages: after a failed PrintPage
            // it returns true, because EndDoc and Close themselves succeeded.
            EXPECT_EQ(target.Finish(good), c.finished) << c.failAt;
        }
        EXPECT_EQ(target.steps, c.steps) << c.failAt;
        // The error outlives the closing steps, so it can still be reported when Finish has
        // returned true.
        EXPECT_TRUE(target.HasError()) << c.failAt;
    }
}

TEST(PrintTo, AbortEndsThePageBadlyWithoutProgress)
{
    RecordingProgress progress;
    StepTarget target;
    // The flag must be clear while Start runs, so that the abort falls on the page and not on the
    // start of the job.
    g_bPrintAbort = false;
    ASSERT_TRUE(target.Start(&progress, 2));
    g_bPrintAbort = true;
    // The result is not checked; the test looks only at the progress and at how the page was
    // ended.
    target.PrintOne(nullptr, 1, -1);
    // Cleared again at once, since later tests share the flag.
    g_bPrintAbort = false;
    // With two pages expected, a finished first page would have reported 50.
    EXPECT_TRUE(progress.progress.empty());
    // Only the bad ending is required, so the steps the abort skips before it are left open.
    EXPECT_NE(target.steps.find("EndPage!"), std::string::npos);
}

TEST(PrintTo, FirstErrorIsReportedOnceWithTheSystemText)
{
    struct Case
    {
        long code;
        const char* message;
    };
    // 0x80030003 and the plain code 3 lead to the same system text, so both forms of a code are
    // understood. 0x80040200 and 0 have no text to add, which leaves the bare "Print Error"
    // without a colon.
    for (const Case& c : {
             Case{long(0x80030003), "Print Error: The path cannot be found."},
             Case{long(0x80040200), "Print Error"},
             Case{3, "Print Error: The path cannot be found."},
             Case{0, "Print Error"},
         }) {
        StepTarget target;
        target.SetError(c.code);
        target.SetError(0x80004005); // later errors are dropped
        // The row with code 0 shows that the first error holds even when its code is zero: the
        // 0x80004005 set after it is dropped there too.
        EXPECT_EQ(target.GetErrorCode(), c.code);
        // Collects the message boxes so the test can count them. It is made anew for each row, so
        // the count belongs to that code alone.
        ui::ModalHook hook;
        target.ReportError();
        target.ReportError();
        // ReportError ran twice, so one box means the second call found the error already
        // reported. ASSERT stops here before the index below could reach past an empty list.
        ASSERT_EQ(hook.MessageBoxes().size(), 1u) << c.code;
        EXPECT_EQ(hook.MessageBoxes()[0].text, c.message);
        // Only the icon bits are compared; the buttons in the other flags may change freely.
        EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONMASK, MB_ICONERROR);
    }
    StepTarget shown;
    // The second argument marks the error as already shown to the user, so ReportError has nothing
    // left to say.
    shown.SetError(0x80004005, true);
    ui::ModalHook hook;
    shown.ReportError();
    EXPECT_TRUE(hook.MessageBoxes().empty()) << "the target told the user itself";
}

// A failure of a file or folder is said in one wording for each cause the
// user can mend, whatever code brought it (a full disk comes as ENOSPC,
// EDQUOT, EFBIG or the storage's own code), with the file or folder on a
// line of its own; a code without such words keeps the system's text.
TEST(PrintTo, AFailureOfAFileOrFolderIsSaidInWordsWithIt)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("grp1(1).jpg");
    struct Case
    {
        long code;
        // Chooses between SetFolderError and SetFileError, and with it the wording and the "File:"
        // or "Folder:" line.
        bool folder;
        std::string message;
    };
    const std::string full = "Print Error: There is no space left on the disk.\nFile: " + file;
    // Plain errno values, errno values wrapped by HResultFromErrno and storage codes are mixed on
    // purpose: one cause has to give one text in whichever form it arrives. The last row has no
    // wording of its own, so it keeps the system's text but still gets the line with the file.
    const Case cases[] = {
        {ENOSPC, false, full},
        {long(HResultFromErrno(EDQUOT)), false, full},
        {EFBIG, false, full},
        {long(STG_E_MEDIUMFULL), false, full},
        {EACCES, false, "Print Error: The file may not be written.\nFile: " + file},
        {long(HResultFromErrno(EROFS)), true,
         "Print Error: The folder may not be written.\nFolder: " + dir.path()},
        {long(STG_E_ACCESSDENIED), true,
         "Print Error: The folder may not be written.\nFolder: " + dir.path()},
        {long(0x80030003), false, "Print Error: The path cannot be found.\nFile: " + file},
    };
    for (const Case& c : cases) {
        // A new target for each row, because a target keeps its first error and would drop the
        // next.
        StepTarget target;
        if (c.folder)
            target.SetFolderError(c.code, dir.path());
        else
            target.SetFileError(c.code, file);
        EXPECT_EQ(target.ErrorMessage(), c.message) << c.code;
    }
}

// Every print target writes its file beside it and renames it in: a file the
// user may write in a folder the user may not (as an ordinary user) is said
// as refused by its folder.
TEST(PrintTo, AFileInAFolderThatMayNotBeWrittenIsRefusedByTheFolder)
{
    // The folder gets mode 0755, so users other than its owner can enter and read it but cannot
    // create or rename files in it.
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string file = dir.file("grp1(1).jpg");
    // The file exists and gets mode 0666, so its own mode allows the write and only the folder can
    // be the cause of the refusal.
    testsupport::WriteFileBytes(file, "old");
    ::chmod(file.c_str(), 0666);
    // Run as another user because root is not held back by the permission bits. The lambda answers
    // with a number, 0 for the expected text and 1 for another, which is checked outside.
    const int failed = testsupport::RunAsOrdinaryUser([&] {
        StepTarget target;
        // Nothing is written here: the same EACCES gave "The file may not be written" in the test
        // above, so the message has to look at the folder to tell the two apart.
        target.SetFileError(EACCES, file);
        return target.ErrorMessage() ==
                       "Print Error: The folder of the file may not be written.\nFile: " + file
                   ? 0
                   : 1;
    });
    // Changing to another user needs rights the test run may lack; then the test is skipped and
    // does not count as failed.
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

// Lets a test change the program's print options freely and puts them back afterwards, so that the
// tests do not depend on their order.
class PrintNaming : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = *GetPrintOptions(); }
    void TearDown() override
    {
        // Only the fields that the tests of this fixture change are put back. A new test that
        // changes another field has to add it here, or the change reaches the tests that follow.
        CPrintOptions& options = *GetPrintOptions();
        options.m_FilenamePre = m_Saved.m_FilenamePre;
        options.m_FilenamePost = m_Saved.m_FilenamePost;
        options.m_FilenameExt = m_Saved.m_FilenameExt;
        options.m_FilenameUse = m_Saved.m_FilenameUse;
        options.m_FilenameNextNo = m_Saved.m_FilenameNextNo;
        options.m_FilenamePath = m_Saved.m_FilenamePath;
        options.m_Target = m_Saved.m_Target;
    }

private:
    CPrintOptions m_Saved;
};

TEST_F(PrintNaming, FileNamesByTheNamingOptions)
{
    // Each text differs from the others, so the resulting name shows which one was taken. The
    // first holds characters that a file name must not carry.
    const PrintPageTexts page{"A/B: C?", "12", "IMG_0012.JPG", "extra", ""};
    struct Case
    {
        // Chooses the middle of the name: 0 takes "12", 1 the picture's file name, 2 the next
        // number, 3 the title and 4 the extra text.
        std::int32_t use;
        const char* pre;
        const char* post;
        const char* ext;
        // A copy of 0 adds nothing, others come as "(2)". Index and section count from zero but
        // are written from one, and -1 leaves them out; an index of 0 is left out too.
        int copy, index, section;
        const char* name;
    };
    // The first row puts together "P", the number 7, "^2" for section 1, "(2)" for the copy and
    // ".jpg", with no "#" for index 0. In the third row the postfix follows the index: "12", "#2",
    // "-x", ".tif". An empty extension leaves out the dot as well, and "/", ":" and "?" each
    // become "_".
    for (const Case& c : {
             Case{2, "P", "", "jpg", 2, 0, 1, "P7^2(2).jpg"},
             Case{3, "", "", "", 0, -1, -1, "A_B_ C_"},
             Case{0, "", "-x", "tif", 0, 1, -1, "12#2-x.tif"},
             Case{1, "a", "", "jpg", 0, -1, 0, "aIMG_0012.JPG^1.jpg"},
             Case{4, "", "", "", 1, -1, -1, "extra(1)"},
             Case{7, "", "", "png", 0, 3, -1, "7#4.png"},
         }) {
        CPrintOptions& options = *GetPrintOptions();
        options.m_FilenameUse = c.use;
        options.m_FilenamePre = c.pre;
        options.m_FilenamePost = c.post;
        options.m_FilenameExt = c.ext;
        options.m_FilenameNextNo = 7;
        EXPECT_EQ(CPrintTo::MakeFileName(page, c.copy, c.index, c.section), c.name) << c.name;
    }
    // A title is for reading, so it keeps the characters a file name replaces. Of the three
    // numbers only the section shows, as "^2" for 1; the 3 and the 4 leave no trace.
    EXPECT_EQ(CPrintTo::MakePageTitle(page, 3, 4, 1), "A/B: C? ^2");
    EXPECT_EQ(CPrintTo::MakePageTitle(page, 3, 4, -1), "A/B: C?");
}

TEST_F(PrintNaming, FilePathJoinsTheTargetsFolder)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_FilenameUse = 2;
    options.m_FilenameNextNo = 5;
    options.m_FilenamePre = "";
    options.m_FilenamePost = "";
    options.m_FilenameExt = "jpg";
    options.m_Target = CPrintOptions::TargetBitmap;
    // With no folder the name stands alone, without a leading slash that would point to the root.
    options.SetFilenamePath("");
    EXPECT_EQ(CPrintTo::MakeFilePath(PrintPageTexts{}, 0, -1, -1), "5.jpg");
    options.SetFilenamePath("/srv/out");
    EXPECT_EQ(CPrintTo::MakeFilePath(PrintPageTexts{}, 0, -1, -1), "/srv/out/5.jpg");
}

// Which numbers a name in the folder takes: any name MakeFileName could make
// for the number (any section, copies, "[n]" and extension), a claim or a
// temporary beside it; read so that "grp57" is never a file of 5, also
// with a postfix that begins with a digit.
TEST(PrintNumbering, ANameTakesTheNumbersItCouldBeAFileOf)
{
    struct Case
    {
        const char* postfix;
        const char* name;
        // Left empty when the name can belong to no number, so the caller need not keep clear of
        // any.
        std::vector<std::int32_t> numbers;
    };
    // The postfix is taken off before the number is read: with "2x", "grp572x" is 57 followed by
    // "2x". With "7", "P4^17" is number 4, section 1 and postfix 7, while "P4^7" would leave the
    // section without digits and "P4^1" lacks the postfix, so neither takes a number. "grp057" is
    // refused because numbers are written without leading zeros, and 99999999999 does not fit in
    // 32 bits.
    for (const Case& c : {
             Case{"", "grp57.jpg", {57}},
             Case{"", "grp57", {57}},
             Case{"", "grp57(2).jpg", {57}},
             Case{"", "grp57^2(1).png", {57}},
             Case{"", "grp57(3)[2].tif", {57}},
             Case{"", "grp57(1).pdf", {57}},
             Case{"", "grp57.print-claim", {57}},
             Case{"", "grp57(1).jpg.tmp-Ab12Cd", {57}},
             Case{"", "grp57x.jpg", {}},
             Case{"", "grp057.jpg", {}},
             Case{"", "grp57(a).jpg", {}},
             Case{"", "grp57^.jpg", {}},
             Case{"", "grp.jpg", {}},
             Case{"", "other57.jpg", {}},
             Case{"", "grp99999999999.jpg", {}},
             Case{"2x", "grp572x.jpg", {57}},
             Case{"2x", "grp57.jpg", {}},
             Case{"1", "grp11(1).jpg", {1}},
             Case{"1", "grp111.jpg", {11}},
             Case{"-s", "grp7^1-s(2).jpg", {7}},
             // A postfix that begins with a digit, after a section, a copy
             // and a "[n]".
             Case{"7", "P4^17(1).png", {4}},
             Case{"7", "P4^27(1).png", {4}},
             Case{"7", "P4^127.png", {4}},
             Case{"7", "P47(1).png", {4}},
             Case{"7", "P4^37(2)[3].tif", {4}},
             Case{"7", "P47^17.png", {47}},
             Case{"7", "P4^1.png", {}},
             Case{"7", "P4^7.png", {}},
             Case{"12", "P3^1212(1).png", {3}},
         }) {
        SCOPED_TRACE(std::string(c.postfix) + " " + c.name);
        // The prefix follows from the first letter of the name: "P" for those rows, "grp" for the
        // rest. "other57.jpg" is therefore tested against "grp" and has to be refused.
        const NumberedFileForm form{"/out", c.name[0] == 'P' ? "P" : "grp", c.postfix, '^'};
        EXPECT_EQ(NumbersOfFileName(c.name, form), c.numbers);
    }
}

TEST(PrintIndexLine, MacrosExpand)
{
    IndexLineSettings& settings = IndexLineSettings::Instance();
    // The settings are one shared object, so the text is kept here and put back at the end.
    const std::string saved = settings.m_Text;
    StepTarget target;
    const PrintPageTexts page{"Class 3", "17", "g17.jpg", "", "+R2"};

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Holds the short month and two-digit year. The day is added separately through to_string, so
    // that the 5th comes out as "5-" and not "05-".
    char month[32] = {};
    std::strftime(month, sizeof month, "%b-%y", &local);
    const std::string date = std::to_string(local.tm_mday) + "-" + month;

    // Read from the left: "@@" gives one "@", "@D" the date, and the letters p, n, t and c the
    // title, number, file name and "+R2" of the page. "@x", "@q" and the single "@" at the end
    // leave nothing here.
    settings.m_Text = "@@@D|@p @n @t @c|@x@q@";
    EXPECT_EQ(target.MakeIndexLine(page), "@" + date + "|Class 3 17 g17.jpg +R2|");
    // An unknown character after "@" goes whole, not byte by byte.
    settings.m_Text = "a@\u00e9b@\u20ac";
    EXPECT_EQ(target.MakeIndexLine(page), "ab");
    settings.m_Text = "@T";
    const std::string time = target.MakeIndexLine(page);
    // Only the shape is checked, eight characters with a colon after the second, because the clock
    // may move on between two readings.
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    settings.m_Text = "@F@f";
    EXPECT_EQ(target.MakeIndexLine(page), "") << "no document, no name";
    settings.m_Text = saved;
}

TEST(PrintTargetFactory, OptionsChooseTheTarget)
{
    struct Case
    {
        std::int32_t target, toFile;
        const char* driver;
        bool separate;
        PrintTargetKind kind;
    };
    // Targets 1 to 4 decide alone, whatever the other options say. The rest, unknown values such
    // as 7 or -2 included, mean the printer: there a file option of 1 or 2 wins over separate
    // pages, and a driver text with "(Z)" leads to individual files even when printing to file is
    // off.
    for (const Case& c : {
             Case{1, 0, "", false, PrintTargetKind::Script},
             Case{2, 2, "", false, PrintTargetKind::Bitmap},
             Case{3, 0, "", false, PrintTargetKind::BmpDump},
             Case{4, 1, "", true, PrintTargetKind::Pdf},
             Case{0, 2, "", false, PrintTargetKind::PrinterIndividualToFile},
             Case{0, 0, "Studio (Z) writer", false, PrintTargetKind::PrinterIndividualToFile},
             Case{0, 1, "", true, PrintTargetKind::PrinterOneToFile},
             Case{0, 0, "", true, PrintTargetKind::PrinterIndividual},
             Case{7, 0, "", false, PrintTargetKind::PrinterOne},
             Case{5, 1, "", false, PrintTargetKind::PrinterOneToFile},
             Case{-2, 0, "", true, PrintTargetKind::PrinterIndividual},
         }) {
        // A fresh object and not the shared options, so each row starts from the defaults.
        CPrintOptions options;
        options.m_Target = c.target;
        options.m_ToFile = c.toFile;
        options.m_PrinterDriver = c.driver;
        options.m_SendSeparatePages = c.separate;
        EXPECT_EQ(ChoosePrintTarget(options), c.kind) << c.target << " " << c.toFile;
    }
    // The options name the file targets and the plug-in by themselves, each
    // by its own value; the printer and unknown values are not in the map.
    const std::map<std::int32_t, PrintTargetKind> named{
        {1, PrintTargetKind::Script},
        {2, PrintTargetKind::Bitmap},
        {3, PrintTargetKind::BmpDump},
        {4, PrintTargetKind::Pdf},
    };
    // The whole map is compared, so a new target has to be entered in this list as well.
    EXPECT_EQ(OptionTargetKinds(), named);
}

TEST(PrintTargetFactory, RegisteredMakerServesItsKindUntilRemoved)
{
    CPrintOptions& options = *GetPrintOptions();
    const std::int32_t savedTarget = options.m_Target;
    options.m_Target = CPrintOptions::TargetScript;
    // An empty maker removes the kind, and the call returns the one that was there. It has to be
    // kept, as it is the only way back to the built-in target below.
    PrintTargetMaker builtIn = RegisterPrintTarget(PrintTargetKind::Script, {});
    ASSERT_TRUE(builtIn) << "built into the program";
    EXPECT_FALSE(IsPrintTargetAvailable(PrintTargetKind::Script));
    // With no maker for the chosen kind the result is null, which callers have to expect.
    EXPECT_EQ(CreatePrintTarget(nullptr), nullptr);

    RegisterPrintTarget(PrintTargetKind::Script,
                        [](CTheDocument*) { return std::make_unique<StepTarget>(); });
    EXPECT_TRUE(IsPrintTargetAvailable(PrintTargetKind::Script));
    // The type of the object tells which maker was used.
    EXPECT_NE(dynamic_cast<StepTarget*>(CreatePrintTarget(nullptr).get()), nullptr);
    RegisterPrintTarget(PrintTargetKind::Script, {});
    EXPECT_EQ(CreatePrintTarget(nullptr), nullptr);
    // The map serves the whole program, so the built-in maker goes back in before the next test
    // looks for it.
    RegisterPrintTarget(PrintTargetKind::Script, std::move(builtIn));
    options.m_Target = savedTarget;
}

// The program registers every target it builds into the one map.
TEST(PrintTargetFactory, BuiltInTargetsAreRegisteredInTheOneMap)
{
    struct Row
    {
        PrintTargetKind kind;
        bool built;
    };
    const Row rows[] = {
        {PrintTargetKind::Script, true},
        {PrintTargetKind::Bitmap, true},
        {PrintTargetKind::BmpDump, true},
        {PrintTargetKind::Pdf, true},
        {PrintTargetKind::PrinterIndividualToFile, true},
        {PrintTargetKind::PrinterOneToFile, true},
        {PrintTargetKind::PrinterIndividual, true},
        {PrintTargetKind::PrinterOne, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsPrintTargetAvailable(row.kind), row.built) << int(row.kind);

    // A maker registered for its lifetime replaces the built-in one and
    // gives it back after.
    CPrintOptions& options = *GetPrintOptions();
    const CPrintOptions saved = options;
    // CreatePrintTarget reads the kind from the shared options, so they must name the same kind as
    // the scope below.
    options.m_Target = CPrintOptions::TargetPdf;
    {
        PrintTargetScope scope(PrintTargetKind::Pdf,
                               [](CTheDocument*) { return std::make_unique<StepTarget>(); });
        EXPECT_NE(dynamic_cast<StepTarget*>(CreatePrintTarget(nullptr).get()), nullptr);
    }
    // Declared before the target made for it, so that it is destroyed after it.
    CTheDocument doc;
    const std::unique_ptr<CPrintTo> builtIn = CreatePrintTarget(&doc);
    EXPECT_NE(builtIn, nullptr);
    // A target that is not a StepTarget shows that the end of the scope brought the built-in maker
    // back.
    EXPECT_EQ(dynamic_cast<StepTarget*>(builtIn.get()), nullptr);
    options = saved;
}

} // namespace
