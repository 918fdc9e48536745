#pragma once
// The pieces of the subjects text import that decide values: the row and
// position of a group placement, and how imported details merge into a
// subject's.
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsValues.h"

#include <cstdint>
#include <string>
#include <string_view>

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

// Merges the imported values into existing by the rule; true when it replaced
// the values or set at least one.
bool MergeImportedValues(const DetailFieldTable& fields, DetailValues& existing,
                         const DetailValues& imported, ImportDifferent rule);
// Decides the label by the rule; true when it took the imported label and
// that differs from the one stored.
bool MergeImportedLabel(std::string& existing, const std::string& imported, ImportDifferent rule);
