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

// Calls take(text, quoted) for each column of a delimited line, from the
// left: a column that begins with a double quote runs to the quote before a
// delimiter (or to the last quote of the line), its text without the quotes
// around it. A delimiter that ends the line leaves an empty column after it.
template <class Take>
void ForEachDelimitedColumn(std::string_view line, std::string_view delimiter, Take take)
{
    if (line.empty())
        return;
    if (delimiter.empty()) {
        take(line, false);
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
                     true);
                return;
            }
            take(line.substr(pos + 1, close - pos - 1), true);
            next = close + 1 + delimiter.size();
        } else {
            const std::size_t end = line.find(delimiter, pos);
            if (end == std::string_view::npos) {
                take(line.substr(pos), false);
                return;
            }
            take(line.substr(pos, end - pos), false);
            next = end + delimiter.size();
        }
        pos = next;
        if (pos == line.size()) {
            take(std::string_view(), false);
            return;
        }
    }
}

// Whether a comma between two digits is read as a decimal comma of a number
// rather than as a separator.
constexpr bool kDecimalCommaIsText = true;

// Whether the separator stands as one somewhere in the line: outside double
// quotes, and, for a comma or a semicolon, not as the punctuation of text,
// which a blank follows (nor, with decimalComma, as a comma between digits).
// A TAB or any other separator always stands as one.
bool StandsAsSeparator(std::string_view line, std::string_view separator, bool decimalComma)
{
    if (separator.empty())
        return false;
    const bool punctuation = separator == "," || separator == ";";
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || line.compare(i, separator.size(), separator) != 0)
            continue;
        const std::size_t after = i + separator.size();
        if (!punctuation)
            return true;
        if (after < line.size() && line[after] == ' ')
            continue;
        if (decimalComma && separator == "," && i > 0 && IsDigit(line[i - 1]) &&
            after < line.size() && IsDigit(line[after]))
            continue;
        return true;
    }
    return false;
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
    // Parted as set up: the line has every column the set-up reads and the
    // set-up's separator stands as one somewhere.
    const bool setUpParts = DelimitedColumnCount(line, setUp) >= columns &&
                            StandsAsSeparator(line, setUp, kDecimalCommaIsText);
    if (setUpParts)
        return {};
    // A TAB first: it never stands in text.
    for (const std::string_view other : {"\t", ";", ","}) {
        if (other == setUp)
            continue;
        if (DelimitedColumnCount(line, other) >= std::max<std::size_t>(columns, 2) &&
            StandsAsSeparator(line, other, !kDecimalCommaIsText))
            return std::string(other);
    }
    return {};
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
    ForEachDelimitedColumn(line, delimiter, [&columns](std::string_view text, bool quoted) {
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
    ForEachDelimitedColumn(line, delimiter, [&count](std::string_view, bool) { ++count; });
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
