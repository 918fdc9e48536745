#include "IdBiMultimap.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace {

// Erases the first entry key -> value, both matched byte for byte.
void EraseFirst(IdBiMultimap::Map& map, const std::string& key, const std::string& value)
{
    for (auto it = map.lower_bound(key); it != map.end() && it->first == key; ++it) {
        if (it->second == value) {
            map.erase(it);
            return;
        }
    }
}

} // namespace

void IdBiMultimap::Link(const std::string& a, const std::string& b)
{
    Link(IdText(a), IdText(b));
}

void IdBiMultimap::Link(IdText a, IdText b)
{
    // Behind equal keys either way; a key after every other (stored pairs are
    // read in key order) goes to the end without a search.
    m_Reverse.emplace_hint(m_Reverse.end(), b, a);
    m_Forward.emplace_hint(m_Forward.end(), std::move(a), std::move(b));
}

void IdBiMultimap::Unlink(const std::string& a, const std::string& b)
{
    EraseFirst(m_Reverse, b, a);
    EraseFirst(m_Forward, a, b);
}

void IdBiMultimap::Clear()
{
    m_Reverse.clear();
    m_Forward.clear();
}

SharedStringVector IdBiMultimap::FindPartners(const std::string& a) const
{
    SharedStringVector result;
    auto& partners = result.MakeUnique();
    for (auto it = m_Forward.lower_bound(a); it != m_Forward.end() && it->first == a; ++it)
        partners.emplace_back(it->second.View());
    return result;
}

bool IdBiMultimap::IsLinked(std::string_view a, std::string_view b) const
{
    // A key after every reverse key (stored pairs are read in that order) is
    // linked to nothing yet.
    if (m_Reverse.empty() || ObjectIDLess()(m_Reverse.rbegin()->first, b))
        return false;
    for (auto [it, end] = m_Reverse.equal_range(b); it != end; ++it)
        if (it->second == a)
            return true;
    return false;
}

void IdBiMultimap::LinkAll(Pairs pairs, bool once)
{
    if (!m_Forward.empty() || !m_Reverse.empty()) {
        for (auto& [a, b] : pairs)
            if (!once || !IsLinked(a, b))
                Link(std::move(a), std::move(b));
        return;
    }
    Pairs forward;
    forward.reserve(pairs.size());
    for (auto& [a, b] : pairs) {
        if (once && IsLinked(a, b))
            continue;
        m_Reverse.emplace_hint(m_Reverse.end(), b, a);
        forward.emplace_back(std::move(a), std::move(b));
    }
    FillInOrder(m_Forward, std::move(forward));
}

void FillInOrder(IdBiMultimap::Map& map, IdBiMultimap::Pairs entries)
{
    // The entries of each key in their order, then the keys sorted: every
    // entry goes in at the end.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> byKey;
    byKey.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        byKey[entries[i].first.View()].push_back(i);
    std::vector<std::pair<std::string_view, const std::vector<std::uint32_t>*>> keys;
    keys.reserve(byKey.size());
    for (const auto& [key, group] : byKey)
        keys.emplace_back(key, &group);
    std::sort(keys.begin(), keys.end(),
              [](const auto& x, const auto& y) { return ObjectIDLess()(x.first, y.first); });
    for (const auto& key : keys)
        for (std::uint32_t i : *key.second)
            map.emplace_hint(map.end(), std::move(entries[i].first), std::move(entries[i].second));
}
