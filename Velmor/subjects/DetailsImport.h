#pragma once
// The pieces of the subjects text import that decide values: the row and
// position of a group placement, and how imported details merge into a
// subject's.
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the import does with subjects that exist already ("Different").
enum class ImportDifferent : std::int32_t
{
    LeaveExisting = 0,
    ReplaceAll = 1,
    FillBlanks = 2, // the default
    Update = 3,
};

struct RowAndPosition
{
    std::int32_t row = 0;
    std::int32_t position = 0;
};

// The first run of decimal digits is the row, the next run the position; a
// missing run gives 0 ("3-12", "R3P12" and "3 12" give 3 and 12).
RowAndPosition ParseRowAndPosition(std::string_view text);

// A row or a position given in a field of its own: the field, blanks around
// it aside, read whole as a whole number from 0 to max, an empty field as 0.
// Nothing for a sign, a fraction, a number beyond max or any other text.
std::optional<std::int32_t> ReadPlaceNumber(std::string_view text, std::int32_t max);

// A line of a text file and its number in the file, counted from 1.
struct NumberedLine
{
    std::int64_t number = 0;
    std::string text;
};
// The lines as a message lists them, "Line 3: Kim,Di,1-2" one a line; a long
// list ends with how many more lines there are.
std::string ListedLines(const std::vector<NumberedLine>& lines);

// The common separator (a TAB, a semicolon or a comma) that parts the line
// instead of the one set up; empty when there is none. Each separator is
// weighed by the columns it makes of the whole line, walked as the import
// splits it (a column that begins with a double quote runs to the quote
// before the separator). The one set up parts the line wherever the import
// would, a blank after it or not, but a comma between two digits is a
// decimal comma and parts nothing; another parts only where it cannot be
// text: a comma or a semicolon followed by a blank is punctuation. Another
// separator reads the line when it makes every column the set-up reads (at
// least two). Of the one set up and those that read the line, a TAB that
// reads it wins (a TAB is never text), else the one that makes the most
// columns; on a tie the one set up, then a semicolon before a comma.
std::string OtherSeparatorOfLine(std::string_view line, std::string_view setUp,
                                 std::size_t columns);
// The other separator that parts most of the lines (more than half), the
// one that parts the most of them; empty when the lines parted by another
// are no more than half.
std::string SeparatorOfLines(const std::vector<std::string>& lines, std::string_view setUp,
                             std::size_t columns);
// The lines that another separator parts, skipped by a run that went on, as
// its end message names them: how many, the file, the separator set up and
// the lines.
std::string OtherSeparatorLinesText(const std::vector<NumberedLine>& lines, const std::string& path,
                                    std::string_view setUp);
// A separator as a message names it: "a comma (,)", "a semicolon (;)",
// "a TAB", or any other character in quotes.
std::string SeparatorName(std::string_view separator);

// Merges the imported values into existing by the rule; true when it replaced
// the values or set at least one.
bool MergeImportedValues(const DetailFieldTable& fields, DetailValues& existing,
                         const DetailValues& imported, ImportDifferent rule);
// Decides the label by the rule; true when it took the imported label and
// that differs from the one stored.
bool MergeImportedLabel(std::string& existing, const std::string& imported, ImportDifferent rule);

// Where a target's text lies in a line: From and To are 1-based character
// positions (inclusive) of a fixed-width line, No the 1-based column of a
// delimited line; 0 is unset.
struct ColumnRef
{
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t no = 0;

    bool IsSet() const { return from != 0 || to != 0 || no != 0; }
    friend bool operator==(const ColumnRef&, const ColumnRef&) = default;
};

// The columns of a delimited line, from the left: a column that begins with
// a double quote runs to the quote before a delimiter, with doubled quotes
// made single. Columns are not trimmed; a delimiter at the very end of the
// line leaves an empty last column. The delimiter is one character in UTF-8.
std::vector<std::string> SplitDelimitedLine(std::string line, std::string_view delimiter);
// How many columns SplitDelimitedLine makes of the line.
std::size_t DelimitedColumnCount(std::string_view line, std::string_view delimiter);
// The text from From to To of a fixed-width line, clipped to the line and
// blank-trimmed; empty when To is before From. Positions count characters of
// the UTF-8 line, not its bytes. One-character fields (From equal to To) are
// read like any other.
std::string FixedColumnText(std::string_view line, const ColumnRef& ref);
// Column No of the split line; empty for 0 or beyond the last column.
std::string DelimitedColumnText(const std::vector<std::string>& columns, const ColumnRef& ref);
