/*
 * Stores groups with their images and copies rule in an archive, and keeps the default copies rule
 * in the profile. WriteGroup and ReadGroup call the image, name and copies functions for nested
 * records that begin with their own version words, so the calls on both sides must stay in step.
 * The image and copies readers fill a local object and assign it at the end, while ReadGroup fills
 * its argument field by field.
 */
#include "Velmor/groups/Group.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kPageDefaults = "Page Defaults";

} // namespace

const GroupImageEntry& GroupImages::GetPrimary() const
{
    // Static, because a reference is returned and has to outlive the call.
    static const GroupImageEntry empty;
    return HasImages() ? GetEntries().front() : empty;
}

SharedStringVector GroupImages::GetImageIds() const
{
    std::vector<std::string> ids;
    ids.reserve(GetEntries().size());
    for (const auto& e : GetEntries())
        ids.push_back(e.image);
    return SharedStringVector(std::move(ids));
}

GroupCopies& GetGroupCopiesDefaults()
{
    // One object for the whole program: a change through the reference is seen by later callers at
    // once, but SaveGroupCopiesDefaults has to run before it reaches the profile.
    static GroupCopies defaults;
    return defaults;
}

void LoadGroupCopiesDefaults()
{
    GroupCopies& d = GetGroupCopiesDefaults();
    d.from = std::int32_t(GetProfileInt(kPageDefaults, "CopiesFrom", d.from));
    d.count = std::int16_t(GetProfileInt(kPageDefaults, "CopiesCount", d.count));
    d.extra = std::int16_t(GetProfileInt(kPageDefaults, "CopiesExtra", d.extra));
}

void SaveGroupCopiesDefaults()
{
    const GroupCopies& d = GetGroupCopiesDefaults();
    WriteProfileInt(kPageDefaults, "CopiesFrom", d.from);
    WriteProfileInt(kPageDefaults, "CopiesCount", d.count);
    WriteProfileInt(kPageDefaults, "CopiesExtra", d.extra);
}

mzr::Archive& WriteGroupImageEntry(mzr::Archive& ar, const GroupImageEntry& entry)
{
    WriteArchiveWord(ar, 0x0100);
    WriteObjectID(ar, entry.image);
    WriteArchiveString(ar, entry.text);
    WriteObjectID(ar, entry.link);
    return ar;
}

mzr::Archive& ReadGroupImageEntry(mzr::Archive& ar, GroupImageEntry& entry)
{
    ReadVersionWord(ar, "GroupImages", 58);
    GroupImageEntry read;
    read.image = ReadObjectID(ar);
    ReadArchiveString(ar, read.text);
    read.link = ReadObjectID(ar);
    entry = std::move(read);
    return ar;
}

mzr::Archive& WriteGroupImages(mzr::Archive& ar, const GroupImages& images)
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(images.GetEntries().size()));
    for (const auto& e : images.GetEntries())
        WriteGroupImageEntry(ar, e);
    return ar;
}

mzr::Archive& ReadGroupImages(mzr::Archive& ar, GroupImages& images)
{
    ReadVersionWord(ar, "GroupImages", 82);
    GroupImages read;
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
        GroupImageEntry e;
        ReadGroupImageEntry(ar, e);
        read.Add(e);
    }
    // Assigned after the last entry, so a read that throws leaves images as it was; the entries
    // are shared, not copied.
    images = read;
    return ar;
}

mzr::Archive& WriteGroupCopies(mzr::Archive& ar, const GroupCopies& copies)
{
    WriteArchiveWord(ar, 0x0100);
    // The field types set the stored widths: 32, 16, 16 and 32 bits. Changing a type changes the
    // format, and ReadGroupCopies has to follow.
    ar.WriteValue(copies.from);
    ar.WriteValue(copies.count);
    ar.WriteValue(copies.extra);
    ar.WriteValue(copies.reserved);
    return ar;
}

mzr::Archive& ReadGroupCopies(mzr::Archive& ar, GroupCopies& copies)
{
    ReadVersionWord(ar, "GroupCopies", 44);
    GroupCopies read;
    read.from = ar.ReadInt32();
    read.count = ar.ReadValue<std::int16_t>();
    read.extra = ar.ReadValue<std::int16_t>();
    read.reserved = ar.ReadInt32();
    copies = read;
    return ar;
}

mzr::Archive& WriteGroup(mzr::Archive& ar, const Group& group)
{
    // A rule with just extra = 1 is not empty and gives 0x0200; an all-zero rule is left out.
    const bool withCopies = !group.copies.IsEmpty();
    WriteArchiveWord(ar, withCopies ? 0x0200 : 0x0100);
    WriteArchiveString(ar, group.name);
    WriteGroupImages(ar, group.images);
    WriteGroupNames(ar, group.names);
    WriteObjectID(ar, group.design);
    ar.WriteValue(group.value);
    WriteDetailValues(ar, group.details);
    if (withCopies)
        WriteGroupCopies(ar, group.copies);
    return ar;
}

mzr::Archive& ReadGroup(mzr::Archive& ar, Group& group)
{
    const std::uint16_t version = ar.ReadArchiveWord();
    // Compared as a whole word, so 0x0201 is refused too.
    if (version != 0x0100 && version != 0x0200)
        ThrowBadSchemaAt("Group", 42);
    ReadArchiveString(ar, group.name);
    ReadGroupImages(ar, group.images);
    ReadGroupNames(ar, group.names);
    group.design = ReadObjectID(ar);
    group.value = ar.ReadValue<std::uint32_t>();
    ReadDetailValues(ar, group.details);
    // A 0x0100 record does not touch group.copies, so a rule already in the group would survive
    // the read.
    if (version == 0x0200)
        ReadGroupCopies(ar, group.copies);
    return ar;
}
