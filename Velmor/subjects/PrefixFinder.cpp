#include "Velmor/subjects/PrefixFinder.h"

#include "TextCollate.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Indices 0 .. count - 1 in the byte order of their texts, level texts in
// the order of their indices. Each text's first sixteen bytes are compared
// from a copy at hand, the rest of it only where those are level: a sort of
// a season's texts read from one large store otherwise waits on the memory
// at each comparison.
template <class TextOf>
std::vector<std::uint32_t> OrderByText(std::size_t count, const TextOf& textOf)
{
    struct Keyed
    {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t index;
    };
    const auto word = [](std::string_view text, std::size_t from) {
        // Big-endian, padded with zero bytes: words compare as their bytes.
        std::uint64_t value = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            value = value << 8 | (i < text.size() ? std::uint8_t(text[i]) : 0u);
        return value;
    };
    std::vector<Keyed> keyed(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textOf(std::uint32_t(i));
        keyed[i] = {word(text, 0), word(text, 8), std::uint32_t(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const int order = textOf(a.index).compare(textOf(b.index));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = keyed[i].index;
    return order;
}

} // namespace

PrefixFinder::People::People(std::vector<std::string> ids, std::vector<std::string> shown)
    : m_Ids(std::move(ids)), m_Shown(std::move(shown))
{
    const std::size_t count = m_Ids.size();
    m_Shown.resize(count);
    m_Level.assign(count, 0);
    // The locale's order of the shown texts, each key made once; level texts
    // keep the source's order. Names in plain ASCII (most of a season's) are
    // keyed without the collator when the locale allows it.
    std::string plain;
    std::size_t bytes = 0;
    for (const std::string& text : m_Shown)
        bytes += text.size();
    plain.reserve(bytes);
    std::vector<std::size_t> starts(count + 1, 0);
    std::string key;
    bool allPlain = true;
    for (std::size_t i = 0; i < count && allPlain; ++i) {
        allPlain = AsciiSortKeyNoCase(m_Shown[i], key);
        plain += key;
        starts[i + 1] = plain.size();
    }
    if (allPlain) {
        // The keys side by side in one text, each person's from its start.
        const auto keyOf = [&](std::uint32_t i) {
            return std::string_view(plain).substr(starts[i], starts[i + 1] - starts[i]);
        };
        m_Order = OrderByText(count, keyOf);
        for (std::size_t place = 1; place < count; ++place)
            m_Level[place] = keyOf(m_Order[place]) == keyOf(m_Order[place - 1]);
        return;
    }
    plain = {};
    m_Order.resize(count);
    std::iota(m_Order.begin(), m_Order.end(), 0u);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (const std::string& text : m_Shown)
        keys.push_back(SortKeyNoCase(text));
    std::stable_sort(m_Order.begin(), m_Order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return keys[a].compare(keys[b]) < 0;
    });
    for (std::size_t place = 1; place < count; ++place)
        m_Level[place] = keys[m_Order[place]].compare(keys[m_Order[place - 1]]) == 0;
}

void PrefixFinder::Clear()
{
    m_People.reset();
    m_Person.clear();
    m_Folded.clear();
    m_FoldedAt.clear();
    m_ByText.clear();
    m_ByOrder.clear();
    m_Place.clear();
    m_First.clear();
}

void PrefixFinder::Build(std::vector<Item> items)
{
    std::vector<std::string> ids;
    std::vector<std::string> shown;
    ids.reserve(items.size());
    shown.reserve(items.size());
    for (Item& item : items) {
        ids.push_back(std::move(item.id));
        shown.push_back(std::move(item.shown));
    }
    Start(std::make_shared<const People>(std::move(ids), std::move(shown)));
    for (std::size_t i = 0; i < items.size(); ++i)
        AddText(i, items[i].text);
    Finish();
}

void PrefixFinder::Start(std::shared_ptr<const People> people)
{
    Clear();
    m_People = std::move(people);
    const std::size_t count = m_People ? m_People->GetCount() : 0;
    m_Person.reserve(count);
    m_FoldedAt.reserve(count + 1);
    m_FoldedAt.push_back(0);
    // Most names fold to about as many bytes as they have.
    m_Folded.reserve(count * 24);
}

void PrefixFinder::AddText(std::size_t person, std::string_view text)
{
    const std::size_t before = m_Folded.size();
    AppendFoldForSearch(text, m_Folded);
    if (m_Folded.size() == before || m_Folded.size() > kNone)
        return m_Folded.resize(before);
    m_Person.push_back(std::uint32_t(person));
    m_FoldedAt.push_back(std::uint32_t(m_Folded.size()));
}

void PrefixFinder::Finish()
{
    const std::size_t count = m_Person.size();
    // A few searched among many (the initials of a class) keep no more room.
    if (m_Folded.capacity() > 2 * m_Folded.size())
        m_Folded.shrink_to_fit();
    m_ByText = OrderByText(count, [&](std::uint32_t i) { return Folded(i); });
    // The people's order, the searched ones alone; among level shown texts,
    // the order of the folded texts (then the source's: their order above).
    std::vector<std::uint32_t> rank(count);
    for (std::size_t k = 0; k < count; ++k)
        rank[m_ByText[k]] = std::uint32_t(k);
    std::vector<std::uint32_t> itemOf(m_People ? m_People->GetCount() : 0, kNone);
    for (std::size_t i = 0; i < count; ++i)
        itemOf[m_Person[i]] = std::uint32_t(i);
    m_ByOrder.clear();
    m_ByOrder.reserve(count);
    std::size_t run = 0;
    const auto endRun = [&] {
        if (m_ByOrder.size() - run > 1)
            std::sort(m_ByOrder.begin() + std::ptrdiff_t(run), m_ByOrder.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
        run = m_ByOrder.size();
    };
    for (std::size_t place = 0; place < itemOf.size(); ++place) {
        if (!m_People->m_Level[place])
            endRun();
        const std::uint32_t item = itemOf[m_People->m_Order[place]];
        if (item != kNone)
            m_ByOrder.push_back(item);
    }
    endRun();
    m_Place.resize(count);
    for (std::size_t place = 0; place < count; ++place)
        m_Place[m_ByOrder[place]] = std::uint32_t(place);
    m_First.assign(count, 0);
}

void PrefixFinder::SetFirst(const std::vector<std::string>& ids)
{
    const std::unordered_set<std::string_view> first(ids.begin(), ids.end());
    m_First.assign(GetCount(), 0);
    if (first.empty())
        return;
    for (std::size_t i = 0; i < GetCount(); ++i)
        m_First[i] = first.count(GetId(i)) ? 1 : 0;
}

PrefixFinder::Found PrefixFinder::Find(std::string_view typed) const
{
    Found found;
    const std::string prefix = FoldForSearch(typed);
    if (prefix.empty())
        return found;
    const auto low = std::partition_point(m_ByText.begin(), m_ByText.end(), [&](std::uint32_t i) {
        return Folded(i).compare(0, prefix.size(), prefix) < 0;
    });
    const auto high = std::partition_point(
        low, m_ByText.end(), [&](std::uint32_t i) { return Folded(i).starts_with(prefix); });
    const std::size_t matches = std::size_t(high - low);
    const auto take = [&](std::uint32_t i) {
        (m_First[i] ? found.first : found.others).push_back(i);
    };
    if (matches > GetCount() / 16) {
        // Many: the matches marked, then the list's order walked once, is
        // cheaper than a sort.
        std::vector<char> match(GetCount(), 0);
        for (auto it = low; it != high; ++it)
            match[*it] = 1;
        found.others.reserve(matches);
        for (const std::uint32_t i : m_ByOrder)
            if (match[i])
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
