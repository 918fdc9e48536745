#pragma once
// The job's groups under their group ids, in identifier order, with the links
// between images and the groups that hold them.
#include "IdBiMultimap.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/groups/Group.h"

#include <map>
#include <string>

namespace mzr {
class Archive;
}

class GroupsList
{
public:
    using Map = std::map<std::string, Group, ObjectIDLess>;

    // Every group id, in id order.
    SharedStringVector GetIds() const;
    // Stores a copy under the id. For a present id the image links follow the
    // images dropped and added, then every field is replaced (bodies shared).
    void SetGroup(const std::string& id, const Group& group);
    // The stored group, to read or change in place (the image list only
    // through SetGroup, which keeps the links). Unknown id: CMyException
    // E_INVALIDARG.
    Group& GetGroup(const std::string& id);
    const Group& GetGroup(const std::string& id) const;
    bool HasGroup(const std::string& id) const { return m_Groups.count(id) != 0; }
    // Unknown id: CMyException E_INVALIDARG, nothing changes.
    void RemoveGroup(const std::string& id);
    // The ids of the groups holding the image, each once, in id order.
    SharedStringVector GetGroupsWithImage(const std::string& imageId) const;
    void Clear();

    const Map& GetGroups() const { return m_Groups; }

    // u16 0x0100, u32 count, per group its id (identifier form) and the group
    // record. Reading clears first (after the version check) and stores each
    // group with SetGroup, so a repeated id replaces; groups read before a
    // failure stay.
    void Write(mzr::Archive& ar) const;
    void Read(mzr::Archive& ar);

private:
    Map m_Groups;
    // (image id, group id), one pair per distinct image of each group.
    IdBiMultimap m_Links;
};
