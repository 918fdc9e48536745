/*
 * Holds the rows of names behind a copy-on-write handle and stores them in an archive. Reading
 * goes through index checks to the shared rows; a change by index checks it first and calls
 * MakeUnique after that, so a refused change does not detach the rows. ReadGroupNames builds its
 * result through AppendRow and AppendEntry.
 */
#include "Velmor/groups/GroupNames.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

namespace {

constexpr const char* kSource = "GroupNames";

void CheckIndex(std::int32_t index, std::size_t count, int line)
{
    // An index equal to count is refused: with 3 rows, 0 to 2 pass.
    if (index < 0 || std::size_t(index) >= count)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, line);
}

} // namespace

std::int32_t GroupNames::GetRowCount() const
{
    return std::int32_t(m_Rows.GetCount());
}

std::int32_t GroupNames::GetEntryCount(std::int32_t row) const
{
    return std::int32_t(GetRow(row).entries.size());
}

const GroupNameRow& GroupNames::GetRow(std::int32_t row) const
{
    CheckIndex(row, m_Rows.GetCount(), 120);
    return Rows()[std::size_t(row)];
}

const std::string& GroupNames::GetRowCaption(std::int32_t row) const
{
    return GetRow(row).caption;
}

const GroupNameEntry& GroupNames::GetEntry(std::int32_t row, std::int32_t position) const
{
    const GroupNameRow& r = GetRow(row);
    CheckIndex(position, r.entries.size(), 128);
    return r.entries[std::size_t(position)];
}

std::int32_t GroupNames::AppendRow(const GroupNameRow& row)
{
    auto& rows = m_Rows.MakeUnique();
    // The entries given are dropped; the index returned is what AppendEntry takes to fill the row.
    rows.push_back({row.caption, row.value, {}});
    return std::int32_t(rows.size()) - 1;
}

void GroupNames::InsertRow(std::int32_t index, const GroupNameRow& row)
{
    // Unlike CheckIndex this lets index equal the count: with 2 rows, 2 inserts at the end and 3
    // throws.
    if (index < 0 || std::size_t(index) > m_Rows.GetCount())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 54);
    auto& rows = m_Rows.MakeUnique();
    rows.insert(rows.begin() + index, GroupNameRow{row.caption, row.value, {}});
}

std::int32_t GroupNames::AppendEntry(std::int32_t row, const GroupNameEntry& entry)
{
    CheckIndex(row, m_Rows.GetCount(), 62);
    auto& entries = m_Rows.MakeUnique()[std::size_t(row)].entries;
    entries.push_back(entry);
    return std::int32_t(entries.size()) - 1;
}

void GroupNames::SetEntryCount(std::int32_t row, std::int32_t count)
{
    // Callers always name a row that exists; another row is refused like AppendEntry's.
    CheckIndex(row, m_Rows.GetCount(), 62);
    if (count < 0)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 62);
    // An unchanged count returns before MakeUnique, so the rows stay shared.
    if (Rows()[std::size_t(row)].entries.size() == std::size_t(count))
        return;
    // From 3 entries, a count of 5 adds two of kind Empty and a count of 1 drops the last two.
    m_Rows.MakeUnique()[std::size_t(row)].entries.resize(std::size_t(count));
}

void GroupNames::SetEntry(std::int32_t row, std::int32_t position, const GroupNameEntry& entry)
{
    CheckIndex(row, m_Rows.GetCount(), 89);
    CheckIndex(position, Rows()[std::size_t(row)].entries.size(), 91);
    m_Rows.MakeUnique()[std::size_t(row)].entries[std::size_t(position)] = entry;
}

void GroupNames::Clear()
{
    // A new container replaces the old one; emptying shared rows through MakeUnique would first
    // copy them just to drop the copy.
    m_Rows = SharedContainer<std::vector<GroupNameRow>>();
}

mzr::Archive& WriteGroupNames(mzr::Archive& ar, const GroupNames& names)
{
    WriteArchiveWord(ar, 0x0100);
    const std::int32_t rows = names.GetRowCount();
    ar.WriteValue(std::uint32_t(rows));
    for (std::int32_t r = 0; r < rows; ++r) {
        const GroupNameRow& row = names.GetRow(r);
        WriteArchiveWord(ar, 0x0100);
        WriteArchiveString(ar, row.caption);
        ar.WriteValue(row.value);
        ar.WriteValue(std::uint32_t(row.entries.size()));
        for (const GroupNameEntry& e : row.entries) {
            WriteArchiveWord(ar, 0x0100);
            ar.WriteValue(e.kind);
            // Empty and unknown kinds store the kind alone. The reader branches the same way, so a
            // kind of 7 comes back as 7 and the next entry begins in the right place.
            if (e.kind == GroupNameEntry::Text)
                WriteArchiveString(ar, e.text);
            else if (e.kind == GroupNameEntry::Subject)
                WriteObjectID(ar, e.subject);
        }
    }
    return ar;
}

mzr::Archive& ReadGroupNames(mzr::Archive& ar, GroupNames& names)
{
    ReadVersionWord(ar, kSource, 206);
    // Cleared after the version check, so a refused version leaves the old rows in place.
    names.Clear();
    const std::uint32_t rows = ar.ReadValue<std::uint32_t>();
    for (std::uint32_t r = 0; r < rows; ++r) {
        ReadVersionWord(ar, kSource, 143);
        GroupNameRow row;
        ReadArchiveString(ar, row.caption);
        row.value = ar.ReadValue<std::uint32_t>();
        // The row goes in before its entries, so a failure among them leaves it with those read so
        // far.
        const std::int32_t index = names.AppendRow(row);
        const std::uint32_t entries = ar.ReadValue<std::uint32_t>();
        for (std::uint32_t i = 0; i < entries; ++i) {
            ReadVersionWord(ar, kSource, 170);
            GroupNameEntry e;
            e.kind = ar.ReadInt32();
            if (e.kind == GroupNameEntry::Text)
                ReadArchiveString(ar, e.text);
            else if (e.kind == GroupNameEntry::Subject)
                e.subject = ReadObjectID(ar);
            names.AppendEntry(index, e);
        }
    }
    return ar;
}
