#pragma once
// One group photo of a job: its images, the rows of names under it, the rule
// for how many prints to make, its page template and its own detail values.
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/groups/GroupNames.h"
#include "Velmor/subjects/DetailsValues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

// One image of a group; text and link are carried and stored, nothing reads them.
struct GroupImageEntry
{
    CObjectID image;
    std::string text;
    CObjectID link;

    friend bool operator==(const GroupImageEntry&, const GroupImageEntry&) = default;
};

// The group's images, first the primary one (the photo its page shows).
// Copy-on-write: copies share the entries until one writes.
class GroupImages
{
public:
    bool HasImages() const { return m_Entries.GetCount() != 0; }
    // The first entry; for an empty list one shared entry with empty fields.
    const GroupImageEntry& GetPrimary() const;
    // The entries' image ids in order, duplicates kept.
    SharedStringVector GetImageIds() const;

    const std::vector<GroupImageEntry>& GetEntries() const { return *m_Entries; }
    std::vector<GroupImageEntry>& MakeUnique() { return m_Entries.MakeUnique(); }
    void Add(const GroupImageEntry& entry) { MakeUnique().push_back(entry); }

    bool SharesBodyWith(const GroupImages& other) const
    {
        return m_Entries.SharesBodyWith(other.m_Entries);
    }
    friend bool operator==(const GroupImages& a, const GroupImages& b)
    {
        return a.GetEntries() == b.GetEntries();
    }

private:
    SharedContainer<std::vector<GroupImageEntry>> m_Entries;
};

// How many prints a group gets: from 0 all subjects in the photo, 1 all
// subjects of the folder, 2 each subject's order, 3 explicitly `count`;
// `extra` is added in every mode. All four zero: the empty rule.
struct GroupCopies
{
    std::int32_t from = 0;
    std::int16_t count = 0;
    std::int16_t extra = 0;
    std::int32_t reserved = 0; // carried and stored

    void Clear() { *this = GroupCopies(); }
    bool IsEmpty() const { return *this == GroupCopies(); }
    friend bool operator==(const GroupCopies&, const GroupCopies&) = default;
};

// The rule every group the system makes starts with, kept in the registry
// section "Page Defaults" ("CopiesFrom", "CopiesCount", "CopiesExtra").
GroupCopies& GetGroupCopiesDefaults();
// Each value is read with the rule's current value as its default.
void LoadGroupCopiesDefaults();
void SaveGroupCopiesDefaults();

struct Group
{
    std::string name; // empty for groups the system makes
    GroupImages images;
    GroupNames names;
    GroupCopies copies;
    std::string design;      // the group template's name; empty while none is chosen
    std::uint32_t value = 0; // carried and stored
    DetailValues details;
};

// Stored forms. The group record is version 0x0100 without a copies rule and
// 0x0200 with one; only those two are read.
mzr::Archive& WriteGroupImageEntry(mzr::Archive& ar, const GroupImageEntry& entry);
mzr::Archive& ReadGroupImageEntry(mzr::Archive& ar, GroupImageEntry& entry);
mzr::Archive& WriteGroupImages(mzr::Archive& ar, const GroupImages& images);
mzr::Archive& ReadGroupImages(mzr::Archive& ar, GroupImages& images);
mzr::Archive& WriteGroupCopies(mzr::Archive& ar, const GroupCopies& copies);
mzr::Archive& ReadGroupCopies(mzr::Archive& ar, GroupCopies& copies);
mzr::Archive& WriteGroup(mzr::Archive& ar, const Group& group);
// Into a fresh group.
mzr::Archive& ReadGroup(mzr::Archive& ar, Group& group);
