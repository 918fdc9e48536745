#pragma once
// Reading rows and positions of names from a text file: the settings of the
// import (profile section "GroupNames Import"), the parsing of one line in
// fixed columns or delimited fields, and the events that bracket a run.
#include "EventSource.h"
#include "Velmor/groups/GroupNames.h"

#include <cstdint>
#include <string>
#include <vector>

// Columns (fixed: first and last, counted from 1, both included) or the field
// number (delimited, counted from 1) of one item of a line.
struct GroupNamesImportField
{
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t number = 0;
};

struct GroupNamesImportSettings
{
    std::string path;          // the folder of the file imported last
    std::int32_t fileType = 1; // 0 fixed columns, 1 delimited
    bool delimitedTab = false;
    char delimiter = ',';
    bool skipFirstLine = false;
    // 1: row and position in one field; 2: in two fields; 0 reads nothing.
    std::int32_t formGroup = 2;
    GroupNamesImportField item;
    GroupNamesImportField rowAndPosition;
    GroupNamesImportField row;
    GroupNamesImportField position;
    std::string uniqueField; // the name of the subject field the key is matched on

    // The separator of a delimited file as its lines hold it: a TAB, else the
    // set-up character (one byte of Windows-1252, as the set-up keeps it) in
    // UTF-8, the text the import reads.
    std::string Separator() const;

    void Load();
    void Save() const;
};

GroupNamesImportSettings& GetGroupNamesImportSettings();

struct GroupNameImportLine
{
    std::string key;
    std::int32_t row = 0;
    std::int32_t position = 0;
    // The row or the position was given in a field of its own that does not
    // read whole as a whole number in range: row and position stay 0.
    bool unread = false;
};

// The first and the second run of digits of the text; a missing run gives 0.
void ParseRowAndPosition(std::string_view text, std::int32_t& row, std::int32_t& position);
// The field numbered from 1; empty below 1 or beyond the last.
std::string GetDelimitedField(const std::vector<std::string>& fields, std::int32_t number);
GroupNameImportLine ParseFixedGroupNameLine(const std::string& line,
                                            const GroupNamesImportSettings& settings);
GroupNameImportLine ParseDelimitedGroupNameLine(const std::string& line,
                                                const GroupNamesImportSettings& settings);
// By the settings' file type.
GroupNameImportLine ParseGroupNameLine(const std::string& line,
                                       const GroupNamesImportSettings& settings);
// Whether the row and position of a parsed line can be placed.
inline bool IsPlaceableGroupNameLine(const GroupNameImportLine& line)
{
    return line.row >= 1 && line.row <= kMaxGroupNameRows && line.position >= 1 &&
           line.position <= kMaxGroupNamePositions;
}

// The longest line the import reads; the rest of a longer one is skipped.
constexpr int kGroupNamesImportLineLimit = 4096;

// Fired on the document's source around a run of the import; the group
// names editor sets its group aside between them.
class GroupNameMultipleBeginEvent : public Event
{
};
class GroupNameMultipleEndEvent : public Event
{
};
