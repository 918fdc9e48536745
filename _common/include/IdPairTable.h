#pragma once
// An ordered table of identifier pairs, the store of the job's link tables:
// kept in key order (ObjectIDLess), equal keys allowed and kept in the order
// they were entered, as std::multimap<IdText, IdText, ObjectIDLess> keeps them
// and with the part of its interface the tables use.
//
// The pairs lie in sorted runs (chunks) of at most kChunk pairs, so that a
// pair costs its two IdTexts (16 bytes) rather than a tree node of its own
// (a 48-byte node in a 64-byte block). A lookup searches the chunks by their
// last keys, then one chunk. Entering a pair after every key appends; entering
// or erasing one elsewhere moves at most one chunk's pairs. Unlike a tree,
// every change to the table invalidates every iterator into it.
#include "IdText.h"
#include "ObjectID.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

class IdPairTable
{
public:
    using value_type = std::pair<IdText, IdText>;
    using size_type = std::size_t;
    static constexpr std::size_t kChunk = 128;

    // Pairs are read through the iterators; a pair's value changes through
    // SetValue, its key never (that would break the order).
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = IdPairTable::value_type;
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
        friend class IdPairTable;
        const_iterator(const IdPairTable* table, std::size_t chunk, std::size_t pos)
            : m_Table(table), m_Chunk(chunk), m_Pos(pos)
        {
        }

        const IdPairTable* m_Table = nullptr;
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
    const_iterator emplace(IdText key, IdText value);
    // As emplace: the place is the key's, whatever the hint.
    const_iterator emplace_hint(const_iterator, IdText key, IdText value)
    {
        return emplace(std::move(key), std::move(value));
    }
    // Erases the pair; returns the pair that followed it.
    const_iterator erase(const_iterator it);
    // Erases every pair with the key; returns how many.
    std::size_t erase(std::string_view key);
    void SetValue(const_iterator it, IdText value);

private:
    using Chunk = std::vector<value_type>;

    // Chunk c's pairs from the next one on, when both fit in one chunk and
    // c is small; where a pair at (chunk, pos) is afterwards.
    void MergeIfSmall(std::size_t c, std::size_t& chunk, std::size_t& pos);

    std::vector<Chunk> m_Chunks; // none empty
    std::size_t m_Size = 0;
};
