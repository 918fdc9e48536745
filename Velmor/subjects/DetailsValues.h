#pragma once
// The detail values of one object (the job file, a folder, a subject, an
// image): a copy-on-write map from field identifier, in identifier order, to
// a VARIANT; and a field table travelling with its values.
#include "IdText.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/subjects/DetailsFields.h"
#include "platform/com/Variant.h"

#include <string>
#include <utility>
#include <vector>

class DetailValues
{
public:
    // The entries in identifier order, each identifier once: an object has
    // few values, held in one block; the identifiers share their text with
    // the other objects' (see IdText).
    using Map = std::vector<std::pair<IdText, Variant>>;

    // The stored value, or one shared VT_EMPTY when the key has none.
    const Variant& GetValue(const std::string& key) const;
    // With an entry: VT_EMPTY removes it, anything else replaces it. Without
    // one: an entry holding a copy is inserted, also for VT_EMPTY.
    void SetValue(const std::string& key, const Variant& value);
    // SetValue taking over the key and the value: a key after every present
    // one (values read in key order) goes to the end without a search or a
    // copy.
    void SetValue(IdText key, Variant&& value);
    bool HasValue(const std::string& key) const;
    bool IsEmpty() const;
    void RemoveValue(const std::string& key);
    // Releases the body; the values read as empty.
    void RemoveAll();
    // Room for count entries.
    void Reserve(std::size_t count) { m_Body.MakeUnique().reserve(count); }
    // SetValue for each entry of other, in key order.
    void MergeFrom(const DetailValues& other);

    // The entries; a handle never written reads as one shared empty map
    // without a body of its own being made.
    const Map& GetMap() const;
    bool SharesBodyWith(const DetailValues& other) const
    {
        return m_Body.SharesBodyWith(other.m_Body);
    }

private:
    // The first entry whose key is not before key.
    static Map::const_iterator LowerBound(const Map& map, std::string_view key);

    SharedContainer<Map> m_Body;
};

struct DetailsData
{
    DetailFieldTable fields;
    DetailValues values;

    // Fields merged first, then values; on an empty pair this is a copy.
    void MergeFrom(const DetailsData& other);

    // The token's raw value or its text (see DetailTokens.h): false when the
    // token names nothing (out untouched); true when it names a field without
    // a value (out untouched) or with one (out set).
    bool LookupTokenValue(const std::string& token, bool namesOnly, Variant& out) const;
    bool LookupTokenText(const std::string& token, bool namesOnly, Variant& out) const;
};

void WriteDetailValues(mzr::Archive& ar, const DetailValues& values);
// Empties values, then sets each stored entry; entries read before a failure stay.
void ReadDetailValues(mzr::Archive& ar, DetailValues& values);
void WriteDetailsData(mzr::Archive& ar, const DetailsData& data);
void ReadDetailsData(mzr::Archive& ar, DetailsData& data);
