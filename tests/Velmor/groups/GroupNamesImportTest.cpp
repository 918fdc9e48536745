// Reading one line of a names file: fixed columns and delimited fields, the
// row and position in one field or two, and what makes a line placeable.
#include "Velmor/groups/GroupNamesImport.h"

#include <gtest/gtest.h>

namespace {

GroupNamesImportSettings Delimited(std::int32_t formGroup)
{
    GroupNamesImportSettings s;
    s.fileType = 1;
    s.delimiter = ',';
    s.formGroup = formGroup;
    s.item.number = 1;
    s.rowAndPosition.number = 2;
    s.row.number = 2;
    s.position.number = 3;
    return s;
}

} // namespace

TEST(GroupNamesImport, RowAndPositionAreTheFirstTwoRunsOfDigits)
{
    const struct
    {
        const char* text;
        std::int32_t row, position;
    } cases[] = {{"3/12", 3, 12}, {"3-12", 3, 12}, {"R3 P12", 3, 12}, {"3 12", 3, 12},
                 {"-3", 3, 0},    {"", 0, 0},      {"x7y", 7, 0}};
    for (const auto& c : cases) {
        std::int32_t row = -1, position = -1;
        ParseRowAndPosition(c.text, row, position);
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(GroupNamesImport, DelimitedLines)
{
    const struct
    {
        const char* line;
        std::int32_t formGroup;
        const char* key;
        std::int32_t row, position;
    } cases[] = {
        {"\"Smith, Anna\",2,3", 2, "Smith, Anna", 2, 3},
        {"S1,R2 P7", 1, "S1", 2, 7},
        {"S1, +4 ,9x", 2, "S1", 4, 9}, // blanks and a sign before the digits
        {"S1,2,", 2, "S1", 2, 0},      // no empty field after a trailing separator
        {"S1,2,3", 0, "S1", 0, 0},     // no format: nothing placeable
    };
    for (const auto& c : cases) {
        const GroupNameImportLine line = ParseGroupNameLine(c.line, Delimited(c.formGroup));
        EXPECT_EQ(line.key, c.key) << c.line;
        EXPECT_EQ(line.row, c.row) << c.line;
        EXPECT_EQ(line.position, c.position) << c.line;
    }
    EXPECT_EQ(GetDelimitedField({"a", "b"}, 0), "");
    EXPECT_EQ(GetDelimitedField({"a", "b"}, 3), "");
    GroupNamesImportSettings tabs = Delimited(2);
    tabs.delimitedTab = true;
    EXPECT_EQ(ParseGroupNameLine("A,B\t1\t2", tabs).key, "A,B");
}

TEST(GroupNamesImport, FixedColumns)
{
    GroupNamesImportSettings s;
    s.fileType = 0;
    s.formGroup = 2;
    s.item = {1, 6, 0};
    s.row = {7, 8, 0};
    s.position = {9, 12, 0};
    GroupNameImportLine line = ParseGroupNameLine("  S42  3  15", s);
    EXPECT_EQ(line.key, "S42");
    EXPECT_EQ(line.row, 3);
    EXPECT_EQ(line.position, 15);
    s.formGroup = 1;
    s.rowAndPosition = {7, 12, 0};
    line = ParseGroupNameLine("  S42  3/15", s);
    EXPECT_EQ(line.row, 3);
    EXPECT_EQ(line.position, 15);
    s.item = {5, 0, 0}; // an empty range
    EXPECT_EQ(ParseGroupNameLine("  S42  3/15", s).key, "");
}

TEST(GroupNamesImport, TheBoundsOfAPlaceableLine)
{
    EXPECT_TRUE(IsPlaceableGroupNameLine({"k", 1, 1}));
    EXPECT_TRUE(IsPlaceableGroupNameLine({"k", 99, 9999}));
    EXPECT_FALSE(IsPlaceableGroupNameLine({"k", 0, 1}));
    EXPECT_FALSE(IsPlaceableGroupNameLine({"k", 100, 1}));
    EXPECT_FALSE(IsPlaceableGroupNameLine({"k", 1, 0}));
    EXPECT_FALSE(IsPlaceableGroupNameLine({"k", 1, 10000}));
}
