// The print plug-in target: media fitting and turns, error texts, a run of
// the class job through the folder plug-in that ships with the program (with
// and without the cutter), and a plug-in failing at each call.
#include "Velmor/print/PrintToBmpDump.h"

#include "PrintRunFixture.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/print/SCRCutter.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace printrun;
using namespace printplugin;
namespace fs = std::filesystem;

// The id the shipped folder plug-in registers under. It also ends the name of the plug-in's
// settings section, so the tests use the same text to look the plug-in up and to write its Folder
// and Resolution.
constexpr char kFolderPluginId[] = "{6C1F3A52-8E07-4B9D-9A35-2F4D1E7B0C61}";

// Fills a PluginMedia in the order the cases below vary it. The two turn flags are stored as the
// numbers 1 or 0. In those cases flags 1 holds the width to the media's, and flags 3 holds the
// length as well.
PluginMedia Media(float width, int direction, std::uint32_t flags = 0, float length = 0,
                  bool rotate90 = false, bool rotate180 = false)
{
    PluginMedia m;
    m.width = width;
    m.direction = direction;
    m.flags = flags;
    m.length = length;
    m.rotate90 = rotate90 ? 1 : 0;
    m.rotate180 = rotate180 ? 1 : 0;
    return m;
}

TEST(PrintToBmpDumpFit, TurnsAndSizesFollowTheMedia)
{
    // a and b are the page's sides and turns counts quarter turns from 0 to 3. w and h are the
    // fitted sides in the page's own orientation, while x and y are the same sides as reported
    // after the turn, so an odd number of turns swaps them.
    struct Case
    {
        const char* what;
        double a, b;
        PluginMedia media;
        int turns;
        double w, h, x, y;
    };
    // Take the 4 x 6 page on media 6 wide. Unturned it uses 6 of the length, turned only 4, so it
    // is turned: once with rotate90 set, three times without, and rotate180 adds two more (1 + 2 =
    // 3). When neither way fits, as 6 x 8 on a width of 5, unturned leaves 1 over the edge and
    // turned leaves 3, so it stays as it is. With flags 3 and length 9, the turned page reports 6
    // x 9, which is 9 x 6 in its own orientation.
    const Case cases[] = {
        {"no media", 4, 6, Media(0, 0, 3, 9), 0, 4, 6, 4, 6},
        {"both fit, turned uses less", 4, 6, Media(6, 1, 0, 0, true), 1, 4, 6, 6, 4},
        {"turned the other way", 4, 6, Media(6, 1), 3, 4, 6, 6, 4},
        {"and a half turn more", 4, 6, Media(6, 1, 0, 0, true, true), 3, 4, 6, 6, 4},
        {"neither fits, more lies on it unturned", 6, 8, Media(5, 1), 0, 6, 8, 6, 8},
        {"only turned fits", 10, 8, Media(8, 1, 0, 0, true), 1, 10, 8, 8, 10},
        {"only unturned fits, across becomes the width", 4, 6, Media(5, 1, 1), 0, 5, 6, 5, 6},
        {"turned, width and length fixed", 4, 6, Media(6, 1, 3, 9, true), 1, 9, 6, 6, 9},
        {"a tie never turns, the half turn stays", 6, 6, Media(6, 1, 0, 0, true, true), 2, 6, 6, 6,
         6},
        {"direction 2 measures across the height", 6, 4, Media(6, 2, 1, 0, true), 1, 6, 4, 4, 6},
        {"a width of nought fixes nothing", 4, 6, Media(0, 1, 1, 0), 0, 4, 6, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The turns found here go into the size calculation below, so a wrong turn shows up in the
        // reported sides too. Look at the first failed expectation of a case before the others.
        const int turns = PluginQuarterTurns(c.a, c.b, c.media);
        EXPECT_EQ(turns, c.turns);
        const PluginFit fit = PluginAdjustedSize(c.a, c.b, c.media, turns);
        EXPECT_DOUBLE_EQ(fit.w, c.w);
        EXPECT_DOUBLE_EQ(fit.h, c.h);
        EXPECT_DOUBLE_EQ(fit.reportedWidth, c.x);
        EXPECT_DOUBLE_EQ(fit.reportedHeight, c.y);
    }
}

TEST(PrintToBmpDumpFit, ErrorTextsComeFromThePluginTheSystemOrTheCode)
{
    // The plug-in's own words win even though E_FAIL has a system text. Without them the system's
    // message is used, and for a code with no such message the number itself, in eight upper-case
    // hex digits.
    EXPECT_EQ(PluginErrorText(E_FAIL, "The printer is out of paper."),
              "The printer is out of paper.");
    EXPECT_EQ(PluginErrorText(E_FAIL, ""), SystemMessageText(E_FAIL).value_or("?"));
    EXPECT_EQ(PluginErrorText(HRESULT(0x80040200u), ""), "Error 0x80040200");
    EXPECT_EQ(PluginErrorText(HRESULT(0x8004FFFFu), ""), "Error 0x8004FFFF");
}

// A plug-in that records its calls and fails the one it is told to.
class FakePlugin final : public IPrintPlugin,
                         public IPrintPluginSettings,
                         public IPrintPluginMedia,
                         public IPrintPluginFit
{
public:
    // The call list belongs to the test and is held by reference, so it must outlive the plug-in.
    // That lets the test read it after the target has dropped the plug-in.
    FakePlugin(std::string folder, std::string failAt, std::string* calls)
        : m_Folder(std::move(folder)), m_FailAt(std::move(failAt)), m_Calls(*calls)
    {
    }
    Result GetOutputFormat(PluginOutputFormat* f) override
    {
        *f = PluginOutputFormat{75, 20, 2, 0};
        return Call("GetOutputFormat");
    }
    Result OpenJob(const std::string&, const std::string&) override { return Call("OpenJob"); }
    Result OpenPage(const std::string&, std::int32_t) override { return Call("OpenPage"); }
    // "relative" and "empty" are not names of calls, so Call still returns success for them. The
    // call succeeds with an unusable path, and it is left to the target to notice.
    Result AddImage(const std::string&, const std::string& fileTitle, const std::string&, float,
                    float, std::int32_t, std::string* path) override
    {
        *path = m_FailAt == "relative" ? fileTitle + ".png"
                : m_FailAt == "empty"  ? std::string()
                                       : m_Folder + "/" + fileTitle + ".png";
        return Call("AddImage");
    }
    Result ImageDone(const std::string&, std::int32_t ok) override
    {
        // A call with ok = 0 is logged under a name of its own. A plug-in told to fail at
        // "ImageDone" or "CloseJob" therefore fails the successful form and still accepts the
        // "(0)" form that follows an error.
        return Call(ok ? "ImageDone" : "ImageDone(0)");
    }
    Result ClosePage(std::int32_t) override { return Call("ClosePage"); }
    Result CloseJob(std::int32_t ok) override { return Call(ok ? "CloseJob" : "CloseJob(0)"); }
    IPrintPluginSettings* GetSettings() override
    {
        // Gives no settings although the class implements them, which tests a plug-in without that
        // interface.
        return m_FailAt == "no settings" ? nullptr : this;
    }
    // This overload hands out the interface and is not logged. The "GetMedia" in the call lists
    // comes from the overload below that takes a PluginMedia.
    IPrintPluginMedia* GetMedia() override { return this; }
    IPrintPluginFit* GetFit2() override { return this; }
    std::string GetErrorDescription() override { return "The fake failed at " + m_FailAt + "."; }

    Result ShowSetup(void*) override { return kOk; }
    Result GetIcmProfile(std::string*) override { return kOk; }
    Result SetIcmProfile(const std::string&) override { return kOk; }
    Result GetCorrection(std::vector<std::uint8_t>*) override { return Call("GetCorrection"); }
    Result GetSharpen(PluginSharpen*) override { return Call("GetSharpen"); }
    Result Load(IPropertyBag*) override { return kOk; }
    // Writes one value, so that saving leaves something in the settings for a later load to find.
    // Load takes nothing from the bag and reports success.
    Result Save(IPropertyBag* bag) override
    {
        return bag->Write("Folder", PropValue::Text(m_Folder));
    }
    Result GetMedia(PluginMedia*) override { return Call("GetMedia"); }
    Result FitMedia(float, float, PluginMedia*) override { return Call("FitMedia"); }

private:
    // Logs the name before deciding the result, so the failing call is itself the last one added
    // at that point. Names are separated by one space, with none in front, since the tests compare
    // the whole string.
    Result Call(const std::string& name)
    {
        m_Calls += (m_Calls.empty() ? "" : " ") + name;
        return name == m_FailAt ? kFail : kOk;
    }
    std::string m_Folder, m_FailAt;
    std::string& m_Calls;
};

// Base of the print runs through a plug-in. It selects the plug-in target, switches off the extras
// that would change the pictures, and clears the saved plug-in and cutter settings on both sides
// of each test, so no test sees values another one stored.
class PrintToBmpDumpRun : public TargetRun
{
protected:
    void SetUp() override
    {
        TargetRun::SetUp();
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetBmpDump;
        options.m_CutMarksOn = false;
        options.m_PrintCutter = false;
        options.m_IndexLineOn = false;
        options.m_Mirror = false;
        // With this use and both added texts empty, the folder tests get pictures named by the
        // page's caption and the copies in brackets, such as "(2)" for a run of 2. Changing any of
        // the three changes the names they expect.
        options.m_FilenameUse = 3;
        options.m_FilenamePre.clear();
        options.m_FilenamePost.clear();
        // A null key with a null value removes the whole section, not a single entry.
        WriteProfileString("Print\\BmpDump", nullptr, nullptr);
        WriteProfileString(CSCRCutter::kSection, nullptr, nullptr);
    }
    void TearDown() override
    {
        WriteProfileString("Print\\BmpDump", nullptr, nullptr);
        WriteProfileString(CSCRCutter::kSection, nullptr, nullptr);
        TargetRun::TearDown();
    }
    // Has to come before the target starts, since it decides which plug-in the target creates.
    void Choose(const CLSID& id)
    {
        GetPrintOptions()->SetBmpDumpServer(BmpDumpServerInfoFromClsid(id));
    }

    // Names a place in the test's own folder without making it. Most tests leave that to the
    // plug-in, and one puts a plain file there to make it fail.
    std::string Out() const { return m_Dir.file("out"); }
};

// The library built with the program, loaded from the build's plug-in folder.
class FolderPluginRun : public PrintToBmpDumpRun
{
protected:
    // The base set-up clears the plug-in's settings, so Folder and Resolution must be written
    // after it. The resolution of 100 is what the pixel sizes in the tests rest on: 10 x 8 inches
    // become 1000 x 800 pixels.
    void SetUp() override
    {
        PrintToBmpDumpRun::SetUp();
        LoadPrintPlugins(PrintPluginFolders(VELMOR_BINARY_DIR));
        const std::optional<CLSID> id = GUID::FromString(kFolderPluginId);
        // A fatal failure here ends the set-up and keeps the test body from running, so the id is
        // not read when it could not be parsed.
        ASSERT_TRUE(id);
        m_Id = *id;
        const std::string section = std::string("Print\\BmpDump\\") + kFolderPluginId;
        WriteProfileString(section.c_str(), "Folder", Out().c_str());
        WriteProfileString(section.c_str(), "Resolution", "100");
        Choose(m_Id);
    }
    // Reads the list of the job in the folder "class", one entry per line. A missing file gives an
    // empty list rather than an error, which is why the tests check the size before they index it.
    std::vector<std::string> JobList() const
    {
        std::ifstream in(Out() + "/class/job.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    CLSID m_Id;
};

TEST_F(FolderPluginRun, TheShippedPluginIsListedAndWritesPicturesAndAJobList)
{
    const BmpDumpServerInfo info = BmpDumpServerInfoFromClsid(m_Id);
    EXPECT_EQ(info.m_Name, "Pictures into a folder");
    EXPECT_EQ(info.m_ProgID, "Velmor.FolderPrintPlugin");

    CGroupPage page(&m_Doc, m_Group);
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
    ASSERT_TRUE(dynamic_cast<CPrintToBmpDump*>(target.get()));
    // The same page twice would give two pictures of one name, so the second is expected with "-2"
    // before the extension.
    ASSERT_TRUE(Run(*target, {&page, &page}, 2));
    const std::string name = MakeFileNameSafe(page.GetCaption()) + "(2)";
    EXPECT_EQ(FolderNames(Out() + "/class"),
              (std::set<std::string>{"job.txt", name + ".png", name + "-2.png"}));
    const QImage picture(QString::fromStdString(Out() + "/class/" + name + ".png"));
    EXPECT_EQ(picture.size(), QSize(1000, 800));
    // QImage keeps its resolution in whole dots per metre. 100 dpi is 100 / 0.0254, about 3937.01,
    // so a difference of up to 1 is allowed.
    EXPECT_NEAR(picture.dotsPerMeterX(), 100 / 0.0254, 1);
    const std::vector<std::string> list = JobList();
    ASSERT_EQ(list.size(), 2u);
    // The fields are separated by tabs: the caption twice, the file, both sides in inches to three
    // decimals, the copies passed to the run, and the outcome.
    EXPECT_EQ(list[0], page.GetCaption() + "\t" + page.GetCaption() + "\t" + name +
                           ".png\t10.000\t8.000\t2\tok");
}

// The plug-in is told the page's exact size and gets every row of it: a
// page of 254 x 203.2 mm is 10 x 8 inches, 1000 x 800 pixels at 100 dpi.
// The file line names each picture the plug-in names before it is drawn,
// not the one before it.
TEST_F(FolderPluginRun, TheFileLineNamesEachPictureBeforeItIsDrawn)
{
    // The page and the run share this one line, so the page can note what the run has put there by
    // the time it is drawn. It must outlive both.
    FileLine line;
    FileLineWatchingPage page(&m_Doc, m_Group, line);
    CPrintToBmpDump target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page, &page}, 1, &line));
    const std::string name = Out() + "/class/" + MakeFileNameSafe(page.GetCaption()) + "(1)";
    // The line shows full paths, and for the repeated page already the name with "-2" in it.
    EXPECT_EQ(page.shown, (std::vector<std::string>{name + ".png", name + "-2.png"}));
}

// A size rounded on its way from millimetres would show in the third decimal of the list, or as a
// pixel too many or too few in the picture.
TEST_F(FolderPluginRun, AMetricPageIsSentAtItsExactSize)
{
    AddTemplate("Metric", mzrImage::FrameSize(mzrImage::UnitMillimetre, 254, 203.2));
    m_Doc.SetGroupDesign(m_Group, "Metric");
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBmpDump target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page}));
    const std::vector<std::string> list = JobList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].find("\t10.000\t8.000\t1\tok"), std::string::npos) << list[0];
    const std::string name = MakeFileNameSafe(page.GetCaption()) + "(1).png";
    EXPECT_EQ(QImage(QString::fromStdString(Out() + "/class/" + name)).size(), QSize(1000, 800));
}

// Every job makes a folder of its own: a second print of the same job leaves
// the first one's pictures and list as they were, and a name already taken,
// by a folder or by a file, is passed over for the next free number.
TEST_F(FolderPluginRun, EachJobGetsAFolderOfItsOwnAndEarlierJobsStayWhole)
{
    CGroupPage page(&m_Doc, m_Group);
    const std::string picture = MakeFileNameSafe(page.GetCaption()) + "(1).png";
    CPrintToBmpDump first(&m_Doc);
    ASSERT_TRUE(Run(first, {&page}));
    const std::string firstList = testsupport::ReadFileBytes(Out() + "/class/job.txt");
    ASSERT_NE(firstList.find(picture), std::string::npos) << firstList;

    CPrintToBmpDump second(&m_Doc);
    ASSERT_TRUE(Run(second, {&page, &page}));
    // Comparing bytes shows that the second job neither added to the first list nor wrote it anew.
    EXPECT_EQ(testsupport::ReadFileBytes(Out() + "/class/job.txt"), firstList);
    EXPECT_EQ(FolderNames(Out() + "/class"), (std::set<std::string>{"job.txt", picture}));
    const std::string secondList = testsupport::ReadFileBytes(Out() + "/class (2)/job.txt");
    EXPECT_EQ(std::count(secondList.begin(), secondList.end(), '\n'), 2) << secondList;
    // The list and two pictures, because this job prints the page twice.
    EXPECT_EQ(FolderNames(Out() + "/class (2)").size(), 3u);

    // A plain file takes the number 3, so the third job must go on to "class (4)" and leave the
    // file's content alone.
    testsupport::WriteFileBytes(Out() + "/class (3)", "not a folder");
    CPrintToBmpDump third(&m_Doc);
    ASSERT_TRUE(Run(third, {&page}));
    EXPECT_EQ(testsupport::ReadFileBytes(Out() + "/class (3)"), "not a folder");
    EXPECT_EQ(FolderNames(Out() + "/class (4)"), (std::set<std::string>{"job.txt", picture}));
    EXPECT_EQ(FolderNames(Out()),
              (std::set<std::string>{"class", "class (2)", "class (3)", "class (4)"}));
}

TEST_F(FolderPluginRun, AFolderItCannotMakeIsSaidInItsOwnWords)
{
    // With a file where the output folder should be, the plug-in cannot make "class" below it.
    testsupport::WriteFileBytes(Out(), "a file");
    CGroupPage page(&m_Doc, m_Group);
    // Gathers the message boxes raised while it lives, so it has to be in place before
    // ReportError. The failed run shows nothing by itself here: the one box counted below is there
    // after ReportError.
    ui::ModalHook hook;
    CPrintToBmpDump target(&m_Doc);
    EXPECT_FALSE(Run(target, {&page}));
    target.ReportError();
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "Cannot make the folder " + Out() +
                  "/class: a part of its path is a file, not a folder.");
    EXPECT_EQ(testsupport::ReadFileBytes(Out()), "a file");
}

// The cutter's text file that cannot be made stops the run, said in words
// with the file or folder.
TEST_F(FolderPluginRun, TheCuttersFileThatCannotBeMadeIsSaidWithItsPlace)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_PrintCutter = true;
    CSCRCutter& cutter = *options.GetCutter();
    // Two obstacles: a plain file in the middle of the folder's path, and a folder that already
    // has the name of the batch file. The first message names the folder, the second the file.
    testsupport::WriteFileBytes(m_Dir.file("file"), "x");
    fs::create_directories(m_Dir.file("batches/40000.TXT"));
    for (const auto& [path, message] : {
             std::pair{m_Dir.file("file/batches"),
                       "Print Error: A part of the path is a file, not a folder.\nFolder: " +
                           m_Dir.file("file/batches")},
             std::pair{m_Dir.file("batches"), "Print Error: A folder has the file's name.\nFile: " +
                                                  m_Dir.file("batches/40000.TXT")},
         }) {
        SCOPED_TRACE(path);
        cutter.GetSettings().path = path;
        // The next number gives the batch file its name, here 40000.TXT. It is set in each round
        // so both look for the same name, whatever the round before left.
        cutter.GetSettings().next = 40000;
        CGroupPage page(&m_Doc, m_Group);
        ui::ModalHook hook;
        CPrintToBmpDump target(&m_Doc);
        EXPECT_FALSE(Run(target, {&page}));
        target.ReportError();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, message);
    }
}

TEST_F(FolderPluginRun, WithTheCutterEveryPanelCarriesItsLineInTheBandAndTheBatchFile)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_CutMarksOn = true;
    options.m_PrintCutter = true;
    options.m_FilenameUse = 2;
    options.m_FilenameNextNo = 1;
    CSCRCutter& cutter = *options.GetCutter();
    cutter.GetSettings().path = m_Dir.file("batches");
    cutter.GetSettings().next = 40000;
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBmpDump target(&m_Doc);
    ASSERT_TRUE(Run(target, {&page, &page}));
    // The first field counts the panels. The second is 0 because this run goes straight to the
    // target and starts no group; the test of the print run below has the group's number there.
    // Lines end in CR LF, and the last one too.
    EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("batches/40000.TXT")),
              "1,0,995,0,1,0,0,0,0,0,0,1,,,,\r\n2,0,995,0,1,0,0,0,0,0,0,1,,,,\r\n");
    const std::vector<std::string> list = JobList();
    ASSERT_EQ(list.size(), 3u) << "the header page and the two pages";
    // The band of 5 x 5 pixel elements: the pages' panels (marks across x)
    // carry their lines on the right, upwards from below the middle; the
    // header page (no marks: a panel along y) its batch below, rightwards.
    auto mark = [this](const std::string& file, bool below) {
        // Reads one mark of 32 elements and returns its 16-bit number, or -1 or -2 when the
        // alternating elements at its start or end are wrong. Elements 0 to 7 begin with black, 24
        // to 31 with white, and the 16 between hold the number.
        const QImage image(QString::fromStdString(Out() + "/class/" + file));
        int value = 0;
        for (int i = 0; i < 32; ++i) {
            // The mark is 32 x 5 = 160 pixels long and centred, hence the 80, and the 2 hits the
            // middle of an element. In a picture 1000 wide, the mark below is read at x = 422, 427
            // and so on to 577. The mark on the right starts below the middle and steps up by 5.
            const int x = below ? image.width() / 2 - 80 + 5 * i + 2 : image.width() - 5 + 2;
            const int y = below ? image.height() - 5 + 2 : image.height() / 2 + 80 - 5 - 5 * i + 2;
            const bool black = qGray(image.pixel(x, y)) < 128;
            if (i < 8 && black != (i % 2 == 0))
                return -1;
            if (i >= 24 && black != (i % 2 == 1))
                return -2;
            if (i >= 8 && i < 24)
                value = value << 1 | (black ? 0 : 1);
        }
        return value;
    };
    std::vector<int> marks;
    // The file name is the third field of a job line. marks is empty only for the first line, the
    // header page, so that one is read along the bottom and the others on the right. The inner
    // page hides the CGroupPage of the test.
    for (const std::string& line : list) {
        std::istringstream fields(line);
        std::string page, title, file;
        std::getline(fields, page, '\t');
        std::getline(fields, title, '\t');
        std::getline(fields, file, '\t');
        marks.push_back(mark(file, marks.empty()));
    }
    // The header carries the batch number that also names the file, and the pages the numbers that
    // begin their batch lines.
    EXPECT_EQ(marks, (std::vector<int>{40000, 1, 2}));
}

// The print run starts each group for the cutter: every batch-file line
// carries its group's number, and a group's first line the envelope lines set
// up for the cutter, expanded for that group (a "," becomes "_").
TEST_F(FolderPluginRun, ThePrintRunGivesEachGroupItsNumberAndEnvelopeLines)
{
    // The second group sits in a folder with a teacher of its own, so an envelope line expanded
    // for the wrong group would show the other teacher's name.
    DetailValues teacher;
    teacher.SetValue("T", Variant("Teacher: Mr Wood"));
    const std::string folder = m_Doc.Subjects().NewFolder(m_School, "Class 4A", teacher);
    GroupImages images;
    images.Add(GroupImageEntry{m_Photo, {}, {}});
    const std::string second = m_Doc.AddGroup(folder, GroupCopies(), images);
    m_Doc.SetGroupDesign(second, grouppagetest::kDesign);

    CPrintOptions& options = *GetPrintOptions();
    options.m_CutMarksOn = true;
    options.m_PrintCutter = true;
    options.m_BatchPrint = false;
    CSCRCutter& cutter = *options.GetCutter();
    cutter.GetSettings().path = m_Dir.file("batches");
    cutter.GetSettings().next = 40000;
    // Empties the cutter's envelope lines when the test ends, also when it ends early, because the
    // cutter's settings outlast the test. It holds a reference to them, so the assignment below
    // changes the cutter directly.
    struct Lines
    {
        std::array<std::string, 4>& lines;
        ~Lines() { lines = {}; }
    } lines{cutter.GetSettings().lines};
    // For the first group these become "Class 3B", "A_B", nothing, and "Teacher: Ms Grey". A comma
    // left in the text would split a field of the batch line.
    lines.lines = {"@name", "A,B", "", "@folders:Teacher"};

    // Answers the question which groups to print, so the command runs without a dialog. Inside
    // this test the name hides the fixture's Choose.
    struct Choose : IAppHooks
    {
        std::optional<PrintGroupCopies> ChooseGroups(CTheDocument&) override { return groups; }
        PrintGroupCopies groups;
    } choose;
    choose.groups[m_Group] = 1;
    choose.groups[second] = 2;
    AppHooksScope scope(choose);
    ui::ModalHook hook;
    // Runs the whole command instead of the fixture's Run, since it is the command that starts the
    // groups for the cutter.
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    // With the cutter every copy is a line of its own.
    EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("batches/40000.TXT")),
              "1,1,995,0,1,0,0,0,0,0,0,1,Class 3B,A_B,,Teacher: Ms Grey\r\n"
              "2,2,995,0,1,0,0,0,0,0,0,1,Class 4A,A_B,,Teacher: Mr Wood\r\n"
              "3,2,995,0,1,0,0,0,0,0,0,1,,,,\r\n");
}

TEST_F(PrintToBmpDumpRun, APluginFailingAtEachCallIsShownAndItsJobIsClosed)
{
    const CLSID id = *GUID::FromString("{0B5E3D1C-0000-4000-8000-000000000001}");
    struct Case
    {
        // failAt is a call's name or one of the fake's special words. The message is compared as a
        // beginning, so it may stop before a part that varies, such as the path after the opening
        // quote.
        const char* failAt;
        const char* message; // empty: the run reports it
        const char* calls;   // what the plug-in saw
    };
    // The lists fix the clean-up a plug-in can expect. A job that failed to open is not closed. A
    // failure before the first page brings one CloseJob(0), one at a page brings two, so plug-ins
    // must bear the repeat. ClosePage follows only a page that opened, and ImageDone(0) only a
    // picture whose AddImage succeeded. Without settings, GetCorrection and GetSharpen are left
    // out, as they belong to that interface. Any added or moved call changes the later lists too.
    const Case cases[] = {
        {"GetOutputFormat", "The fake failed at GetOutputFormat.", "GetOutputFormat"},
        {"GetMedia", "The fake failed at GetMedia.", "GetOutputFormat GetMedia"},
        {"OpenJob", "The fake failed at OpenJob.", "GetOutputFormat GetMedia OpenJob"},
        {"GetCorrection", "The fake failed at GetCorrection.",
         "GetOutputFormat GetMedia OpenJob GetCorrection CloseJob(0)"},
        {"GetSharpen", "The fake failed at GetSharpen.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen CloseJob(0)"},
        {"no settings", "", "GetOutputFormat GetMedia OpenJob CloseJob(0)"},
        {"OpenPage", "The fake failed at OpenPage.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage CloseJob(0) "
         "CloseJob(0)"},
        {"FitMedia", "The fake failed at FitMedia.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia "
         "ClosePage CloseJob(0) CloseJob(0)"},
        {"AddImage", "The fake failed at AddImage.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia AddImage "
         "ClosePage CloseJob(0) CloseJob(0)"},
        {"relative", "The print plug-in gave no full path for the picture: \"",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia AddImage "
         "ImageDone(0) ClosePage CloseJob(0) CloseJob(0)"},
        {"empty", "The print plug-in gave no full path for the picture: \"\"",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia AddImage "
         "ImageDone(0) ClosePage CloseJob(0) CloseJob(0)"},
        {"ImageDone", "The fake failed at ImageDone.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia AddImage "
         "ImageDone ClosePage CloseJob(0) CloseJob(0)"},
        {"CloseJob", "The fake failed at CloseJob.",
         "GetOutputFormat GetMedia OpenJob GetCorrection GetSharpen OpenPage FitMedia AddImage "
         "ImageDone ClosePage CloseJob CloseJob(0)"},
    };
    CGroupPage page(&m_Doc, m_Group);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        std::string calls;
        const std::string folder = Out() + "/" + c.failAt;
        // The fake makes no folders, so the place for its picture must be there beforehand.
        fs::create_directories(folder);
        PrintPluginEntry entry;
        entry.id = id;
        // The factory captures by reference. The folder, the case and the call list are declared
        // before the scope and the target, so they are still there whenever a plug-in is made or
        // destroyed.
        entry.create = [&] { return std::make_unique<FakePlugin>(folder, c.failAt, &calls); };
        // Registers the fake for this round, before Choose asks for the details of its id.
        PrintPluginScope scope(entry);
        Choose(id);
        ui::ModalHook hook;
        CPrintToBmpDump target(&m_Doc);
        EXPECT_FALSE(Run(target, {&page}));
        target.ReportError();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        const std::string shown = hook.MessageBoxes()[0].text;
        if (*c.message)
            EXPECT_EQ(shown.substr(0, std::strlen(c.message)), c.message);
        else
            EXPECT_EQ(shown.substr(0, 11), "Print Error") << shown;
        EXPECT_EQ(calls, c.calls);
        // A picture that was begun but not finished must not leave a temporary file, whichever
        // call failed.
        for (const std::string& name : FolderNames(folder))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST_F(PrintToBmpDumpRun, AnUnknownPluginCannotBeCreatedAndAFullDiskLeavesNothing)
{
    {
        Choose(*GUID::FromString("{0B5E3D1C-0000-4000-8000-0000000000FF}"));
        ui::ModalHook hook;
        CPrintToBmpDump target(&m_Doc);
        // Here Start shows the message itself, unlike the failures above, which wait for
        // ReportError. The later ReportError must therefore add no second box.
        EXPECT_FALSE(target.Start(nullptr, 1));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Cannot create printer plug-in.");
        target.ReportError();
        EXPECT_EQ(hook.MessageBoxes().size(), 1u) << "shown once";
    }
    // This fixture does not load the shipped plug-in, so the steps of FolderPluginRun's set-up are
    // done here by hand, without a resolution.
    LoadPrintPlugins(PrintPluginFolders(VELMOR_BINARY_DIR));
    const CLSID id = *GUID::FromString(kFolderPluginId);
    const std::string section = std::string("Print\\BmpDump\\") + kFolderPluginId;
    WriteProfileString(section.c_str(), "Folder", Out().c_str());
    Choose(id);
    CGroupPage page(&m_Doc, m_Group);
    CPrintToBmpDump target(&m_Doc);
    {
        // Stands in for a full disk by limiting how large a file may grow. The limit ends with the
        // block, before the folder is looked at.
        FileSizeLimit full(2048);
        EXPECT_FALSE(Run(target, {&page}));
    }
    EXPECT_EQ(FolderNames(Out()), std::set<std::string>{}) << "the job's folder is gone too";
}

TEST(PrintPlugins, LibrariesThatAreNoPluginsAreLeftOutAndSettingsRoundTrip)
{
    testsupport::TempDir dir;
    // A file with a library's ending but other content, and a folder that does not exist: neither
    // counts as a plug-in, and neither stops the loading.
    testsupport::WriteFileBytes(dir.file("broken.so"), "not a library");
    EXPECT_EQ(LoadPrintPlugins({dir.path(), dir.file("missing")}), 0);

    const CLSID id = *GUID::FromString("{0B5E3D1C-0000-4000-8000-000000000002}");
    std::string calls;
    // No call has an empty name, so this plug-in fails nowhere.
    FakePlugin plugin("/", "", &calls);
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
    // The order matters: loading fails while nothing is stored, and succeeds once the save has
    // been made.
    EXPECT_FALSE(LoadComponentSettings("Print\\BmpDump", id, &plugin)) << "never saved";
    EXPECT_TRUE(SaveComponentSettings("Print\\BmpDump", id, &plugin));
    EXPECT_TRUE(LoadComponentSettings("Print\\BmpDump", id, &plugin));
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
}

// A plug-in that keeps typed values: Save writes them, Load reads each as
// the type it wants and keeps what came.
class TypedPlugin final : public IPrintPlugin, public IPrintPluginSettings
{
public:
    Result GetOutputFormat(PluginOutputFormat*) override { return kOk; }
    Result OpenJob(const std::string&, const std::string&) override { return kOk; }
    Result OpenPage(const std::string&, std::int32_t) override { return kOk; }
    Result AddImage(const std::string&, const std::string&, const std::string&, float, float,
                    std::int32_t, std::string*) override
    {
        return kOk;
    }
    Result ImageDone(const std::string&, std::int32_t) override { return kOk; }
    Result ClosePage(std::int32_t) override { return kOk; }
    Result CloseJob(std::int32_t) override { return kOk; }
    IPrintPluginSettings* GetSettings() override { return this; }
    Result ShowSetup(void*) override { return kOk; }
    Result GetIcmProfile(std::string*) override { return kOk; }
    Result SetIcmProfile(const std::string&) override { return kOk; }
    Result GetCorrection(std::vector<std::uint8_t>*) override { return kOk; }
    Result GetSharpen(PluginSharpen*) override { return kOk; }
    Result Save(IPropertyBag* bag) override
    {
        // Stops at the first value the bag refuses and passes its code on. The map goes through
        // the names in alphabetical order, so values before the refused one have been written by
        // then.
        for (const auto& [name, value] : written)
            if (const Result r = bag->Write(name, value); r < 0)
                return r;
        return kOk;
    }
    Result Load(IPropertyBag* bag) override
    {
        // Forgets the values of an earlier load, so what a test finds in read came from the latest
        // one. A value that cannot be read does not fail the load; its code is kept under its name
        // in results.
        read.clear();
        for (const auto& [name, type] : wanted) {
            // The value carries the wanted type into Read, which replaces it with what was found.
            // Asking for Empty leaves the choice to the bag, which gives the type that was stored.
            PropValue value = PropValue::Wanted(type);
            results[name] = bag->Read(name, &value);
            read[name] = value;
        }
        return kOk;
    }

    // The test fills written before a save and wanted before a load, then looks at read and
    // results.
    std::map<std::string, PropValue> written;
    std::map<std::string, PropType> wanted;
    std::map<std::string, PropValue> read;
    std::map<std::string, Result> results;
};

// The plug-ins' settings go through the program's property bag: numbers and
// flags come back as the types written, values kept as text (by earlier
// versions, or negative numbers) read as the type asked for, and types the
// settings cannot keep are refused.
TEST(PrintPlugins, SettingsKeepTheirTypesAndTextStillLoads)
{
    const CLSID id = *GUID::FromString("{0B5E3D1C-0000-4000-8000-000000000003}");
    const std::string section = "Print\\BmpDump\\" + id.ToString();
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
    TypedPlugin plugin;
    // 4000000000 is above the largest signed 32-bit number, 2147483647, so it comes back right
    // only if it stays unsigned. The text is UTF-8 and split before its last letter, because "e"
    // is a hex digit and would otherwise become part of the escape \x9F.
    plugin.written = {{"Copies", PropValue::Int32(42)},
                      {"Offset", PropValue::Int32(-5)},
                      {"Sharpen", PropValue::Boolean(true)},
                      {"Quiet", PropValue::Boolean(false)},
                      {"Size", PropValue::UInt32(4000000000u)},
                      {"Name", PropValue::Text("Gr\xC3\xBC\xC3\x9F"
                                               "e")}};
    ASSERT_TRUE(SaveComponentSettings("Print\\BmpDump", id, &plugin));
    EXPECT_EQ(GetProfileInt(section.c_str(), "Copies", 0), 42u);
    // Read as text, since a negative number is stored that way; the load below must still give -5
    // as a number.
    EXPECT_EQ(GetProfileString(section.c_str(), "Offset", ""), "-5");

    plugin.wanted = {{"Copies", PropType::I4},    {"Offset", PropType::I4},
                     {"Sharpen", PropType::Bool}, {"Quiet", PropType::Bool},
                     {"Size", PropType::Empty},   {"Name", PropType::String},
                     {"Missing", PropType::I4}};
    ASSERT_TRUE(LoadComponentSettings("Print\\BmpDump", id, &plugin));
    for (const auto& [name, value] : plugin.written) {
        SCOPED_TRACE(name);
        EXPECT_EQ(plugin.results[name], kOk);
        EXPECT_EQ(plugin.read[name].type, value.type);
        EXPECT_EQ(plugin.read[name].number, value.number);
        EXPECT_EQ(plugin.read[name].text, value.text);
    }
    // A name that was not stored gives an error of its own and an Empty value, while the load as a
    // whole succeeds.
    EXPECT_EQ(plugin.results["Missing"], kInvalidArg);
    EXPECT_EQ(plugin.read["Missing"].type, PropType::Empty);

    // Settings an earlier version kept as text.
    WriteProfileString(section.c_str(), "Copies", "7");
    // Both flags are the reverse of what was saved above, so a value left from the first load
    // would be noticed.
    WriteProfileString(section.c_str(), "Sharpen", "0");
    WriteProfileString(section.c_str(), "Quiet", "1");
    ASSERT_TRUE(LoadComponentSettings("Print\\BmpDump", id, &plugin));
    EXPECT_EQ(plugin.read["Copies"].type, PropType::I4);
    EXPECT_EQ(plugin.read["Copies"].number, 7);
    EXPECT_EQ(plugin.read["Sharpen"].type, PropType::Bool);
    EXPECT_EQ(plugin.read["Sharpen"].number, 0);
    EXPECT_EQ(plugin.read["Quiet"].number, 1);

    // A value the settings cannot keep, and deleting one.
    plugin.written = {{"Copies", PropValue{PropType::Empty, 0, {}}},
                      {"Ratio", PropValue{PropType(5), 0, {}}}}; // a double
    // "Copies" is handled before "Ratio", so its deletion has taken effect when the refusal of
    // "Ratio" makes the save fail. The fallback texts "gone" and "none" come back because neither
    // entry exists.
    EXPECT_FALSE(SaveComponentSettings("Print\\BmpDump", id, &plugin));
    EXPECT_EQ(GetProfileString(section.c_str(), "Copies", "gone"), "gone");
    EXPECT_EQ(GetProfileString(section.c_str(), "Ratio", "none"), "none");
    // This test has no fixture to clear the settings after it.
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
}

} // namespace
