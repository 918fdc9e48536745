#pragma once
// The rows of names of one group while the names mode edits them: a copy of
// the group's rows that the edits change, with an index from each placed
// subject to its positions, and a flag that says whether the copy differs
// from what was loaded or last written back. Asking for a row or a position
// beyond the end appends empty ones up to it.
#include "Velmor/groups/GroupNames.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class GroupNamesWorkingCopy
{
public:
    using Place = std::pair<std::int32_t, std::int32_t>; // row, position

    // Replaces the copy; not modified afterwards.
    void Load(const GroupNames& names);
    void Clear();
    // The copy as the group's names.
    GroupNames Build() const;

    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified) { m_Modified = modified; }

    std::int32_t GetRowCount() const { return std::int32_t(m_Rows.size()); }
    std::int32_t GetEntryCount(std::int32_t row) const;
    const GroupNameRow& GetRow(std::int32_t row) const { return m_Rows.at(std::size_t(row)); }
    const GroupNameEntry& GetEntry(std::int32_t row, std::int32_t position) const;

    // Appends empty rows (positions) up to the index; a growth marks the copy modified.
    GroupNameRow& EnsureRow(std::int32_t row);
    void EnsurePosition(std::int32_t row, std::int32_t position);

    void SetCaption(std::int32_t row, const std::string& caption);
    // Replaces the entry when it really differs (kind; text of a text; subject
    // of a subject); true when it did.
    bool SetEntry(std::int32_t row, std::int32_t position, const GroupNameEntry& entry);
    // An empty position before position (at the end: appended).
    void InsertPosition(std::int32_t row, std::int32_t position);
    // Removes the positions (any order, duplicates ignored).
    void DeletePositions(std::int32_t row, std::vector<std::int32_t> positions);
    void EmptyPositions(std::int32_t row, const std::vector<std::int32_t>& positions);
    // Only a row without positions goes; false otherwise.
    bool RemoveRow(std::int32_t row);
    void SwapPositions(std::int32_t row, std::int32_t a, std::int32_t b);
    void SwapRows(std::int32_t a, std::int32_t b);
    // The count rule: the row gets max(count bounded by the most positions a
    // row is given, the positions up to its last non-empty one) positions,
    // padded or cut at the end. The new count.
    std::int32_t ApplyCount(std::int32_t row, std::int32_t count);
    // Appends each subject as a position at the end of the row.
    void AppendSubjects(std::int32_t row, const std::vector<std::string>& subjects);

    // The subjects of the list that stand nowhere in the copy, in list order.
    std::vector<std::string> Unplaced(const std::vector<std::string>& subjects) const;
    std::int32_t PlacedCount(const std::string& subject) const;
    bool IsPlaced(const std::string& subject) const { return PlacedCount(subject) > 0; }
    // In row and position order.
    std::vector<Place> PlacesOf(const std::string& subject) const;

private:
    void RebuildIndex();
    void Unindex(const std::string& subject, Place place);

    std::vector<GroupNameRow> m_Rows;
    std::multimap<std::string, Place> m_Placed;
    bool m_Modified = false;
};
