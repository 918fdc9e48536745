/*
 * Hands out fixed-size memory blocks carved from chunks that grow as the pool does. Take prefers a
 * block returned by Give, then the unused rest of the newest chunk, then a new chunk from
 * AddChunk. Returned blocks hold the free list's links in their own first bytes, so the list needs
 * no extra memory. Chunks go back to the system only in ReleaseAll, which ends the life of every
 * block at once.
 */
#include "BlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifndef MADV_POPULATE_WRITE
// A kernel that does not know this advice just fails the call, and the result is not looked at.
#define MADV_POPULATE_WRITE 23
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_POOL_ASAN 1
#endif
#endif
#ifdef VELMOR_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

// A chunk's header, at its start; the blocks follow.
struct BlockPool::Chunk
{
    Chunk* next;
    std::size_t bytes;
    // Tells ReleaseAll whether munmap or free must take the chunk back.
    bool mapped;
};

namespace {

// Three pointers' size rounded up to the strictest alignment, so that the first block is aligned:
// 24 bytes become 32 where that alignment is 16.
constexpr std::size_t kHeader = (sizeof(void*) * 3 + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

// A large-page-aligned mapping of kLargePage bytes, its pages made at once;
// null when the system has none to give.
void* MapLargeChunk() noexcept
{
    // Twice the size is mapped so that an aligned large page must lie inside. A mapping at 3 MiB
    // runs to 7 MiB: 4 to 6 MiB is kept, and the 1 MiB on either side is unmapped.
    void* raw =
        ::mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t end = start + 2 * kLargePage; end > aligned + kLargePage)
        ::munmap(reinterpret_cast<void*>(aligned + kLargePage), end - aligned - kLargePage);
    void* chunk = reinterpret_cast<void*>(aligned);
    ::madvise(chunk, kLargePage, MADV_HUGEPAGE);
    // A system without the call makes the pages one fault at a time.
    ::madvise(chunk, kLargePage, MADV_POPULATE_WRITE);
    return chunk;
}

} // namespace

// A block must have room for the free list's link, and a rounded size keeps each following block
// aligned.
BlockPool::BlockPool(std::size_t size) : m_Size(std::max<std::size_t>(size, sizeof(FreeBlock)))
{
    constexpr std::size_t align = alignof(std::max_align_t);
    m_Size = (m_Size + align - 1) / align * align;
}

void* BlockPool::Take()
{
    if (FreeBlock* block = m_Free) {
        // The whole block is opened to the address sanitizer before the caller gets it.
        POOL_UNPOISON(block, m_Size);
        m_Free = block->next;
        return block;
    }
    if (std::size_t(m_End - m_Next) < m_Size)
        AddChunk();
    void* block = m_Next;
    m_Next += m_Size;
    POOL_UNPOISON(block, m_Size);
    return block;
}

void BlockPool::Give(void* block) noexcept
{
    if (!block)
        return;
    auto* free = static_cast<FreeBlock*>(block);
    free->next = m_Free;
    m_Free = free;
    // The link at the front stays readable for Take; touching the rest after Give is reported
    // under the address sanitizer.
    POOL_POISON(static_cast<char*>(block) + sizeof(FreeBlock), m_Size - sizeof(FreeBlock));
}

void BlockPool::AddChunk()
{
    static_assert(sizeof(Chunk) <= kHeader);
    // Each chunk twice the last, from a page up to a large page; a chunk
    // holds at least one block.
    std::size_t bytes = m_Chunks ? std::min(2 * m_Chunks->bytes, kLargePage) : kFirstChunk;
    // Blocks too big for the planned chunk get one of their own size, which may exceed a large
    // page.
    bytes = std::max(bytes, kHeader + m_Size);
    void* memory = nullptr;
    bool mapped = false;
    // If the mapping fails, malloc supplies the same size and mapped stays false.
    if (bytes == kLargePage) {
        memory = MapLargeChunk();
        mapped = memory != nullptr;
    }
    if (!memory)
        memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    m_Chunks = new (memory) Chunk{m_Chunks, bytes, mapped};
    m_Next = static_cast<char*>(memory) + kHeader;
    m_End = static_cast<char*>(memory) + bytes;
    POOL_POISON(m_Next, std::size_t(m_End - m_Next));
}

void BlockPool::ReleaseAll() noexcept
{
    while (Chunk* chunk = m_Chunks) {
        m_Chunks = chunk->next;
        // Memory must not go back still poisoned, or its next user would trip the sanitizer.
        POOL_UNPOISON(chunk, chunk->bytes);
        if (chunk->mapped)
            ::munmap(chunk, chunk->bytes);
        else
            std::free(chunk);
    }
    // With both ends null the next Take finds no room and starts again with a first-size chunk.
    m_Free = nullptr;
    m_Next = m_End = nullptr;
}

void BlockPool::Swap(BlockPool& other) noexcept
{
    std::swap(m_Size, other.m_Size);
    std::swap(m_Free, other.m_Free);
    std::swap(m_Next, other.m_Next);
    std::swap(m_End, other.m_End);
    std::swap(m_Chunks, other.m_Chunks);
}

std::size_t BlockPool::ChunkBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const Chunk* chunk = m_Chunks; chunk; chunk = chunk->next)
        bytes += chunk->bytes;
    return bytes;
}
