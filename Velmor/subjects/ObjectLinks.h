#pragma once
// Links between object identifiers, each table with a forward and a backward
// index in identifier order: one owner per member (folder tree, home
// folders, images of folders, ...), any number on both sides (subjects of
// folders), one partner on each side (folder pictures).
#include "IdBiMultimap.h"
#include "ObjectID.h"
#include "SharedContainer.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mzr {
class Archive;
}

class CObjectLinksOneMany
{
public:
    // Nothing when member already has owner; else member moves to owner.
    void Link(const std::string& member, const std::string& owner);
    // Link for each (member, owner) in order.
    void LinkAll(IdBiMultimap::Pairs memberOwner);
    void UnlinkMember(const std::string& member);
    void UnlinkOwner(const std::string& owner);
    void RemoveAll();
    bool IsEmpty() const { return m_OwnerOf.empty() && m_MembersOf.empty(); }

    // Empty when the member has no owner.
    std::string GetOwner(const std::string& member) const;
    // In the order they were linked.
    SharedStringVector GetMembers(const std::string& owner) const;
    // Each owner with members, once, in identifier order.
    SharedStringVector GetOwners() const;

    const IdPairTable& OwnerOf() const { return m_OwnerOf; }

private:
    void EraseBackward(std::string_view owner, std::string_view member);

    // Both sides share the identifiers' texts; a member is a key once.
    IdPairTable m_OwnerOf;
    IdBiMultimap::Map m_MembersOf;
};

// The first side is the folder, the second the subject; Link and IsLinked
// take the second identifier first.
class CObjectLinksManyMany
{
public:
    void Link(const std::string& second, const std::string& first);
    // Link for each (first, second) in order: note the order, first first.
    void LinkAll(IdBiMultimap::Pairs firstSecond);
    bool IsLinked(const std::string& second, const std::string& first) const;
    void Unlink(const std::string& second, const std::string& first);
    void UnlinkAllOfSecond(const std::string& second);
    void UnlinkAllOfFirst(const std::string& first);
    // In the order they were linked.
    SharedStringVector GetSeconds(const std::string& first) const;
    SharedStringVector GetFirsts(const std::string& second) const;
    bool IsEmpty() const { return m_Links.Forward().empty(); }
    void RemoveAll() { m_Links.Clear(); }

    // first -> second and second -> first.
    const IdBiMultimap& Links() const { return m_Links; }

private:
    IdBiMultimap m_Links; // forward: first -> second
};

class CObjectLinksOneOne
{
public:
    // Pairs first and second, dropping the pairs either had.
    void Link(const std::string& first, const std::string& second);
    void UnlinkFirst(const std::string& first);
    // Empty when second has no partner.
    std::string GetFirst(const std::string& second) const;
    void RemoveAll();

    const std::map<std::string, std::string, ObjectIDLess>& SecondOf() const { return m_SecondOf; }

private:
    std::map<std::string, std::string, ObjectIDLess> m_SecondOf;
    std::map<std::string, std::string, ObjectIDLess> m_FirstOf;
};

// Pairs (member, owner), resp. (first, second), in identifier order of the first.
void WriteObjectLinksOneMany(mzr::Archive& ar, const CObjectLinksOneMany& links);
void WriteObjectLinksOneMany(mzr::Archive& ar, const CObjectLinksOneOne& links);
// Pairs (second, first) in identifier order of the second.
void WriteObjectLinksManyMany(mzr::Archive& ar, const CObjectLinksManyMany& links);
// Each reader empties the table, then links each stored pair as Link would
// (a pair or member listed twice is entered once); pairs read before a
// failure stay.
void ReadObjectLinksOneMany(mzr::Archive& ar, CObjectLinksOneMany& links);
void ReadObjectLinksManyMany(mzr::Archive& ar, CObjectLinksManyMany& links);
void ReadObjectLinksOneOne(mzr::Archive& ar, CObjectLinksOneOne& links);
