#include "Velmor/subjects/PrefixFinder.h"

#include "TextCollate.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
#include <unordered_set>

void PrefixFinder::Clear()
{
    m_Items.clear();
    m_ByText.clear();
    m_ByOrder.clear();
    m_Place.clear();
    m_First.clear();
}

void PrefixFinder::Build(std::vector<Item> items)
{
    Clear();
    m_Items.reserve(items.size());
    for (Item& item : items) {
        std::string folded = FoldForSearch(item.text);
        if (!folded.empty())
            m_Items.push_back({std::move(item.id), std::move(folded), std::move(item.shown)});
    }
    const std::size_t count = m_Items.size();
    m_ByText.resize(count);
    std::iota(m_ByText.begin(), m_ByText.end(), 0u);
    std::stable_sort(m_ByText.begin(), m_ByText.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_Items[a].folded < m_Items[b].folded;
    });
    // The locale's order of the shown texts, each key made once; level texts
    // keep the order of the folded texts. Names in plain ASCII (most of a
    // season's) are keyed without the collator when the locale allows it.
    m_ByOrder = m_ByText;
    // The keys side by side in one text, each item's from its start.
    std::string plain;
    std::vector<std::size_t> starts(count + 1, 0);
    std::string key;
    bool allPlain = true;
    for (std::size_t i = 0; i < count && allPlain; ++i) {
        allPlain = AsciiSortKeyNoCase(m_Items[i].shown, key);
        plain += key;
        starts[i + 1] = plain.size();
    }
    if (allPlain) {
        const auto keyOf = [&](std::uint32_t i) {
            return std::string_view(plain).substr(starts[i], starts[i + 1] - starts[i]);
        };
        std::stable_sort(m_ByOrder.begin(), m_ByOrder.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keyOf(a) < keyOf(b); });
    } else {
        plain = {};
        std::vector<QCollatorSortKey> keys;
        keys.reserve(count);
        for (const Entry& entry : m_Items)
            keys.push_back(SortKeyNoCase(entry.shown));
        std::stable_sort(m_ByOrder.begin(), m_ByOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            return keys[a].compare(keys[b]) < 0;
        });
    }
    m_Place.resize(count);
    for (std::size_t place = 0; place < count; ++place)
        m_Place[m_ByOrder[place]] = std::uint32_t(place);
    m_First.assign(count, 0);
}

void PrefixFinder::SetFirst(const std::vector<std::string>& ids)
{
    const std::unordered_set<std::string_view> first(ids.begin(), ids.end());
    m_First.assign(m_Items.size(), 0);
    if (first.empty())
        return;
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        m_First[i] = first.count(m_Items[i].id) ? 1 : 0;
}

PrefixFinder::Found PrefixFinder::Find(std::string_view typed) const
{
    Found found;
    const std::string prefix = FoldForSearch(typed);
    if (prefix.empty())
        return found;
    const auto begins = [&](std::uint32_t i) {
        return std::string_view(m_Items[i].folded).starts_with(prefix);
    };
    const auto low = std::partition_point(m_ByText.begin(), m_ByText.end(), [&](std::uint32_t i) {
        return m_Items[i].folded.compare(0, prefix.size(), prefix) < 0;
    });
    const auto high = std::partition_point(low, m_ByText.end(), begins);
    const std::size_t matches = std::size_t(high - low);
    const auto take = [&](std::uint32_t i) {
        (m_First[i] ? found.first : found.others).push_back(i);
    };
    if (matches > m_Items.size() / 16) {
        // Many: the list's order walked once is cheaper than a sort.
        for (const std::uint32_t i : m_ByOrder)
            if (begins(i))
                take(i);
        return found;
    }
    std::vector<std::uint32_t> places;
    places.reserve(matches);
    for (auto it = low; it != high; ++it)
        places.push_back(m_Place[*it]);
    std::sort(places.begin(), places.end());
    for (const std::uint32_t place : places)
        take(m_ByOrder[place]);
    return found;
}
