#include "Velmor/subjects/DetailsImport.h"

#include "TextFunctions.h"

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
