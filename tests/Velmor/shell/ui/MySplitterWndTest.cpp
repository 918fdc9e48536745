/*
 * Checks how a splitter divides its space, keeps pane sizes in the profile and reports layout
 * changes. Sizes set or restored are only wishes until RecalcLayout turns them into actual ones,
 * so the tests set sizes, lay out, then read back through Row and Column. All tests that touch the
 * profile share one section, which the fixture clears before and after each test.
 */
#include "Velmor/shell/ui/MySplitterWnd.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSection = "Splitter Test";

class MySplitterWnd : public ::testing::Test
{
protected:
    // A null entry name deletes the whole section, so no test sees values another one left.
    void SetUp() override { WriteProfileString(kSection, nullptr, nullptr); }
    void TearDown() override { SetUp(); }
};

struct Info
{
    // Reads as the size set or restored until a layout runs, then as the size actually given: 500
    // set in 200 available reads back as 200.
    int current;
    int minimum;
    friend bool operator==(const Info&, const Info&) = default;
};

Info Row(const CMySplitterWnd& s, int i)
{
    Info info{};
    s.GetRowInfo(i, info.current, info.minimum);
    return info;
}

Info Column(const CMySplitterWnd& s, int i)
{
    Info info{};
    s.GetColumnInfo(i, info.current, info.minimum);
    return info;
}

std::vector<std::string> StoredNames()
{
    std::vector<std::string> names;
    registry::SettingsStore::Instance().EnumValues(kSection, names);
    return names;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos)
{
    // Qt reports in buttons() what is still held after the event, so a release carries no button
    // there.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(MySplitterWnd, SaveWritesSizeAndMinimumPerRowThenPerColumn)
{
    CMySplitterWnd splitter(2, 1);
    splitter.SetRowInfo(0, 120, 30);
    // The only column is also the last, so it takes the full width of 200 despite its ideal size
    // of 0.
    splitter.SetColumnInfo(0, 0, 15);
    splitter.resize(200, 306);
    // Qt defers the resize event of a widget not yet shown, so the layout is asked for directly.
    splitter.RecalcLayout();
    splitter.SavePaneSizes(kSection);

    // The comparison depends on order as well as spelling; "Minumum" is part of the stored name.
    EXPECT_EQ(StoredNames(),
              (std::vector<std::string>{"Row0 Size", "Row0 Minumum", "Row1 Size", "Row1 Minumum",
                                        "Col0 Size", "Col0 Minumum"}));
    EXPECT_EQ(GetProfileInt(kSection, "Row0 Size", 0), 120u);
    EXPECT_EQ(GetProfileInt(kSection, "Row0 Minumum", 0), 30u);
    // 306 less 120 for row 0 and 6 for the bar leaves 180.
    EXPECT_EQ(GetProfileInt(kSection, "Row1 Size", 0), 180u); // the rest, less the bar
    // The default of 9 tells a stored 0 from a missing value.
    EXPECT_EQ(GetProfileInt(kSection, "Row1 Minumum", 9), 0u);
    EXPECT_EQ(GetProfileInt(kSection, "Col0 Size", 0), 200u);
    EXPECT_EQ(GetProfileInt(kSection, "Col0 Minumum", 0), 15u);

    // What was saved comes back as ideal sizes.
    CMySplitterWnd restored(2, 1);
    EXPECT_TRUE(restored.RestorePaneSizes(kSection));
    EXPECT_EQ(Row(restored, 0), (Info{120, 30}));
    EXPECT_EQ(Row(restored, 1), (Info{180, 0}));
    EXPECT_EQ(Column(restored, 0), (Info{200, 15}));
}

TEST_F(MySplitterWnd, RestoreStopsAtTheFirstMissingValue)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> stored; // each given the value 50
        Info row0, row1, column0;
    };
    // Differs from the stored 50, so a row or column that was not restored shows up.
    const Info unchanged{10, 5};
    const Case cases[] = {
        {"row 0 size without its minimum", {"Row0 Size"}, unchanged, unchanged, unchanged},
        {"row 1 missing", {"Row0 Size", "Row0 Minumum"}, {50, 50}, unchanged, unchanged},
        {"columns missing",
         {"Row0 Size", "Row0 Minumum", "Row1 Size", "Row1 Minumum", "Col0 Size"},
         {50, 50},
         {50, 50},
         unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileString(kSection, nullptr, nullptr);
        for (const char* name : c.stored)
            WriteProfileInt(kSection, name, 50);
        CMySplitterWnd splitter(2, 1);
        splitter.SetRowInfo(0, 10, 5);
        splitter.SetRowInfo(1, 10, 5);
        splitter.SetColumnInfo(0, 10, 5);
        // A size and its minimum are applied only as a pair, while pairs read before the gap stay:
        // in the last case both rows become 50 but the column keeps 10 and 5.
        EXPECT_FALSE(splitter.RestorePaneSizes(kSection));
        EXPECT_EQ(Row(splitter, 0), c.row0);
        EXPECT_EQ(Row(splitter, 1), c.row1);
        EXPECT_EQ(Column(splitter, 0), c.column0);
    }
}

TEST_F(MySplitterWnd, LayoutGivesIdealSizesCollapsesBelowMinimumAndTheLastTakesTheRest)
{
    QWidget top, bottom;
    CMySplitterWnd splitter(2, 1);
    splitter.SetPane(0, 0, &top);
    splitter.SetPane(1, 0, &bottom);
    splitter.resize(100, 206);

    splitter.SetRowInfo(0, 80, 20);
    splitter.RecalcLayout();
    EXPECT_EQ(top.geometry(), QRect(0, 0, 100, 80));
    // Row 1 starts below row 0 and the bar, at 80 + 6 = 86, and gets the remaining 206 - 86 = 120.
    EXPECT_EQ(bottom.geometry(), QRect(0, 86, 100, 120));

    splitter.SetRowInfo(0, 500, 20); // more than there is: all of it
    splitter.RecalcLayout();
    EXPECT_EQ(Row(splitter, 0).current, 200);
    EXPECT_EQ(Row(splitter, 1).current, 0);

    splitter.SetRowInfo(0, 10, 20); // below its minimum: collapsed
    splitter.RecalcLayout();
    EXPECT_EQ(Row(splitter, 0).current, 0);
    // The bar stays when row 0 collapses, so row 1 begins at 6.
    EXPECT_EQ(bottom.geometry(), QRect(0, 6, 100, 200));
    // The panes are local widgets that outlive the splitter, so they are detached before its
    // destructor runs.
    splitter.SetPane(0, 0, nullptr);
    splitter.SetPane(1, 0, nullptr);
}

TEST_F(MySplitterWnd, EveryLayoutRecalculationNotifiesOnce)
{
    QWidget parent;
    auto* splitter = new CMySplitterWnd(1, 2, &parent, 59648);
    std::vector<std::pair<int, int>> notes;
    splitter->SetNotifyHandler([&](int id, int code) { notes.emplace_back(id, code); });
    parent.resize(300, 200);
    splitter->resize(300, 200);
    parent.show();

    // Drops whatever showing the widgets reported, so that only the next call is counted.
    notes.clear();
    splitter->RecalcLayout();
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{59648, 1}}));

    notes.clear();
    splitter->resize(320, 200); // a new size lays out again
    EXPECT_EQ(notes.size(), 1u);

    // Dragging the bar between the columns sets the first column's size.
    splitter->SetColumnInfo(0, 100, 10);
    splitter->RecalcLayout();
    notes.clear();
    // The press lands 2 pixels past the first column's edge at 100; moving 40 to the right makes
    // it 140. Press and release together must notify once.
    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(102, 50));
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(142, 50));
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(Column(*splitter, 0).current, 140);
}
