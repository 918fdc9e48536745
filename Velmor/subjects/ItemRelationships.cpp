/*
 * Keeps relations between subjects and other objects in two maps that must change together:
 * m_ByFirst holds related -> subject -> text, and m_FirstsOf holds subject -> related so that
 * lookups from the subject's side need no scan. SetRelation and RemoveRelation keep the two in
 * step, and the bulk removals go through RemoveRelation. Only m_ByFirst is stored; reading replays
 * each stored relation through SetRelation, which rebuilds both sides.
 */
#include "Velmor/subjects/ItemRelationships.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

namespace {
constexpr const char* kSource = "ItemRelationships";
}

void CItemRelationships::SetRelation(const std::string& subject, const std::string& related,
                                     const std::optional<std::string>& text)
{
    // Indexing creates an empty entry for a related object not seen before, so the lookups below
    // need no separate case for it.
    Texts& texts = m_ByFirst[related];
    auto it = texts.find(subject);
    if (it != texts.end()) {
        // An existing relation called without a text keeps the one it has; m_FirstsOf already
        // holds the pair and must not get it twice.
        if (text)
            it->second = *text;
        return;
    }
    texts.emplace(subject, text.value_or(std::string()));
    m_FirstsOf.emplace(subject, related);
}

void CItemRelationships::RemoveRelation(const std::string& subject, const std::string& related)
{
    auto first = m_ByFirst.find(related);
    // The erase count tells whether the relation existed; if not, the other map has nothing to
    // remove either.
    if (first == m_ByFirst.end() || !first->second.erase(subject))
        return;
    for (auto [it, end] = m_FirstsOf.equal_range(subject); it != end; ++it)
        if (it->second == related) {
            // SetRelation enters a pair once, so the search ends here, before the erased iterator
            // could be advanced.
            m_FirstsOf.erase(it);
            return;
        }
}

bool CItemRelationships::HasRelation(const std::string& subject, const std::string& related) const
{
    auto first = m_ByFirst.find(related);
    return first != m_ByFirst.end() && first->second.count(subject) != 0;
}

const std::string& CItemRelationships::GetRelationText(const std::string& subject,
                                                       const std::string& related) const
{
    auto first = m_ByFirst.find(related);
    if (first == m_ByFirst.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 69);
    auto it = first->second.find(subject);
    if (it == first->second.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 74);
    // The reference points into the table: it dangles once the relation is removed, and changes
    // when SetRelation replaces the text.
    return it->second;
}

void CItemRelationships::RemoveAllOfSecond(const std::string& subject)
{
    // Works from a copied list, because RemoveRelation erases from the very range GetFirsts walks.
    const SharedStringVector firsts = GetFirsts(subject);
    for (const std::string& related : *firsts)
        RemoveRelation(subject, related);
}

void CItemRelationships::RemoveAllOfFirst(const std::string& related)
{
    const SharedStringVector seconds = GetSeconds(related);
    for (const std::string& subject : *seconds)
        RemoveRelation(subject, related);
}

SharedStringVector CItemRelationships::GetSeconds(const std::string& related) const
{
    SharedStringVector out;
    auto& ids = out.MakeUnique();
    auto first = m_ByFirst.find(related);
    if (first != m_ByFirst.end())
        for (const auto& [subject, text] : first->second)
            ids.push_back(subject);
    return out;
}

SharedStringVector CItemRelationships::GetFirsts(const std::string& subject) const
{
    SharedStringVector out;
    auto& ids = out.MakeUnique();
    for (auto [it, end] = m_FirstsOf.equal_range(subject); it != end; ++it)
        ids.push_back(it->second);
    return out;
}

void CItemRelationships::RemoveAll()
{
    m_ByFirst.clear();
    m_FirstsOf.clear();
}

void WriteItemRelationships(mzr::Archive& ar, const CItemRelationships& table)
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(table.ByFirst().size()));
    for (const auto& [related, texts] : table.ByFirst()) {
        WriteObjectID(ar, related);
        ar.WriteValue(std::uint32_t(texts.size()));
        for (const auto& [subject, text] : texts) {
            WriteObjectID(ar, subject);
            WriteArchiveString(ar, text);
        }
    }
}

void ReadItemRelationships(mzr::Archive& ar, CItemRelationships& table)
{
    ReadVersionWord(ar, kSource, 184);
    // Cleared only after the version word, so an exception there leaves the old relations in
    // place.
    table.RemoveAll();
    const std::int32_t count = ar.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string related = ReadObjectID(ar);
        const std::int32_t relations = ar.ReadInt32();
        for (std::int32_t r = 0; r < relations; ++r) {
            const std::string subject = ReadObjectID(ar);
            const std::string text = ReadArchiveString(ar);
            // Relations written by WriteItemRelationships arrive by related identifier, so
            // GetFirsts gives that order after reading, whatever the order of relating was before.
            table.SetRelation(subject, related, text);
        }
    }
}
