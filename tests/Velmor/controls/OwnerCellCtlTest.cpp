/*
 * Tests a control that lays out owner-drawn cells in a page of across by down slots and lets them
 * be scrolled, selected, stored, sorted and redrawn. It holds opaque item pointers and turns to an
 * owner for drawing, for comparing and with news of changes. The owner used here writes
 * selections, presses, scrolls, removals and draws down as text, so a test can check both the
 * calls and their order. Cells are named by index or by uid: an index shifts as cells come and go,
 * while a uid stays with its cell.
 */
#include "Velmor/controls/OwnerCellCtl.h"

#include "MyException.h"
#include "Velmor/controls/GridTypes.h"
#include "Velmor/shell/AppEvents.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// An owner that logs selection, scrolling and drawing, and declines the
// first pass when told to.
class CellOwner : public COwnerCellCtlOwner
{
public:
    bool OnDrawCell(COwnerCellCtl*, QPainter*, std::int32_t index, const Rect&, const Rect&,
                    std::int32_t pass) override
    {
        // The entry is "index/pass", so a first draw of cell 4 reads "4/0" and its later idle draw
        // "4/2".
        draws.push_back(std::to_string(index) + "/" + std::to_string(pass));
        return !decline;
    }
    void OnSelectionChanged(COwnerCellCtl*, std::int32_t index) override
    {
        log.push_back("sel " + std::to_string(index));
    }
    void OnScrolled(COwnerCellCtl* control) override
    {
        log.push_back("scrolled " + std::to_string(control->GetFirstVisible()));
    }
    void OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                           std::uint32_t flags, int x, int y) override
    {
        // Logged ahead of the base call, so a "down" entry comes before the "sel" entries that the
        // same press leads to.
        log.push_back("down " + std::to_string(index) + " " + std::to_string(cell.left) + "," +
                      std::to_string(cell.top));
        COwnerCellCtlOwner::OnCellLButtonDown(control, index, cell, flags, x, y);
    }
    void OnCellRemoved(COwnerCellCtl*, void* item) override
    {
        // This logs the item's number, not the cell's index.
        log.push_back("removed " + std::to_string(reinterpret_cast<std::intptr_t>(item)));
    }
    int OnCompareCells(COwnerCellCtl*, std::int32_t, void* a, std::int32_t, void* b) override
    {
        const auto x = reinterpret_cast<std::intptr_t>(a);
        const auto y = reinterpret_cast<std::intptr_t>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    bool decline = false;
    Log log;
    Log draws;
};

// The items are plain numbers dressed as pointers. They are never dereferenced; the owner casts
// them back to compare or log them.
void* Item(std::intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// Cell i holds item i + 1, so index 0 does not yield a null item. At 300 by 200 a page of 3 by 2
// has slots of 100 by 100, which the click positions and logged corners rely on.
std::unique_ptr<COwnerCellCtl> MakeCells(int count, int across, int down, std::uint32_t style,
                                         CellOwner* owner = nullptr)
{
    auto ctl = std::make_unique<COwnerCellCtl>(across, down, style, owner);
    ctl->resize(300, 200);
    std::vector<void*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Item(i + 1));
    ctl->InsertCells(count, items.data());
    return ctl;
}

// Collects the selected indexes in rising order, whatever order they were selected in. Each search
// starts one past the last hit, and the walk ends when a search from there gives index -1.
std::vector<std::int32_t> Selected(const COwnerCellCtl& ctl)
{
    std::vector<std::int32_t> result;
    for (OwnerCellPos p = ctl.GetFirstSelected(); p.index != -1;
         p = ctl.FindSelectedFrom(OwnerCellRef::Index(p.index + 1)))
        result.push_back(p.index);
    return result;
}

TEST(OwnerCellCtl, SlotsTileTheClientAreaAndTheHitTestFindsCells)
{
    COwnerCellCtl ctl(3, 2, 0, nullptr);
    ctl.resize(100, 51);
    ctl.InsertCells(4, nullptr);
    // Slot edges are rounded down from the whole size, so the spare pixels go to later slots
    // without gaps: 100 across 3 gives edges 33, 66 and 100, and 51 down 2 gives 25 and 51.
    EXPECT_EQ(ctl.GetSlotRect(0), (Rect{0, 0, 33, 25}));
    EXPECT_EQ(ctl.GetSlotRect(1), (Rect{33, 0, 66, 25}));
    EXPECT_EQ(ctl.GetSlotRect(2), (Rect{66, 0, 100, 25}));
    EXPECT_EQ(ctl.GetSlotRect(5), (Rect{66, 25, 100, 51}));
    Rect cell;
    EXPECT_EQ(ctl.HitTest(10, 30, &cell), 3);
    EXPECT_EQ(cell, (Rect{0, 25, 33, 51}));
    // Off the cells: the slot after the last cell.
    EXPECT_EQ(ctl.HitTest(90, 40, &cell), -1);
    EXPECT_EQ(cell, (Rect{33, 25, 66, 51}));
}

TEST(OwnerCellCtl, ScrollingStopsAtTheLastPage)
{
    struct Case
    {
        int count, across, down;
        std::uint32_t style;
        int last;
    };
    // The last page keeps room for one slot after the last cell. Sideways, 7 cells with 3 across
    // stop at 7 - 3 + 1 = 5, showing cells 5 and 6 and a free slot. By rows, 6 cells with 3 across
    // fill two rows exactly, yet the view may still move one row on, to cell 3. Too few cells for
    // a page stay at 0.
    const Case cases[] = {
        {7, 3, 2, OCS_VSCROLL, 3},   {6, 3, 2, OCS_VSCROLL, 3}, {7, 3, 1, OCS_HSCROLL, 5},
        {2, 3, 2, OCS_VSCROLL, 0},   {0, 3, 2, OCS_VSCROLL, 0}, {20, 4, 3, OCS_VSCROLL, 12},
        {20, 4, 1, OCS_HSCROLL, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " cells " + std::to_string(c.across) + "x" +
                     std::to_string(c.down));
        auto ctl = MakeCells(c.count, c.across, c.down, c.style);
        // A target far past the end is held to the last page instead of being refused.
        ctl->ScrollTo(OwnerCellRef::Index(1000));
        EXPECT_EQ(ctl->GetFirstVisible(), c.last);
        ctl->ScrollTo(OwnerCellRef::Index(0));
        for (int i = 0; i < 8; ++i)
            ctl->PageDown();
        EXPECT_EQ(ctl->GetFirstVisible(), c.last);
        for (int i = 0; i < 8; ++i)
            ctl->PageUp();
        EXPECT_EQ(ctl->GetFirstVisible(), 0);
    }
}

TEST(OwnerCellCtl, WheelLinesAndEnsureVisible)
{
    auto ctl = MakeCells(30, 3, 2, OCS_VSCROLL);
    // A notch of 120 moves one row, here three cells, and a positive turn goes up. Half a notch at
    // the top moves nothing, two notches down reach cell 6, and one back gives 3.
    ctl->OnCellMouseWheel(-1, {}, 0, 60, 0, 0);
    EXPECT_EQ(ctl->GetFirstVisible(), 0);
    ctl->OnCellMouseWheel(-1, {}, 0, -240, 0, 0);
    EXPECT_EQ(ctl->GetFirstVisible(), 6);
    ctl->OnCellMouseWheel(-1, {}, 0, 120, 0, 0);
    EXPECT_EQ(ctl->GetFirstVisible(), 3);
    // Rows: the cell's row becomes the first, above or below.
    ctl->EnsureVisible(OwnerCellRef::Index(20));
    EXPECT_EQ(ctl->GetFirstVisible(), 18);
    ctl->EnsureVisible(OwnerCellRef::Index(19));
    EXPECT_EQ(ctl->GetFirstVisible(), 18);
    ctl->EnsureVisible(OwnerCellRef::Index(4));
    EXPECT_EQ(ctl->GetFirstVisible(), 3);

    auto cells = MakeCells(30, 3, 1, OCS_HSCROLL);
    // Sideways scrolling moves only as far as needed: cell 10 becomes the last of three visible
    // cells, so the first is 10 - 3 + 1 = 8. Going back, cell 2 itself becomes the first.
    cells->EnsureVisible(OwnerCellRef::Index(10));
    EXPECT_EQ(cells->GetFirstVisible(), 8);
    cells->EnsureVisible(OwnerCellRef::Index(2));
    EXPECT_EQ(cells->GetFirstVisible(), 2);
    // With a horizontal bar a line is one cell, and the thumb position is directly the index of
    // the first visible cell.
    cells->ScrollByCode(OSB_LINEDOWN, 0);
    EXPECT_EQ(cells->GetFirstVisible(), 3);
    cells->ScrollByCode(OSB_THUMBTRACK, 7);
    EXPECT_EQ(cells->GetFirstVisible(), 7);

    // Without bars the line codes do nothing; pages still turn.
    auto bare = MakeCells(30, 3, 2, 0);
    bare->ScrollByCode(OSB_LINEDOWN, 0);
    EXPECT_EQ(bare->GetFirstVisible(), 0);
    // A page is 3 by 2 slots, hence six cells.
    bare->ScrollByCode(OSB_PAGEDOWN, 0);
    EXPECT_EQ(bare->GetFirstVisible(), 6);
}

TEST(OwnerCellCtl, ScrollBarRanges)
{
    struct Case
    {
        int count, across, down;
        std::uint32_t style;
        OwnerCellScrollInfo info;
    };
    // By rows, the second number is the index of the last row: 7 cells with 3 across end in row 2,
    // and no cells give -1. Sideways it is the cell count itself. The third is the page size in
    // the same unit, rows or cells. With OCS_HIDENOSCROLL and nothing to scroll the last flag
    // turns false.
    const Case cases[] = {
        {7, 3, 2, OCS_VSCROLL, {1, 2, 2, 0, true}},
        {7, 3, 1, OCS_HSCROLL, {0, 7, 3, 0, true}},
        {7, 1, 1, OCS_VSCROLL, {1, 6, 1, 0, true}},
        {0, 3, 2, OCS_VSCROLL | OCS_HIDENOSCROLL, {1, -1, 2, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " cells " + std::to_string(c.across) + "x" +
                     std::to_string(c.down));
        auto ctl = MakeCells(c.count, c.across, c.down, c.style);
        EXPECT_EQ(ctl->GetScrollInfo(), c.info);
    }
    auto ctl = MakeCells(30, 3, 2, OCS_VSCROLL);
    ctl->ScrollTo(OwnerCellRef::Index(9));
    // A vertical bar counts rows, so first visible cell 9 with 3 across is position 3.
    EXPECT_EQ(ctl->GetScrollInfo().pos, 3);
}

TEST(OwnerCellCtl, TheCellsLeaveTheScrollBarItsRoom)
{
    for (const std::uint32_t style : {OCS_VSCROLL, OCS_HSCROLL}) {
        SCOPED_TRACE(style);
        auto ctl = MakeCells(30, 3, 2, style);
        ctl->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctl.get()));
        const auto* bar = ctl->findChild<QScrollBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        // The bar is as thick as it asks to be, at the edge; the cells end
        // where it begins.
        const QRect room = bar->geometry();
        // The last slot of the page is measured, not the last cell, as only the slot touches the
        // bar. Its right and bottom edges are exclusive and so equal the bar's first pixel, while
        // QRect's right() and bottom() are inclusive, hence the - 1 above and below.
        const Rect last = ctl->GetSlotRect(ctl->GetCellsPerPage() - 1);
        if (style == OCS_VSCROLL) {
            EXPECT_EQ(room.width(), bar->sizeHint().width());
            EXPECT_EQ(room.right(), ctl->width() - 1);
            EXPECT_EQ(last.right, room.left());
        } else {
            EXPECT_EQ(room.height(), bar->sizeHint().height());
            EXPECT_EQ(room.bottom(), ctl->height() - 1);
            EXPECT_EQ(last.bottom, room.top());
        }
    }
}

TEST(OwnerCellCtl, ShiftExtendKeepsNumbersOfCellsThatStay)
{
    CellOwner owner;
    auto ctl = MakeCells(10, 3, 2, OCS_MULTISELECT, &owner);
    ctl->SetSelected(OwnerCellRef::Index(7), true);
    ctl->SetSelected(OwnerCellRef::Index(3), true);
    // Drops 7 and 3 again and sets the anchor to 5. The two calls after it add cells without
    // moving that anchor.
    ctl->SelectOnly(OwnerCellRef::Index(5), false);
    ctl->SetSelected(OwnerCellRef::Index(7), true);
    ctl->SetSelected(OwnerCellRef::Index(3), true);
    const std::int32_t three = ctl->GetSelectionOrder(OwnerCellRef::Index(3));
    ASSERT_EQ(ctl->GetAnchor(), 5);
    owner.log.clear();
    ctl->ExtendSelectionTo(OwnerCellRef::Index(2));
    // Only changes are told: 7 lies outside the range 2 to 5 and is dropped, then 4 and 2 are
    // added on the way from the anchor to the target. Cells 3 and 5 were selected already and stay
    // silent.
    EXPECT_EQ(owner.log, (Log{"sel 7", "sel 4", "sel 2"}));
    EXPECT_EQ(Selected(*ctl), (std::vector<std::int32_t>{2, 3, 4, 5}));
    // Cell 3 keeps its number although 7, selected before it, has gone; the numbers are not closed
    // up. The new cells are numbered after it, 4 before 2.
    EXPECT_EQ(ctl->GetSelectionOrder(OwnerCellRef::Index(3)), three);
    const std::int32_t five = ctl->GetSelectionOrder(OwnerCellRef::Index(5));
    EXPECT_LT(five, ctl->GetSelectionOrder(OwnerCellRef::Index(4)));
    EXPECT_LT(ctl->GetSelectionOrder(OwnerCellRef::Index(4)),
              ctl->GetSelectionOrder(OwnerCellRef::Index(2)));
    EXPECT_EQ(ctl->GetAnchor(), 5);
    EXPECT_EQ(ctl->GetFocus(), 2);
}

TEST(OwnerCellCtl, SelectOnlyAndClearing)
{
    for (const std::uint32_t style : {0u, std::uint32_t(OCS_NOTIFYCLEAR)}) {
        CellOwner owner;
        auto ctl = MakeCells(10, 3, 2, OCS_MULTISELECT | style, &owner);
        ctl->SelectOnly(OwnerCellRef::Index(1), true);
        // Selecting the cell that is already the only one selected tells the owner nothing, so
        // "sel 1" appears once in the log.
        ctl->SelectOnly(OwnerCellRef::Index(1), true);
        ctl->SetSelected(OwnerCellRef::Index(2), true);
        // An invalid reference clears the selection but leaves the anchor at 1. The clearing is
        // told, as index -1, only under OCS_NOTIFYCLEAR.
        ctl->SelectOnly(OwnerCellRef::Invalid(), true);
        EXPECT_EQ(ctl->GetSelectedCount(), 0);
        EXPECT_EQ(ctl->GetAnchor(), 1);
        if (style)
            EXPECT_EQ(owner.log, (Log{"sel 1", "sel 2", "sel -1"}));
        else
            EXPECT_EQ(owner.log, (Log{"sel 1", "sel 2"}));
        // Selecting a cell off the page scrolls to its row.
        ctl->SelectOnly(OwnerCellRef::Index(8), true);
        // Cell 8 is in row 2, which begins with cell 6.
        EXPECT_EQ(ctl->GetFirstVisible(), 6);
    }
}

TEST(OwnerCellCtl, ClicksAndKeysSelect)
{
    CellOwner owner;
    auto ctl = MakeCells(5, 3, 2, OCS_MULTISELECT, &owner);
    ctl->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctl.get()));
    QTest::mouseClick(ctl.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(ctl.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(ctl.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(110, 10));
    QTest::mouseClick(ctl.get(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                      QPoint(110, 10));
    // Empty space: only the press with -1 and the slot after the last cell.
    QTest::mouseClick(ctl.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
    // The second plain click on cell 0 logs the press alone, because the selection does not
    // change. The last click hits slot 5, one past the five cells, so its corner is 200,100.
    EXPECT_EQ(owner.log, (Log{"down 0 0,0", "sel 0", "down 0 0,0", "down 1 100,0", "sel 1",
                              "down 1 100,0", "sel 1", "down -1 200,100"}));
    owner.log.clear();
    QTest::keyClick(ctl.get(), Qt::Key_Right);
    QTest::keyClick(ctl.get(), Qt::Key_Down, Qt::ShiftModifier);
    // Right selects cell 1. Shift+Down then goes one row down, to 1 + 3 = 4, and takes in the
    // cells between.
    EXPECT_EQ(owner.log, (Log{"sel 1", "sel 2", "sel 3", "sel 4"}));
    EXPECT_EQ(Selected(*ctl), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(OwnerCellCtl, StoreKeepsUidsAndShiftsTheSelection)
{
    CellOwner owner;
    auto ctl = MakeCells(5, 3, 2, OCS_MULTISELECT, &owner);
    ctl->SelectOnly(OwnerCellRef::Index(3), false);
    ctl->SetSelected(OwnerCellRef::Index(4), true);
    const std::uint32_t uid3 = ctl->GetCellUid(OwnerCellRef::Index(3));
    const OwnerCellPos pos = ctl->InsertCellAt(OwnerCellRef::Index(1), Item(99));
    // The five cells made at the start used uids 1 to 5, so the new one gets 6.
    EXPECT_EQ(pos, (OwnerCellPos{1, 6}));
    EXPECT_EQ(ctl->ResolveCell(OwnerCellRef::Uid(uid3)), 4);
    EXPECT_EQ(Selected(*ctl), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(ctl->GetFocus(), 3); // not shifted
    // There are six cells now, so index 8 is past the end, and no cell has uid 1234. Both inserts
    // are refused without using up a uid, which is why the insert at the end of this test gets 7.
    EXPECT_EQ(ctl->InsertCellAt(OwnerCellRef::Index(8), Item(1)), kInvalidCellPos);
    EXPECT_EQ(ctl->InsertCellAt(OwnerCellRef::Uid(1234), Item(1)), kInvalidCellPos);

    owner.log.clear();
    ctl->RemoveCell(OwnerCellRef::Index(2));
    // The cells hold items 1, 99, 2, 3, 4, 5 at this point; the 2 logged is the item, which
    // happens to match the index.
    EXPECT_EQ(owner.log, Log{"removed 2"});
    // Removing a cell resets focus and anchor even though neither was on it, while the selection
    // is kept and shifted down by one.
    EXPECT_EQ(ctl->GetFocus(), -1);
    EXPECT_EQ(ctl->GetAnchor(), -1);
    EXPECT_EQ(Selected(*ctl), (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(ctl->ResolveCell(OwnerCellRef::Uid(uid3)), 3);
    ctl->RemoveCell(OwnerCellRef::Uid(1234)); // caught: nothing changes
    ctl->RemoveCell(OwnerCellRef::Invalid());
    EXPECT_EQ(ctl->GetCellCount(), 5);

    // Uids never restart.
    ctl->RemoveAllCells();
    EXPECT_EQ(ctl->InsertCellAt(OwnerCellRef::Index(0), Item(1)), (OwnerCellPos{0, 7}));
}

TEST(OwnerCellCtl, BadReferencesRaiseWithTheirSite)
{
    auto ctl = MakeCells(2, 3, 2, 0);
    // A uid reference is handed back as it is, without a check that such a cell exists. An invalid
    // reference gives 0, and only a bad index raises.
    EXPECT_EQ(ctl->GetCellUid(OwnerCellRef::Uid(77)), 77u);
    EXPECT_EQ(ctl->GetCellUid(OwnerCellRef::Invalid()), 0u);
    EXPECT_EQ(ctl->GetCellItem(OwnerCellRef::Index(5)), nullptr);
    try {
        ctl->GetCellUid(OwnerCellRef::Index(5));
        FAIL() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        // The site is part of the message text, so this check is tied to the exact number.
        EXPECT_NE(std::string(e.what()).find("OwnerCellCtl(1135)"), std::string::npos) << e.what();
    }
}

TEST(OwnerCellCtl, SortedInsertAndSortCarrySelectionNumbers)
{
    CellOwner owner;
    COwnerCellCtl ctl(3, 2, OCS_MULTISELECT, &owner);
    // Each insert asks the owner's OnCompareCells for the place, so the items end up as 1 to 5
    // whatever order they arrive in.
    for (const int n : {5, 1, 4, 2, 3})
        ctl.InsertSorted(Item(n));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ctl.GetCellItem(OwnerCellRef::Index(i)), Item(i + 1));

    COwnerCellCtl plain(3, 2, OCS_MULTISELECT, nullptr);
    for (const int n : {5, 1, 4, 2, 3})
        plain.InsertSorted(Item(n)); // the default order appends
    EXPECT_EQ(plain.GetCellItem(OwnerCellRef::Index(0)), Item(5));

    auto ctl2 = std::make_unique<COwnerCellCtl>(3, 2, OCS_MULTISELECT, &owner);
    void* items[] = {Item(5), Item(3), Item(1), Item(4), Item(2)};
    // InsertCells keeps the given order even with a comparing owner; the cells are not sorted
    // until SortCells is called.
    ctl2->InsertCells(5, items);
    ctl2->SelectOnly(OwnerCellRef::Index(0), false); // item 5
    ctl2->SetSelected(OwnerCellRef::Index(2), true); // item 1
    const std::int32_t n5 = ctl2->GetSelectionOrder(OwnerCellRef::Index(0));
    const std::int32_t n1 = ctl2->GetSelectionOrder(OwnerCellRef::Index(2));
    const std::uint32_t uid5 = ctl2->GetCellUid(OwnerCellRef::Index(0));
    ctl2->SortCells();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ctl2->GetCellItem(OwnerCellRef::Index(i)), Item(i + 1));
    // Selection numbers and uids travel with the cells: item 5 goes from index 0 to 4 and item 1
    // from index 2 to 0, each with the number it had before.
    EXPECT_EQ(ctl2->GetSelectionOrder(OwnerCellRef::Index(4)), n5);
    EXPECT_EQ(ctl2->GetSelectionOrder(OwnerCellRef::Index(0)), n1);
    EXPECT_EQ(ctl2->ResolveCell(OwnerCellRef::Uid(uid5)), 4);
    EXPECT_EQ(ctl2->GetSelectedCount(), 2);
}

TEST(OwnerCellCtl, DeclinedCellsAreDrawnOnePerIdleEvent)
{
    CellOwner owner;
    owner.decline = true;
    // Declared before the control, as the owner is, so both outlive it.
    EventSource source;
    COwnerCellCtl ctl(3, 2, OCS_LAZYDRAW, &owner, nullptr, 0, &source);
    ctl.resize(300, 200);
    ctl.InsertCells(5, nullptr);
    ctl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    ctl.RedrawNow(); // empties the queue, then the first pass fills it
    EXPECT_EQ(ctl.GetIdleQueue(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(owner.draws.back(), "-1/0"); // the empty slot is drawn completely
    owner.draws.clear();
    for (int i = 0; i < 2; ++i) {
        IdleTimeEvent idle;
        source.Fire(idle);
        // One event draws one cell and asks for more while others wait: after two events, cells 2,
        // 3 and 4 are still queued.
        EXPECT_EQ(idle.m_More, 1);
    }
    // The owner still declines in pass 2, yet cell 0 is not drawn again; an answer in the idle
    // pass does not put the cell back in the queue.
    EXPECT_EQ(owner.draws, (Log{"0/2", "1/2"}));
    ctl.resize(301, 200);
    // A new size empties the queue. The next event is fired without running the event loop, so no
    // paint can fill it again in between.
    EXPECT_TRUE(ctl.GetIdleQueue().empty());
    IdleTimeEvent idle;
    source.Fire(idle);
    EXPECT_EQ(idle.m_More, 0);
}

TEST(OwnerCellCtl, DeferredRedrawsComeInIndexOrderTenMillisecondsApart)
{
    CellOwner owner;
    COwnerCellCtl ctl(4, 3, 0, &owner);
    ctl.resize(300, 200);
    ctl.InsertCells(12, nullptr);
    ctl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    QApplication::processEvents();
    // Draws from showing the window must be over and forgotten, or they would count towards the
    // three awaited below.
    owner.draws.clear();
    QElapsedTimer clock;
    clock.start();
    for (const int i : {9, 4, 7})
        ctl.QueueCellRedraw(OwnerCellRef::Index(i), 100);
    EXPECT_EQ(ctl.GetRedrawSet(), (std::vector<std::int32_t>{4, 7, 9}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.draws.size() >= 3; }, 2000));
    // The first cell waits the 100 ms asked for, and the other two follow at 10 ms each, so the
    // third cannot come before 120 ms. The clock starts before the queueing, which keeps this a
    // true lower bound.
    EXPECT_GE(clock.elapsed(), 100 + 20);
    EXPECT_EQ(owner.draws, (Log{"4/0", "7/0", "9/0"}));
}

// An owner whose comparison fails: the sorted insert reports the failure and
// gives no position; the control keeps its cells.
TEST(OwnerCellCtl, AFailedSortedInsertIsReported)
{
    class FailingOwner : public CellOwner
    {
    public:
        int OnCompareCells(COwnerCellCtl*, std::int32_t, void*, std::int32_t, void*) override
        {
            throw std::runtime_error("The cells cannot be compared.");
        }
    } owner;
    auto ctl = MakeCells(3, 3, 2, 0, &owner);
    // The hook has to be in place before the insert, because the failure is reported in a message
    // box during that call. Filling the control above needs no hook, as InsertCells compares
    // nothing.
    ui::ModalHook hook;
    EXPECT_EQ(ctl->InsertSorted(Item(9)), kInvalidCellPos);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes().front().text, "The cells cannot be compared.");
    EXPECT_EQ(ctl->GetCellCount(), 3);
}

} // namespace
