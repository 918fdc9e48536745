#pragma once
// The items a typed beginning finds, fast enough to answer each key in a
// list of a season's size (200,000 people). Each item's searched text is
// folded once (FoldForSearch) and kept in the order of its folding, and the
// order in which the user reads the items (the locale's order of their shown
// texts) is made once; a key then costs a search and its matches, not a fold
// or a comparison in the locale's order of every item.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PrefixFinder
{
public:
    struct Item
    {
        std::string id;
        std::string text;  // what the typed beginning is matched with
        std::string shown; // what the list shows; its order is the list's
    };
    struct Found
    {
        // Indices of items, each part in the list's order.
        std::vector<std::size_t> first;
        std::vector<std::size_t> others;
    };

    // Items in their source's order. An item whose text folds to nothing is
    // never found. Items with shown texts level in the locale's order keep
    // the order of their folded texts, then their source's order.
    void Build(std::vector<Item> items);
    void Clear();
    std::size_t GetCount() const { return m_Items.size(); }
    const std::string& GetId(std::size_t index) const { return m_Items[index].id; }
    const std::string& GetShown(std::size_t index) const { return m_Items[index].shown; }

    // The items of these ids are found first (the group's class); none
    // until this is called after a Build.
    void SetFirst(const std::vector<std::string>& ids);

    // The items whose folded text begins with the folding of typed, those
    // set first apart; nothing for a typed text that folds to nothing.
    Found Find(std::string_view typed) const;

private:
    struct Entry
    {
        std::string id;
        std::string folded;
        std::string shown;
    };
    std::vector<Entry> m_Items;
    // Item indices by folded text (then source order).
    std::vector<std::uint32_t> m_ByText;
    // Item indices in the list's order, and each item's place in it.
    std::vector<std::uint32_t> m_ByOrder;
    std::vector<std::uint32_t> m_Place;
    std::vector<char> m_First;
};
