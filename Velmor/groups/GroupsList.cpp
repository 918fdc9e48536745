/*
 * Stores groups by id and keeps the links from images to groups in step with them. SetGroup and
 * RemoveGroup work out a group's distinct images and link or unlink them, and GetGroupsWithImage
 * answers from the links alone. The links are not written to the archive: Read passes each group
 * through SetGroup, which makes them again.
 */
#include "Velmor/groups/GroupsList.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <set>

namespace {

constexpr const char* kSource = "GroupsList";

// The distinct image ids of a group, compared byte for byte.
std::set<std::string> ImageSet(const Group& group)
{
    // An image can occur more than once in a group; the set reduces it to one link, so linking and
    // unlinking stay paired.
    std::set<std::string> ids;
    for (const auto& e : group.images.GetEntries())
        ids.insert(e.image);
    return ids;
}

} // namespace

SharedStringVector GroupsList::GetIds() const
{
    std::vector<std::string> ids;
    ids.reserve(m_Groups.size());
    for (const auto& [id, group] : m_Groups)
        ids.push_back(id);
    return SharedStringVector(std::move(ids));
}

void GroupsList::SetGroup(const std::string& id, const Group& group)
{
    const std::set<std::string> added = ImageSet(group);
    auto it = m_Groups.find(id);
    if (it == m_Groups.end()) {
        m_Groups.emplace(id, group);
        for (const auto& image : added)
            m_Links.Link(image, id);
        return;
    }
    // Taken before the assignment at the end replaces the old images. Only the difference is
    // touched: going from A, B to B, C unlinks A, links C and leaves B alone.
    const std::set<std::string> old = ImageSet(it->second);
    for (const auto& image : old)
        if (!added.count(image))
            m_Links.Unlink(image, id);
    for (const auto& image : added)
        if (!old.count(image))
            m_Links.Link(image, id);
    it->second = group;
}

Group& GroupsList::GetGroup(const std::string& id)
{
    auto it = m_Groups.find(id);
    if (it == m_Groups.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 182);
    return it->second;
}

const Group& GroupsList::GetGroup(const std::string& id) const
{
    // The other overload only looks the id up, so casting const away changes nothing in the list.
    return const_cast<GroupsList*>(this)->GetGroup(id);
}

void GroupsList::RemoveGroup(const std::string& id)
{
    auto it = m_Groups.find(id);
    if (it == m_Groups.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 191);
    // The images are read from the stored group, so the links must go before the group is erased.
    for (const auto& image : ImageSet(it->second))
        m_Links.Unlink(image, id);
    m_Groups.erase(it);
}

SharedStringVector GroupsList::GetGroupsWithImage(const std::string& imageId) const
{
    return m_Links.FindPartners(imageId);
}

void GroupsList::Clear()
{
    m_Groups.clear();
    m_Links.Clear();
}

void GroupsList::Write(mzr::Archive& ar) const
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(m_Groups.size()));
    for (const auto& [id, group] : m_Groups) {
        WriteObjectID(ar, id);
        WriteGroup(ar, group);
    }
}

void GroupsList::Read(mzr::Archive& ar)
{
    ReadVersionWord(ar, kSource, 330);
    Clear();
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string id = ReadObjectID(ar);
        // A fresh group for each record, so nothing carries over from the one before.
        Group group;
        ReadGroup(ar, group);
        SetGroup(id, group);
    }
}
