#pragma once
// Blocks of one size for the many small objects one owner keeps (a list's
// nodes), taken from chunks that grow with the owner: a given-back block is
// the next one taken, and all chunks go back together. Chunks of 2 MiB are
// asked of the system in large pages and made in one call, so that filling a
// list of a few hundred thousand records costs a fault per chunk rather
// than one per 4 KiB page.
#include <cstddef>
#include <utility>

class BlockPool
{
public:
    // Blocks of size bytes (rounded up to a multiple of the alignment of
    // any object).
    explicit BlockPool(std::size_t size);
    ~BlockPool() { ReleaseAll(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Room for one object; throws std::bad_alloc.
    void* Take();
    // A block from Take, its object destroyed.
    void Give(void* block) noexcept;
    // Gives every chunk back: every block taken is gone.
    void ReleaseAll() noexcept;
    void Swap(BlockPool& other) noexcept;

    // The bytes of the chunks held (for tests and measurements).
    std::size_t ChunkBytes() const noexcept;

private:
    struct Chunk;
    struct FreeBlock
    {
        FreeBlock* next;
    };

    void AddChunk();

    std::size_t m_Size;
    FreeBlock* m_Free = nullptr;
    char* m_Next = nullptr; // the unused rest of the newest chunk
    char* m_End = nullptr;
    Chunk* m_Chunks = nullptr;
};
