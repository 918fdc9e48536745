/*
 * Turns one line of text into a key, a row and a position, and keeps the settings that say where
 * in the line each stands. ParseGroupNameLine picks the fixed or the delimited way; both cut out
 * the key and the combined, row and position texts, then leave it to ReadRowAndPosition to use
 * those the form group asks for. The parsers take the settings as an argument, so they work on
 * whatever object the caller passes, not just the shared one.
 */
#include "Velmor/groups/GroupNamesImport.h"

#include "TextFunctions.h"
#include "Velmor/subjects/DetailsImport.h"
#include "platform/registry/Profile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr const char* kSection = "GroupNames Import";

void LoadField(const char* name, GroupNamesImportField& field)
{
    // The base name takes a suffix for each number, as in FieldItem_From. An absent entry gives 0,
    // which Columns and GetDelimitedField both answer with an empty text.
    const std::string base(name);
    field.from = std::int32_t(GetProfileInt(kSection, (base + "_From").c_str(), 0));
    field.to = std::int32_t(GetProfileInt(kSection, (base + "_To").c_str(), 0));
    field.number = std::int32_t(GetProfileInt(kSection, (base + "_No").c_str(), 0));
}

void SaveField(const char* name, const GroupNamesImportField& field)
{
    const std::string base(name);
    WriteProfileInt(kSection, (base + "_From").c_str(), field.from);
    WriteProfileInt(kSection, (base + "_To").c_str(), field.to);
    WriteProfileInt(kSection, (base + "_No").c_str(), field.number);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Columns(const std::string& line, const GroupNamesImportField& field)
{
    // A field never set up (0 to 0) or a reversed range gives an empty text. Only the start is
    // moved to counting from 0: columns 3 to 7 are passed on as 2 and 7.
    if (field.from < 1 || field.to < field.from)
        return {};
    return MidTrimmed(line, field.from - 1, field.to);
}

void ReadRowAndPosition(const GroupNamesImportSettings& settings, GroupNameImportLine& out,
                        const std::string& combined, const std::string& row,
                        const std::string& position)
{
    // Here out.unread stays false even when a number is missing; the missing one is 0, which
    // IsPlaceableGroupNameLine turns down. Form group 0 matches neither branch and leaves both at
    // 0.
    if (settings.formGroup == 1) {
        ParseRowAndPosition(combined, out.row, out.position);
    } else if (settings.formGroup == 2) {
        // Each field reads whole; a line with a field that does not places
        // nothing and is told at the end of the run.
        const auto rowNumber = ReadPlaceNumber(row, kMaxGroupNameRows);
        const auto positionNumber = ReadPlaceNumber(position, kMaxGroupNamePositions);
        if (rowNumber && positionNumber) {
            out.row = *rowNumber;
            out.position = *positionNumber;
        } else {
            out.unread = true;
        }
    }
}

} // namespace

void GroupNamesImportSettings::Load()
{
    path = GetProfileString(kSection, "Path", "");
    fileType = std::int32_t(GetProfileInt(kSection, "FileType", 1));
    // An absent entry means delimited (1), but a stored value out of range falls back to fixed
    // columns (0).
    if (fileType < 0 || fileType > 1)
        fileType = 0;
    delimitedTab = GetProfileInt(kSection, "FieldDelimitedTab", 0) != 0;
    delimiter = char(std::int32_t(GetProfileInt(kSection, "FieldDelimiter", 44)));
    skipFirstLine = GetProfileInt(kSection, "SkipFirstLine", 0) != 0;
    formGroup = std::int32_t(GetProfileInt(kSection, "FormGroup", 2));
    if (formGroup < 0 || formGroup > 2)
        formGroup = 0;
    LoadField("FieldItem", item);
    LoadField("FieldRowAndPosition", rowAndPosition);
    LoadField("FieldRow", row);
    LoadField("FieldRowPosition", position);
    uniqueField = GetProfileString(kSection, "UniqueField", "");
}

void GroupNamesImportSettings::Save() const
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteProfileInt(kSection, "FileType", fileType);
    WriteProfileInt(kSection, "FieldDelimitedTab", delimitedTab ? 1 : 0);
    // Goes through signed char so the number is the same whether or not plain char is signed: byte
    // 0xA7 is stored as -89, and the cast to char in Load gives the same byte back.
    WriteProfileInt(kSection, "FieldDelimiter", static_cast<signed char>(delimiter));
    WriteProfileInt(kSection, "SkipFirstLine", skipFirstLine ? 1 : 0);
    WriteProfileInt(kSection, "FormGroup", formGroup);
    SaveField("FieldItem", item);
    SaveField("FieldRowAndPosition", rowAndPosition);
    SaveField("FieldRow", row);
    SaveField("FieldRowPosition", position);
    WriteProfileString(kSection, "UniqueField", uniqueField.c_str());
}

GroupNamesImportSettings& GetGroupNamesImportSettings()
{
    // Starts with the defaults of the struct; stored values come in only when a caller runs Load.
    static GroupNamesImportSettings settings;
    return settings;
}

void ParseRowAndPosition(std::string_view text, std::int32_t& row, std::int32_t& position)
{
    std::size_t i = 0;
    // Both calls share i, so the second looks on from where the first stopped, and the order of
    // the calls decides which number is the row. "12/3" gives 12 and 3, "R7" gives 7 and 0; a
    // minus sign is passed over like any other character that is no digit.
    const auto nextRun = [&]() -> std::int32_t {
        while (i < text.size() && !IsDigit(text[i]))
            ++i;
        std::int64_t value = 0;
        // The value is capped after each digit, so the next step stays far within 64 bits and a
        // run of any length ends at INT32_MAX instead of overflowing.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
        return std::int32_t(value);
    };
    row = nextRun();
    position = nextRun();
}

std::string GetDelimitedField(const std::vector<std::string>& fields, std::int32_t number)
{
    // 0 is the number of a field never set up; without the first test it would wrap to a huge
    // index below.
    if (number < 1 || std::size_t(number) > fields.size())
        return {};
    return fields[std::size_t(number) - 1];
}

std::string GroupNamesImportSettings::Separator() const
{
    if (delimitedTab)
        return "\t";
    // Below 0x80 the byte is the same in Windows-1252 and UTF-8. The cast matters where char is
    // signed: a high byte would be negative, pass this test and skip the conversion that makes
    // 0xA7 into the two bytes C2 A7.
    if (static_cast<unsigned char>(delimiter) < 0x80)
        return std::string(1, delimiter);
    std::string text;
    AppendUtf8(text, Windows1252ToCodePoint(static_cast<unsigned char>(delimiter)));
    return text;
}

GroupNameImportLine ParseFixedGroupNameLine(const std::string& line,
                                            const GroupNamesImportSettings& settings)
{
    GroupNameImportLine out;
    out.key = Columns(line, settings.item);
    ReadRowAndPosition(settings, out, Columns(line, settings.rowAndPosition),
                       Columns(line, settings.row), Columns(line, settings.position));
    return out;
}

GroupNameImportLine ParseDelimitedGroupNameLine(const std::string& line,
                                                const GroupNamesImportSettings& settings)
{
    const std::string separator = settings.Separator();
    std::vector<std::string> fields;
    std::string rest = line;
    // The loop ends only because SplitField takes what it returns off rest. An empty line yields
    // no fields, so each lookup below gives an empty text.
    while (!rest.empty())
        fields.push_back(SplitField(rest, separator));
    GroupNameImportLine out;
    out.key = GetDelimitedField(fields, settings.item.number);
    ReadRowAndPosition(settings, out, GetDelimitedField(fields, settings.rowAndPosition.number),
                       GetDelimitedField(fields, settings.row.number),
                       GetDelimitedField(fields, settings.position.number));
    return out;
}

GroupNameImportLine ParseGroupNameLine(const std::string& line,
                                       const GroupNamesImportSettings& settings)
{
    return settings.fileType == 1 ? ParseDelimitedGroupNameLine(line, settings)
                                  : ParseFixedGroupNameLine(line, settings);
}
