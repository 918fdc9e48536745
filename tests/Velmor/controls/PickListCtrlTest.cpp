/*
 * Drives CPickListCtrl with simulated mouse and key input and checks the selection, the scroll
 * position, the size and the notification codes that result. MakeList builds a shown list with a
 * known row height, so RowCentre can turn a row number into a point to click, and a Sink collects
 * the codes in order. The tests cover the list's own items, the popup and size grip styles, and
 * items supplied through IPickListItems.
 */
#include "Velmor/controls/PickListCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Sink : public IPickListNotifySink
{
public:
    void OnPickListNotify(CPickListCtrl&, std::int32_t, std::int32_t code) override
    {
        codes.push_back(code);
    }
    std::vector<std::int32_t> codes;
};

// A list of 20-pixel rows with the items given (null: a separator).
std::unique_ptr<CPickListCtrl> MakeList(const std::vector<const char*>& items, int rows,
                                        std::uint32_t style = 0)
{
    // The height is a whole number of rows, so the page size is exactly rows: 10 rows give a list
    // 200 pixels high. The scrolling results below depend on this.
    auto list = std::make_unique<CPickListCtrl>(nullptr, style, 5);
    list->SetRowHeight(20);
    list->resize(150, rows * 20);
    for (const char* item : items)
        list->AddItem(item);
    list->show();
    return list;
}

// Counts from the top visible row, so it matches the item index only while the list is not
// scrolled: row 2 is y 50.
QPoint RowCentre(int row)
{
    return QPoint(40, row * 20 + 10);
}

} // namespace

TEST(PickListCtrlTest, SelectionsNotifyButKeyMovesAndAddingDoNot)
{
    // Declared before the list so that it outlives it, as the list keeps calling the sink.
    Sink sink;
    auto list = MakeList({"one", "two", nullptr, "four"}, 10);
    list->SetNotifySink(&sink);
    list->AddItem("five", false, true);
    EXPECT_EQ(list->GetSelection(), 4);
    EXPECT_TRUE(sink.codes.empty());

    QTest::mouseClick(list.get(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(sink.codes, (std::vector<std::int32_t>{PLN_SELCHANGE, PLN_CLICK}));
    sink.codes.clear();
    QTest::mouseClick(list.get(), Qt::LeftButton, {}, RowCentre(1)); // already selected
    QTest::mouseDClick(list.get(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(sink.codes, (std::vector<std::int32_t>{PLN_CLICK, PLN_DBLCLK}));

    // Separators are stepped over by keys and the mouse, but can be set.
    sink.codes.clear();
    // Item 2 is the separator, so Down goes from 1 to 3 and Up from 3 back to 1, both without a
    // notification.
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_EQ(list->GetSelection(), 3);
    QTest::keyClick(list.get(), Qt::Key_Up);
    EXPECT_EQ(list->GetSelection(), 1);
    QTest::mouseClick(list.get(), Qt::LeftButton, {}, RowCentre(2));
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_TRUE(sink.codes.empty());
    list->SetSelection(2);
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(sink.codes, (std::vector<std::int32_t>{PLN_SELCHANGE}));

    // With five items the valid indexes are 0 to 4. Others are ignored, and -1 does not clear the
    // selection either.
    list->SetSelection(9);
    list->SetSelection(-1);
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(list->GetItemText(9), "");
    EXPECT_TRUE(list->GetItemValue(9).IsEmpty());
}

TEST(PickListCtrlTest, TheSelectedTextAndItsBufferSize)
{
    auto list = MakeList({"alpha", "be"}, 4);
    // The size counts a terminator: 1 for the empty text when nothing is selected, 3 for "be".
    EXPECT_EQ(list->GetSelectedTextSize(), 1);
    EXPECT_EQ(list->GetSelectedText(), "");
    list->SetSelection(1);
    EXPECT_EQ(list->GetSelectedTextSize(), 3);
    EXPECT_EQ(list->GetSelectedText(), "be");
    list->SetItemValue(1, Variant(std::int32_t(7)));
    EXPECT_EQ(list->GetItemValue(1).lVal(), 7);
}

TEST(PickListCtrlTest, ScrollingKeepsTheLastPageFullAndTheBarShowsOnlyWhenNeeded)
{
    auto few = MakeList({"a", "b", "c"}, 10);
    few->PageDown();
    EXPECT_EQ(few->GetTopIndex(), 0);
    EXPECT_FALSE(few->IsScrollBarShown());

    std::vector<const char*> items(30, "item");
    auto list = MakeList(items, 10);
    EXPECT_TRUE(list->IsScrollBarShown());
    // The top index stops at 30 items less 10 rows, which is 20, so the last page has no blank
    // rows.
    list->ScrollTo(100);
    EXPECT_EQ(list->GetTopIndex(), 20);
    // A page step is one row less than the page, keeping one row in view: 20 - 9 = 11, and from 0
    // down to 9.
    list->PageUp();
    EXPECT_EQ(list->GetTopIndex(), 11);
    list->PageDown();
    EXPECT_EQ(list->GetTopIndex(), 20);
    list->ScrollTo(0);
    list->PageDown();
    EXPECT_EQ(list->GetTopIndex(), 9);
    // Scrolls just far enough. Rows 9 to 18 are in view, so 25 becomes the bottom row, with top 25
    // - 9 = 16; item 2 then lies above the view and becomes the top row.
    list->SetSelectionQuietly(25);
    EXPECT_EQ(list->GetTopIndex(), 16);
    list->SetSelectionQuietly(2);
    EXPECT_EQ(list->GetTopIndex(), 2);
}

TEST(PickListCtrlTest, APopupListFollowsThePointer)
{
    Sink sink;
    auto list = MakeList({"a", nullptr, "c"}, 4, PLS_POPUP);
    list->SetNotifySink(&sink);
    // No button is held: the moves alone select. Items 0 and 2 each change the selection and the
    // separator between them does not, hence two changes.
    QTest::mouseMove(list.get(), RowCentre(0));
    QTest::mouseMove(list.get(), RowCentre(1));
    QTest::mouseMove(list.get(), RowCentre(2));
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(std::count(sink.codes.begin(), sink.codes.end(), PLN_SELCHANGE), 2);
}

TEST(PickListCtrlTest, TheGripSizesTheListWithinLimitsAndEscapePutsItBack)
{
    auto list = MakeList({"a", "b"}, 4, PLS_SIZEGRIP);
    const QRect start = list->geometry();
    const QPoint grip(list->width() - 3, list->height() - 3);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, list->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list.get(), &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // Far enough to make the size negative, so the list stops at its smallest, a square as wide as
    // a scroll bar. Escape then comes before any release, while the drag is still on.
    send(QEvent::MouseMove, grip - QPoint(500, 500), Qt::LeftButton);
    const int gripSize = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(list->size(), QSize(gripSize, gripSize));
    QTest::keyClick(list.get(), Qt::Key_Escape);
    EXPECT_EQ(list->geometry(), start);

    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(30, 10), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(30, 10), Qt::NoButton);
    EXPECT_EQ(list->size(), start.size() + QSize(30, 10));
}

// Items held elsewhere replace the list's own and are read as they are shown
// and chosen: a click, the keys and the scroll bar work over them as over
// items of its own; removing them, or adding an item, goes back to items of
// the list's own.
TEST(PickListCtrlTest, ItemsHeldElsewhereActAsItsOwn)
{
    // GetText returns a view into texts, so the string must stay unchanged while the view is in
    // use. Both vectors need an entry for each index.
    struct Held : IPickListItems
    {
        std::vector<std::string> texts;
        std::vector<bool> greyed;
        std::size_t GetCount() const override { return texts.size(); }
        std::string_view GetText(std::size_t i) const override { return texts[i]; }
        bool IsGreyed(std::size_t i) const override { return greyed[i]; }
    };
    auto held = std::make_shared<Held>();
    for (int i = 0; i < 50; ++i) {
        held->texts.push_back("name " + std::to_string(i));
        held->greyed.push_back(i % 2 == 1);
    }
    Sink sink;
    auto list = MakeList({"own", nullptr}, 5);
    list->SetNotifySink(&sink);
    list->SetItemValue(0, Variant(std::int32_t(7)));
    list->SetSelectionQuietly(0);
    // The own items leave nothing behind: selection 0 becomes -1, the value 7 reads as empty and
    // row 1 is no longer a separator.
    list->SetItems(held);
    EXPECT_EQ(list->GetCount(), 50);
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_TRUE(list->IsScrollBarShown());
    EXPECT_EQ(list->GetItemText(3), "name 3");
    EXPECT_EQ(list->GetItemText(50), "");
    EXPECT_TRUE(list->IsGreyed(3));
    EXPECT_FALSE(list->IsGreyed(4));
    EXPECT_FALSE(list->IsSeparator(1));
    EXPECT_TRUE(list->GetItemValue(0).IsEmpty());
    // A change where the items are held shows without filling the list again.
    held->texts[0] = "renamed";
    EXPECT_EQ(list->GetItemText(0), "renamed");
    QTest::mouseClick(list.get(), Qt::LeftButton, {}, RowCentre(2));
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(list->GetSelectedText(), "name 2");
    // Item 3 is greyed, yet it is selected: unlike separators, greyed items are not stepped over.
    list->SelectNext();
    EXPECT_EQ(list->GetSelection(), 3);
    list->EnsureVisible(49);
    EXPECT_EQ(list->GetTopIndex(), 45);
    list->grab(); // painted from the held items

    // The count of 1 shows that neither the held items nor the earlier own ones come back.
    list->AddItem("again");
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItemText(0), "again");
    list->SetItems(held);
    list->RemoveAllItems();
    EXPECT_EQ(list->GetCount(), 0);
}
