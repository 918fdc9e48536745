/*
 * Holds a text as a reference-counted block, with no block for an empty text. While a pool is open
 * on the thread, Shared hands out one block per distinct text; otherwise it makes a new one.
 */
#include "IdText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

thread_local IdTextPool* t_OpenPool = nullptr;

std::size_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

} // namespace

IdText::IdText(std::string_view text)
{
    if (text.empty())
        return;
    // Header and characters share one allocation; the length is stored, as no terminator is
    // written.
    void* raw = std::malloc(sizeof(Block) + text.size());
    if (!raw)
        throw std::bad_alloc();
    m_Block = new (raw) Block{{1}, std::uint32_t(text.size())};
    std::memcpy(static_cast<char*>(raw) + sizeof(Block), text.data(), text.size());
}

void IdText::Release() noexcept
{
    // Whoever drops the last reference frees the block; acquire-release ordering makes the other
    // owners' earlier accesses come first.
    if (m_Block && m_Block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_Block->~Block();
        std::free(m_Block);
    }
    m_Block = nullptr;
}

IdText IdText::Shared(std::string_view text)
{
    return t_OpenPool ? t_OpenPool->Get(text) : IdText(text);
}

IdTextPool::IdTextPool() : m_Outer(t_OpenPool)
{
    // A nested pool leaves the outer one in use.
    if (!m_Outer)
        t_OpenPool = this;
}

IdTextPool::~IdTextPool()
{
    if (!m_Outer)
        t_OpenPool = nullptr;
}

IdText IdTextPool::Get(std::string_view text)
{
    // A slot without a block counts as free, so empty texts cannot be stored.
    if (text.empty())
        return IdText();
    // Keeps the table at most half full, so probing always meets a free slot: the 33rd text grows
    // 64 slots to 128. Doubling keeps the size a power of two, as the mask requires.
    if (2 * (m_Used + 1) > m_Slots.size()) {
        std::vector<IdText> old(std::max<std::size_t>(64, 2 * m_Slots.size()));
        old.swap(m_Slots);
        const std::size_t mask = m_Slots.size() - 1;
        for (IdText& id : old)
            if (id.m_Block) {
                std::size_t at = HashOf(id.View()) & mask;
                while (m_Slots[at].m_Block)
                    at = (at + 1) & mask;
                m_Slots[at] = std::move(id);
            }
    }
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t at = HashOf(text) & mask;
    while (m_Slots[at].m_Block) {
        if (m_Slots[at].View() == text)
            return m_Slots[at];
        at = (at + 1) & mask;
    }
    m_Slots[at] = IdText(text);
    ++m_Used;
    return m_Slots[at];
}
