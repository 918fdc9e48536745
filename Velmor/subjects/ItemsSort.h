#pragma once
// The keys of a subject sort: up to four, the first the most
// significant. The document's sort reads it; this class holds data only.
#include <array>
#include <cstdint>
#include <string>

struct ItemsSortKey
{
    // 0 unused; 1 a subject field or "{label}", "{image:no}", "{image:tag}";
    // 2 a folder field ("" for the folder's name); 256 and above a key the
    // caller's comparer answers, given kind - 256 and fieldName.
    std::int32_t kind = 0;
    std::int32_t value = 0; // carried with the key; no comparison reads it
    std::string fieldName;
    bool ascending = true;

    friend bool operator==(const ItemsSortKey&, const ItemsSortKey&) = default;
};

class CItemsSort
{
public:
    virtual ~CItemsSort() = default;
    virtual void Reset() { keys = {}; }

    // Hooks for specialised sorts; nothing overrides or calls them.
    virtual int Hook1() const { return 0; }
    virtual std::string Hook2(int) const { return {}; }
    virtual int Hook3(int) const { return 0; }
    virtual std::string Hook4(int, int) const { return {}; }
    virtual std::string Hook5(int, int) const { return {}; }

    bool IsEqual(const CItemsSort& other) const { return keys == other.keys; }

    std::array<ItemsSortKey, 4> keys;
};
