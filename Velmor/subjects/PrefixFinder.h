#pragma once
// The items a typed beginning finds, fast enough to answer each key in a
// list of a season's size (200,000 people). Each item's searched text is
// folded once (FoldForSearch) and kept in the order of its folding, and the
// order in which the user reads the items (the locale's order of their shown
// texts) is made once; a key then costs a search and its matches, not a fold
// or a comparison in the locale's order of every item.
//
// The people searched (ids and shown texts, and the order of those texts)
// are made apart from the searched texts: a list searched by name, then by
// initials or a field, orders its shown texts once.
#include <cstddef>
#include <cstdint>
#include <memory>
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

    // Ids and shown texts in their source's order, and the locale's order of
    // the shown texts (level texts in the source's order), made once.
    class People
    {
    public:
        People() = default;
        People(std::vector<std::string> ids, std::vector<std::string> shown);
        std::size_t GetCount() const { return m_Ids.size(); }
        const std::string& GetId(std::size_t person) const { return m_Ids[person]; }
        const std::string& GetShown(std::size_t person) const { return m_Shown[person]; }

    private:
        friend class PrefixFinder;
        std::vector<std::string> m_Ids;
        std::vector<std::string> m_Shown;
        // People in the list's order; whether each place's shown text is
        // level with the one before it.
        std::vector<std::uint32_t> m_Order;
        std::vector<char> m_Level;
    };

    // Items in their source's order. An item whose text folds to nothing is
    // never found. Items with shown texts level in the locale's order keep
    // the order of their folded texts, then their source's order.
    void Build(std::vector<Item> items);
    // The same over people made before: Start, then each searched person's
    // text (people in their order, each once; a person left out, or whose
    // text folds to nothing, is never found), then Finish.
    void Start(std::shared_ptr<const People> people);
    void AddText(std::size_t person, std::string_view text);
    void Finish();

    void Clear();
    // The items found by some text.
    std::size_t GetCount() const { return m_Person.size(); }
    const std::string& GetId(std::size_t index) const { return m_People->GetId(m_Person[index]); }
    const std::string& GetShown(std::size_t index) const
    {
        return m_People->GetShown(m_Person[index]);
    }

    // The items of these ids are found first (the group's class); none
    // until this is called after a Build.
    void SetFirst(const std::vector<std::string>& ids);

    // The items whose folded text begins with the folding of typed, those
    // set first apart; nothing for a typed text that folds to nothing.
    Found Find(std::string_view typed) const;

private:
    std::string_view Folded(std::uint32_t index) const
    {
        return std::string_view(m_Folded).substr(m_FoldedAt[index],
                                                 m_FoldedAt[index + 1] - m_FoldedAt[index]);
    }

    std::shared_ptr<const People> m_People;
    // Each item's person, and its folded text: the texts side by side.
    std::vector<std::uint32_t> m_Person;
    std::string m_Folded;
    std::vector<std::uint32_t> m_FoldedAt;
    // Item indices by folded text (then source order).
    std::vector<std::uint32_t> m_ByText;
    // Item indices in the list's order, and each item's place in it.
    std::vector<std::uint32_t> m_ByOrder;
    std::vector<std::uint32_t> m_Place;
    std::vector<char> m_First;
};
