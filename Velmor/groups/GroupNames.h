#pragma once
// The rows of names printed under a group photo: each row has a caption, a
// carried value and name positions that are empty, a free text or a subject.
// A copy-on-write handle: copies share the rows until one of them writes.
#include "ObjectID.h"
#include "SharedContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

struct GroupNameEntry
{
    enum Kind : std::int32_t
    {
        Empty = 0,
        Text = 1,
        Subject = 2,
    };
    std::int32_t kind = Empty; // other kinds read from storage are kept as they are
    std::string text;          // kind 1
    CObjectID subject;         // kind 2

    friend bool operator==(const GroupNameEntry&, const GroupNameEntry&) = default;
};

// The most positions a row of names is given by the user: the imports place
// names up to it, and a typed count is bounded by it.
constexpr std::int32_t kMaxGroupNamePositions = 9999;
// The most rows an import places names in.
constexpr std::int32_t kMaxGroupNameRows = 99;

struct GroupNameRow
{
    std::string caption;
    std::uint32_t value = 0;
    std::vector<GroupNameEntry> entries;

    friend bool operator==(const GroupNameRow&, const GroupNameRow&) = default;
};

class GroupNames
{
public:
    // Reading; a handle without rows reads as zero rows. Bad indexes throw
    // CMyException E_INVALIDARG.
    std::int32_t GetRowCount() const;
    std::int32_t GetEntryCount(std::int32_t row) const;
    const GroupNameRow& GetRow(std::int32_t row) const;
    const std::string& GetRowCaption(std::int32_t row) const;
    const GroupNameEntry& GetEntry(std::int32_t row, std::int32_t position) const;

    // Writing; each makes the rows this handle's own first. The rows given
    // are taken with their caption and value, without entries.
    std::int32_t AppendRow(const GroupNameRow& row);
    // Before the row at index; index == count appends.
    void InsertRow(std::int32_t index, const GroupNameRow& row);
    std::int32_t AppendEntry(std::int32_t row, const GroupNameEntry& entry);
    // Pads with empty entries or cuts.
    void SetEntryCount(std::int32_t row, std::int32_t count);
    void SetEntry(std::int32_t row, std::int32_t position, const GroupNameEntry& entry);
    // Gives up the rows for this handle only.
    void Clear();

    bool SharesBodyWith(const GroupNames& other) const
    {
        return m_Rows.SharesBodyWith(other.m_Rows);
    }
    friend bool operator==(const GroupNames& a, const GroupNames& b)
    {
        return a.m_Rows.GetBody() == b.m_Rows.GetBody();
    }

private:
    const std::vector<GroupNameRow>& Rows() const { return m_Rows.GetBody(); }
    SharedContainer<std::vector<GroupNameRow>> m_Rows;
};

// u16 0x0100, u32 rows; per row u16 0x0100, caption, u32 value, u32 entries;
// per entry u16 0x0100, i32 kind, then the text (kind 1) or the subject in
// identifier form (kind 2).
mzr::Archive& WriteGroupNames(mzr::Archive& ar, const GroupNames& names);
// Clears the handle, then appends the stored rows; rows read before a failure stay.
mzr::Archive& ReadGroupNames(mzr::Archive& ar, GroupNames& names);
