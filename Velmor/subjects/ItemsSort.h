#pragma once
// The keys of a subject sort: up to four, the first the most
// significant. The document's sort reads it; this class holds data only.
#include <array>
#include <cstdint>
#include <string>

// What a sort key compares (ItemsSortKey::kind); the kinds from 3 to 255 are
// not used.
enum ItemsSortKind : std::int32_t
{
    kSortUnused = 0,
    // A subject field, or "{label}", "{image:no}", "{image:tag}".
    kSortBySubject = 1,
    // A folder field of the subject's home folder ("" for its name).
    kSortByFolder = 2,
    // This and above: a key the caller's comparer answers, given
    // kind - kSortByComparer and fieldName.
    kSortByComparer = 256,
};

struct ItemsSortKey
{
    std::int32_t kind = kSortUnused; // an ItemsSortKind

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
