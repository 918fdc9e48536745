#pragma once
// Relations of subjects to other job objects (in practice folders), each with
// a text. The related object is the first identifier of a relation, the
// subject the second.
#include "ObjectID.h"
#include "SharedContainer.h"

#include <map>
#include <optional>
#include <string>

namespace mzr {
class Archive;
}

class CItemRelationships
{
public:
    using Texts = std::map<std::string, std::string, ObjectIDLess>; // subject -> text

    // Creates the relation (with the text, or an empty one) or replaces its
    // text when one is given.
    void SetRelation(const std::string& subject, const std::string& related,
                     const std::optional<std::string>& text = std::nullopt);
    void RemoveRelation(const std::string& subject, const std::string& related);
    bool HasRelation(const std::string& subject, const std::string& related) const;
    // E_INVALIDARG when related has never had relations (line 69) or has none
    // with the subject (line 74).
    const std::string& GetRelationText(const std::string& subject,
                                       const std::string& related) const;
    void RemoveAllOfSecond(const std::string& subject);
    void RemoveAllOfFirst(const std::string& related);
    // The subjects of related, in identifier order.
    SharedStringVector GetSeconds(const std::string& related) const;
    // The objects the subject is related to, in the order of relating.
    SharedStringVector GetFirsts(const std::string& subject) const;
    void RemoveAll();

    // Related objects stay here, with no texts, after their last relation goes.
    const std::map<std::string, Texts, ObjectIDLess>& ByFirst() const { return m_ByFirst; }

private:
    std::map<std::string, Texts, ObjectIDLess> m_ByFirst;
    std::multimap<std::string, std::string, ObjectIDLess> m_FirstsOf;
};

void WriteItemRelationships(mzr::Archive& ar, const CItemRelationships& table);
// Empties the table, then sets each stored relation; related objects stored
// without relations are not kept.
void ReadItemRelationships(mzr::Archive& ar, CItemRelationships& table);
