/*
 * Keeps pairs sorted by key in a vector of sorted chunks of at most kChunk pairs, with equal keys
 * in the order they were added. A lookup searches the chunks by their last key and then searches
 * inside one chunk, which works because no chunk is left empty. Iterators hold a chunk index and a
 * position, so an insertion or removal can make older ones denote another pair; go on with the
 * iterator that emplace or erase returns.
 */
#include "IdPairTable.h"

#include <algorithm>

namespace {

bool KeyLess(const IdPairTable::value_type& pair, std::string_view key)
{
    return ObjectIDLess()(pair.first.View(), key);
}

bool LessKey(std::string_view key, const IdPairTable::value_type& pair)
{
    return ObjectIDLess()(key, pair.first.View());
}

} // namespace

IdPairTable::const_iterator IdPairTable::lower_bound(std::string_view key) const
{
    // The first chunk whose last key is not before key holds the place.
    const auto chunk = std::partition_point(m_Chunks.begin(), m_Chunks.end(),
                                            [&](const Chunk& c) { return KeyLess(c.back(), key); });
    if (chunk == m_Chunks.end())
        return end();
    const auto pos = std::lower_bound(chunk->begin(), chunk->end(), key, KeyLess);
    return {this, std::size_t(chunk - m_Chunks.begin()), std::size_t(pos - chunk->begin())};
}

IdPairTable::const_iterator IdPairTable::upper_bound(std::string_view key) const
{
    // Equal keys may run over several chunks, so this skips each chunk whose last key equals key
    // as well.
    const auto chunk = std::partition_point(
        m_Chunks.begin(), m_Chunks.end(), [&](const Chunk& c) { return !LessKey(key, c.back()); });
    if (chunk == m_Chunks.end())
        return end();
    const auto pos = std::upper_bound(chunk->begin(), chunk->end(), key, LessKey);
    return {this, std::size_t(chunk - m_Chunks.begin()), std::size_t(pos - chunk->begin())};
}

IdPairTable::const_iterator IdPairTable::find(std::string_view key) const
{
    const const_iterator it = lower_bound(key);
    // The pair found is not before key; if key is not before it either, the two are equal.
    return it == end() || LessKey(key, *it) ? end() : it;
}

std::size_t IdPairTable::count(std::string_view key) const
{
    std::size_t n = 0;
    for (auto [it, last] = equal_range(key); it != last; ++it)
        ++n;
    return n;
}

IdPairTable::const_iterator IdPairTable::emplace(IdText key, IdText value)
{
    ++m_Size;
    // A key not before the last one (pairs read in key order) is appended.
    if (m_Chunks.empty() || !LessKey(key.View(), m_Chunks.back().back())) {
        // A full last chunk is left whole and a new one begun, so pairs arriving in key order fill
        // the chunks completely.
        if (m_Chunks.empty() || m_Chunks.back().size() == kChunk) {
            m_Chunks.emplace_back();
            m_Chunks.back().reserve(kChunk);
        }
        Chunk& last = m_Chunks.back();
        last.emplace_back(std::move(key), std::move(value));
        return {this, m_Chunks.size() - 1, last.size() - 1};
    }
    // Some chunk's last key is after key: the place is inside that chunk.
    const const_iterator at = upper_bound(key.View());
    std::size_t c = at.m_Chunk;
    std::size_t pos = at.m_Pos;
    if (m_Chunks[c].size() == kChunk) {
        // Split the full chunk in halves, each with room for a full chunk.
        Chunk upper;
        upper.reserve(kChunk);
        upper.assign(std::make_move_iterator(m_Chunks[c].begin() + kChunk / 2),
                     std::make_move_iterator(m_Chunks[c].end()));
        // Drops the moved-from pairs; the upper half goes in right behind to keep the chunks in
        // order.
        m_Chunks[c].resize(kChunk / 2);
        m_Chunks.insert(m_Chunks.begin() + std::ptrdiff_t(c) + 1, std::move(upper));
        // Were kChunk 8, position 6 would become 2 in the upper half, while position 4 stays as
        // the end of the lower half.
        if (pos > kChunk / 2) {
            ++c;
            pos -= kChunk / 2;
        }
    }
    // Taken after the split, since inserting a chunk can move the others in memory.
    Chunk& chunk = m_Chunks[c];
    chunk.emplace(chunk.begin() + std::ptrdiff_t(pos), std::move(key), std::move(value));
    return {this, c, pos};
}

IdPairTable::const_iterator IdPairTable::erase(const_iterator it)
{
    std::size_t c = it.m_Chunk;
    std::size_t pos = it.m_Pos;
    Chunk& chunk = m_Chunks[c];
    chunk.erase(chunk.begin() + std::ptrdiff_t(pos));
    --m_Size;
    // With its last pair gone the chunk is removed, and the following chunk, if there is one,
    // moves to index c.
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
    // Tries the right neighbor, then the left. Both calls adjust nextChunk and nextPos so that
    // they still denote the pair that followed.
    MergeIfSmall(c, nextChunk, nextPos);
    if (c > 0)
        MergeIfSmall(c - 1, nextChunk, nextPos);
    return {this, nextChunk, nextPos};
}

// Joins chunk c + 1 onto chunk c and corrects the given place. The halves of a fresh split are
// above the quarter limit, so a single removal does not rejoin them.
void IdPairTable::MergeIfSmall(std::size_t c, std::size_t& chunk, std::size_t& pos)
{
    if (c + 1 >= m_Chunks.size())
        return;
    Chunk& into = m_Chunks[c];
    Chunk& from = m_Chunks[c + 1];
    // Either of the two a quarter full or less, and together one chunk.
    if (std::min(into.size(), from.size()) > kChunk / 4 || into.size() + from.size() > kChunk)
        return;
    // Places in the second chunk shift by this much: with 10 pairs here, its position 3 becomes
    // 13.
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

std::size_t IdPairTable::erase(std::string_view key)
{
    // Counted beforehand because an end iterator would go stale as chunks shrink and merge.
    const std::size_t n = count(key);
    const_iterator it = lower_bound(key);
    for (std::size_t i = 0; i < n; ++i)
        it = erase(it);
    return n;
}

// The key stays, so the order holds. The iterator must denote a pair, not the end.
void IdPairTable::SetValue(const_iterator it, IdText value)
{
    m_Chunks[it.m_Chunk][it.m_Pos].second = std::move(value);
}
