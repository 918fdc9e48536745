#include "IdBiMultimap.h"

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
    // Behind equal keys either way; a key after every other (stored pairs are
    // read in key order) goes to the end without a search.
    m_Reverse.emplace_hint(m_Reverse.end(), b, a);
    m_Forward.emplace_hint(m_Forward.end(), a, b);
}

void IdBiMultimap::Link(std::string&& a, std::string&& b)
{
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
        partners.push_back(it->second);
    return result;
}
