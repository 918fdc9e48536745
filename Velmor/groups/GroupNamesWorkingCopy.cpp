/*
 * Edits a group's rows of names in memory and answers where each subject stands. Load copies the
 * rows in, the edits change m_Rows, and Build makes a GroupNames of the result. m_Placed mirrors
 * the subject entries of m_Rows and has to follow each change: edits that shift positions rebuild
 * it, while SetEntry and the swaps correct just the places they touch. Build leaves the modified
 * flag alone, so a caller that writes the result back resets it with SetModified.
 */
#include "Velmor/groups/GroupNamesWorkingCopy.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

bool SameEntry(const GroupNameEntry& a, const GroupNameEntry& b)
{
    // Only the field that belongs to the kind is compared, so two empty entries count as equal
    // whatever text or subject they still carry.
    if (a.kind != b.kind)
        return false;
    if (a.kind == GroupNameEntry::Text)
        return a.text == b.text;
    if (a.kind == GroupNameEntry::Subject)
        return a.subject == b.subject;
    return true;
}

} // namespace

void GroupNamesWorkingCopy::Load(const GroupNames& names)
{
    m_Rows.clear();
    for (std::int32_t r = 0; r < names.GetRowCount(); ++r)
        m_Rows.push_back(names.GetRow(r));
    RebuildIndex();
    m_Modified = false;
}

void GroupNamesWorkingCopy::Clear()
{
    m_Rows.clear();
    m_Placed.clear();
    m_Modified = false;
}

GroupNames GroupNamesWorkingCopy::Build() const
{
    GroupNames names;
    for (const GroupNameRow& row : m_Rows) {
        const std::int32_t r = names.AppendRow(row);
        for (const GroupNameEntry& entry : row.entries)
            names.AppendEntry(r, entry);
    }
    return names;
}

std::int32_t GroupNamesWorkingCopy::GetEntryCount(std::int32_t row) const
{
    // Unlike EnsureRow, reading never grows the copy: a row outside it throws std::out_of_range, a
    // negative one too, since it becomes a huge index.
    return std::int32_t(GetRow(row).entries.size());
}

const GroupNameEntry& GroupNamesWorkingCopy::GetEntry(std::int32_t row, std::int32_t position) const
{
    return GetRow(row).entries.at(std::size_t(position));
}

GroupNameRow& GroupNamesWorkingCopy::EnsureRow(std::int32_t row)
{
    // Has to come before the casts: -1 would become the largest size_t, and adding 1 would wrap to
    // 0 and resize all rows away.
    if (row < 0)
        throw std::out_of_range("negative row");
    if (std::size_t(row) >= m_Rows.size()) {
        // Growing can move the rows in memory, so a row reference obtained earlier must not be
        // used after this call. The index needs no change, as the new rows hold no subjects.
        m_Rows.resize(std::size_t(row) + 1);
        m_Modified = true;
    }
    return m_Rows[std::size_t(row)];
}

void GroupNamesWorkingCopy::EnsurePosition(std::int32_t row, std::int32_t position)
{
    if (position < 0)
        throw std::out_of_range("negative position");
    GroupNameRow& r = EnsureRow(row);
    if (std::size_t(position) >= r.entries.size()) {
        r.entries.resize(std::size_t(position) + 1);
        m_Modified = true;
    }
}

void GroupNamesWorkingCopy::SetCaption(std::int32_t row, const std::string& caption)
{
    GroupNameRow& r = EnsureRow(row);
    if (r.caption != caption) {
        r.caption = caption;
        m_Modified = true;
    }
}

void GroupNamesWorkingCopy::Unindex(const std::string& subject, Place place)
{
    // A subject can stand in several places, so erasing by key would lose the others; only the
    // pair with this place goes.
    auto [first, last] = m_Placed.equal_range(subject);
    for (auto it = first; it != last; ++it)
        if (it->second == place) {
            m_Placed.erase(it);
            return;
        }
}

bool GroupNamesWorkingCopy::SetEntry(std::int32_t row, std::int32_t position,
                                     const GroupNameEntry& entry)
{
    // Growth happens before the comparison: putting an empty entry at position 4 of a row with two
    // positions lengthens it to five and marks the copy modified, yet returns false.
    EnsurePosition(row, position);
    GroupNameEntry& old = m_Rows[std::size_t(row)].entries[std::size_t(position)];
    if (SameEntry(old, entry))
        return false;
    // The old subject is the key to its index pair, so it must be unindexed before the entry is
    // overwritten.
    if (old.kind == GroupNameEntry::Subject)
        Unindex(old.subject.Text(), {row, position});
    old = entry;
    if (entry.kind == GroupNameEntry::Subject)
        m_Placed.emplace(entry.subject.Text(), Place{row, position});
    m_Modified = true;
    return true;
}

void GroupNamesWorkingCopy::InsertPosition(std::int32_t row, std::int32_t position)
{
    auto& entries = EnsureRow(row).entries;
    // A position past the end is pulled back to it, not padded up to: 9 in a row of three inserts
    // at 3.
    position = std::clamp<std::int32_t>(position, 0, std::int32_t(entries.size()));
    entries.insert(entries.begin() + position, GroupNameEntry());
    // Each subject after the new position has moved up by one, so its indexed place is out of
    // date.
    RebuildIndex();
    m_Modified = true;
}

void GroupNamesWorkingCopy::DeletePositions(std::int32_t row, std::vector<std::int32_t> positions)
{
    auto& entries = EnsureRow(row).entries;
    // Deleting from the highest down keeps the lower indexes valid: for 1 and 3, removing 1 first
    // would make 3 hit what stood at 4. Sorting also brings duplicates together, which std::unique
    // needs.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    bool changed = false;
    for (const std::int32_t p : positions)
        if (p >= 0 && std::size_t(p) < entries.size()) {
            entries.erase(entries.begin() + p);
            changed = true;
        }
    if (changed) {
        RebuildIndex();
        m_Modified = true;
    }
}

void GroupNamesWorkingCopy::EmptyPositions(std::int32_t row,
                                           const std::vector<std::int32_t>& positions)
{
    // The range test keeps SetEntry from growing the row for a position it does not have.
    for (const std::int32_t p : positions)
        if (p >= 0 && p < GetEntryCount(row))
            SetEntry(row, p, GroupNameEntry());
}

bool GroupNamesWorkingCopy::RemoveRow(std::int32_t row)
{
    // A row that has only empty positions is refused as well; they must be deleted first.
    if (row < 0 || row >= GetRowCount() || !m_Rows[std::size_t(row)].entries.empty())
        return false;
    m_Rows.erase(m_Rows.begin() + row);
    RebuildIndex();
    m_Modified = true;
    return true;
}

void GroupNamesWorkingCopy::SwapPositions(std::int32_t row, std::int32_t a, std::int32_t b)
{
    auto& entries = m_Rows.at(std::size_t(row)).entries;
    // A position outside the row throws here, before the index or the flag is touched.
    std::swap(entries.at(std::size_t(a)), entries.at(std::size_t(b)));
    // Only the mapped places change, not the keys, so they can be altered while iterating. The
    // else keeps a place just moved from a to b from being moved back.
    for (auto& [subject, place] : m_Placed)
        if (place == Place{row, a})
            place.second = b;
        else if (place == Place{row, b})
            place.second = a;
    m_Modified = true;
}

void GroupNamesWorkingCopy::SwapRows(std::int32_t a, std::int32_t b)
{
    std::swap(m_Rows.at(std::size_t(a)), m_Rows.at(std::size_t(b)));
    for (auto& [subject, place] : m_Placed)
        if (place.first == a)
            place.first = b;
        else if (place.first == b)
            place.first = a;
    m_Modified = true;
}

std::int32_t GroupNamesWorkingCopy::ApplyCount(std::int32_t row, std::int32_t count)
{
    auto& entries = EnsureRow(row).entries;
    std::int32_t last = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind != GroupNameEntry::Empty)
            last = std::int32_t(i) + 1;
    // Only empty positions at the end can be cut, so the index stays right. With the last name at
    // index 2, last is 3: a count of 2 gives 3 positions, a count of 7 gives 7.
    const std::int32_t wanted = std::max(std::clamp(count, 0, kMaxGroupNamePositions), last);
    if (std::size_t(wanted) != entries.size()) {
        entries.resize(std::size_t(wanted));
        m_Modified = true;
    }
    return wanted;
}

void GroupNamesWorkingCopy::AppendSubjects(std::int32_t row,
                                           const std::vector<std::string>& subjects)
{
    for (const std::string& subject : subjects) {
        GroupNameEntry entry;
        entry.kind = GroupNameEntry::Subject;
        entry.subject = CObjectID(subject);
        // The size is read anew for each subject, so each one lands just past the one before.
        SetEntry(row, std::int32_t(EnsureRow(row).entries.size()), entry);
    }
}

std::vector<std::string>
GroupNamesWorkingCopy::Unplaced(const std::vector<std::string>& subjects) const
{
    std::vector<std::string> missing;
    std::set<std::string> seen;
    // A subject repeated in the list is reported once, where it first appears.
    for (const std::string& subject : subjects)
        if (!IsPlaced(subject) && seen.insert(subject).second)
            missing.push_back(subject);
    return missing;
}

std::int32_t GroupNamesWorkingCopy::PlacedCount(const std::string& subject) const
{
    return std::int32_t(m_Placed.count(subject));
}

std::vector<GroupNamesWorkingCopy::Place>
GroupNamesWorkingCopy::PlacesOf(const std::string& subject) const
{
    std::vector<Place> places;
    auto [first, last] = m_Placed.equal_range(subject);
    for (auto it = first; it != last; ++it)
        places.push_back(it->second);
    // Equal keys come out of the multimap in the order they were added, which edits mix up;
    // sorting pairs compares row first, then position.
    std::sort(places.begin(), places.end());
    return places;
}

void GroupNamesWorkingCopy::RebuildIndex()
{
    m_Placed.clear();
    for (std::size_t r = 0; r < m_Rows.size(); ++r)
        for (std::size_t p = 0; p < m_Rows[r].entries.size(); ++p)
            if (m_Rows[r].entries[p].kind == GroupNameEntry::Subject)
                m_Placed.emplace(m_Rows[r].entries[p].subject.Text(),
                                 Place{std::int32_t(r), std::int32_t(p)});
}
