#pragma once
// An ordered table of pairs keyed by an identifier's text, the store of the
// job's link tables and identifier indexes: kept in key order (ObjectIDLess),
// equal keys allowed and kept in the order they were entered, as
// std::multimap<Key, Value, ObjectIDLess> keeps them and with the part of its
// interface the tables use. Key is a text (IdText, std::string_view).
//
// The pairs lie in sorted runs (chunks) of at most kChunk pairs, so that a
// pair costs its own size (two IdTexts: 16 bytes) rather than a tree node of
// its own (for two IdTexts a 48-byte node in a 64-byte block). A lookup
// searches the chunks by their last keys, then one chunk. Entering a pair
// after every key appends; entering or erasing one elsewhere moves at most one
// chunk's pairs. Unlike a tree, every change to the table invalidates every
// iterator into it.
#include "IdText.h"
#include "ObjectID.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

template <class Key, class Value>
class IdOrderedTable
{
public:
    using value_type = std::pair<Key, Value>;
    using size_type = std::size_t;
    static constexpr std::size_t kChunk = 128;

    // Pairs are read through the iterators; a pair's value changes through
    // SetValue, its key never (that would break the order).
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = IdOrderedTable::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return (*m_Table).m_Chunks[m_Chunk][m_Pos]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++m_Pos == m_Table->m_Chunks[m_Chunk].size()) {
                ++m_Chunk;
                m_Pos = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--()
        {
            if (m_Pos == 0) {
                --m_Chunk;
                m_Pos = m_Table->m_Chunks[m_Chunk].size();
            }
            --m_Pos;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_Chunk == b.m_Chunk && a.m_Pos == b.m_Pos;
        }

    private:
        friend class IdOrderedTable;
        const_iterator(const IdOrderedTable* table, std::size_t chunk, std::size_t pos)
            : m_Table(table), m_Chunk(chunk), m_Pos(pos)
        {
        }

        const IdOrderedTable* m_Table = nullptr;
        std::size_t m_Chunk = 0;
        std::size_t m_Pos = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, m_Chunks.size(), 0}; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    void clear()
    {
        m_Chunks.clear();
        m_Size = 0;
    }

    // The first pair whose key is not before key / is after key.
    const_iterator lower_bound(std::string_view key) const;
    const_iterator upper_bound(std::string_view key) const;
    std::pair<const_iterator, const_iterator> equal_range(std::string_view key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }
    // The first pair with the key, else end().
    const_iterator find(std::string_view key) const;
    std::size_t count(std::string_view key) const;

    // Enters key -> value behind the pairs with an equal key; returns it.
    const_iterator emplace(Key key, Value value);
    // As emplace: the place is the key's, whatever the hint.
    const_iterator emplace_hint(const_iterator, Key key, Value value)
    {
        return emplace(std::move(key), std::move(value));
    }
    // Erases the pair; returns the pair that followed it.
    const_iterator erase(const_iterator it);
    // Erases every pair with the key; returns how many.
    std::size_t erase(std::string_view key);
    void SetValue(const_iterator it, Value value)
    {
        m_Chunks[it.m_Chunk][it.m_Pos].second = std::move(value);
    }
    void swap(IdOrderedTable& other) noexcept
    {
        m_Chunks.swap(other.m_Chunks);
        std::swap(m_Size, other.m_Size);
    }

private:
    using Chunk = std::vector<value_type>;

    // Chunk c's pairs from the next one on, when both fit in one chunk and
    // c is small; where a pair at (chunk, pos) is afterwards.
    void MergeIfSmall(std::size_t c, std::size_t& chunk, std::size_t& pos);

    static bool KeyLess(const value_type& pair, std::string_view key)
    {
        return ObjectIDLess()(std::string_view(pair.first), key);
    }
    static bool LessKey(std::string_view key, const value_type& pair)
    {
        return ObjectIDLess()(key, std::string_view(pair.first));
    }

    std::vector<Chunk> m_Chunks; // none empty
    std::size_t m_Size = 0;
};

// Pairs of shared identifiers: the link tables.
using IdPairTable = IdOrderedTable<IdText, IdText>;

template <class Key, class Value>
typename IdOrderedTable<Key, Value>::const_iterator
IdOrderedTable<Key, Value>::lower_bound(std::string_view key) const
{
    // The first chunk whose last key is not before key holds the place.
    const auto chunk = std::partition_point(m_Chunks.begin(), m_Chunks.end(),
                                            [&](const Chunk& c) { return KeyLess(c.back(), key); });
    if (chunk == m_Chunks.end())
        return end();
    const auto pos = std::lower_bound(chunk->begin(), chunk->end(), key, KeyLess);
    return {this, std::size_t(chunk - m_Chunks.begin()), std::size_t(pos - chunk->begin())};
}

template <class Key, class Value>
typename IdOrderedTable<Key, Value>::const_iterator
IdOrderedTable<Key, Value>::upper_bound(std::string_view key) const
{
    const auto chunk = std::partition_point(
        m_Chunks.begin(), m_Chunks.end(), [&](const Chunk& c) { return !LessKey(key, c.back()); });
    if (chunk == m_Chunks.end())
        return end();
    const auto pos = std::upper_bound(chunk->begin(), chunk->end(), key, LessKey);
    return {this, std::size_t(chunk - m_Chunks.begin()), std::size_t(pos - chunk->begin())};
}

template <class Key, class Value>
typename IdOrderedTable<Key, Value>::const_iterator
IdOrderedTable<Key, Value>::find(std::string_view key) const
{
    const const_iterator it = lower_bound(key);
    return it == end() || LessKey(key, *it) ? end() : it;
}

template <class Key, class Value>
std::size_t IdOrderedTable<Key, Value>::count(std::string_view key) const
{
    std::size_t n = 0;
    for (auto [it, last] = equal_range(key); it != last; ++it)
        ++n;
    return n;
}

template <class Key, class Value>
typename IdOrderedTable<Key, Value>::const_iterator IdOrderedTable<Key, Value>::emplace(Key key,
                                                                                        Value value)
{
    ++m_Size;
    // A key not before the last one (pairs read in key order) is appended.
    if (m_Chunks.empty() || !LessKey(std::string_view(key), m_Chunks.back().back())) {
        if (m_Chunks.empty() || m_Chunks.back().size() == kChunk) {
            m_Chunks.emplace_back();
            m_Chunks.back().reserve(kChunk);
        }
        Chunk& last = m_Chunks.back();
        last.emplace_back(std::move(key), std::move(value));
        return {this, m_Chunks.size() - 1, last.size() - 1};
    }
    // Some chunk's last key is after key: the place is inside that chunk.
    const const_iterator at = upper_bound(std::string_view(key));
    std::size_t c = at.m_Chunk;
    std::size_t pos = at.m_Pos;
    if (m_Chunks[c].size() == kChunk) {
        // Split the full chunk in halves, each with room for a full chunk.
        Chunk upper;
        upper.reserve(kChunk);
        upper.assign(std::make_move_iterator(m_Chunks[c].begin() + kChunk / 2),
                     std::make_move_iterator(m_Chunks[c].end()));
        m_Chunks[c].resize(kChunk / 2);
        m_Chunks.insert(m_Chunks.begin() + std::ptrdiff_t(c) + 1, std::move(upper));
        if (pos > kChunk / 2) {
            ++c;
            pos -= kChunk / 2;
        }
    }
    Chunk& chunk = m_Chunks[c];
    chunk.emplace(chunk.begin() + std::ptrdiff_t(pos), std::move(key), std::move(value));
    return {this, c, pos};
}

template <class Key, class Value>
typename IdOrderedTable<Key, Value>::const_iterator
IdOrderedTable<Key, Value>::erase(const_iterator it)
{
    std::size_t c = it.m_Chunk;
    std::size_t pos = it.m_Pos;
    Chunk& chunk = m_Chunks[c];
    chunk.erase(chunk.begin() + std::ptrdiff_t(pos));
    --m_Size;
    if (chunk.empty()) {
        m_Chunks.erase(m_Chunks.begin() + std::ptrdiff_t(c));
        return {this, c, 0};
    }
    // The pair that followed: in this chunk, else first in the next.
    std::size_t nextChunk = c;
    std::size_t nextPos = pos;
    if (nextPos == chunk.size()) {
        ++nextChunk;
        nextPos = 0;
    }
    MergeIfSmall(c, nextChunk, nextPos);
    if (c > 0)
        MergeIfSmall(c - 1, nextChunk, nextPos);
    return {this, nextChunk, nextPos};
}

template <class Key, class Value>
void IdOrderedTable<Key, Value>::MergeIfSmall(std::size_t c, std::size_t& chunk, std::size_t& pos)
{
    if (c + 1 >= m_Chunks.size())
        return;
    Chunk& into = m_Chunks[c];
    Chunk& from = m_Chunks[c + 1];
    // Either of the two a quarter full or less, and together one chunk.
    if (std::min(into.size(), from.size()) > kChunk / 4 || into.size() + from.size() > kChunk)
        return;
    const std::size_t before = into.size();
    into.reserve(kChunk);
    into.insert(into.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
    m_Chunks.erase(m_Chunks.begin() + std::ptrdiff_t(c) + 1);
    if (chunk == c + 1) {
        chunk = c;
        pos += before;
    } else if (chunk > c + 1) {
        --chunk;
    }
}

template <class Key, class Value>
std::size_t IdOrderedTable<Key, Value>::erase(std::string_view key)
{
    const std::size_t n = count(key);
    const_iterator it = lower_bound(key);
    for (std::size_t i = 0; i < n; ++i)
        it = erase(it);
    return n;
}
