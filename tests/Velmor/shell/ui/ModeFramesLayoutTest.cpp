// Each mode frame finds its layout where the program has always kept it (a
// user's settings file already holds it): the bars' state as "State" in the
// frame's bars section, and each splitter's pane sizes in a section of its
// own. The frame writes them back under the same names.
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ChildFrame.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/registry/Profile.h"

#include <QApplication>
#include <QLayout>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct KeptSplitter
{
    const char* section;
    bool columns; // divided into two columns, else into two rows
};

struct ModeLayout
{
    UINT mode;
    const char* bars;
    std::vector<KeptSplitter> splitters;
};

const ModeLayout kModes[] = {
    {ID_MODE_DETAILS,
     "Details Frame\\Bars\\",
     {{"Details Frame\\Split 1\\", true}, {"Details Frame\\Split 2\\", false}}},
    {ID_MODE_IMAGES, "Images Frame\\Bars\\", {{"Images Frame\\Split\\", true}}},
    {ID_MODE_NAMES, "Group Names Frame\\Bars\\", {{"Group Names Frame\\Split\\", false}}},
    {ID_MODE_FORM_PAGES, "Group Form Frame2\\Bars\\", {{"Group Form Frame2\\Split\\", true}}},
    {ID_MODE_DESIGNER, "Design Frame\\Bars\\", {}},
};

void Forget(const ModeLayout& layout)
{
    WriteProfileString(layout.bars, nullptr, nullptr);
    for (const KeptSplitter& kept : layout.splitters)
        WriteProfileString(kept.section, nullptr, nullptr);
}

// The sizes as the program writes them: "Row<n> Size" and "Row<n> Minumum"
// for each row, then the same for each column; the first pane of the divided
// direction is size wide (or high), the rest takes what remains.
void WriteSizes(const KeptSplitter& kept, int size, int minimum)
{
    const auto put = [&](const char* track, int index, int value, int least) {
        const std::string name = std::string(track) + std::to_string(index);
        WriteProfileInt(kept.section, (name + " Size").c_str(), value);
        WriteProfileInt(kept.section, (name + " Minumum").c_str(), least);
    };
    put("Row", 0, kept.columns ? 0 : size, kept.columns ? 0 : minimum);
    if (!kept.columns)
        put("Row", 1, 0, 0);
    put("Col", 0, kept.columns ? size : 0, kept.columns ? minimum : 0);
    if (kept.columns)
        put("Col", 1, 0, 0);
}

CMySplitterWnd* SplitterOf(CChildFrame& frame, bool columns)
{
    // The splitter is no QObject class of its own: found among the widgets.
    for (QWidget* widget : frame.findChildren<QWidget*>()) {
        auto* splitter = dynamic_cast<CMySplitterWnd*>(widget);
        if (splitter && (columns ? splitter->GetColumnCount() : splitter->GetRowCount()) == 2)
            return splitter;
    }
    return nullptr;
}

int FirstPaneSize(CMySplitterWnd& splitter, bool columns, int& minimum)
{
    int size = 0;
    if (columns)
        splitter.GetColumnInfo(0, size, minimum);
    else
        splitter.GetRowInfo(0, size, minimum);
    return size;
}

class ModeFramesLayout : public ::testing::Test
{
protected:
    std::unique_ptr<CChildFrame> Make(UINT mode)
    {
        return std::unique_ptr<CChildFrame>(MakeModeFrame(mode, &m_Doc));
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CVelmorEXE m_App;
    CTheDocument m_Doc;
};

TEST_F(ModeFramesLayout, EachFrameRestoresTheLayoutKeptUnderItsNames)
{
    for (const ModeLayout& layout : kModes) {
        SCOPED_TRACE(layout.bars);
        Forget(layout);
        // The bars' state of a frame whose first bar was moved to the left.
        QByteArray bars;
        {
            auto frame = Make(layout.mode);
            ASSERT_TRUE(frame);
            QToolBar* bar = frame->findChild<QToolBar*>();
            ASSERT_TRUE(bar);
            frame->addToolBar(Qt::LeftToolBarArea, bar);
            bars = frame->saveState();
        }
        Forget(layout);
        WriteProfileBinary(layout.bars, "State", reinterpret_cast<const BYTE*>(bars.constData()),
                           UINT(bars.size()));
        int size = 230;
        for (const KeptSplitter& kept : layout.splitters)
            WriteSizes(kept, size++, 31);

        {
            auto frame = Make(layout.mode);
            frame->resize(1000, 640);
            frame->show();
            frame->layout()->activate();
            QApplication::processEvents();
            EXPECT_EQ(frame->toolBarArea(frame->findChild<QToolBar*>()), Qt::LeftToolBarArea);
            size = 230;
            for (const KeptSplitter& kept : layout.splitters) {
                SCOPED_TRACE(kept.section);
                CMySplitterWnd* splitter = SplitterOf(*frame, kept.columns);
                ASSERT_TRUE(splitter);
                int minimum = 0;
                EXPECT_EQ(FirstPaneSize(*splitter, kept.columns, minimum), size++);
                EXPECT_EQ(minimum, 31);
            }
        }
        // Closed, the frame keeps what it shows under the same names.
        size = 230;
        for (const KeptSplitter& kept : layout.splitters)
            EXPECT_EQ(GetProfileInt(kept.section, kept.columns ? "Col0 Size" : "Row0 Size", -1),
                      UINT(size++));
        std::vector<BYTE> kept;
        EXPECT_TRUE(GetProfileBinary(layout.bars, "State", kept));
        EXPECT_FALSE(kept.empty());
        Forget(layout);
    }
}

} // namespace
