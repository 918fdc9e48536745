#include "Velmor/controls/GridModel.h"

#include "Velmor/controls/GridCellValues.h"
#include "InLocale.h"
#include "TextCollate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <string>
#include <vector>

namespace {

// The notifications the owner received, as "code row,column".
class Log : public IGridNotifySink
{
public:
    LRESULT OnGridNotify(const GridNotifyInfo& info) override
    {
        entries.push_back(std::to_string(info.code) + " " + std::to_string(info.row) + "," +
                          std::to_string(info.column));
        return 0;
    }
    std::vector<std::string> entries;
};

class Grid : public CGridModel
{
public:
    explicit Grid(int rows, int columns, int fixedRows = 1, int fixedColumns = 1)
    {
        SetOwner(&log);
        SetColumnCount(columns);
        SetRowCount(rows);
        SetFixedRowCount(fixedRows);
        SetFixedColumnCount(fixedColumns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                SetItemText(r, c, (std::to_string(r) + "," + std::to_string(c)).c_str());
    }
    // The texts of a column from the first non-fixed row on.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int r = GetFixedRowCount(); r < GetRowCount(true); ++r)
            texts.push_back(GetItemText(r, column));
        return texts;
    }
    void SetColumn(int column, const std::vector<const char*>& texts)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            SetItemText(GetFixedRowCount() + int(i), column, texts[i]);
    }
    void SetKind(int column, std::int32_t kind)
    {
        GridItem item;
        item.mask = GIM_KIND;
        item.kind = kind;
        SetColumnTemplate(column, item);
    }
    Log log;
};

// The rows' places (from 0) ordered as a sort by two text columns compares
// them: the locale's order of the first, then of the second, then places.
std::vector<int> PlacesInOrder(const std::vector<const char*>& first,
                               const std::vector<const char*>& second)
{
    std::vector<int> places(first.size());
    std::iota(places.begin(), places.end(), 0);
    std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
        if (const int order = CollateNoCase(first[std::size_t(a)], first[std::size_t(b)]))
            return order < 0;
        return CollateNoCase(second[std::size_t(a)], second[std::size_t(b)]) < 0;
    });
    return places;
}

} // namespace

TEST(GridModelEditingTest, RowsSortByTheColumnKindThenTheOtherColumnsThenTheirPlace)
{
    struct Case
    {
        std::int32_t kind; // -1: no kind bit in the template
        std::vector<const char*> texts;
        bool ascending;
        std::vector<std::string> sorted;
    };
    const std::vector<Case> cases = {
        {GCK_INTEGER, {"10", "9", ""}, true, {"", "9", "10"}},
        {GCK_INTEGER, {"10", "9", ""}, false, {"10", "9", ""}},
        {GCK_REAL, {"2.5", "-1", "10"}, true, {"-1", "2.5", "10"}},
        {GCK_TEXT, {"b", "B", "a"}, true, {"a", "b", "B"}},  // equal keys keep their order
        {GCK_TEXT, {"b", "B", "a"}, false, {"B", "b", "a"}}, // and are exchanged descending
        {GCK_TEXT, {"Zoe", "Åsa", "adam"}, true, {"adam", "Åsa", "Zoe"}}, // the user's order
        {-1, {"10", "9", "100"}, true, {"10", "100", "9"}}, // no kind: compared as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texts[0]) + " kind " + std::to_string(c.kind));
        Grid grid(4, 3);
        if (c.kind >= 0)
            grid.SetKind(1, c.kind);
        grid.SetColumn(1, c.texts);
        grid.SetColumn(2, {"x", "x", "x"});
        EXPECT_TRUE(grid.SortByColumn(1, c.ascending));
        EXPECT_EQ(grid.Column(1), c.sorted);
    }

    // Amounts in the user's form, -1.00, -2.00 and 0.50.
    InLocale english("en_US");
    auto amount = [](std::int64_t units) {
        return VariantToGridText(Variant::FromCy(CY{units}), GCK_CURRENCY, 0);
    };
    const std::vector<std::string> texts = {amount(-10000), amount(-20000), amount(5000)};
    Grid amounts(4, 2);
    amounts.SetKind(1, GCK_CURRENCY);
    amounts.SetColumn(1, {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()});
    amounts.SortByColumn(1, true);
    EXPECT_EQ(amounts.Column(1), (std::vector<std::string>{texts[1], texts[0], texts[2]}));
}

// Many rows, equal keys ordered by the next column, sorted twice: each row's
// texts go with it through every exchange of the sort.
TEST(GridModelEditingTest, ManyRowsSortByTheirOwnTextsThroughEveryExchange)
{
    constexpr int kRows = 40;
    std::vector<std::string> keys, names;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < kRows; ++i) {
        keys.push_back("k" + std::to_string(i * 7 % 10));
        names.push_back("v" + std::to_string(10 + i * 13 % kRows));
        expected.emplace_back(keys.back(), names.back());
    }
    const auto texts = [](const std::vector<std::string>& column) {
        std::vector<const char*> pointers;
        for (const std::string& text : column)
            pointers.push_back(text.c_str());
        return pointers;
    };
    Grid grid(kRows + 1, 3);
    grid.SetKind(1, GCK_TEXT);
    grid.SetKind(2, GCK_TEXT);
    grid.SetColumn(1, texts(keys));
    grid.SetColumn(2, texts(names));
    EXPECT_TRUE(grid.SortByColumn(1, true));
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<std::string, std::string>> sorted;
    for (std::size_t i = 0; i < grid.Column(1).size(); ++i)
        sorted.emplace_back(grid.Column(1)[i], grid.Column(2)[i]);
    EXPECT_EQ(sorted, expected);

    EXPECT_TRUE(grid.SortByColumn(2, false));
    std::vector<std::string> byName = names;
    std::sort(byName.rbegin(), byName.rend());
    EXPECT_EQ(grid.Column(2), byName);
    for (std::size_t i = 0; i < byName.size(); ++i)
        EXPECT_EQ(
            grid.Column(1)[i],
            keys[std::size_t(std::find(names.begin(), names.end(), byName[i]) - names.begin())]);
}

// Rows level in the sort column (texts equal but for case among them) come
// in the order of the next column, and rows level in both by their places:
// kept ascending, reversed descending, whether the sort column's runs of
// level rows are long or short.
TEST(GridModelEditingTest, LevelRowsGoByTheNextColumnsThenTheirPlacesBothWays)
{
    const std::vector<const char*> firsts = {"b", "B", "a", "A", "c", "b", "a"};
    const std::vector<const char*> seconds = {"x", "X", "y", "x", "Y"};
    constexpr int kRows = 61;
    std::vector<const char*> first, second;
    for (int i = 0; i < kRows; ++i) {
        first.push_back(firsts[std::size_t(i * 5 % 7)]);
        second.push_back(seconds[std::size_t(i * 3 % 5)]);
    }
    const std::vector<int> places = PlacesInOrder(first, second);
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        Grid grid(kRows + 1, 4);
        grid.SetKind(1, GCK_TEXT);
        grid.SetKind(2, GCK_TEXT);
        grid.SetColumn(1, first);
        grid.SetColumn(2, second);
        grid.SetColumn(3, std::vector<const char*>(kRows, "same"));
        EXPECT_TRUE(grid.SortByColumn(1, ascending));
        std::vector<std::string> expected;
        for (const int place : places)
            expected.push_back(std::to_string(place + 1) + ",0");
        if (!ascending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(grid.Column(0), expected);
    }
}

TEST(GridModelEditingTest, SortingNotifiesKeepsTheAppendRowLastAndRefusesAMissingColumn)
{
    Grid grid(4, 3);
    grid.SetAppendRow(true);
    grid.SetColumn(1, {"c", "a", "b"});
    grid.log.entries.clear();
    EXPECT_FALSE(grid.SortByColumn(3, true));
    EXPECT_TRUE(grid.log.entries.empty());

    EXPECT_TRUE(grid.SortByColumn(1, false));
    EXPECT_EQ(grid.Column(1), (std::vector<std::string>{"c", "b", "a", ""}));
    EXPECT_EQ(grid.log.entries.front(), "-130 -1,1");
    EXPECT_EQ(grid.log.entries.back(), "-131 -1,1");
    EXPECT_EQ(grid.GetSortColumn(), 1);
    EXPECT_FALSE(grid.GetSortAscending());
}

TEST(GridModelEditingTest, FlaggedColumnsAreNoFurtherKeysAndChoicesCompareByText)
{
    Grid grid(4, 3);
    grid.SetColumn(1, {"same", "same", "same"});
    grid.SetColumn(2, {"z", "y", "x"});
    grid.SetColumnFlags(2, GCF_NOCOMPARE);
    grid.SortByColumn(1, true);
    EXPECT_EQ(grid.Column(2), (std::vector<std::string>{"z", "y", "x"}));
    grid.SetColumnFlags(2, 0);
    grid.SortByColumn(1, true);
    EXPECT_EQ(grid.Column(2), (std::vector<std::string>{"x", "y", "z"}));

    GridChoiceList choices;
    AppendChoiceItem(choices, Variant(std::int32_t(1)), "pear");
    AppendChoiceItem(choices, Variant(std::int32_t(2)), "apple");
    Grid chosen(3, 2);
    chosen.SetKind(1, GCK_CHOICE);
    chosen.SetColumnChoices(1, choices);
    chosen.SetItemValue(1, 1, Variant(std::int32_t(1)));
    chosen.SetItemValue(2, 1, Variant(std::int32_t(2)));
    chosen.SetRowData(1, Variant(std::int32_t(1)));
    chosen.SortByColumn(1, true);
    EXPECT_EQ(chosen.GetItemValue(1, 1).lVal(), 2);
    EXPECT_EQ(chosen.GetRowData(2).lVal(), 1); // the row record went with its row
}

TEST(GridModelEditingTest, SwappedRowsTakeTheirFocusSelectionAndRecords)
{
    Grid grid(5, 3);
    grid.SetRowHeight(1, 11);
    grid.SetFocusCell(1, 2);
    grid.SetSelectedRange(GridCellRange{1, 1, 1, 2});
    grid.SetRowSelected(1, true);
    grid.SwapRows(1, 3);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{3, 2}));
    EXPECT_TRUE(grid.GetItemState(3, 2) & GCS_FOCUSED);
    EXPECT_EQ(grid.GetSelectedCells(), (std::set<GridCellRef>{{3, 1}, {3, 2}}));
    EXPECT_TRUE(grid.GetItemState(3, 1) & GCS_SELECTED);
    EXPECT_EQ(grid.GetSelectedRows(), (std::set<std::int32_t>{3}));
    EXPECT_EQ(grid.GetRowHeight(3), 11);
    EXPECT_EQ(grid.GetItemText(3, 1), "1,1");
    EXPECT_EQ(grid.GetItemText(1, 1), "3,1");
}

TEST(GridModelEditingTest, TheSelectionIsCopiedAsLinesOfTabbedFields)
{
    Grid grid(4, 4);
    EXPECT_FALSE(grid.GetSelectionText().has_value());
    grid.SetItemText(2, 3, "");
    grid.SetItemState(1, 1, GCS_SELECTED);
    grid.SetItemState(1, 3, GCS_SELECTED);
    grid.SetItemState(2, 3, GCS_SELECTED);
    EXPECT_EQ(grid.GetSelectionText(), "1,1\t\t1,3\n\t\t ");
}

// Text with a tab or a line feed is split there only, as spreadsheets write
// it: a comma stays in its value and an empty field empties its cell. Text
// with neither is split at commas.
TEST(GridModelEditingTest, PastedTextSplitsAtTabsAndLinesOrElseAtCommas)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> row2; // columns 1 to 3 of row 2 after the paste
        std::vector<std::string> row3;
    };
    const std::vector<Case> cases = {
        {"a,b\tc", {"a,b", "c", "2,3"}, {"3,1", "3,2", "3,3"}},
        {"a\t\tb", {"a", "", "b"}, {"3,1", "3,2", "3,3"}},
        {"Fox, Jr.\tFinn", {"Fox, Jr.", "Finn", "2,3"}, {"3,1", "3,2", "3,3"}},
        {"a, b,,c", {"a", "b", "c"}, {"3,1", "3,2", "3,3"}},
        {"x\r\ny\r\n", {"x", "2,2", "2,3"}, {"y", "3,2", "3,3"}},
        {"\t\r\n\tq", {"", "", "2,3"}, {"", "q", "3,3"}},
        {" p , q \n\nr", {"p , q", "2,2", "2,3"}, {"", "3,2", "3,3"}}, // a blank line empties
        {"1\t2\t3\t4\t5", {"1", "2", "3"}, {"3,1", "3,2", "3,3"}},     // beyond the grid: dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Grid grid(4, 4);
        EXPECT_TRUE(grid.PasteText(2, 1, c.text));
        for (int column = 1; column <= 3; ++column) {
            EXPECT_EQ(grid.GetItemText(2, column), c.row2[std::size_t(column - 1)]);
            EXPECT_EQ(grid.GetItemText(3, column), c.row3[std::size_t(column - 1)]);
        }
    }
}

// Read-only cells are passed over wherever the block lands, the first one
// too; a paste is refused only when no cell took a field.
TEST(GridModelEditingTest, PastesSkipReadOnlyCellsAndFailOnlyWhenNothingLands)
{
    Grid grid(4, 4);
    grid.SetItemReadOnly(2, 2, true);
    grid.SetItemState(2, 1, GCS_SELECTED);
    grid.log.entries.clear();
    EXPECT_TRUE(grid.PasteText(2, 1, "a\tb\tc"));
    EXPECT_EQ(grid.GetItemText(2, 2), "2,2");
    EXPECT_EQ(grid.GetItemText(2, 3), "c");
    EXPECT_EQ(grid.log.entries,
              (std::vector<std::string>{"-105 2,1", "-106 2,1", "-105 2,3", "-106 2,3"}));
    EXPECT_TRUE(grid.GetModified(2, 3));
    EXPECT_FALSE(grid.GetItemState(2, 1) & GCS_SELECTED);

    EXPECT_TRUE(grid.PasteText(2, 2, "y\tz"));
    EXPECT_EQ(grid.GetItemText(2, 2), "2,2");
    EXPECT_EQ(grid.GetItemText(2, 3), "z");
    EXPECT_TRUE(grid.PasteBlock(2, 2, GridTextBlock{{"y", "w"}}));
    EXPECT_EQ(grid.GetItemText(2, 3), "w");
    EXPECT_FALSE(grid.PasteBlock(2, 2, GridTextBlock{{"y", std::nullopt}}));
    for (const char* text : {"z", ""})
        EXPECT_FALSE(grid.PasteText(2, 2, text)) << text;
    EXPECT_FALSE(grid.PasteText(9, 1, "z"));
    grid.SetEditable(false);
    EXPECT_FALSE(grid.PasteText(1, 1, "z"));
    EXPECT_EQ(grid.GetItemText(1, 1), "1,1");
}

// A date or amount cell keeps its value when the text pasted over it is not
// one; the text it can read, or an empty one, replaces it.
TEST(GridModelEditingTest, PastesKeepADateOrAmountForTextThatIsNone)
{
    Grid grid(3, 4);
    grid.SetItemKind(1, 1, GCK_DATE);
    grid.SetItemKind(1, 2, GCK_CURRENCY);
    grid.SetItemText(1, 1, "2013-05-04");
    grid.SetItemText(1, 2, "12");
    const Variant date = grid.GetItemValue(1, 1);
    const Variant amount = grid.GetItemValue(1, 2);
    ASSERT_EQ(date.vt(), VT_DATE);
    ASSERT_EQ(amount.vt(), VT_CY);

    EXPECT_FALSE(grid.PasteText(1, 1, "nonsense\tnone"));
    EXPECT_EQ(grid.GetItemText(1, 1), "2013-05-04");
    EXPECT_TRUE(GridVariantEqual(grid.GetItemValue(1, 1), date));
    EXPECT_TRUE(GridVariantEqual(grid.GetItemValue(1, 2), amount));

    EXPECT_TRUE(grid.PasteText(1, 1, "2014-06-07\tnone\tx"));
    EXPECT_EQ(grid.GetItemValue(1, 1).vt(), VT_DATE);
    EXPECT_FALSE(GridVariantEqual(grid.GetItemValue(1, 1), date));
    EXPECT_TRUE(GridVariantEqual(grid.GetItemValue(1, 2), amount));
    EXPECT_EQ(grid.GetItemText(1, 3), "x");

    EXPECT_TRUE(grid.PasteText(1, 1, "\t"));
    EXPECT_EQ(grid.GetItemValue(1, 1).vt(), VT_EMPTY);
    EXPECT_EQ(grid.GetItemValue(1, 2).vt(), VT_EMPTY);
}

// Every field goes into its cell as typing could enter it, from the grid's
// own block as from plain text: a control character is left out, a TAB, a
// line break and the pilcrow become a blank where the cell takes no line
// breaks and a line break where it does. A whole-number or real cell keeps
// its value for text that does not read whole as a number, and the paste
// tells it; a field of nothing typeable leaves its cell as it was.
TEST(GridModelEditingTest, PastesTakeEachFieldAsTypingCouldEnterIt)
{
    const std::string pilcrow(kGridStoredLineBreak);
    const struct
    {
        const char* name;
        std::int32_t kind;
        std::string field;
        std::string text; // the cell's text after the paste; "=" for as it was
        bool refused;
    } cases[] = {
        {"a bell", GCK_TEXT, "CC1\x07X", "CC1X", false},
        {"controls of both sets", GCK_TEXTVALUE,
         "a\x1B"
         "b\x7F\xC2\x85"
         "c",
         "abc", false},
        {"a TAB", GCK_TEXT, "a\tb", "a b", false},
        {"line breaks", GCK_TEXT, "a\r\nb\nc\rd", "a b c d", false},
        {"line breaks where lines break", GCK_TEXTVALUE, "a\r\nb\nc", "a\rb\rc", false},
        {"the pilcrow", GCK_TEXT, "a" + pilcrow + "b", "a b", false},
        {"the pilcrow where lines break", GCK_TEXTVALUE, "a" + pilcrow + "b", "a\rb", false},
        {"only controls", GCK_TEXT, "\x07\x01", "=", false},
        {"letters as a whole number", GCK_INTEGER, "abc", "=", true},
        {"n/a as a whole number", GCK_INTEGER, "n/a", "=", true},
        {"a number and letters", GCK_INTEGER, "12abc", "=", true},
        {"a range", GCK_INTEGER, "1-2", "=", true},
        {"a real as a whole number", GCK_INTEGER, "1.5", "=", true},
        {"a sign alone", GCK_INTEGER, "-", "=", true},
        {"a whole number in blanks", GCK_INTEGER, " +12 ", "+12", false},
        {"a negative number", GCK_INTEGER, "-3", "-3", false},
        {"a whole number beyond 32 bits", GCK_INTEGER, "99999999999", "=", true},
        {"the largest whole number", GCK_INTEGER, "2147483647", "2147483647", false},
        {"a whole number in no-break spaces", GCK_INTEGER, "\u00A042\u202F", "42", false},
        {"a real", GCK_REAL, "-2.50", "-2.50", false},
        {"a point first", GCK_REAL, ".5", ".5", false},
        {"a decimal comma", GCK_REAL, "1,5", "=", true},
        {"an exponent", GCK_REAL, "1e3", "=", true},
        {"letters as a real", GCK_REAL, "abc", "=", true},
        {"nothing", GCK_INTEGER, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(3, 3);
        grid.SetItemKind(1, 1, c.kind, 2);
        grid.SetItemText(1, 1, "7");
        const std::string before = grid.GetItemText(1, 1);
        const Variant value = grid.GetItemValue(1, 1);
        GridPasteReport report;
        grid.PasteBlock(1, 1, GridTextBlock{{c.field, "next"}}, &report);
        EXPECT_EQ(grid.GetItemText(1, 1), c.text == "=" ? before : c.text);
        if (c.text == "=")
            EXPECT_TRUE(GridVariantEqual(grid.GetItemValue(1, 1), value));
        EXPECT_EQ(report.refused, c.refused);
        EXPECT_EQ(grid.GetItemText(1, 2), "next");
        EXPECT_EQ(report.rows, std::vector<std::int32_t>{1});
    }

    // Plain text the same way: the fields are trimmed first.
    Grid grid(3, 4);
    grid.SetItemKind(1, 2, GCK_INTEGER);
    grid.SetItemText(1, 2, "42");
    EXPECT_TRUE(grid.PasteText(1, 1, "CC1\x07X\t12abc\tok"));
    EXPECT_EQ(grid.GetItemText(1, 1), "CC1X");
    EXPECT_EQ(grid.GetItemValue(1, 2).lVal(), 42);
    EXPECT_EQ(grid.GetItemText(1, 3), "ok");
    EXPECT_TRUE(grid.PasteText(1, 2, " 8 "));
    EXPECT_EQ(grid.GetItemValue(1, 2).lVal(), 8);
}

// The report of a paste tells the row each line went to: none for a line
// beyond the grid or one that left the append row as it was.
TEST(GridModelEditingTest, APasteTellsTheRowEachLineWentTo)
{
    Grid grid(4, 3);
    GridPasteReport report;
    EXPECT_TRUE(grid.PasteBlock(2, 1, GridTextBlock{{"a"}, {"b"}, {"c"}}, &report));
    EXPECT_EQ(report.rows, (std::vector<std::int32_t>{2, 3, -1}));
    grid.SetAppendRow(true);
    EXPECT_TRUE(grid.PasteBlock(3, 1, GridTextBlock{{"d"}, {std::nullopt}, {"e"}}, &report));
    EXPECT_EQ(report.rows, (std::vector<std::int32_t>{3, -1, 4}));
    EXPECT_FALSE(report.refused);
}

// The block of a copy puts back what was copied: commas and empty cells
// exactly, a TAB or line break in a cell as typing could enter it; it leaves
// the cells the copy did not take.
TEST(GridModelEditingTest, ACopiedBlockPastesBackExactly)
{
    Grid from(4, 4);
    EXPECT_FALSE(from.GetSelectionBlock().has_value());
    from.SetItemText(1, 1, "Fox, Jr.");
    from.SetItemText(1, 2, "");
    from.SetItemText(1, 3, "a\tb\nc");
    for (const GridCellRef cell : {GridCellRef{1, 1}, {1, 2}, {1, 3}, {2, 1}})
        from.SetItemState(cell.row, cell.column, GCS_SELECTED);
    const std::optional<GridTextBlock> block = from.GetSelectionBlock();
    ASSERT_TRUE(block.has_value());

    Grid to(4, 4);
    EXPECT_TRUE(to.PasteBlock(2, 1, *block));
    EXPECT_EQ(to.GetItemText(2, 1), "Fox, Jr.");
    EXPECT_EQ(to.GetItemText(2, 2), "");
    EXPECT_EQ(to.GetItemText(2, 3), "a b c");
    EXPECT_EQ(to.GetItemText(3, 1), "2,1");
    EXPECT_EQ(to.GetItemText(3, 2), "3,2"); // not copied: left as it was
    EXPECT_EQ(to.GetItemText(3, 3), "3,3");
}

TEST(GridModelEditingTest, CutEmptiesOnlyEditableSelectedCells)
{
    Grid grid(3, 3);
    grid.SetSelectedRange(GridCellRange{1, 1, 1, 2});
    grid.SetItemReadOnly(1, 2, true);
    grid.SetEditable(false);
    grid.log.entries.clear();
    grid.CutSelectedText();
    EXPECT_TRUE(grid.log.entries.empty());
    EXPECT_EQ(grid.GetItemText(1, 1), "1,1");

    grid.SetEditable(true);
    grid.CutSelectedText();
    EXPECT_EQ(grid.GetItemText(1, 1), "");
    EXPECT_EQ(grid.GetItemText(1, 2), "1,2");
    EXPECT_TRUE(grid.GetModified(1, 1));
    EXPECT_EQ(grid.log.entries, (std::vector<std::string>{"-105 1,1", "-106 1,1"}));
}

// Whether cut and copy have anything is told without gathering the cells,
// and agrees with the cells they would take.
TEST(GridModelEditingTest, HasClipboardCellsAgreesWithTheCellsTaken)
{
    const struct
    {
        const char* name;
        bool list;
        std::int32_t fixedRows, fixedColumns, row;
        bool cell;
        bool expected;
    } cases[] = {
        {"nothing chosen", false, 0, 0, -1, false, false},
        {"a row outside a list", false, 0, 0, 1, false, false},
        {"a cell", false, 0, 0, -1, true, true},
        {"a cell in a list", true, 0, 0, -1, true, true},
        {"a list without rows chosen", true, 0, 0, -1, false, false},
        {"a row of a list", true, 0, 1, 2, false, true},
        {"a fixed row of a list", true, 1, 0, 0, false, false},
        {"a list of fixed columns only", true, 0, 3, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(4, 3);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedColumns);
        grid.SetListMode(c.list);
        if (c.row >= 0)
            grid.SetRowSelected(c.row, true);
        if (c.cell)
            grid.SetItemState(3, 2, GCS_SELECTED);
        EXPECT_EQ(grid.HasClipboardCells(), c.expected);
        EXPECT_EQ(!grid.GetClipboardCells().empty(), c.expected);
    }
}

// A list selects rows, not cells: cut and copy take the selected rows'
// cells, and a cut cell loses the value it shows with its text.
TEST(GridModelEditingTest, CutAndCopyInAListTakeTheSelectedRows)
{
    Grid grid(4, 3);
    grid.SetFixedColumnCount(1);
    grid.SetListMode(true);
    grid.SetItemKind(2, 2, GCK_TEXTVALUE, 0);
    grid.SetItemText(2, 2, "Zeller");
    EXPECT_FALSE(grid.GetSelectionText().has_value());
    grid.SetRowSelected(1, true);
    grid.SetRowSelected(2, true);
    EXPECT_EQ(grid.GetSelectionText(), "1,1\t1,2\n2,1\tZeller");
    grid.log.entries.clear();
    grid.CutSelectedText();
    EXPECT_EQ(grid.GetItemText(2, 2), "");
    EXPECT_TRUE(grid.GetItemValue(2, 2).IsEmpty());
    EXPECT_EQ(grid.log.entries.size(), 8u);   // four cells, each around its change
    EXPECT_EQ(grid.GetItemText(1, 0), "1,0"); // the fixed column stays
}

TEST(GridModelEditingTest, RowSpansInListModeNotifyAroundAChange)
{
    Grid grid(6, 3);
    grid.SetListMode(true);
    grid.SetSelectionAnchor(GridCellRef{2, 1});
    grid.SelectRowSpan(4, 1, false);
    EXPECT_EQ(grid.GetSelectedRows(), (std::set<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(grid.log.entries, (std::vector<std::string>{"-123 4,-1", "-126 -1,-1", "-124 4,-1"}));

    grid.SetSingleSelection(true);
    grid.SelectRowSpan(3, 1, true);
    grid.log.entries.clear();
    grid.SelectRowSpan(3, 1, true);
    EXPECT_TRUE(grid.log.entries.empty());
    EXPECT_EQ(grid.GetSelectedRowSpan(), (GridCellRange{3, -1, 3, -1}));
}

TEST(GridModelEditingTest, EditCommitsMarkOnlyRealChanges)
{
    Grid grid(3, 3);
    grid.OnEndEditCell(1, 1, "1,1");
    EXPECT_FALSE(grid.GetModified());
    grid.OnEndEditCell(1, 1, "new");
    EXPECT_TRUE(grid.GetModified(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), "new");
    grid.SetItemValue(1, 2, Variant(std::int32_t(4)));
    grid.OnEndEditCellValue(1, 2, Variant(std::int32_t(4)));
    EXPECT_FALSE(grid.GetModified(1, 2));
    grid.OnEndEditCellValue(1, 2, Variant(std::int32_t(5)));
    EXPECT_TRUE(grid.GetModified(1, 2));
}

// Names in plain ASCII and others side by side, in the sort column and in
// the column that orders the rows level in it: the rows come in the locale's
// order of their names whether a name is keyed by its plain characters or by
// the collator, and whatever the two meet with.
TEST(GridModelEditingTest, MixedNamesSortInTheLocalesOrderInEitherColumn)
{
    const std::vector<const char*> names = {
        "Surname10", "surname9", "Surname1", "Émond",   "Emond",  "emond",      "Zoë",
        "Zoe",       "zoe",      "Åström",   "Aase",    "Astrom", "Ivan",       "Иван",
        "O'Brien",   "OBrien",   "Müller",   "Mueller", "muller", "de la Cruz", "DeLaCruz",
        "",          "Ægir",     "Aegir",    "Øster",   "Oster",  "Ångström",   "angstrom",
        "10",        "9",        "a-b",      "ab",      "a b",    "straße",     "strasse"};
    const auto n = int(names.size());
    // Names in the first column, few levels in the second: sorted by the
    // second, rows level in it are ordered by their names.
    std::vector<const char*> levels;
    for (int i = 0; i < n; ++i)
        levels.push_back(i % 3 == 0 ? "B" : "a");
    for (const char* where : {"en_US", "C", "sv_SE", "de_DE"}) {
        InLocale in(where);
        for (const int sortColumn : {1, 2}) {
            const auto& first = sortColumn == 1 ? names : levels;
            const auto& second = sortColumn == 1 ? levels : names;
            const std::vector<int> places = PlacesInOrder(first, second);
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(std::string(where) + (sortColumn == 1 ? " names" : " levels") +
                             (ascending ? " ascending" : " descending"));
                Grid grid(n + 1, 3);
                grid.SetColumn(1, names);
                grid.SetColumn(2, levels);
                EXPECT_TRUE(grid.SortByColumn(sortColumn, ascending));
                std::vector<std::string> expected;
                for (const int place : places)
                    expected.push_back(names[std::size_t(place)]);
                if (!ascending)
                    std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(grid.Column(1), expected);
            }
        }
    }
}
