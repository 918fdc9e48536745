/*
 * Drives a shown grid through its public calls and checks cell positions, scrolling, sizes,
 * notifications and painted pixels. MakeGrid's cells of 20 by 50 pixels let the expected numbers
 * be worked out by hand: an unscrolled cell starts at column * 50, row * 20. Scroll positions are
 * pixels too, but count only the cells beyond the headings, so position 0 shows row 1 and column 1
 * first. What is drawn exists only after a paint, so those tests grab the widget before they look
 * at the recorded rectangle, the log or a pixel.
 */
#include "Velmor/controls/GridCtrl.h"

#include "GoldenImage.h"
#include "GridCtrlFixture.h"
#include "Velmor/shell/ui/SplashWnd.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps what the drawing and selection seams were given.
class ProbeGrid : public CGridCtrl
{
public:
    using CGridCtrl::CGridCtrl;
    // One cell's rectangle is enough to compare the line styles; the base still paints, so the
    // picture is the normal one.
    bool DrawCell(QPainter* painter, std::int32_t row, std::int32_t column, Rect rect,
                  bool erase) override
    {
        if (row == 1 && column == 1)
            cellRect = rect;
        return CGridCtrl::DrawCell(painter, row, column, rect, erase);
    }
    // Does not call the base, so the cell is recorded and the grid's selection stays as it was.
    void SelectToCell(const GridCellRef& cell) override { selectedTo.push_back(cell); }
    Rect cellRect;
    std::vector<GridCellRef> selectedTo;
};

// Each call paints the widget anew, so a state set just before shows without waiting for events.
// With no frame, widget and cell coordinates are the same.
QColor PixelOf(QWidget* widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

} // namespace

TEST_F(GridCtrlTest, CellsAndPixelsMapBothWaysBeforeAndAfterScrolling)
{
    auto grid = MakeGrid(40, 6, QSize(200, 100));
    ASSERT_EQ(grid->viewport()->size(), QSize(200, 100));

    Rect bounds;
    ASSERT_TRUE(grid->GetCellBounds(2, 2, &bounds));
    // Right and bottom are one less than the next cell's start (150, 60), whereas the bounds of a
    // range below reach that start.
    EXPECT_EQ(bounds, (Rect{100, 40, 149, 59}));
    ASSERT_TRUE(grid->GetRangeBounds(GridCellRange{1, 1, 2, 2}, &bounds));
    EXPECT_EQ(bounds, (Rect{50, 20, 150, 60}));
    EXPECT_FALSE(grid->GetCellBounds(40, 0, &bounds));

    struct Hit
    {
        Point point;
        bool allowFixed;
        GridCellRef cell;
    };
    // Row and column are found separately, so a point left of the grid still has its row. The
    // window does not limit the hit: x = 299 is outside the 200 pixels but in column 5 (299 / 50),
    // and 300 is past the last column. A heading hit that is not allowed gives -1 for both.
    const Hit before[] = {
        {{10, 10}, true, {0, 0}},  {{10, 10}, false, {-1, -1}}, {{-1, 30}, true, {1, -1}},
        {{60, 30}, false, {1, 1}}, {{199, 99}, false, {4, 3}},  {{49, 19}, true, {0, 0}},
        {{50, 20}, true, {1, 1}},  {{299, 30}, false, {1, 5}},  {{300, 30}, false, {1, -1}},
    };
    for (const Hit& h : before)
        EXPECT_EQ(grid->HitTestCell(h.point, h.allowFixed), h.cell)
            << h.point.x << "," << h.point.y << " " << h.allowFixed;

    grid->OnVScroll(SB_LINEDOWN);
    grid->OnHScroll(SB_LINERIGHT);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 20);
    EXPECT_EQ(grid->GetScrollPosition(SB_HORZ), 50);
    // One row of 20 and one column of 50 have gone under the headings, so cell 2,2 now stands
    // where 1,1 was.
    EXPECT_EQ(grid->GetFirstVisibleCell(), (GridCellRef{2, 2}));
    EXPECT_FALSE(grid->GetCellBounds(1, 1, &bounds));
    EXPECT_FALSE(grid->IsCellOnScreen(1, 3));
    ASSERT_TRUE(grid->GetCellBounds(0, 2, &bounds)); // the heading stays on top
    EXPECT_EQ(bounds, (Rect{50, 0, 99, 19}));
    EXPECT_EQ(grid->HitTestCell(Point{60, 30}, false), (GridCellRef{2, 2}));
    EXPECT_EQ(grid->HitTestCell(Point{10, 30}, true), (GridCellRef{2, 0}));
    // The 80 pixels below the heading hold 4 rows, 2 to 5; the 150 beside it hold 3 columns, 2 to
    // 4.
    EXPECT_EQ(grid->GetVisibleCellRange(), (GridCellRange{2, 2, 5, 4}));

    // Made large enough for everything, the grid scrolls back and cannot
    // scroll at all.
    grid->resize(400, 900);
    // The cells take 6 * 50 = 300 by 40 * 20 = 800 pixels, less than the new size.
    EXPECT_EQ(grid->GetScrollLimit(SB_VERT), 0);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);
    grid->OnVScroll(SB_LINEDOWN);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);
    ASSERT_TRUE(grid->GetCellBounds(1, 1, &bounds));
    EXPECT_EQ(bounds, (Rect{50, 20, 99, 39}));
}

TEST_F(GridCtrlTest, ZeroSizedColumnsAreHitOnlyNearTheirPlace)
{
    auto grid = MakeGrid(5, 4, QSize(300, 100));
    grid->SetColumnWidth(3, 0); // at x = 150
    // A column of no width has no pixel of its own, so a few pixels past its place count as it: 2
    // do, 4 do not.
    EXPECT_EQ(grid->HitTestCell(Point{149, 30}, false).column, 2);
    EXPECT_EQ(grid->HitTestCell(Point{152, 30}, false).column, 3);
    EXPECT_EQ(grid->HitTestCell(Point{154, 30}, false).column, -1);
    grid->SetColumnWidth(2, 0); // at x = 100, before column 3 (also width 0)
    // Both columns now lie at x = 100, and the first of them is the one hit.
    EXPECT_EQ(grid->HitTestCell(Point{101, 30}, false).column, 2);
}

TEST_F(GridCtrlTest, ScrollingStepsByWholeRowsAndColumns)
{
    auto grid = MakeGrid(100, 20, QSize(200, 100));
    // 99 rows of 20 below the heading in 80 pixels; 19 columns of 50 in 150.
    EXPECT_EQ(grid->GetScrollLimit(SB_VERT), 99 * 20 - 1);
    // The limit is the full length beside the headings less one, 949, with nothing taken off for
    // what the window shows.
    EXPECT_EQ(grid->GetScrollLimit(SB_HORZ), 19 * 50 - 1);

    grid->OnVScroll(SB_PAGEDOWN);
    // A page is the 80 pixels below the heading, 4 rows.
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 80);
    grid->OnVScroll(SB_PAGEUP);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);
    grid->OnVScroll(SB_BOTTOM);
    EXPECT_EQ(grid->GetVisibleCellRange().maxRow, 99);
    grid->OnVScroll(SB_TOP);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);

    // Rows of heights 20, 0, 0 above the top row: one step up goes back 20.
    grid->SetRowHeight(2, 0);
    grid->SetRowHeight(3, 0);
    grid->SetScrollPosition(SB_VERT, 20);
    // Position 20 is the start of rows 2, 3 and 4 at once; the first with a height counts as the
    // top row.
    EXPECT_EQ(grid->GetFirstVisibleCell().row, 4);
    grid->OnVScroll(SB_LINEUP);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);
    EXPECT_EQ(grid->GetFirstVisibleCell().row, 1);

    // Zero-width columns are stepped over the same way (a step onto one
    // would not move at all).
    grid->SetColumnWidth(2, 0);
    grid->SetScrollPosition(SB_HORZ, 50);
    EXPECT_EQ(grid->GetFirstVisibleCell().column, 3);
    grid->OnHScroll(SB_LINELEFT);
    EXPECT_EQ(grid->GetScrollPosition(SB_HORZ), 0);
    // The end of a scroll carries no movement, so the position must stay.
    grid->OnHScroll(SB_ENDSCROLL);
    grid->OnVScroll(SB_ENDSCROLL);
    EXPECT_EQ(grid->GetFirstVisibleCell(), (GridCellRef{1, 1}));

    // Headings as tall as the window leave the bars as they were.
    grid->SetRowHeight(0, 100);
    // 99 rows less the two of height 0 make 97. The heading leaves no room to scroll in, so this
    // limit still holds.
    EXPECT_EQ(grid->GetScrollLimit(SB_VERT), 97 * 20 - 1);
}

TEST_F(GridCtrlTest, TheScrollBarsAndTheWheelMoveByTheGridsSteps)
{
    auto grid = MakeGrid(100, 20, QSize(200, 100));
    // Goes through Qt's scroll bar instead of OnVScroll, and must still move by a whole row.
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 20);
    grid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page sideways is the 150 pixels beside the heading column, 3 columns.
    EXPECT_EQ(grid->GetScrollPosition(SB_HORZ), 150);

    grid->SetScrollPosition(SB_VERT, 0);
    // One notch of the wheel is 120; the negative sign turns it towards the user, which scrolls
    // down. Sent to the viewport, where Qt delivers wheel events of a scroll area.
    QWheelEvent wheel(QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    const int lines = grid->GetWheelScrollLines();
    // -1 lines stands for a whole page, 80 pixels; otherwise each line is a row, so 3 lines make
    // 60.
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), lines == -1 ? 80 : 20 * lines);
}

TEST_F(GridCtrlTest, AutoScrollMovesTowardsTheCursorAndExtendsTheSelection)
{
    auto grid = MakeGrid<ProbeGrid>(100, 20, QSize(200, 100));
    grid->OnAutoScroll(Point{60, 150});
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 20);
    ASSERT_EQ(grid->selectedTo.size(), 1u);
    // After the scroll row 6 starts at y = 100, just under the window. The selection goes that far
    // and not to row 8, where y = 150 itself would fall.
    EXPECT_EQ(grid->selectedTo[0], (GridCellRef{6, 1}));

    grid->OnAutoScroll(Point{250, 50});
    EXPECT_EQ(grid->GetScrollPosition(SB_HORZ), 50);

    grid->SetListMode(true);
    grid->OnAutoScroll(Point{250, 50});
    // List mode does not scroll sideways: the same point that moved the grid before leaves it at
    // 50.
    EXPECT_EQ(grid->GetScrollPosition(SB_HORZ), 50);
    grid->OnAutoScroll(Point{60, 5});
    // y = 5 lies in the heading row, above the scrolling rows, so the grid goes up by one.
    EXPECT_EQ(grid->GetScrollPosition(SB_VERT), 0);

    grid->StartAutoScroll();
    EXPECT_TRUE(grid->IsAutoScrolling());
    grid->StopAutoScroll();
    EXPECT_FALSE(grid->IsAutoScrolling());
}

TEST_F(GridCtrlTest, VisibilityHasABottomToleranceAndEnsureVisibleScrolls)
{
    auto grid = MakeGrid(100, 20, QSize(200, 118));
    // Row 5 may be cut off by this much and still count as visible. With a tolerance of 4 a height
    // of 116 is enough and 115 is not.
    const int tolerance = grid->GetDefaultRowHeight() / 5;
    ASSERT_GE(tolerance, 2);
    grid->resize(200, 120 - tolerance); // row 5 ends 120: just within
    EXPECT_TRUE(grid->IsCellOnScreen(5, 1));
    grid->resize(200, 120 - tolerance - 1);
    EXPECT_FALSE(grid->IsCellOnScreen(5, 1));
    EXPECT_TRUE(grid->IsCellOnScreen(0, 0));

    grid->EnsureVisible(50, 12);
    Rect bounds;
    ASSERT_TRUE(grid->GetCellBounds(50, 12, &bounds));
    EXPECT_LE(bounds.bottom, grid->GetClientRect().bottom);
    EXPECT_LE(bounds.right, grid->GetClientRect().right);
    // However the scrolling was done, drawing must be left switched on, or later changes would not
    // show.
    EXPECT_TRUE(grid->IsRedrawOn());

    // A cell that no scrolling can show: the heading fills the window.
    grid->SetRowHeight(0, 500);
    // No step can bring the cell into view, so the call has to give up and return.
    grid->EnsureVisible(80, 3);
    EXPECT_FALSE(grid->IsCellOnScreen(80, 3));
}

TEST_F(GridCtrlTest, StretchingSharesTheWidthLeftBesideTheHeadings)
{
    auto grid = MakeGrid(3, 4, QSize(150, 100)); // 100 pixels beside the heading column
    for (int c = 1; c < 4; ++c)
        grid->SetColumnWidth(c, 10);
    grid->StretchAllColumns();
    EXPECT_EQ(grid->GetColumnWidth(1), 33);
    EXPECT_EQ(grid->GetColumnWidth(2), 33);
    // 100 / 3 is 33 with 1 left over, and the last column takes the rest so that the widths add up
    // to 100.
    EXPECT_EQ(grid->GetColumnWidth(3), 34);

    // -1 chooses the last column, which then takes whatever the others leave at each resize: 250 -
    // 50 - 20 - 30 = 150.
    ASSERT_TRUE(grid->SetStretchColumn(-1));
    grid->SetColumnWidth(1, 20);
    grid->SetColumnWidth(2, 30);
    grid->resize(250, 100);
    EXPECT_EQ(grid->GetColumnWidth(3), 150);
    EXPECT_FALSE(grid->SetStretchColumn(4));

    grid->SetColumnCount(3); // the stretch column goes, and its mode with it
    EXPECT_EQ(grid->GetStretchMode(), 0);
}

TEST_F(GridCtrlTest, FontAndBaseUnitsGiveTheDefaultSizes)
{
    auto grid = MakeGrid(3, 3, QSize(200, 100));
    const QFontMetrics metrics(TestFont());
    const QSize base = DialogBaseUnits(QApplication::font());
    EXPECT_EQ(grid->GetCellMargin(), metrics.horizontalAdvance(' '));
    EXPECT_EQ(grid->GetDefaultRowHeight(),
              base.height() * 3 / 8 + metrics.leading() + metrics.height());
    EXPECT_EQ(grid->GetDefaultColumnWidth(),
              2 * (grid->GetCellMargin() + 8 * metrics.averageCharWidth()));
    const int a = base.width() * 12 / 10;
    // The width is made odd, and the height gets the same extra pixel: a = 8 gives 9 and adds 1 to
    // the height, a = 9 stays and adds none.
    EXPECT_EQ(grid->GetCheckBoxSize(),
              (Size{a + (a + 1) % 2, base.height() * 6 / 10 + (a + 1) % 2}));

    // An empty column fits the smallest extent: the box and the margins.
    for (int r = 0; r < 3; ++r)
        grid->SetItemText(r, 2, "");
    ASSERT_TRUE(grid->AutoSizeColumn(2));
    EXPECT_EQ(grid->GetColumnWidth(2), grid->GetCheckBoxSize().cx + 2 * grid->GetCellMargin() + 2);
    ASSERT_TRUE(grid->AutoSizeColumn(2, 200));
    // The 200 given is more than the box needs and takes its place; the 2 pixels are added as
    // before.
    EXPECT_EQ(grid->GetColumnWidth(2), 202);
    EXPECT_FALSE(grid->AutoSizeColumn(3));

    // Headings are measured semibold.
    grid->SetItemText(0, 1, "Heading text");
    grid->SetItemText(1, 1, "Heading text");
    EXPECT_GT(grid->GetCellExtent(0, 1).cx, grid->GetCellExtent(1, 1).cx);

    QFont larger = TestFont();
    larger.setPixelSize(20);
    // A font set later must reach the cells and the sizes measured from it.
    grid->setFont(larger);
    EXPECT_EQ(grid->GetItemFont(1, 1), larger);
    EXPECT_GT(grid->GetDefaultRowHeight(), base.height() * 3 / 8 + metrics.height());
}

TEST_F(GridCtrlTest, NotificationsReachTheParentInOrderOrTheOwnerInstead)
{
    RecordingOwner parent;
    auto grid = MakeGrid(4, 3, QSize(200, 100), &parent);
    grid->SetDlgCtrlID(1007);
    grid->SetFocusCell(2, 1);
    grid->SetFocusCell(3, 2);
    grid->SetRowCount(3);
    // Each entry is the code, the cell and the other cell. On a move the old focus cell is told
    // first, naming the new one, then the new cell, naming the old. Dropping row 3 takes the focus
    // off it before the row is reported, and then its three cells.
    const std::vector<std::string> expected = {
        "-101 2,1 -1,-1",  "-100 2,1 3,2",   "-101 3,2 2,1",   "-100 3,2 -1,-1",
        "-128 3,-1 -1,-1", "-103 3,0 -1,-1", "-103 3,1 -1,-1", "-103 3,2 -1,-1"};
    EXPECT_EQ(parent.log, expected);

    // Owner-drawn cells: the text, then the owner paints, without the filter.
    grid->SetItemKind(1, 1, GCK_OWNERDRAW);
    parent.log.clear();
    grid->grab();
    ASSERT_EQ(parent.log, (std::vector<std::string>{"-129 1,1 -1,-1"}));
    EXPECT_TRUE(parent.ownerDrawPainter);
    const int margin = grid->GetCellMargin();
    // The margin is taken off left and right only; top and bottom are the cell's own.
    EXPECT_EQ(parent.ownerDrawRect, (Rect{50 + margin, 20, 99 - margin, 39}));

    RecordingOwner owner;
    grid->SetOwner(&owner);
    grid->DeleteRow(2);
    EXPECT_EQ(owner.log.front(), "-128 2,-1 -1,-1");
    // Still only the entry of the drawing: with an owner set, the parent hears nothing more.
    EXPECT_EQ(parent.log.size(), 1u);
}

TEST_F(GridCtrlTest, WithoutGridLinesCellsTakeTheLinesPixels)
{
    auto grid = MakeGrid<ProbeGrid>(3, 3, QSize(200, 100));
    grid->grab();
    // With lines, the cell ends one pixel before its neighbours at 100 and 40, which leaves that
    // pixel to the line.
    EXPECT_EQ(grid->cellRect, (Rect{50, 20, 99, 39}));
    grid->SetGridLines(GVL_NONE);
    grid->grab();
    EXPECT_EQ(grid->cellRect, (Rect{50, 20, 100, 40}));
    grid->SetGridLines(GVL_HORZ);
    grid->grab();
    // Only horizontal lines are drawn, so the cell gains the pixel on its right but not the one
    // below.
    EXPECT_EQ(grid->cellRect, (Rect{50, 20, 100, 39}));
}

TEST_F(GridCtrlTest, FocusSelectionAndDisabledColours)
{
    auto grid = MakeGrid(3, 3, QSize(200, 100));
    grid->activateWindow();
    grid->setFocus();
    // The colours below are those of an active window with the focus, so the test cannot go on
    // before both are so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    ASSERT_TRUE(grid->hasFocus());
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = grid->palette().color(QPalette::Active, QPalette::Base);

    // A selected focus cell: not highlighted, with a black frame, while the
    // grid has the focus; highlighted when it has not.
    grid->SetItemState(1, 1, GCS_SELECTED);
    grid->SetFocusCell(1, 1);
    // Two pixels in from the corner is the cell's background; the corner itself, 50,20, belongs to
    // the frame.
    EXPECT_EQ(PixelOf(grid.get(), 52, 22), base);
    EXPECT_EQ(PixelOf(grid.get(), 50, 20), QColor(Qt::black));
    grid->SetNoFocusLook(true);
    EXPECT_EQ(PixelOf(grid.get(), 52, 22), highlight);
    grid->SetItemNoHighlight(1, 1, true);
    // The cell is still selected, but its own flag outweighs the highlight.
    EXPECT_EQ(PixelOf(grid.get(), 52, 22), base);

    // Disabled: every normal cell in the disabled background, its own colour
    // or not; headings keep theirs.
    grid->SetItemBkColour(2, 2, RGB(255, 0, 0));
    grid->SetItemBkColour(0, 2, RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(grid.get(), 102, 42), QColor(Qt::red));
    grid->setEnabled(false);
    const QColor disabled = PixelOf(grid.get(), 102, 42);
    EXPECT_NE(disabled, QColor(Qt::red));
    // Cell 2,1 has no colour of its own, so being equal shows that the red of cell 2,2 was
    // dropped.
    EXPECT_EQ(disabled, PixelOf(grid.get(), 52, 42));
    EXPECT_EQ(PixelOf(grid.get(), 102, 2), QColor(Qt::blue));
}

TEST_F(GridCtrlTest, ASmallGridLooksAsReviewed)
{
    auto grid = MakeGrid(6, 5, QSize(300, 130));
    grid->SetColumnWidth(1, 80);
    grid->SetColumnWidth(2, 70);
    const char* headings[] = {"", "Name", "Amount", "Paid", "Open"};
    for (int c = 0; c < 5; ++c)
        grid->SetItemText(0, c, headings[c]);
    const char* names[] = {"Ashby", "Brenner with a long name", "Corlett", "Dunmore", "Eastwick"};
    const double amounts[] = {12.5, 1234.0, 0.05, 7.0, 99.999};
    for (int r = 1; r < 6; ++r) {
        grid->SetItemText(r, 0, std::to_string(r).c_str());
        grid->SetItemFormat(r, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        grid->SetItemText(r, 1, names[r - 1]);
        grid->SetItemKind(r, 2, GCK_REAL, 2);
        grid->SetItemFormat(r, 2, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        grid->SetItemValue(r, 2, Variant(amounts[r - 1]));
        grid->SetItemKind(r, 3, GCK_CHECKBOX);
        // MakeGrid has put "row,column" in the cell; a check box is to show its value and not that
        // text.
        grid->SetItemText(r, 3, nullptr);
        grid->SetItemValue(r, 3, Variant(r % 2 == 1));
        grid->SetItemKind(r, 4, GCK_PLUSMINUS);
        grid->SetItemText(r, 4, "");
        grid->SetItemValue(r, 4, Variant(r % 2 == 0));
    }
    // Row 5 was set to true above (5 % 2 is 1); the empty value adds a box that is neither true
    // nor false to the picture.
    grid->SetItemValue(5, 3, Variant());
    // The selection covers cells of two kinds, and the coloured cell in row 4 lies outside it, so
    // both backgrounds are seen.
    grid->SetSelectedRange(GridCellRange{2, 1, 3, 2});
    grid->SetItemBkColour(4, 1, RGB(255, 240, 200));

    // The picture can be compared between machines because the fixture fixes the style, the
    // palette and a font without smoothing.
    EXPECT_TRUE(testsupport::MatchesGolden(grid->grab().toImage(),
                                           VELMOR_TEST_DATA "/controls/grid_small.png", 8, 60));
}
