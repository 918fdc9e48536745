#pragma once
// An identifier's text held once and shared by its copies: one immutable
// block (count, length, bytes) behind a pointer, so that a table holding the
// same identifier many times (a folder linked to each of its subjects, a
// field holding a value in every subject) keeps its bytes once.
//
// While an IdTextPool is open on a thread, IdText::Shared gives equal texts
// one block; the job's readers open one, so that what they read shares.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IdText
{
public:
    IdText() noexcept = default;
    // A block of its own, holding a copy of text.
    explicit IdText(std::string_view text);
    // The pooled block of text while a pool is open on this thread, else
    // a block of its own.
    static IdText Shared(std::string_view text);

    IdText(const IdText& other) noexcept : m_Block(other.m_Block) { AddRef(); }
    IdText(IdText&& other) noexcept : m_Block(other.m_Block) { other.m_Block = nullptr; }
    IdText& operator=(const IdText& other) noexcept
    {
        IdText copy(other);
        std::swap(m_Block, copy.m_Block);
        return *this;
    }
    IdText& operator=(IdText&& other) noexcept
    {
        std::swap(m_Block, other.m_Block);
        return *this;
    }
    // A block of its own, holding a copy of text.
    IdText& operator=(std::string_view text) { return *this = IdText(text); }
    ~IdText() { Release(); }

    std::string_view View() const noexcept
    {
        return m_Block ? std::string_view(m_Block->Chars(), m_Block->length) : std::string_view();
    }
    operator std::string_view() const noexcept { return View(); }
    operator std::string() const { return std::string(View()); }
    bool empty() const noexcept { return View().empty(); }
    std::size_t size() const noexcept { return View().size(); }
    bool SharesBlockWith(const IdText& other) const noexcept { return m_Block == other.m_Block; }

    // Byte for byte.
    friend bool operator==(const IdText& a, const IdText& b) noexcept
    {
        return a.m_Block == b.m_Block || a.View() == b.View();
    }
    friend bool operator==(const IdText& a, std::string_view b) noexcept { return a.View() == b; }

private:
    friend class IdTextPool;
    struct Block
    {
        std::atomic<std::uint32_t> count;
        std::uint32_t length;
        const char* Chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };

    void AddRef() const noexcept
    {
        if (m_Block)
            m_Block->count.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept;

    Block* m_Block = nullptr;
};

// Opens pooling of IdText::Shared on this thread for its lifetime; within an
// open pool a further one joins it. The pool holds one copy of each text it
// gave out until it closes.
class IdTextPool
{
public:
    IdTextPool();
    ~IdTextPool();
    IdTextPool(const IdTextPool&) = delete;
    IdTextPool& operator=(const IdTextPool&) = delete;

private:
    friend class IdText;
    IdText Get(std::string_view text);

    IdTextPool* m_Outer;
    std::vector<IdText> m_Slots; // open addressing; empty slots hold no block
    std::size_t m_Used = 0;
};
