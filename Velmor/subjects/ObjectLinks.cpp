/*
 * Holds links between identifiers in three shapes, each readable from both sides: many members to
 * one owner, many to many, and one to one. Each link is kept in both directions, so a change to
 * one direction must be matched in the other. All three are stored alike, as a version word, a
 * count and pairs; reading empties the table and enters the pairs again, in bulk for the first two
 * and one by one for the last.
 */
#include "Velmor/subjects/ObjectLinks.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <functional>

namespace {

// Removes a single key-value pair and leaves the key's other values alone. It walks the key's
// whole range, so the cost grows with the number of values under that key. The return directly
// after the erase matters, as the iterator is no longer valid.
template <class Multimap>
void EraseOnePair(Multimap& map, std::string_view key, std::string_view value)
{
    for (auto [it, end] = map.equal_range(key); it != end; ++it)
        if (it->second == value) {
            map.erase(it);
            return;
        }
}

template <class Multimap>
SharedStringVector ValuesOf(const Multimap& map, const std::string& key)
{
    SharedStringVector out;
    auto& ids = out.MakeUnique();
    for (auto [it, end] = map.equal_range(key); it != end; ++it)
        ids.emplace_back(std::string_view(it->second));
    return out;
}

template <class Map>
void WritePairs(mzr::Archive& ar, const Map& pairs)
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(pairs.size()));
    for (const auto& [a, b] : pairs) {
        WriteObjectID(ar, a);
        WriteObjectID(ar, b);
    }
}

// The count and the pairs after the version word; equal identifiers share
// their text.
void ReadPairs(mzr::Archive& ar, const std::function<void(IdText&&, IdText&&)>& enter)
{
    const IdTextPool pool;
    // The count is read as signed: a negative one gives no pairs at all.
    const std::int32_t count = ar.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        // A pair is kept both ways: two entries of two identifiers.
        ar.ChargeRead(4 * sizeof(std::string));
        IdText a = ReadSharedObjectID(ar);
        IdText b = ReadSharedObjectID(ar);
        enter(std::move(a), std::move(b));
    }
}

// The stored pairs, each turned by turn, handed to enter all at once: also
// those read before a failure, which is then passed on.
template <class Enter>
void ReadPairsThenEnter(mzr::Archive& ar, bool turn, Enter enter)
{
    IdBiMultimap::Pairs pairs;
    try {
        ReadPairs(ar, [&](IdText&& a, IdText&& b) {
            if (turn)
                pairs.emplace_back(std::move(b), std::move(a));
            else
                pairs.emplace_back(std::move(a), std::move(b));
        });
    } catch (...) {
        // What was read so far is entered before the original exception goes on, so the caller
        // keeps the links ahead of the damage.
        enter(std::move(pairs));
        throw;
    }
    enter(std::move(pairs));
}

} // namespace

void CObjectLinksOneMany::EraseBackward(std::string_view owner, std::string_view member)
{
    EraseOnePair(m_MembersOf, owner, member);
}

void CObjectLinksOneMany::Link(const std::string& member, const std::string& owner)
{
    // A member after every linked one (stored links are read in member order)
    // is new: it goes to the end without a search.
    if (m_OwnerOf.empty() || ObjectIDLess()(m_OwnerOf.rbegin()->first, member)) {
        const IdText memberId(member);
        const IdText ownerId(owner);
        m_OwnerOf.emplace_hint(m_OwnerOf.end(), memberId, ownerId);
        m_MembersOf.emplace(ownerId, memberId);
        return;
    }
    auto it = m_OwnerOf.find(member);
    if (it != m_OwnerOf.end()) {
        // Linking again to the same owner changes nothing, and so keeps the member's place among
        // that owner's members.
        if (it->second == owner)
            return;
        // The old owner is needed to find the backward pair, so this comes before SetValue
        // overwrites it.
        EraseBackward(it->second, it->first);
        m_OwnerOf.SetValue(it, IdText(owner));
        m_MembersOf.emplace(it->second, it->first);
    } else {
        const IdText memberId(member);
        const IdText ownerId(owner);
        m_OwnerOf.emplace(memberId, ownerId);
        m_MembersOf.emplace(ownerId, memberId);
    }
}

void CObjectLinksOneMany::LinkAll(IdBiMultimap::Pairs memberOwner)
{
    // Members each once and in order (as stored) into an empty table: each
    // is new, and the owners' side is built in bulk.
    bool inOrder = IsEmpty();
    // The comparison is strict, so a repeated member also counts as out of order. For members A,
    // B, B the test fails at the third pair, and Link then lets the last owner of B win.
    for (std::size_t i = 1; inOrder && i < memberOwner.size(); ++i)
        inOrder = ObjectIDLess()(memberOwner[i - 1].first, memberOwner[i].first);
    if (!inOrder) {
        for (const auto& [member, owner] : memberOwner)
            Link(member, owner);
        return;
    }
    IdBiMultimap::Pairs ownerMember;
    ownerMember.reserve(memberOwner.size());
    for (auto& [member, owner] : memberOwner) {
        // Members ascend and the table began empty, so the end is the right hint each time. This
        // must come before the next line, which moves both identifiers away.
        m_OwnerOf.emplace_hint(m_OwnerOf.end(), member, owner);
        ownerMember.emplace_back(std::move(owner), std::move(member));
    }
    FillInOrder(m_MembersOf, std::move(ownerMember));
}

void CObjectLinksOneMany::UnlinkMember(const std::string& member)
{
    auto it = m_OwnerOf.find(member);
    if (it == m_OwnerOf.end())
        return;
    // Backward side first: it->second names the owner and is gone once the entry is erased.
    EraseBackward(it->second, member);
    m_OwnerOf.erase(it);
}

void CObjectLinksOneMany::UnlinkOwner(const std::string& owner)
{
    // Searches afresh after each erase until the owner has no members left. The member's forward
    // entry goes first, while it->second can still be read.
    for (auto it = m_MembersOf.find(owner); it != m_MembersOf.end(); it = m_MembersOf.find(owner)) {
        m_OwnerOf.erase(it->second);
        m_MembersOf.erase(it);
    }
}

void CObjectLinksOneMany::RemoveAll()
{
    m_OwnerOf.clear();
    m_MembersOf.clear();
}

std::string CObjectLinksOneMany::GetOwner(const std::string& member) const
{
    auto it = m_OwnerOf.find(member);
    return it == m_OwnerOf.end() ? std::string() : std::string(it->second.View());
}

SharedStringVector CObjectLinksOneMany::GetMembers(const std::string& owner) const
{
    return ValuesOf(m_MembersOf, owner);
}

SharedStringVector CObjectLinksOneMany::GetOwners() const
{
    SharedStringVector out;
    auto& ids = out.MakeUnique();
    // Jumps past all members of the current owner, so an owner with many members is listed once.
    for (auto it = m_MembersOf.begin(); it != m_MembersOf.end();
         it = m_MembersOf.upper_bound(it->first))
        ids.emplace_back(it->first.View());
    return out;
}

void CObjectLinksManyMany::Link(const std::string& second, const std::string& first)
{
    // The check keeps a pair from being entered twice.
    if (!IsLinked(second, first))
        m_Links.Link(first, second);
}

bool CObjectLinksManyMany::IsLinked(const std::string& second, const std::string& first) const
{
    // A subject is in few folders, a folder may hold thousands of subjects:
    // the link table looks from the second side.
    return m_Links.IsLinked(first, second);
}

void CObjectLinksManyMany::LinkAll(IdBiMultimap::Pairs firstSecond)
{
    m_Links.LinkAll(std::move(firstSecond), true);
}

void CObjectLinksManyMany::Unlink(const std::string& second, const std::string& first)
{
    m_Links.Unlink(first, second);
}

void CObjectLinksManyMany::UnlinkAllOfSecond(const std::string& second)
{
    // A copy of the partners is walked, since Unlink changes the table they come from.
    const SharedStringVector firsts = GetFirsts(second);
    for (const std::string& first : *firsts)
        Unlink(second, first);
}

void CObjectLinksManyMany::UnlinkAllOfFirst(const std::string& first)
{
    const SharedStringVector seconds = GetSeconds(first);
    for (const std::string& second : *seconds)
        Unlink(second, first);
}

SharedStringVector CObjectLinksManyMany::GetSeconds(const std::string& first) const
{
    return m_Links.FindPartners(first);
}

SharedStringVector CObjectLinksManyMany::GetFirsts(const std::string& second) const
{
    return ValuesOf(m_Links.Reverse(), second);
}

void CObjectLinksOneOne::Link(const std::string& first, const std::string& second)
{
    // Both ends must be free before the new pair goes in. With A-1 and B-2 linked, linking A to 2
    // drops both pairs and leaves only A-2; 1 and B end up without a partner.
    UnlinkFirst(first);
    auto old = m_FirstOf.find(second);
    if (old != m_FirstOf.end())
        UnlinkFirst(std::string(old->second));
    m_SecondOf.emplace(first, second);
    m_FirstOf.emplace(second, first);
}

void CObjectLinksOneOne::UnlinkFirst(const std::string& first)
{
    auto it = m_SecondOf.find(first);
    if (it == m_SecondOf.end())
        return;
    // Erased by the value held in the forward entry, so that entry has to go last.
    m_FirstOf.erase(it->second);
    m_SecondOf.erase(it);
}

std::string CObjectLinksOneOne::GetFirst(const std::string& second) const
{
    auto it = m_FirstOf.find(second);
    return it == m_FirstOf.end() ? std::string() : it->second;
}

void CObjectLinksOneOne::RemoveAll()
{
    m_SecondOf.clear();
    m_FirstOf.clear();
}

void WriteObjectLinksOneMany(mzr::Archive& ar, const CObjectLinksOneMany& links)
{
    WritePairs(ar, links.OwnerOf());
}

void WriteObjectLinksOneMany(mzr::Archive& ar, const CObjectLinksOneOne& links)
{
    // Written in the same form as the one-to-many links, with first in the member's place and
    // second in the owner's.
    WritePairs(ar, links.SecondOf());
}

void WriteObjectLinksManyMany(mzr::Archive& ar, const CObjectLinksManyMany& links)
{
    // The reverse side is written, so each stored pair is second, then first;
    // ReadObjectLinksManyMany turns the pairs back.
    WritePairs(ar, links.Links().Reverse());
}

void ReadObjectLinksOneMany(mzr::Archive& ar, CObjectLinksOneMany& links)
{
    ReadVersionWord(ar, "ObjectLinksOneMany", 150);
    // Emptied after the version word, so an exception there leaves the links as they were; LinkAll
    // then finds an empty table and can build in bulk.
    links.RemoveAll();
    ReadPairsThenEnter(ar, false,
                       [&](auto&& memberOwner) { links.LinkAll(std::move(memberOwner)); });
}

void ReadObjectLinksManyMany(mzr::Archive& ar, CObjectLinksManyMany& links)
{
    ReadVersionWord(ar, "ObjectLinksManyMany", 150);
    links.RemoveAll();
    // True turns each stored second-first pair into the first-second order LinkAll takes.
    ReadPairsThenEnter(ar, true,
                       [&](auto&& firstSecond) { links.LinkAll(std::move(firstSecond)); });
}

void ReadObjectLinksOneOne(mzr::Archive& ar, CObjectLinksOneOne& links)
{
    ReadVersionWord(ar, "ObjectLinksOneOne", 111);
    links.RemoveAll();
    // Each pair is linked as soon as it is read, so those before a failure stay. A later pair that
    // reuses either identifier displaces the earlier one.
    ReadPairs(ar, [&](IdText&& first, IdText&& second) {
        links.Link(std::string(first.View()), std::string(second.View()));
    });
}
