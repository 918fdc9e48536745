// The main frame's part in the design library's folder watch: changes in a
// watched folder reach the library through the frame's notices.
#include "Velmor/shell/ui/MainFrame.h"

#include "EventDispatch.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/UiServices.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/VelmorEXE.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Stands in as the UI services and counts only the events that tell of a change in the designs, so
// a test can compare the number of announcements with the number of files written.
class ChangeCounter : public IUiServices
{
public:
    void FireApplicationEvent(const Event& event) override
    {
        Dispatch<DesignsChange>(event, [this](const DesignsChange&) { ++m_Changes; });
    }
    int m_Changes = 0;
};

// The file's stem becomes the design's name in the library: first.hgt is found as "first". A
// failed assertion in here ends only this helper, and the calling test goes on.
void WriteGroupTemplate(const std::string& path, const std::string& description)
{
    struct Deleter
    {
        void operator()(CDesignTemplate* d) const { delete d; }
    };
    std::unique_ptr<CDesignTemplate, Deleter> d(CreateNewDesign(DesignGroup));
    ASSERT_TRUE(d);
    d->m_Description = description;
    ASSERT_TRUE(d->SaveAsPath(path));
}

// An unknown name gives an empty text, so a wait can poll this while a file is missing or not yet
// scanned.
std::string DescriptionOf(const std::string& name)
{
    return GetDesignLibrary().HasDesign(name) ? GetDesignLibrary().GetDescription(name) : "";
}

class MainFrameDesignsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetWindowState();
        ClearDesignSizes();
        LoadDesignSizes();
        CAppOptions::Instance().m_MonitorTemplatePaths = true;
        StartDesignsFolderWatch();
        m_Frame = std::make_unique<CMainFrame_Group>(&m_Doc);
        ASSERT_TRUE(m_Frame->CreateMainWindow());
    }
    void TearDown() override
    {
        // The frame holds the address of m_Doc, so it goes before the members do. A test may have
        // reset it already, which does no harm here.
        m_Frame.reset();
        StopDesignsFolderWatch();
    }

    // Touches a file that is no template until a notice has been handled:
    // the watching thread sets its watches up after the rescan that starts it.
    bool WatchIsLive()
    {
        // Up to 50 tries of 200 ms, about ten seconds in all. The count is read before the write
        // so that a quick rescan is not missed, and the wait runs the event loop, without which no
        // notice would be handled.
        for (int i = 0; i < 50; ++i) {
            const std::int64_t before = GetDesignsRescanCount();
            testsupport::WriteFileBytes(m_Dir.file("t/.prime"), std::to_string(i));
            if (QTest::qWaitFor([&] { return GetDesignsRescanCount() > before; }, 200))
                return true;
        }
        return false;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CVelmorEXE m_App;
    CTheDocument m_Doc;
    std::unique_ptr<CMainFrame_Group> m_Frame;
    ChangeCounter m_Events;
    UiServicesScope m_Services{m_Events};
};

} // namespace

TEST_F(MainFrameDesignsFolderTest, ChangesInAWatchedFolderReachTheLibrary)
{
    fs::create_directories(m_Dir.file("t/sub"));
    WriteGroupTemplate(m_Dir.file("t/first.hgt"), "First");
    SetDesignsFolder(m_Dir.file("t"));
    // Setting the folder scans it at once: no events have been processed yet.
    ASSERT_TRUE(GetDesignLibrary().HasDesign("first"));
    ASSERT_TRUE(WatchIsLive());

    constexpr int kWaitMs = 10000;
    WriteGroupTemplate(m_Dir.file("t/sub/added.hgt"), "Added");
    EXPECT_TRUE(QTest::qWaitFor([] { return DescriptionOf("added") == "Added"; }, kWaitMs));
    EXPECT_EQ(GetDesignLibrary().BeginInFolder("sub").GetName(), "added");

    // The name stays the same, so only the new description shows that the file was read again.
    fs::remove(m_Dir.file("t/first.hgt"));
    WriteGroupTemplate(m_Dir.file("t/first.hgt"), "First again");
    EXPECT_TRUE(QTest::qWaitFor([] { return DescriptionOf("first") == "First again"; }, kWaitMs));

    fs::remove(m_Dir.file("t/sub/added.hgt"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !GetDesignLibrary().HasDesign("added"); }, kWaitMs));

    // A burst: each file gives the watcher several changes; the notices that
    // queue up while the files are written end in far fewer rescans.
    constexpr int kBurst = 20;
    const std::int64_t before = GetDesignsRescanCount();
    // The steps above have already announced changes; only those of the burst are to count.
    m_Events.m_Changes = 0;
    for (int i = 0; i < kBurst; ++i)
        WriteGroupTemplate(m_Dir.file("t/burst" + std::to_string(i) + ".hgt"), "Burst");
    // The 20 burst files and "first" make 21; "added" was removed above, and the file that
    // WatchIsLive writes is no template.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return GetDesignLibrary().GetCount() == std::size_t(kBurst + 1); }, kWaitMs));
    // Fewer than ten rescans for 20 files: the writing loop runs no event loop, so notices pile up
    // and must be handled together.
    EXPECT_LT(GetDesignsRescanCount() - before, kBurst / 2);
    EXPECT_GE(m_Events.m_Changes, 1);
    EXPECT_LT(m_Events.m_Changes, kBurst / 2);
}

TEST_F(MainFrameDesignsFolderTest, NoticesStopWithTheFrame)
{
    fs::create_directories(m_Dir.file("t"));
    WriteGroupTemplate(m_Dir.file("t/first.hgt"), "First");
    SetDesignsFolder(m_Dir.file("t"));
    // Without a watch proved to work, the unchanged count below would show nothing.
    ASSERT_TRUE(WatchIsLive());
    m_Frame.reset();
    // The watcher goes on, but nothing is posted to a frame that is gone.
    const std::int64_t before = GetDesignsRescanCount();
    WriteGroupTemplate(m_Dir.file("t/second.hgt"), "Second");
    // Asks for a notice directly, so the check does not hang on when the watching thread sees the
    // new file. Processing events would then deliver any notice that had been posted.
    PostDesignsFolderChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetDesignsRescanCount(), before);
    EXPECT_FALSE(GetDesignLibrary().HasDesign("second"));
}
