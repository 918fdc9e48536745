#include "Velmor/subjects/DetailsImport.h"

#include "TextFunctions.h"
#include "TypedText.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/FormatMessage.h"

#include <limits>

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

std::string SeparatorOfLines(const std::vector<std::string>& lines, std::string_view setUp,
                             std::size_t columns)
{
    if (columns < 2 || lines.empty())
        return {};
    std::string best;
    std::size_t bestLines = 0;
    for (const std::string_view other : {",", ";", "\t"}) {
        if (other == setUp)
            continue;
        std::size_t parted = 0;
        for (const std::string& line : lines)
            if (SplitDelimitedLine(line, setUp).size() < columns &&
                SplitDelimitedLine(line, other).size() >= columns)
                ++parted;
        if (parted > bestLines) {
            best = other;
            bestLines = parted;
        }
    }
    return bestLines * 2 > lines.size() ? best : std::string();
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
    while (!line.empty())
        columns.push_back(SplitField(line, delimiter));
    return columns;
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
