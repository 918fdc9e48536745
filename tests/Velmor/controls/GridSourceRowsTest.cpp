#include "Velmor/controls/GridModel.h"

#include "InLocale.h"
#include "platform/com/VariantEqual.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 4;

// Row r of the owner's data: a text with a case and an accent in column 1
// (every third one repeated, so that the next columns decide), a whole
// number in column 2, a text value in column 3; column 0 stays as the grid
// makes it.
std::string DataText(int r, int column)
{
    switch (column) {
    case 1: {
        static const char* const names[] = {"Åsa", "adam", "Zoe", "Bea", "bea", "Émile", ""};
        return names[(r / 3) % 7];
    }
    case 2:
        return std::to_string((r * 37) % 23 - 5);
    case 3:
        return "v" + std::to_string((r * 11) % 17);
    default:
        return {};
    }
}

// The owner's cells of rows whose value is the data row's number.
class Source : public IGridCellSource
{
public:
    void FillCell(const CGridModel& grid, std::int32_t row, std::int32_t column,
                  CGridCell& cell) const override
    {
        ++fills;
        const std::int32_t r = grid.GetRowData(row).lVal();
        // As a row inserted with an empty first text and set cell by cell.
        CGridModel::PutCellText(cell, DataText(r, column).c_str());
        if (column == 0)
            cell.m_Image = r % 2;
    }
    // With bulk on, a whole column's texts at once, as a cell read by
    // cell gives them.
    bool ReadColumnTexts(const CGridModel& grid, std::int32_t column,
                         const std::vector<std::int32_t>& rows,
                         std::vector<std::string>& texts) const override
    {
        if (!bulk)
            return false;
        ++bulkReads;
        texts.clear();
        for (const std::int32_t row : rows)
            texts.push_back(DataText(grid.GetRowData(row).lVal(), column));
        return true;
    }
    mutable int fills = 0;
    mutable int bulkReads = 0;
    bool bulk = false;
};

void SetUpColumns(CGridModel& grid)
{
    grid.SetColumnCount(kColumns);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    const std::int32_t kinds[kColumns] = {GCK_TEXT, GCK_TEXT, GCK_INTEGER, GCK_TEXTVALUE};
    for (int column = 0; column < kColumns; ++column) {
        GridItem item;
        item.mask = GIM_KIND | GIM_STATE;
        item.kind = kinds[column];
        item.state = column == 0 ? GCS_READONLY : 0;
        grid.SetColumnTemplate(column, item);
        grid.SetItemText(0, column, ("h" + std::to_string(column)).c_str());
    }
    // The cells below the heading take its format.
    grid.SetItemFormat(0, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The same rows twice: made and set cell by cell, and read from a source.
struct Twins
{
    explicit Twins(int rows)
    {
        SetUpColumns(held);
        SetUpColumns(read);
        held.SetAppendRow(true);
        read.SetAppendRow(true);
        std::vector<Variant> data;
        for (int r = 0; r < rows; ++r) {
            const std::int32_t row = held.InsertRow("");
            held.SetRowData(row, Variant(std::int32_t(r)));
            held.SetItemImage(row, 0, r % 2);
            for (int column = 1; column < kColumns; ++column)
                held.SetItemText(row, column, DataText(r, column).c_str());
            data.emplace_back(std::int32_t(r));
        }
        read.SetCellSource(&source);
        EXPECT_TRUE(read.AppendSourceRows(std::move(data)));
    }
    // Every row and cell of the two grids reads alike.
    void ExpectAlike() const
    {
        ASSERT_EQ(read.GetRowCount(true), held.GetRowCount(true));
        for (int row = 0; row < held.GetRowCount(true); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(read.GetRowData(row).vt(), held.GetRowData(row).vt());
            if (held.GetRowData(row).vt() == VT_I4)
                EXPECT_EQ(read.GetRowData(row).lVal(), held.GetRowData(row).lVal());
            for (int column = 0; column < kColumns; ++column) {
                GridItem a, b;
                a.row = b.row = row;
                a.column = b.column = column;
                a.mask = b.mask = 0xFFFF;
                ASSERT_TRUE(read.GetItem(a));
                ASSERT_TRUE(held.GetItem(b));
                EXPECT_EQ(a.text, b.text) << "column " << column;
                EXPECT_EQ(a.textIsNull, b.textIsNull) << "column " << column;
                EXPECT_EQ(a.value.vt(), b.value.vt()) << "column " << column;
                EXPECT_EQ(a.kind, b.kind) << "column " << column;
                EXPECT_EQ(a.state, b.state) << "column " << column;
                EXPECT_EQ(a.format, b.format) << "column " << column;
                EXPECT_EQ(a.image, b.image) << "column " << column;
                EXPECT_EQ(a.font, b.font) << "column " << column;
            }
        }
    }
    int HeldRows() const
    {
        int count = 0;
        for (int row = 0; row < read.GetRowCount(true); ++row)
            count += read.IsRowHeld(row) ? 1 : 0;
        return count;
    }

    Source source;
    CGridModel held;
    CGridModel read;
};

} // namespace

// Rows read from their owner show what rows set cell by cell show, through
// sorts by every kind of column both ways and changes, and hold no cells
// until a cell of theirs changes: reads, sorts and row records leave them
// unmade; a change holds that row alone, which then keeps its own state.
TEST(GridSourceRowsTest, ReadRowsShowWhatSetRowsShowAndHoldCellsOnlyWhenChanged)
{
    InLocale english("en_US");
    Twins twins(60);
    twins.ExpectAlike();
    EXPECT_EQ(twins.HeldRows(), 2); // the heading and the append row

    struct Sort
    {
        int column;
        bool ascending;
    };
    for (const Sort sort : {Sort{1, true}, Sort{1, false}, Sort{2, true}, Sort{3, false}}) {
        SCOPED_TRACE("sorted by " + std::to_string(sort.column));
        EXPECT_TRUE(twins.held.SortByColumn(sort.column, sort.ascending));
        EXPECT_TRUE(twins.read.SortByColumn(sort.column, sort.ascending));
        twins.ExpectAlike();
        EXPECT_EQ(twins.HeldRows(), 2);
    }

    // Changes: a text, the focus, a chosen row, a deleted row, a row added
    // by hand; then sorted again.
    for (CGridModel* grid : {&twins.held, &twins.read}) {
        grid->SetItemText(5, 1, "changed");
        grid->SetModified(true, 5, 1);
        grid->SetFocusCell(9, 2);
        grid->SetRowSelected(12, true);
        grid->DeleteRow(20);
        const std::int32_t row = grid->InsertRow("", 3);
        grid->SetRowData(row, Variant(std::int32_t(1000)));
        grid->SetItemText(row, 1, "inserted");
    }
    twins.ExpectAlike();
    EXPECT_TRUE(twins.read.IsRowHeld(6));   // row 5, moved down by the insert
    EXPECT_TRUE(twins.read.IsRowHeld(10));  // the focus
    EXPECT_FALSE(twins.read.IsRowHeld(13)); // a chosen row holds no cells
    EXPECT_EQ(twins.HeldRows(), 5);
    EXPECT_TRUE(twins.held.SortByColumn(1, true));
    EXPECT_TRUE(twins.read.SortByColumn(1, true));
    twins.ExpectAlike();
    EXPECT_EQ(twins.held.GetFocusCell(), twins.read.GetFocusCell());
    EXPECT_EQ(twins.held.GetSelectedRows(), twins.read.GetSelectedRows());
    EXPECT_EQ(twins.HeldRows(), 5);

    // The grid-wide modified mark cleared clears the held cells' marks.
    twins.read.SetModified(false);
    twins.held.SetModified(false);
    twins.ExpectAlike();
}

// Sorting many rows reads each row's text once a column it compares, and
// rows whose texts are alike without case keep their places.
TEST(GridSourceRowsTest, ASortReadsEachTextOnceAndKeepsLevelRowsInPlace)
{
    InLocale english("en_US");
    Twins twins(3000);
    twins.source.fills = 0;
    EXPECT_TRUE(twins.read.SortByColumn(1, true));
    // Column 1 decides few rows: column 2 (then 3) is read for the rest.
    EXPECT_LE(twins.source.fills, 3 * 3000);
    EXPECT_TRUE(twins.held.SortByColumn(1, true));
    twins.ExpectAlike();
}

// A source that reads whole columns at once sorts as cell by cell: the
// rows that hold no cells take the column's texts from one read each, a
// row whose cell changed keeps its own text, and no row is made.
TEST(GridSourceRowsTest, ASortTakesWholeColumnsFromTheSourceAndHeldCellsFromTheRows)
{
    InLocale english("en_US");
    Twins twins(3000);
    twins.source.bulk = true;
    for (CGridModel* grid : {&twins.held, &twins.read}) {
        grid->SetItemText(40, 1, "aaron");
        grid->SetItemText(41, 2, "-100");
    }
    struct Sort
    {
        int column;
        bool ascending;
    };
    for (const Sort sort : {Sort{1, true}, Sort{2, false}, Sort{3, true}}) {
        SCOPED_TRACE("sorted by " + std::to_string(sort.column));
        twins.source.fills = 0;
        twins.source.bulkReads = 0;
        EXPECT_TRUE(twins.read.SortByColumn(sort.column, sort.ascending));
        EXPECT_TRUE(twins.held.SortByColumn(sort.column, sort.ascending));
        EXPECT_EQ(twins.source.fills, 0);
        EXPECT_GE(twins.source.bulkReads, 1);
        EXPECT_LE(twins.source.bulkReads, kColumns - 1);
        twins.ExpectAlike();
        EXPECT_EQ(twins.HeldRows(), 4);
    }
}

// A row's value reads back as it was set, whole numbers kept in place and
// any other value apart, through rows added cell by cell and from a
// source.
TEST(GridSourceRowsTest, RowValuesReadBackAsSet)
{
    // Rows of any value: their cells stay as the grid makes them.
    struct Blank : IGridCellSource
    {
        void FillCell(const CGridModel&, std::int32_t, std::int32_t, CGridCell&) const override {}
    } source;
    CGridModel grid;
    grid.SetCellSource(&source);
    grid.SetColumnCount(2);
    grid.SetRowCount(3);
    const Variant values[] = {Variant(),
                              Variant(std::int32_t(-7)),
                              Variant(std::int32_t(INT32_MAX)),
                              Variant::FromI2(5),
                              Variant::FromI8(std::int64_t(1) << 40),
                              Variant(2.5),
                              Variant("g-1"),
                              Variant::Null()};
    for (const Variant& value : values) {
        SCOPED_TRACE("vt " + std::to_string(value.vt()));
        ASSERT_TRUE(grid.SetRowData(1, value));
        const Variant back = grid.GetRowData(1);
        EXPECT_EQ(back.vt(), value.vt());
        EXPECT_TRUE(VariantEqual(back, value));
        // The same value as a source row's.
        EXPECT_TRUE(grid.AppendSourceRows({value}));
        EXPECT_TRUE(VariantEqual(grid.GetRowData(grid.GetRowCount() - 1), value));
    }
    EXPECT_TRUE(grid.AppendNumberedSourceRows({3, -1}));
    EXPECT_EQ(grid.GetRowData(grid.GetRowCount() - 2).vt(), VT_I4);
    EXPECT_EQ(grid.GetRowData(grid.GetRowCount() - 2).lVal(), 3);
    EXPECT_EQ(grid.GetRowData(grid.GetRowCount() - 1).lVal(), -1);
    EXPECT_FALSE(grid.AppendNumberedSourceRows({}));
}

TEST(GridSourceRowsTest, SourceRowsNeedASourceAndColumns)
{
    CGridModel grid;
    EXPECT_FALSE(grid.AppendSourceRows({Variant(std::int32_t(1))}));
    Source source;
    grid.SetCellSource(&source);
    EXPECT_FALSE(grid.AppendSourceRows({Variant(std::int32_t(1))}));
    grid.SetColumnCount(2);
    EXPECT_FALSE(grid.AppendSourceRows({}));
    EXPECT_TRUE(grid.AppendSourceRows({Variant(std::int32_t(4))}));
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetItemText(0, 1), DataText(4, 1));
    // Columns added later are read from the source too; the row's cells
    // are made when one of them is asked for to be changed.
    grid.SetColumnCount(3);
    EXPECT_EQ(grid.GetItemText(0, 2), DataText(4, 2));
    EXPECT_FALSE(grid.IsRowHeld(0));
    ASSERT_NE(grid.GetCellObject(0, 2), nullptr);
    EXPECT_TRUE(grid.IsRowHeld(0));
    EXPECT_EQ(grid.GetCellObject(0, 2)->m_Text, DataText(4, 2));
}
