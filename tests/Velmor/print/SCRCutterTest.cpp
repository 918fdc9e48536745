// The SCR cutter: its settings, batch numbers, batch file, header page and
// barcode, read back by a reader of the 32-element pattern.
#include "Velmor/print/SCRCutter.h"

#include "TestSupport.h"
#include "Velmor/render/Page.h"
#include "Velmor/subjects/InfoSource.h"
#include "platform/registry/Profile.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Expands "@class" to its class name; every other token to nothing.
class ClassSource : public CInfoSource
{
public:
    explicit ClassSource(std::string name) : m_Name(std::move(name)) {}
    bool LookupValue(const std::string*, const std::string& key, bool, Variant& out, int,
                     int) override
    {
        // False means the key is unknown, and its token then expands to nothing.
        if (key != "class")
            return false;
        out = Variant(m_Name.c_str());
        return true;
    }

private:
    std::string m_Name;
};

class SCRCutterTest : public ::testing::Test
{
protected:
    // The cutter reads its settings from this section, so leftovers would hide the defaults the
    // first test expects.
    void SetUp() override { WriteProfileString(CSCRCutter::kSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(CSCRCutter::kSection, nullptr, nullptr); }

    // A cutter writing into the test's folder.
    std::unique_ptr<CSCRCutter> MakeCutter()
    {
        auto cutter = std::make_unique<CSCRCutter>();
        // The folder is only named here; making it is left to BeginJob.
        cutter->GetSettings().path = m_Dir.file("batches");
        return cutter;
    }

    testsupport::TempDir m_Dir;
};

// The barcode's elements read back from a picture: the element at each step
// from the first, black or white at its centre.
std::array<bool, 32> ReadMark(const QImage& image, int x, int y, int w, int h, int dx, int dy)
{
    std::array<bool, 32> black{};
    // Each step moves by dx and dy, which may be negative when the mark runs upwards or leftwards.
    // Reading at the centre keeps clear of blurred edges.
    for (int i = 0; i < 32; ++i)
        black[std::size_t(i)] = qGray(image.pixel(x + i * dx + w / 2, y + i * dy + h / 2)) < 128;
    return black;
}

// The value in the sixteen bits between the start and stop patterns; -1 when
// those patterns are not there.
int MarkValue(const std::array<bool, 32>& black)
{
    // The start pattern alternates beginning with black and the stop pattern beginning with white,
    // so a mark read from the wrong end or place is very likely to give -1.
    for (int i = 0; i < 8; ++i)
        if (black[std::size_t(i)] != (i % 2 == 0) || black[std::size_t(24 + i)] != (i % 2 == 1))
            return -1;
    int value = 0;
    // The highest bit comes first, and black is 0, white is 1: fifteen black elements and one
    // white give the value 1.
    for (int i = 8; i < 24; ++i)
        value = value << 1 | (black[std::size_t(i)] ? 0 : 1);
    return value;
}

TEST_F(SCRCutterTest, SettingsAreReadWithDefaultsAndWrittenBack)
{
    {
        // Nothing is stored yet, so these are the built-in defaults.
        CSCRCutter cutter;
        const CSCRCutter::Settings& s = cutter.GetSettings();
        EXPECT_EQ(s.from, 32767u);
        EXPECT_EQ(s.to, 65530u);
        EXPECT_EQ(s.next, 32767u);
        EXPECT_FALSE(s.otherSide);
        EXPECT_FLOAT_EQ(s.headerWidth, 5.0f);
    }
    // Tabs separate the lines, and quotes keep a tab inside one of them. Three are stored, so the
    // fourth comes out empty.
    WriteProfileString(CSCRCutter::kSection, "Lines", "one\t\"two\ttabbed\"\tthree");
    WriteProfileInt(CSCRCutter::kSection, "Other Side", 5);
    WriteProfileString(CSCRCutter::kSection, "Header Width", "6.25");
    // Made only after the entries are written, so that it finds them when it reads its settings.
    CSCRCutter cutter;
    CSCRCutter::Settings& s = cutter.GetSettings();
    EXPECT_EQ(s.lines, (std::array<std::string, 4>{"one", "two\ttabbed", "three", ""}));
    EXPECT_TRUE(s.otherSide);
    EXPECT_FLOAT_EQ(s.headerWidth, 6.25f);
    // A width of 0 stands for the one in the settings, here 6.25; the 8 further down is used as
    // given.
    CPage* header = cutter.GetHeaderPage(0);
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->GetPageSize().width, 6.25);
    EXPECT_DOUBLE_EQ(header->GetPageSize().height, 3.5);
    EXPECT_TRUE(header->GetPageObject(1));
    // Both numbers lead to the same object, so a change to one is a change to the other.
    EXPECT_EQ(header->GetPageObject(1).get(), header->GetPageObject(2).get());
    EXPECT_DOUBLE_EQ(cutter.GetHeaderPage(8)->GetPageSize().width, 8);

    s.path = "/batches";
    s.next = 40000;
    s.lines = {"a", "b", "", "d"};
    cutter.SaveSettings();
    EXPECT_EQ(GetProfileString(CSCRCutter::kSection, "Path", ""), "/batches");
    EXPECT_EQ(GetProfileInt(CSCRCutter::kSection, "Batch Next", 0), 40000u);
    // The 5 stored above was read as true and is written back as 1; the 9 would show a missing
    // entry.
    EXPECT_EQ(GetProfileInt(CSCRCutter::kSection, "Other Side", 9), 1u);
    // The empty third line keeps its place as two tabs in a row, so "d" is still the fourth when
    // read again.
    EXPECT_EQ(GetProfileString(CSCRCutter::kSection, "Lines", ""), "a\tb\t\td");
}

TEST_F(SCRCutterTest, BatchNumbersWrapToTheStartOfTheRange)
{
    auto cutter = MakeCutter();
    CSCRCutter::Settings& s = cutter->GetSettings();
    s.from = 32767;
    s.to = 32768;
    // The last number of a range of two, so the very next step has to wrap.
    s.next = 32768;
    ASSERT_TRUE(cutter->BeginJob("job"));
    EXPECT_EQ(cutter->GetBatch(), 32768);
    // The next number moves on when the job begins and not when it ends, and wraps from 32768 to
    // 32767.
    EXPECT_EQ(s.next, 32767u);
    EXPECT_TRUE(cutter->EndJob(true));
    ASSERT_TRUE(cutter->BeginJob("job"));
    EXPECT_EQ(cutter->GetBatch(), 32767);
    EXPECT_TRUE(cutter->EndJob(true));
    EXPECT_TRUE(fs::exists(m_Dir.file("batches/32768.TXT")));
    EXPECT_TRUE(fs::exists(m_Dir.file("batches/32767.TXT")));
}

TEST_F(SCRCutterTest, TheBatchFileHasALinePerPieceAndTheGroupsEnvelopeOnItsFirst)
{
    auto cutter = MakeCutter();
    // A comma would split the field in the batch file, so it becomes "_", and the 90 letters are
    // cut to 80.
    cutter->GetSettings().lines = {"Class @class, year 3", std::string(90, 'x'), "", "end"};
    ASSERT_TRUE(cutter->BeginJob("job"));
    EXPECT_TRUE(cutter->AddPiece("header", 3.5f, 1)) << "the header page writes no line";
    EXPECT_TRUE(cutter->AddPiece("a", 6.0f, 1)) << "no group yet";
    ClassSource source("3B");
    // The texts are expanded with this source and go on the group's first piece only; the second
    // piece of the group leaves its four fields empty.
    EXPECT_TRUE(cutter->BeginGroup(&source));
    EXPECT_TRUE(cutter->AddPiece("b", 2.25f, 2));
    EXPECT_TRUE(cutter->AddPiece("c", 4.0f, 3));
    // Three and not four, because the header piece is not counted.
    EXPECT_EQ(cutter->GetLine(), 3);
    EXPECT_TRUE(cutter->EndJob(true));
    // A line starts with its own number, the group and the length in hundredths: 2.25 becomes 225.
    // The third argument of AddPiece stands just before the four texts. The group is 0 until
    // BeginGroup is called.
    EXPECT_EQ(testsupport::ReadFileBytes(cutter->GetBatchFile()),
              "1,0,600,0,1,0,0,0,0,0,0,1,,,,\r\n"
              "2,1,225,0,1,0,0,0,0,0,0,2,Class 3B_ year 3," +
                  std::string(80, 'x') +
                  ",,end\r\n"
                  "3,1,400,0,1,0,0,0,0,0,0,3,,,,\r\n");
}

TEST_F(SCRCutterTest, AFailedJobLeavesNoFileAndAFileThatCannotBeOpenedFailsTheJob)
{
    auto cutter = MakeCutter();
    ASSERT_TRUE(cutter->BeginJob("job"));
    cutter->AddPiece("header", 3.5f, 1);
    cutter->AddPiece("a", 6.0f, 1);
    // The result tells whether the ending worked, so it is true although the job itself failed.
    EXPECT_TRUE(cutter->EndJob(false));
    // Nothing at all may be left, a temporary file included, while the folder itself stays.
    EXPECT_TRUE(fs::is_empty(m_Dir.file("batches")));

    // The batch file's name is taken by a folder: the file is named.
    const std::string taken =
        m_Dir.file("batches/" + std::to_string(cutter->GetSettings().next) + ".TXT");
    // The name was built from the next number in the settings, since the first job has already
    // used up its own.
    fs::create_directories(taken);
    EXPECT_FALSE(cutter->BeginJob("job"));
    // Set to the opposite of what is expected, so the check below shows that FailedPath really
    // writes it.
    bool folder = true;
    EXPECT_EQ(cutter->FailedPath(folder), taken);
    EXPECT_FALSE(folder);
    // A folder that cannot be made: the folder is named.
    testsupport::WriteFileBytes(m_Dir.file("file"), "x");
    // The parent is an ordinary file, so no folder can be made beneath it.
    cutter->GetSettings().path = m_Dir.file("file/batches");
    EXPECT_FALSE(cutter->BeginJob("job"));
    EXPECT_EQ(cutter->FailedPath(folder), m_Dir.file("file/batches"));
    EXPECT_TRUE(folder);
    // A folder the user may not write: the folder is named, with errno.
    ::chmod(m_Dir.path().c_str(), 0755);
    fs::create_directories(m_Dir.file("locked"));
    ::chmod(m_Dir.file("locked").c_str(), 0755);
    cutter->GetSettings().path = m_Dir.file("locked");
    const int failed = testsupport::RunAsOrdinaryUser([&] {
        // Cleared first, so that the value read below comes from BeginJob.
        errno = 0;
        if (cutter->BeginJob("job"))
            return 1;
        // Copied at once, before another call can change errno.
        const int error = errno;
        bool isFolder = false;
        return cutter->FailedPath(isFolder) == m_Dir.file("locked") && isFolder && error == EACCES
                   ? 0
                   : 2;
    });
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

TEST_F(SCRCutterTest, TheMarkCarriesTheLineOrTheBatchBesideTheContent)
{
    auto cutter = MakeCutter();
    // Above 32767, so the highest of the sixteen bits is used and has to survive the drawing.
    cutter->GetSettings().next = 40000;
    ASSERT_TRUE(cutter->BeginJob("job"));
    // 200 pixels an inch: elements of 10 x 10 pixels; 32 of them are 320.
    const Rect content{40, 40, 440, 440};
    // The content is 400 pixels wide for 2 inches, hence 200 an inch. The mark of 320 pixels is
    // centred on a side, which leaves 40 at each end: it runs from 80 to 400, and its last element
    // starts at 390.
    const mzrImage::FrameSize size(mzrImage::UnitInch, 2, 2);
    struct Case
    {
        int position;
        // The corner of the first element and the step to the next. The mark lies just outside the
        // content, so on the left it starts at x 30, ten pixels before 40.
        int x, y, dx, dy;
    };
    const Case cases[] = {
        {6, 30, 80, 0, 10},    // left, downwards
        {7, 440, 390, 0, -10}, // right, upwards
        {8, 390, 30, -10, 0},  // above, leftwards
        {9, 80, 440, 10, 0},   // below, rightwards
    };
    auto markOf = [&](const Case& c) {
        // A new white picture each time, so no mark from another position can be read by mistake.
        // It leaves 40 pixels around the content for the mark.
        QImage image(480, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            cutter->DrawMark(&painter, content, size, c.position);
        }
        return MarkValue(ReadMark(image, c.x, c.y, 10, 10, c.dx, c.dy));
    };
    // The header page's piece comes first: its mark is the batch.
    cutter->AddPiece("header", 3.5f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(markOf(c), 40000);
    }
    cutter->AddPiece("a", 1.0f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(markOf(c), 1);
    }
    // Value 1: the start pattern, fifteen black, one white, the stop pattern.
    const std::array<bool, 32> one = CSCRCutter::MarkElements(1);
    // Elements 8 to 23 hold the value, so the lowest bit is at 23, just before the stop pattern.
    for (int i = 8; i < 23; ++i)
        EXPECT_TRUE(one[std::size_t(i)]) << i;
    EXPECT_FALSE(one[23]);
    EXPECT_TRUE(cutter->EndJob(true));
}

} // namespace
