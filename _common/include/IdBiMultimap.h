#pragma once
// A two-way multimap of identifier pairs: the groups list and the many-to-many
// link tables of the job. Both maps are kept in identifier order and allow
// equal keys; lookups match keys byte for byte. The two maps share the
// identifiers' texts.
#include "IdPairTable.h"
#include "IdText.h"
#include "ObjectID.h"
#include "SharedContainer.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IdBiMultimap
{
public:
    using Map = IdPairTable;
    using Pairs = std::vector<std::pair<IdText, IdText>>;

    // Records b -> a in the reverse map and a -> b in the forward map, behind
    // entries with an equal key. Linking a pair twice stores it twice.
    void Link(const std::string& a, const std::string& b);
    // Link taking shared identifiers.
    void Link(IdText a, IdText b);
    // Link for each pair in order; with once, a pair linked already (or
    // earlier in pairs) is left out. Into empty maps the forward map is built
    // in bulk, one search per distinct key.
    void LinkAll(Pairs pairs, bool once);
    // Whether a -> b is linked, looked up from b's side.
    bool IsLinked(std::string_view a, std::string_view b) const;
    // Erases the first matching entry of the pair from each map.
    void Unlink(const std::string& a, const std::string& b);
    void Clear();
    // The forward partners of a, in map order.
    SharedStringVector FindPartners(const std::string& a) const;

    const Map& Forward() const { return m_Forward; }
    const Map& Reverse() const { return m_Reverse; }

private:
    Map m_Reverse;
    Map m_Forward;
};

// Fills an empty map with the entries as emplacing each in turn would (equal
// keys in the order given), with one search per distinct key rather than one
// per entry.
void FillInOrder(IdBiMultimap::Map& map, IdBiMultimap::Pairs entries);
