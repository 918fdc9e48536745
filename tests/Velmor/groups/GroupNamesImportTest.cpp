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
        {"S1, 4 , 9", 2, "S1", 4, 9}, // blanks around the digits
        {"S1,2,", 2, "S1", 2, 0},     // no empty field after a trailing separator
        {"S1,2,3", 0, "S1", 0, 0},    // no format: nothing placeable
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
    // A set-up separator beyond ASCII parts the UTF-8 line where it stands,
    // not inside another letter that shares its byte.
    GroupNamesImportSettings section = Delimited(2);
    section.delimiter = char(0xA7); // the section sign
    EXPECT_EQ(section.Separator(), "\u00a7");
    const GroupNameImportLine line = ParseGroupNameLine("J\u00f6rg\u00a72\u00a73", section);
    EXPECT_EQ(line.key, "J\u00f6rg");
    EXPECT_EQ(line.row, 2);
    EXPECT_EQ(line.position, 3);
    section.delimiter = char(0x80); // the euro sign in Windows-1252
    EXPECT_EQ(section.Separator(), "\u20ac");
}

// Row and position in fields of their own read whole, as a whole number in
// range: whatever does not is no row or position, and the line says so.
TEST(GroupNamesImport, TwoFieldsReadWhole)
{
    const struct
    {
        const char* row;
        const char* position;
        bool unread;
        std::int32_t readRow, readPosition;
    } cases[] = {
        {"3", "12", false, 3, 12}, {" 99 ", "9999", false, 99, 9999}, {"", "", false, 0, 0},
        {"0", "1", false, 0, 1},   {"12abc", "1", true, 0, 0},        {"1-2", "1", true, 0, 0},
        {"2.5", "1", true, 0, 0},  {"1e3", "1", true, 0, 0},          {"+4", "1", true, 0, 0},
        {"-4", "1", true, 0, 0},   {"100", "1", true, 0, 0},          {"1", "10000", true, 0, 0},
        {"1", "9x", true, 0, 0},   {"1", "99999999999", true, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("S1,") + c.row + "," + c.position + ",end";
        SCOPED_TRACE(line);
        const GroupNameImportLine parsed = ParseGroupNameLine(line, Delimited(2));
        EXPECT_EQ(parsed.unread, c.unread);
        EXPECT_EQ(parsed.row, c.readRow);
        EXPECT_EQ(parsed.position, c.readPosition);
    }
    // The one-field form keeps reading the first two runs of digits.
    const GroupNameImportLine one = ParseGroupNameLine("S1,R12abc P7", Delimited(1));
    EXPECT_FALSE(one.unread);
    EXPECT_EQ(one.row, 12);
    EXPECT_EQ(one.position, 7);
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
