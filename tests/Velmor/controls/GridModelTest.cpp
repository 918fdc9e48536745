/*
 * Checks the grid model's bookkeeping by building small grids, changing them and comparing counts,
 * texts, states and selections with worked-out results. Where the order of events matters, a test
 * grid acts as the model with its own recording owner: a notification first goes through the
 * grid's filter and, if passed on, ends up as one line in the sink's log. Filling and focusing a
 * grid can write to that log too, so tests that compare the whole log after other setup clear it
 * first. Cell texts start out as their own coordinates, which shows where a cell came from after
 * rows have moved.
 */
#include "Velmor/controls/GridModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The notifications the owner received, as "code row,column other,other".
class RecordingSink : public IGridNotifySink
{
public:
    // Puts the whole notification into one string, so that a single vector comparison checks
    // codes, cells and order together. A row or column of -1 is logged as it stands and means that
    // the notification names none.
    LRESULT OnGridNotify(const GridNotifyInfo& info) override
    {
        log.push_back(std::to_string(info.code) + " " + std::to_string(info.row) + "," +
                      std::to_string(info.column) + " " + std::to_string(info.otherRow) + "," +
                      std::to_string(info.otherColumn));
        return answer;
    }
    std::vector<std::string> log;
    // What the owner returns; SendNotify hands it back to its caller when the filter lets the
    // notification through.
    LRESULT answer = 0;
};

// A model with an owner; counts the steps subclasses can take over.
class TestGrid : public CGridModel
{
public:
    // The constructor body runs after the members are built, so the sink already exists when its
    // address is passed on.
    TestGrid() { SetOwner(&sink); }
    // Returning true passes the notification on to the owner, false keeps it back. The 77 stored
    // here is then what SendNotify returns, which tells a held-back notification from one the sink
    // answered.
    bool OnNotifyOwner(GridNotifyInfo& info, LRESULT* result) override
    {
        // Counted before the decision, so notifications that are kept back count as well.
        ++filtered;
        *result = 77;
        // Code 0 gets through even while passOn is false.
        return passOn || info.code == 0;
    }
    void EndEditing() override { ++endEditing; }
    void OnRowDeleted(std::int32_t row) override { deletedRows.push_back(row); }

    RecordingSink sink;
    bool passOn = true;
    int filtered = 0;
    int endEditing = 0;
    std::vector<std::int32_t> deletedRows;
};

// rows x columns with texts "r,c".
void Fill(CGridModel& grid, int rows, int columns)
{
    grid.SetColumnCount(columns);
    grid.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid.SetItemText(r, c, (std::to_string(r) + "," + std::to_string(c)).c_str());
}

} // namespace

TEST(GridModelTest, NewCellsHaveTheDefaults)
{
    CGridModel grid;
    Fill(grid, 1, 1);
    // The fill wrote "0,0" into the cell, and a null pointer takes that text away again, leaving a
    // cell without text rather than one with an empty string.
    grid.SetItemText(0, 0, nullptr);
    const CGridCell* cell = grid.GetCellObject(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->m_TextIsNull);
    EXPECT_TRUE(cell->m_Value.IsEmpty());
    EXPECT_EQ(cell->m_Kind, GCK_TEXT);
    EXPECT_EQ(cell->m_State, 0u);
    EXPECT_EQ(cell->m_Format, 0x24u);
    EXPECT_EQ(cell->m_Ellipsis, 1);
    EXPECT_EQ(cell->m_Image, -1);
    EXPECT_EQ(cell->m_BkColour, 0xFF000000u);
    EXPECT_EQ(cell->m_FgColour, 0xFF000000u);
    EXPECT_TRUE(cell->GetValue2().IsEmpty());
    // The grid has one row and one column, so both positions lie outside it; the lookup answers
    // with a null pointer, which callers have to check.
    EXPECT_EQ(grid.GetCellObject(1, 0), nullptr);
    EXPECT_EQ(grid.GetCellObject(0, -1), nullptr);
}

TEST(GridModelTest, ShrinkingSendsRowThenCellNotificationsInAscendingOrder)
{
    TestGrid grid;
    Fill(grid, 5, 2);
    grid.SetFixedRowCount(4);
    grid.SetFocusCell(4, 1);
    grid.sink.log.clear();

    // Setting the count the grid already has succeeds without a single notification.
    EXPECT_TRUE(grid.SetRowCount(5));
    EXPECT_TRUE(grid.sink.log.empty());

    EXPECT_TRUE(grid.SetRowCount(3));
    // The focus leaves first, while its cell (4, 1) still exists. Then each removed row sends -128
    // with column -1, followed by -103 for each of its cells from left to right, row 3 before row
    // 4.
    const std::vector<std::string> expected = {
        "-100 4,1 -1,-1",  "-128 3,-1 -1,-1", "-103 3,0 -1,-1", "-103 3,1 -1,-1",
        "-128 4,-1 -1,-1", "-103 4,0 -1,-1",  "-103 4,1 -1,-1"};
    EXPECT_EQ(grid.sink.log, expected);
    // The hook gets the row numbers from before the shrinking, 3 and 4, not 3 twice as if the rows
    // were moving up in between.
    EXPECT_EQ(grid.deletedRows, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(grid.GetRowCount(), 3);
    // Four fixed rows no longer fit into three rows, so the fixed count is cut down to the row
    // count.
    EXPECT_EQ(grid.GetFixedRowCount(), 3);
    EXPECT_EQ(grid.GetFocusCell(), GridCellRef{});
    EXPECT_FALSE(grid.SetRowCount(-1));
}

TEST(GridModelTest, FocusMovesSendTheirNotificationsAndKeepTheFocusedBit)
{
    TestGrid grid;
    Fill(grid, 3, 3);
    grid.SetFocusCell(1, 1);
    // Focusing the focused cell again sends nothing: four calls, one of them silent, give the four
    // lines below, since the move from (1, 1) to (2, 0) sends two.
    grid.SetFocusCell(1, 1);
    grid.SetFocusCell(2, 0);
    grid.SetFocusCell(-1, -1);
    // On a move the old cell sends -100 with the new cell as the other one, then the new cell
    // sends -101 with the old one as the other. Without a cell on the far side, the other pair is
    // -1,-1.
    const std::vector<std::string> expected = {"-101 1,1 -1,-1", "-100 1,1 2,0", "-101 2,0 1,1",
                                               "-100 2,0 -1,-1"};
    EXPECT_EQ(grid.sink.log, expected);
    EXPECT_EQ(grid.GetItemState(1, 1) & GCS_FOCUSED, 0u);
    EXPECT_EQ(grid.GetItemState(2, 0) & GCS_FOCUSED, 0u);
    grid.SetFocusCell(2, 2);
    EXPECT_NE(grid.GetItemState(2, 2) & GCS_FOCUSED, 0u);
}

TEST(GridModelTest, AFilterThatKeepsNotificationsBackStopsThemAll)
{
    TestGrid grid;
    grid.passOn = false;
    Fill(grid, 3, 2);
    grid.SetFocusCell(1, 1);
    grid.SetRowCount(1);
    EXPECT_TRUE(grid.sink.log.empty());
    // The empty log alone would also fit a model that sent nothing; the counter shows that
    // notifications did reach the filter.
    EXPECT_GT(grid.filtered, 0);
    EXPECT_EQ(grid.SendNotify(0, 0, GN_CLICK), 77);

    grid.passOn = true;
    grid.sink.answer = 5;
    // The filter still stores 77, but once the notification is passed on the owner's answer
    // replaces it.
    EXPECT_EQ(grid.SendNotify(0, 0, 1, 1, GN_DBLCLK), 5);
    EXPECT_EQ(grid.sink.log.back(), "-3 0,0 1,1");
}

TEST(GridModelTest, TheAppendRowStaysLast)
{
    TestGrid grid;
    grid.SetColumnCount(2);
    grid.SetAppendRow(true);
    // The count set here leaves out the append row, so five rows make six in all, with the append
    // row at index 5.
    grid.SetRowCount(5);
    EXPECT_EQ(grid.GetRowCount(true), 6);
    EXPECT_EQ(grid.GetRowCount(false), 5);

    grid.SetItemText(5, 0, "append");
    // Position -1 means the end of the ordinary rows, not of the grid: the new row takes index 5
    // and pushes the append row to 6.
    EXPECT_EQ(grid.InsertRow("new", -1), 5);
    EXPECT_EQ(grid.GetItemText(5, 0), "new");
    EXPECT_EQ(grid.GetItemText(6, 0), "append");

    // Six ordinary rows are left, so this asks for position 7, past the append row at 6. The call
    // returns -1 and the grid keeps its seven rows.
    EXPECT_EQ(grid.InsertRow("beyond", grid.GetRowCount(false) + 1), -1);
    EXPECT_EQ(grid.GetRowCount(true), 7);
    EXPECT_FALSE(grid.DeleteRow(6)); // the append row is no row to delete

    // Switching the append row off removes it, so seven rows become six and both ways of counting
    // agree.
    grid.SetAppendRow(false);
    EXPECT_EQ(grid.GetRowCount(true), 6);
    EXPECT_EQ(grid.GetRowCount(false), 6);
}

TEST(GridModelTest, InsertRowMakesAColumnAndMovesFocusAndSelectionWithTheirRows)
{
    // A model without columns could not hold the text, so inserting a row creates the first
    // column.
    CGridModel empty;
    EXPECT_EQ(empty.InsertRow("first"), 0);
    EXPECT_EQ(empty.GetColumnCount(), 1);
    EXPECT_EQ(empty.GetItemText(0, 0), "first");

    TestGrid grid;
    Fill(grid, 4, 2);
    grid.SetFocusCell(2, 1);
    grid.SetItemState(3, 0, GCS_SELECTED);
    grid.SetRowSelected(3, true);

    // The new row goes in above both marks: the focus moves from row 2 to 3, the selected cell and
    // the selected row from 3 to 4.
    EXPECT_EQ(grid.InsertRow("above", 1), 1);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{3, 1}));
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{4, 0}}));
    EXPECT_TRUE(grid.IsRowSelected(4));
    EXPECT_FALSE(grid.IsRowSelected(3));

    // At the focus row itself the focus stays with its cell, whose focused
    // bit moved down with it.
    EXPECT_EQ(grid.InsertRow("at focus", 3), 3);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{4, 1}));
    EXPECT_NE(grid.GetItemState(4, 1) & GCS_FOCUSED, 0u);
    EXPECT_EQ(grid.GetItemState(3, 1) & GCS_FOCUSED, 0u);
}

TEST(GridModelTest, DeleteRowMovesFocusSelectionAndHeadings)
{
    TestGrid grid;
    Fill(grid, 6, 2);
    grid.SetFixedRowCount(2);
    grid.SetFocusCell(4, 1);
    grid.SetItemState(5, 1, GCS_SELECTED);

    EXPECT_TRUE(grid.DeleteRow(2));
    EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{3, 1}));
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{4, 1}}));
    EXPECT_EQ(grid.GetItemText(2, 0), "3,0");

    // After the first deletion the focus is in row 3. Deleting that row drops the focus instead of
    // handing it to the row that moves up.
    EXPECT_TRUE(grid.DeleteRow(3));
    EXPECT_EQ(grid.GetFocusCell(), GridCellRef{});

    // Row 0 is one of the two fixed rows, so the fixed count falls with it; deleting row 2 above
    // was below the fixed rows and left the count alone.
    EXPECT_TRUE(grid.DeleteRow(0));
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.endEditing, 3);
    // Rows are numbered from 0, so the row count itself is one past the last row and is refused
    // like -1.
    EXPECT_FALSE(grid.DeleteRow(grid.GetRowCount()));
    EXPECT_FALSE(grid.DeleteRow(-1));
}

// Rows and cells chosen above, at and below a row added or removed: those
// below move with their rows, a removed one goes, those above stay.
TEST(GridModelTest, AddedAndRemovedRowsMoveOnlyTheSelectionBelowThem)
{
    TestGrid grid;
    Fill(grid, 8, 2);
    for (const std::int32_t row : {1, 4, 6})
        grid.SetRowSelected(row, true);
    for (const GridCellRef cell : {GridCellRef{2, 0}, GridCellRef{4, 1}, GridCellRef{6, 0}})
        grid.SetItemState(cell.row, cell.column, GCS_SELECTED);

    // Row 4 leaves the selection together with its cell (4, 1), and row 6 becomes 5. Row 1 and
    // cell (2, 0) lie above and stay.
    EXPECT_TRUE(grid.DeleteRow(4));
    EXPECT_EQ(grid.GetSelectedRows(), (std::set<std::int32_t>{1, 5}));
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{2, 0}, {5, 0}}));

    // The insertion at 3 pushes the selected row 5 back to 6, while row 1 and cell (2, 0) are
    // again above it.
    EXPECT_EQ(grid.InsertRow("between", 3), 3);
    EXPECT_EQ(grid.GetSelectedRows(), (std::set<std::int32_t>{1, 6}));
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{2, 0}, {6, 0}}));

    // Without a position the row goes to the end. Eight rows less one plus one leave eight, so the
    // new index is 8 and nothing selected lies below it.
    EXPECT_EQ(grid.InsertRow("last"), 8);
    EXPECT_EQ(grid.GetSelectedRows(), (std::set<std::int32_t>{1, 6}));
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{2, 0}, {6, 0}}));
}

TEST(GridModelTest, RemovedColumnsTakeTheSortAndStretchColumnsWithThem)
{
    // Sets the inherited stretch fields directly, so that a stretch column is in place before the
    // columns are removed.
    class StretchGrid : public CGridModel
    {
    public:
        void Stretch(std::int32_t column)
        {
            m_nStretchMode = 1;
            m_nStretchColumn = column;
        }
    } grid;
    Fill(grid, 2, 5);
    grid.SetFocusCell(1, 4);
    grid.SetSortColumn(4);
    grid.Stretch(3);
    grid.SetFixedColumnCount(3);

    // Columns 2 to 4 go, and with them the sort column 4, the stretch column 3 and the focus in
    // column 4. The three fixed columns are cut to the two that remain.
    EXPECT_TRUE(grid.SetColumnCount(2));
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_EQ(grid.GetStretchMode(), 0);
    EXPECT_EQ(grid.GetFixedColumnCount(), 2);
    EXPECT_EQ(grid.GetFocusCell(), GridCellRef{});
    EXPECT_EQ(grid.GetItemText(1, 1), "1,1");
    EXPECT_EQ(grid.GetCellObject(1, 2), nullptr);
}

TEST(GridModelTest, NewCellsTakeTheFormatAboveUnlessTheTemplateSetsOne)
{
    CGridModel grid;
    Fill(grid, 1, 2);
    grid.SetItemFormat(0, 0, DT_RIGHT | DT_SINGLELINE);
    grid.SetItemFormat(0, 1, DT_RIGHT | DT_SINGLELINE);
    GridItem item;
    // The mask names the fields of the item that count; here the template sets format and kind.
    item.mask = GIM_FORMAT | GIM_KIND;
    item.format = DT_CENTER;
    item.kind = GCK_INTEGER;
    grid.SetColumnTemplate(1, item);
    EXPECT_EQ(grid.GetItemKind(0, 1), GCK_TEXT); // existing cells keep theirs
    EXPECT_EQ(grid.GetColumnKind(1), GCK_INTEGER);
    EXPECT_EQ(grid.GetColumnKind(0), GCK_TEXT);

    // The new row is where the two sources differ: column 0 has no template and copies the format
    // from the cell above, while in column 1 the template's centring wins over the right alignment
    // above.
    grid.SetRowCount(2);
    EXPECT_EQ(grid.GetItemFormat(1, 0), std::uint32_t(DT_RIGHT | DT_SINGLELINE));
    EXPECT_EQ(grid.GetItemFormat(1, 1), std::uint32_t(DT_CENTER));
    EXPECT_EQ(grid.GetItemKind(1, 1), GCK_INTEGER);
}

TEST(GridModelTest, TextAndValueFollowEachOtherByKind)
{
    CGridModel grid;
    Fill(grid, 1, 1);

    grid.SetItemKind(0, 0, GCK_INTEGER);
    // The typed text is kept as it is, while the value takes the leading number, 12.
    grid.SetItemText(0, 0, "12abc");
    EXPECT_EQ(grid.GetItemText(0, 0), "12abc");
    EXPECT_EQ(grid.GetItemValue(0, 0).lVal(), 12);
    // Writing the value back goes the other way and builds the text from it, so "abc" is lost.
    grid.SetItemValue(0, 0, grid.GetItemValue(0, 0));
    EXPECT_EQ(grid.GetItemText(0, 0), "12");

    grid.SetItemText(0, 0, nullptr);
    EXPECT_TRUE(grid.GetItemValue(0, 0).IsEmpty());
    EXPECT_TRUE(grid.GetCellObject(0, 0)->m_TextIsNull);

    grid.SetItemKind(0, 0, GCK_REAL, 0);
    grid.SetItemValue(0, 0, Variant(12.6));
    // With 0 as the last argument of SetItemKind, 12.6 is rounded to 13 and the decimal point
    // stays in the text.
    EXPECT_EQ(grid.GetItemText(0, 0), "13.");
    EXPECT_FALSE(grid.GetCellObject(0, 0)->m_TextIsNull);

    grid.SetItemKind(0, 0, GCK_TEXT);
    grid.SetItemText(0, 0, "kept");
    // In a text cell the two are independent: a new value leaves the text alone.
    grid.SetItemValue(0, 0, Variant(5));
    EXPECT_EQ(grid.GetItemText(0, 0), "kept");
    EXPECT_EQ(grid.GetItemValue(0, 0).lVal(), 5);

    grid.SetItemKind(0, 0, GCK_DATE);
    // A string that is no date shows as empty text, yet the value itself is kept as the string it
    // was.
    grid.SetItemValue(0, 0, Variant("no date"));
    EXPECT_EQ(grid.GetItemText(0, 0), "");
    EXPECT_EQ(grid.GetItemValue(0, 0).vt(), VT_BSTR);

    grid.SetItemKind(0, 0, GCK_TEXT);
    grid.SetItemText(0, 0, "two\rlines");
    // With false as the last argument, a carriage return comes out as a pilcrow sign in UTF-8,
    // which keeps the text on one line. The stored text does not change. The letter l is no hex
    // digit, so the escape ends before it.
    EXPECT_EQ(grid.GetCellText(0, 0, false), "two\xC2\xB6lines");
    EXPECT_EQ(grid.GetItemText(0, 0), "two\rlines");
    GridItem item;
    item.mask = GIM_TEXT;
    ASSERT_TRUE(grid.GetItem(item, false));
    EXPECT_EQ(item.text, "two\xC2\xB6lines");

    // Positions outside the one-cell grid: setters return false, and getters give an empty text,
    // an empty value or the kind -1.
    EXPECT_FALSE(grid.SetItemText(1, 0, "x"));
    EXPECT_FALSE(grid.SetItemValue(0, 1, Variant(1)));
    EXPECT_EQ(grid.GetItemText(5, 5), "");
    EXPECT_TRUE(grid.GetItemValue(5, 5).IsEmpty());
    EXPECT_EQ(grid.GetItemKind(5, 5), -1);
}

TEST(GridModelTest, ChoiceCellsShowTheirChoiceText)
{
    CGridModel grid;
    Fill(grid, 1, 1);
    GridChoiceList choices;
    AppendChoiceItem(choices, Variant(1), "one");
    grid.SetColumnChoices(0, choices);
    grid.SetItemKind(0, 0, GCK_CHOICE);
    grid.SetItemValue(0, 0, Variant(1));
    EXPECT_EQ(grid.GetItemText(0, 0), "one");
    // The list has no choice with the value 2, so both the text and the sort text are empty rather
    // than showing the number.
    grid.SetItemValue(0, 0, Variant(2));
    EXPECT_EQ(grid.GetItemText(0, 0), "");
    EXPECT_EQ(grid.GetItemSortText(0, 0), "");
    grid.SetItemText(0, 0, "Straße");
    // The sort text is upper case, and the sharp s turns into two letters, so it can be longer
    // than the text.
    EXPECT_EQ(grid.GetItemSortText(0, 0), "STRASSE");
}

TEST(GridModelTest, SelectedBitsAndTheSelectionStayInStep)
{
    TestGrid grid;
    Fill(grid, 3, 3);
    grid.SetItemState(1, 1, GCS_SELECTED | GCS_READONLY);
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{1, 1}}));
    EXPECT_TRUE(grid.IsCellReadOnly(1, 1));
    EXPECT_FALSE(grid.IsCellEditable(1, 1));
    // The state replaces the old bits instead of adding to them, so 0 also takes the cell out of
    // the selection.
    grid.SetItemState(1, 1, 0);
    EXPECT_TRUE(grid.GetSelectedCells().empty());

    grid.sink.log.clear();
    // Rows 0 to 1 and columns 1 to 2 make four cells, announced by one notification without a
    // position instead of one per cell.
    grid.SetSelectedRange(GridCellRange{0, 1, 1, 2});
    EXPECT_EQ(grid.GetSelectedCells().size(), 4u);
    EXPECT_NE(grid.GetItemState(0, 2) & GCS_SELECTED, 0u);
    EXPECT_EQ(grid.sink.log, (std::vector<std::string>{"-126 -1,-1 -1,-1"}));

    grid.SetFocusCell(0, 0);
    // Clearing the selection also takes the focus away, as the check on the focus cell below
    // shows.
    grid.ClearSelection();
    EXPECT_TRUE(grid.GetSelectedCells().empty());
    EXPECT_EQ(grid.GetItemState(0, 2) & GCS_SELECTED, 0u);
    EXPECT_EQ(grid.GetFocusCell(), GridCellRef{});

    grid.SetItemState(2, 2, GCS_SELECTED);
    grid.SetRowCount(2); // destroyed cells leave the selection
    EXPECT_TRUE(grid.GetSelectedCells().empty());
}

TEST(GridModelTest, ModifiedMarksOfCellsAndGrid)
{
    struct Step
    {
        bool flag;
        std::int32_t row;
        std::int32_t column;
        bool gridAfter;
        bool cellAfter;  // cell (2, 3)
        bool otherAfter; // cell (1, 1)
    };
    // The steps run on one grid, and each builds on the marks the one before left behind, so their
    // order matters. Cell (1, 1) stays marked until the last step clears the whole grid.
    const Step steps[] = {
        {true, 1, 1, true, false, true}, // a cell sets the grid's mark
        {true, 2, 3, true, true, true},
        {false, 2, 3, true, false, true},     // clearing a cell leaves the grid's mark
        {true, 0, 3, true, false, true},      // row 0 means the grid
        {false, -1, -1, false, false, false}, // a clear grid clears every cell
    };
    CGridModel grid;
    Fill(grid, 3, 4);
    for (const Step& s : steps) {
        grid.SetModified(s.flag, s.row, s.column);
        EXPECT_EQ(grid.GetModified(), s.gridAfter) << s.row << "," << s.column;
        EXPECT_EQ(grid.GetModified(2, 3), s.cellAfter) << s.row << "," << s.column;
        EXPECT_EQ(grid.GetModified(1, 1), s.otherAfter) << s.row << "," << s.column;
    }
}

TEST(GridModelTest, RowAndColumnRecords)
{
    CGridModel grid;
    Fill(grid, 3, 2);
    EXPECT_TRUE(grid.SetRowHeight(1, 30));
    EXPECT_FALSE(grid.SetRowHeight(1, -1));
    EXPECT_FALSE(grid.SetRowHeight(3, 10));
    EXPECT_EQ(grid.GetRowHeight(1), 30);
    EXPECT_EQ(grid.GetRowHeight(3), -1);
    EXPECT_FALSE(grid.SetColumnWidth(0, -5));
    EXPECT_TRUE(grid.SetColumnWidth(0, 40));
    EXPECT_TRUE(grid.SetColumnWidth(1, 60));
    EXPECT_EQ(grid.GetColumnWidth(2), -1);
    EXPECT_EQ(grid.GetVirtualWidth(), 100);
    // Only row 1 has been given a height, so the total of 30 also shows that new rows start with
    // height 0.
    EXPECT_EQ(grid.GetVirtualHeight(), 30);
    grid.SetFixedColumnCount(1);
    EXPECT_EQ(grid.GetFixedColumnWidth(), 40);

    EXPECT_TRUE(grid.SetRowData(2, Variant(9)));
    EXPECT_EQ(grid.GetRowData(2).lVal(), 9);
    EXPECT_TRUE(grid.GetRowData(3).IsEmpty());
    EXPECT_FALSE(grid.SetColumnData(2, Variant(1)));
    EXPECT_TRUE(grid.GetColumnData(-1).IsEmpty());
    EXPECT_TRUE(grid.SetColumnFlags(1, GCF_NOCOMPARE));
    EXPECT_EQ(grid.GetColumnFlags(1), std::uint32_t(GCF_NOCOMPARE));
    EXPECT_EQ(grid.GetColumnFlags(7), 0u);

    // Sizes too large to add up stop at the largest.
    grid.SetRowHeight(0, INT32_MAX);
    // Two heights of INT32_MAX would overflow a 32-bit sum; the total is held at INT32_MAX instead
    // of wrapping to a negative number.
    grid.SetRowHeight(1, INT32_MAX);
    EXPECT_EQ(grid.GetVirtualHeight(), INT32_MAX);
}

TEST(GridModelTest, EmptyingKeepsHeadingsAndAppendRowOrLeavesNothing)
{
    TestGrid grid;
    grid.SetColumnCount(2);
    grid.SetAppendRow(true);
    grid.SetRowCount(5);
    grid.SetFixedRowCount(1);
    grid.SetItemText(0, 0, "heading");
    grid.SetFocusCell(3, 1);

    // Of the six rows, only the heading and the append row are left; the focus was in row 3 and
    // goes with it.
    EXPECT_TRUE(grid.DeleteNonFixedRows());
    EXPECT_EQ(grid.GetRowCount(true), 2);
    EXPECT_EQ(grid.GetItemText(0, 0), "heading");
    EXPECT_EQ(grid.GetFocusCell(), GridCellRef{});

    grid.sink.log.clear();
    EXPECT_TRUE(grid.DeleteAllItems());
    // The append row, now at index 1, is announced like any other row. No -100 comes first,
    // because the focus was already gone.
    const std::vector<std::string> expected = {"-128 0,-1 -1,-1", "-103 0,0 -1,-1",
                                               "-103 0,1 -1,-1",  "-128 1,-1 -1,-1",
                                               "-103 1,0 -1,-1",  "-103 1,1 -1,-1"};
    EXPECT_EQ(grid.sink.log, expected);
    EXPECT_EQ(grid.GetRowCount(true), 0);
    EXPECT_EQ(grid.GetRowCount(false), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
}
