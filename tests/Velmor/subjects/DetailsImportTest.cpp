/*
 * Covers the steps from a line of an imported list to stored details: parting it into columns by
 * delimiter or fixed positions, reading a row and position, and merging values and a label under a
 * chosen rule. A further group asks whether lines are parted by another separator than the one set
 * up, first for single lines and then for the file. Values and Texts let value sets be written and
 * compared as plain pairs.
 */
#include "Velmor/subjects/DetailsImport.h"

#include "SeparatedFiles.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(DetailsImport, RowAndPositionFromOneText)
{
    struct Case
    {
        const char* text;
        std::int32_t row, position;
    };
    // Letters, a dash or a blank may part the numbers. A missing number is 0, and one too large
    // for 32 bits is held at 2147483647 while the position after it is still read.
    for (const Case c :
         {Case{"3-12", 3, 12}, Case{"R3P12", 3, 12}, Case{"3 12", 3, 12}, Case{"7", 7, 0},
          Case{"", 0, 0}, Case{"row", 0, 0}, Case{"99999999999 2", 2147483647, 2}}) {
        const RowAndPosition r = ParseRowAndPosition(c.text);
        EXPECT_EQ(r.row, c.row) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
    }
}

// A null text stores an empty value, which differs from an empty text and from a missing id; the
// merge cases use all three.
DetailValues Values(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    DetailValues values;
    for (const auto& [id, text] : pairs)
        values.SetValue(id, text ? Variant::FromString(text) : Variant());
    return values;
}

// The values as texts, "<empty>" for an empty value.
std::map<std::string, std::string> Texts(const DetailValues& values)
{
    std::map<std::string, std::string> texts;
    for (const auto& [id, value] : values.GetMap())
        texts[id] = value.vt() == VT_BSTR ? value.ToVariant().bstrVal().ToUtf8() : "<empty>";
    return texts;
}

TEST(DetailsImport, EachDifferentRuleMergesValuesAndLabel)
{
    DetailFieldTable fields;
    for (const char* id : {"{A}", "{B}", "{C}"}) {
        DetailField field;
        field.id = id;
        // id[1] is the letter inside the braces, so {A} is named FieldA.
        field.name = std::string("Field") + id[1];
        fields.Add(field);
    }
    const DetailValues stored = Values({{"{A}", "a"}, {"{B}", ""}});
    const DetailValues imported = Values({{"{A}", "x"}, {"{B}", "y"}, {"{C}", nullptr}});
    struct Case
    {
        ImportDifferent rule;
        bool changed;
        DetailValues result;
    };
    // LeaveExisting changes nothing because there are values already. ReplaceAll takes the import
    // as it is, with C's empty value. FillBlanks keeps a and puts y into the blank B; Update also
    // lets x replace a. Neither of these two adds C, since its imported value is empty.
    for (const Case& c :
         {Case{ImportDifferent::LeaveExisting, false, stored},
          Case{ImportDifferent::ReplaceAll, true, imported},
          Case{ImportDifferent::FillBlanks, true, Values({{"{A}", "a"}, {"{B}", "y"}})},
          Case{ImportDifferent::Update, true, Values({{"{A}", "x"}, {"{B}", "y"}})}}) {
        DetailValues values = stored;
        EXPECT_EQ(MergeImportedValues(fields, values, imported, c.rule), c.changed);
        EXPECT_EQ(Texts(values), Texts(c.result)) << static_cast<int>(c.rule);
    }
    // A subject without values takes all under "Leave existing details".
    DetailValues empty;
    EXPECT_TRUE(MergeImportedValues(fields, empty, imported, ImportDifferent::LeaveExisting));
    EXPECT_EQ(Texts(empty), Texts(imported));

    struct LabelCase
    {
        ImportDifferent rule;
        const char* stored;
        const char* imported;
        const char* result;
    };
    // LeaveExisting still fills an empty label. ReplaceAll lets an empty import erase the label,
    // where Update keeps the old one.
    for (const LabelCase& c : {LabelCase{ImportDifferent::LeaveExisting, "", "new", "new"},
                               LabelCase{ImportDifferent::LeaveExisting, "old", "new", "old"},
                               LabelCase{ImportDifferent::ReplaceAll, "old", "", ""},
                               LabelCase{ImportDifferent::FillBlanks, "", "", ""},
                               LabelCase{ImportDifferent::FillBlanks, "old", "new", "old"},
                               LabelCase{ImportDifferent::Update, "old", "", "old"},
                               LabelCase{ImportDifferent::Update, "old", "new", "new"}}) {
        std::string label = c.stored;
        // The result tells whether the label changed, so FillBlanks with two empty texts gives
        // false. The std::string makes this compare texts, not pointers.
        EXPECT_EQ(MergeImportedLabel(label, c.imported, c.rule), std::string(c.stored) != c.result);
        EXPECT_EQ(label, c.result);
    }
}

TEST(DetailsImport, DelimitedAndFixedColumns)
{
    using Columns = std::vector<std::string>;
    struct Case
    {
        const char* line;
        const char* delimiter;
        Columns columns;
    };
    // A doubled quote inside quotes stands for one, and a quote left open takes the rest of the
    // line. Blanks around a column stay.
    for (const Case& c :
         {Case{"a,\"b,c\",d", ",", {"a", "b,c", "d"}},
          Case{"\"say \"\"hi\"\"\",x", ",", {"say \"hi\"", "x"}},
          // A delimiter at the end leaves an empty last column.
          Case{"a\t b \t", "\t", {"a", " b ", ""}}, Case{"a,,c,", ",", {"a", "", "c", ""}},
          Case{"\"x,y\",", ",", {"x,y", ""}}, Case{"a", ",", {"a"}},
          Case{"\"open,end", ",", {"open,end"}},
          // A delimiter of two bytes is matched whole, never one of its bytes.
          Case{"M\u00FCller\u00A7\"x\u00A7y\"\u00A7\u00C9t\u00E9\u00A7",
               "\u00A7",
               {"M\u00FCller", "x\u00A7y", "\u00C9t\u00E9", ""}},
          Case{"1\u20AC2", "\u20AC", {"1", "2"}}}) {
        EXPECT_EQ(SplitDelimitedLine(c.line, c.delimiter), c.columns) << c.line;
        EXPECT_EQ(DelimitedColumnCount(c.line, c.delimiter), c.columns.size()) << c.line;
    }
    const Columns columns{"a", "b"};
    // Column numbers start at 1; an unset reference and a number past the last column both give an
    // empty text.
    EXPECT_EQ(DelimitedColumnText(columns, {0, 0, 2}), "b");
    EXPECT_EQ(DelimitedColumnText(columns, {0, 0, 3}), "");
    EXPECT_EQ(DelimitedColumnText(columns, {}), "");

    const std::string line = "Smith     Ann   7";
    // Positions start at 1 and include both ends. Smith fills 1 to 5 of 1 to 10 and the blanks
    // after it are dropped; blanks in front go too, as 15 to 40 covers two blanks and the 7 at
    // position 17.
    EXPECT_EQ(FixedColumnText(line, {1, 10, 0}), "Smith");
    EXPECT_EQ(FixedColumnText(line, {11, 16, 0}), "Ann");
    EXPECT_EQ(FixedColumnText(line, {17, 17, 0}), "7"); // one character
    EXPECT_EQ(FixedColumnText(line, {15, 40, 0}), "7"); // clipped
    EXPECT_EQ(FixedColumnText(line, {5, 4, 0}), "");
    EXPECT_EQ(FixedColumnText(line, {0, 0, 0}), "");

    // Positions count characters: a letter of two or three bytes is one.
    const std::string wide = "0001M\u00FCllerfeldJ\u00FCrgen    7A\u20AC";
    EXPECT_EQ(FixedColumnText(wide, {5, 14, 0}), "M\u00FCllerfeld");
    EXPECT_EQ(FixedColumnText(wide, {15, 24, 0}), "J\u00FCrgen");
    EXPECT_EQ(FixedColumnText(wide, {25, 26, 0}), "7A");
    EXPECT_EQ(FixedColumnText(wide, {26, 40, 0}), "A\u20AC");
    EXPECT_EQ(FixedColumnText(wide, {27, 27, 0}), "\u20AC");
}

// Which lines another separator parts: good files come in as they are set up
// (nothing for the file, nothing for any line); in a bad one each line is
// named with the separator that parts it, and the file with the one that
// parts most of its lines when they are more than half.
TEST(DetailsImport, LinesPartedByAnotherSeparator)
{
    struct Case
    {
        const char* name;
        const char* setUp;
        std::size_t columns;
        std::vector<std::string> lines;
        std::vector<std::string> lineSeparators; // empty: none for any line
        std::string fileSeparator;
    };
    // Enough columns do not settle it. In Mueller;Anna;Hauptstr. 5, Berlin the comma gives the two
    // columns needed, yet the semicolon gives three and is named. In Lee,Cy,a;b;c both give three,
    // and the comma that was set up stays. Under TAB, Smith,Ann names the comma but Smith, Ann
    // with a blank after it names nothing.
    const Case cases[] = {
        // Good files.
        {"TAB, last column empty", "\t", 2, {"Smith, Ann\t", "Lee, Cy\t"}, {}, ""},
        {"TAB, one line without its last column", "\t", 2, {"Smith, Ann"}, {}, ""},
        {"TAB, commas in names and addresses",
         "\t",
         4,
         {"Smith, Jr.\tAnn\tHauptstr. 5, Berlin, DE\t7C", "Lee\tCy\t1, Main St, Leeds\t7C",
          "Kim,Di\tDo\t2,3\t7D"},
         {},
         ""},
        {"comma, quoted fields",
         ",",
         4,
         {"\"Smith;Ann\",Jo,1,7C", "Lee,\"Cy;Di;Ed\",2,7C"},
         {},
         ""},
        {"comma, semicolons in text",
         ",",
         3,
         {"Smith,Ann,see; file", "Lee,Cy,a;b;c", "Kim,Di;Do,3"},
         {},
         ""},
        {"comma, a header line", ",", 3, {"Last,First,Class", "Smith,Ann,7C"}, {}, ""},
        {"comma, short last columns", ",", 4, {"Smith,Ann", "Lee,Cy,3", "Kim"}, {}, ""},
        {"comma, numbers only", ",", 3, {"1001,1,2", "1002,2,1"}, {}, ""},
        {"comma, typed with blanks", ",", 3, {"Smith, Ann, 7C"}, {}, ""},
        {"semicolon, decimal commas", ";", 3, {"Smith;Ann;1,75", "Lee;Cy;1,80"}, {}, ""},
        // Bad files.
        {"comma, a semicolon line with a comma in its address",
         ",",
         2,
         {"Mueller;Anna;Hauptstr. 5, Berlin"},
         {";"},
         ";"},
        {"comma, one semicolon line among comma lines",
         ",",
         3,
         {"7A,Ann,Smith", "7B,Bo,Lee", "7C,Cy,Kim", "7C;Gi;Ho"},
         {"", "", "", ";"},
         ""},
        {"comma, a semicolon file with a decimal comma in every line",
         ",",
         2,
         {"Smith;Ann;1,75", "Lee;Cy;1,80"},
         {";", ";"},
         ";"},
        {"TAB, a comma file", "\t", 2, {"Smith,Ann", "Lee,Cy"}, {",", ","}, ","},
        {"comma, a TAB file with commas in names",
         ",",
         2,
         {"Smith, Jr.\tAnn", "Lee\tCy"},
         {"\t", "\t"},
         "\t"},
        {"comma, one column of a semicolon file", ",", 1, {"Mueller;Anna", "Lee"}, {";", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One semicolon line of four does not decide the file, nor does one of two, which is
        // exactly half; two of two do.
        EXPECT_EQ(SeparatorOfLines(c.lines, c.setUp, c.columns), c.fileSeparator);
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(OtherSeparatorOfLine(c.lines[i], c.setUp, c.columns),
                      c.lineSeparators.empty() ? "" : c.lineSeparators[i])
                << c.lines[i];
    }
}

// The separator each line of the good and bad files is parted by, and the
// one a file is refused for.
TEST(DetailsImport, EachLineIsPartedByTheSeparatorThatReadsIt)
{
    // Lines and expected answers come from the shared test support. An empty parting list means
    // that no line of the file names another separator.
    for (const testsupport::SeparatedFile& file : testsupport::SeparatedFiles()) {
        SCOPED_TRACE(file.name);
        const auto columns = std::size_t(file.columns);
        EXPECT_EQ(SeparatorOfLines(file.lines, file.setUp, columns),
                  testsupport::SeparatorOfFile(file));
        for (std::size_t i = 0; i < file.lines.size(); ++i)
            EXPECT_EQ(OtherSeparatorOfLine(file.lines[i], file.setUp, columns),
                      file.parting.empty() ? "" : file.parting[i])
                << file.lines[i];
    }
}

} // namespace
