#include "Velmor/subjects/DetailsImport.h"

#include "TextFunctions.h"
#include "TypedText.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/FormatMessage.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of digits at pos (after skipping non-digits); 0 without one. A
// number too large for 32 bits stays at the largest.
std::int32_t NextNumber(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && !IsDigit(text[pos]))
        ++pos;
    std::int64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'),
                                       std::numeric_limits<std::int32_t>::max());
        ++pos;
    }
    return static_cast<std::int32_t>(value);
}

bool IsBlank(const Variant& value)
{
    return value.IsEmpty() || value.IsNull() ||
           (value.vt() == VT_BSTR && value.bstrVal().ToUtf8().empty());
}

// Calls take(text, quoted, separatorAt) for each column of a delimited line,
// from the left: a column that begins with a double quote runs to the quote
// before a delimiter (or to the last quote of the line), its text without the
// quotes around it. separatorAt is where the delimiter after the column
// stands, npos after the last column. A delimiter that ends the line leaves
// an empty column after it.
template <class Take>
void ForEachDelimitedColumn(std::string_view line, std::string_view delimiter, Take take)
{
    constexpr std::size_t kLast = std::string_view::npos;
    if (line.empty())
        return;
    if (delimiter.empty()) {
        take(line, false, kLast);
        return;
    }
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = std::string_view::npos;
        if (pos < line.size() && line[pos] == '"') {
            const std::size_t close =
                line.find(std::string("\"") + std::string(delimiter), pos + 1);
            if (close == std::string_view::npos) {
                const std::size_t last = line.rfind('"');
                take(last == pos ? line.substr(pos + 1) : line.substr(pos + 1, last - pos - 1),
                     true, kLast);
                return;
            }
            take(line.substr(pos + 1, close - pos - 1), true, close + 1);
            next = close + 1 + delimiter.size();
        } else {
            const std::size_t end = line.find(delimiter, pos);
            if (end == std::string_view::npos) {
                take(line.substr(pos), false, kLast);
                return;
            }
            take(line.substr(pos, end - pos), false, end);
            next = end + delimiter.size();
        }
        pos = next;
        if (pos == line.size()) {
            take(std::string_view(), false, kLast);
            return;
        }
    }
}

// Whether the separator at position at of the line parts it. The one set up
// parts wherever the import parts the line by it, a blank after it or not,
// but for a comma between two digits, which is a decimal comma. Another one
// parts only where it cannot be text: a comma or a semicolon followed by a
// blank is the punctuation of text.
bool PartsAt(std::string_view line, std::size_t at, std::string_view separator, bool setUp)
{
    const std::size_t after = at + separator.size();
    if (setUp)
        return !(separator == "," && at > 0 && IsDigit(line[at - 1]) && after < line.size() &&
                 IsDigit(line[after]));
    const bool punctuation = separator == "," || separator == ";";
    return !(punctuation && after < line.size() && line[after] == ' ');
}

// How many columns the separator makes of the line where it parts it
// (PartsAt), walking the line as the import splits it.
std::size_t PartedColumns(std::string_view line, std::string_view separator, bool setUp)
{
    std::size_t columns = 0;
    ForEachDelimitedColumn(line, separator, [&](std::string_view, bool, std::size_t at) {
        if (columns == 0)
            columns = 1;
        if (at != std::string_view::npos && PartsAt(line, at, separator, setUp))
            ++columns;
    });
    return columns;
}

} // namespace

RowAndPosition ParseRowAndPosition(std::string_view text)
{
    std::size_t pos = 0;
    RowAndPosition result;
    result.row = NextNumber(text, pos);
    result.position = NextNumber(text, pos);
    return result;
}

std::optional<std::int32_t> ReadPlaceNumber(std::string_view text, std::int32_t max)
{
    const std::string_view number = TrimTypedBlanks(text);
    if (number.empty())
        return 0;
    // Digits only: a sign is no part of a row or a position.
    if (!ReadsWholeAsTypedNumber(number, TypedNumber::Integer) || !IsDigit(number.front()))
        return std::nullopt;
    const std::int32_t value = TypedIntegerValue(std::string(number).c_str());
    if (value > max)
        return std::nullopt;
    return value;
}

std::string ListedLines(const std::vector<NumberedLine>& lines)
{
    // A box of hundreds of lines helps nobody: the first ones tell the fault.
    constexpr std::size_t kListed = 20;
    // Lines are cut to what a message shows on one line.
    constexpr std::size_t kLineBytes = 100;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kListed; ++i) {
        std::string line = TextAsTyped(lines[i].text, false);
        if (line.size() > kLineBytes) {
            std::size_t cut = kLineBytes;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            line = line.substr(0, cut) + "...";
        }
        if (!text.empty())
            text += '\n';
        text += FormatString(IDS_IMPORT_NUMBERED_LINE, {lines[i].number, line});
    }
    if (lines.size() > kListed)
        text += '\n' + FormatString(IDS_IMPORT_MORE_LINES, {lines.size() - kListed});
    return text;
}

std::string OtherSeparatorOfLine(std::string_view line, std::string_view setUp, std::size_t columns)
{
    if (columns < 1 || line.empty())
        return {};
    // Another separator reads the line when it makes every column the set-up
    // reads, and at least two.
    const std::size_t needed = std::max<std::size_t>(columns, 2);
    struct Reading
    {
        std::string_view separator;
        std::size_t columns = 0;
        // A TAB that reads the line: a TAB is never text, so a reading that
        // would leave one inside a value loses to it.
        bool tab = false;
    };
    const std::size_t setUpColumns = PartedColumns(line, setUp, true);
    Reading best{setUp, setUpColumns, setUp == "\t" && setUpColumns >= needed};
    // On a tie the one set up stays, and a semicolon goes before a comma.
    for (const std::string_view other : {"\t", ";", ","}) {
        if (other == setUp)
            continue;
        const std::size_t count = PartedColumns(line, other, false);
        if (count < needed)
            continue;
        const Reading reading{other, count, other == "\t"};
        if (reading.tab != best.tab ? reading.tab : reading.columns > best.columns)
            best = reading;
    }
    return best.separator == setUp ? std::string() : std::string(best.separator);
}

std::string SeparatorOfLines(const std::vector<std::string>& lines, std::string_view setUp,
                             std::size_t columns)
{
    if (columns < 1 || lines.empty())
        return {};
    std::map<std::string, std::size_t> parted;
    std::size_t misread = 0;
    for (const std::string& line : lines)
        if (std::string other = OtherSeparatorOfLine(line, setUp, columns); !other.empty()) {
            ++parted[std::move(other)];
            ++misread;
        }
    if (misread * 2 <= lines.size())
        return {};
    const auto most =
        std::max_element(parted.begin(), parted.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first;
}

std::string OtherSeparatorLinesText(const std::vector<NumberedLine>& lines, const std::string& path,
                                    std::string_view setUp)
{
    return FormatString(IDS_IMPORT_LINES_OTHER_SEPARATOR,
                        {lines.size(), path, SeparatorName(setUp), ListedLines(lines)});
}

std::string SeparatorName(std::string_view separator)
{
    if (separator == ",")
        return LoadString(IDS_SEPARATOR_COMMA);
    if (separator == ";")
        return LoadString(IDS_SEPARATOR_SEMICOLON);
    if (separator == "\t")
        return LoadString(IDS_SEPARATOR_TAB);
    return "\"" + std::string(separator) + "\"";
}

bool MergeImportedValues(const DetailFieldTable& fields, DetailValues& existing,
                         const DetailValues& imported, ImportDifferent rule)
{
    switch (rule) {
    case ImportDifferent::LeaveExisting:
        if (!existing.IsEmpty())
            return false;
        existing = imported;
        return true;
    case ImportDifferent::ReplaceAll:
        existing = imported;
        return true;
    case ImportDifferent::FillBlanks:
    case ImportDifferent::Update: {
        bool changed = false;
        for (std::size_t i = 0; i < fields.GetCount(); ++i) {
            const std::string& id = fields.GetAt(i).id;
            if (!imported.HasValue(id) || IsBlank(imported.GetValue(id)))
                continue;
            if (rule == ImportDifferent::FillBlanks && existing.HasValue(id) &&
                !IsBlank(existing.GetValue(id)))
                continue;
            existing.SetValue(id, imported.GetValue(id));
            changed = true;
        }
        return changed;
    }
    }
    return false;
}

bool MergeImportedLabel(std::string& existing, const std::string& imported, ImportDifferent rule)
{
    bool take = false;
    switch (rule) {
    case ImportDifferent::LeaveExisting:
        take = existing.empty();
        break;
    case ImportDifferent::ReplaceAll:
        take = true;
        break;
    case ImportDifferent::FillBlanks:
        take = existing.empty() && !imported.empty();
        break;
    case ImportDifferent::Update:
        take = !imported.empty();
        break;
    }
    if (!take || existing == imported)
        return false;
    existing = imported;
    return true;
}

std::vector<std::string> SplitDelimitedLine(std::string line, std::string_view delimiter)
{
    std::vector<std::string> columns;
    ForEachDelimitedColumn(
        line, delimiter, [&columns](std::string_view text, bool quoted, std::size_t) {
            std::string& column = columns.emplace_back(text);
            if (quoted)
                for (std::size_t i = 0; (i = column.find("\"\"", i)) != std::string::npos; ++i)
                    column.erase(i, 1);
        });
    return columns;
}

std::size_t DelimitedColumnCount(std::string_view line, std::string_view delimiter)
{
    std::size_t count = 0;
    ForEachDelimitedColumn(line, delimiter,
                           [&count](std::string_view, bool, std::size_t) { ++count; });
    return count;
}

std::string FixedColumnText(std::string_view line, const ColumnRef& ref)
{
    if (ref.from < 1 || ref.to < ref.from)
        return {};
    const std::size_t start = Utf8CharOffset(line, std::size_t(ref.from - 1));
    const std::size_t end = Utf8CharOffset(line, std::size_t(ref.to));
    return TrimBlanks(line.substr(start, end - start));
}

std::string DelimitedColumnText(const std::vector<std::string>& columns, const ColumnRef& ref)
{
    if (ref.no < 1 || static_cast<std::size_t>(ref.no) > columns.size())
        return {};
    return columns[static_cast<std::size_t>(ref.no - 1)];
}
