#include "engine/UnclearedBytes.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace mzrImage {

// From the system, not the allocator: a freed buffer goes back at once
// rather than staying in a thread's arena, out of every count and out of
// reach of other threads. Large pages are a fraction of the faults that fill
// a fresh buffer, and one call makes them all, as the buffer's owner writes
// them all.
namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// `bytes` of memory (or of address space only, with PROT_NONE) that starts
// on a large page's bound, so that every whole large page of it can be one:
// the extra mapped to find the bound goes back at once.
char* AlignedRange(std::size_t bytes, int protection) noexcept
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + page - 1) / page * page;
    const std::size_t span = length + kLargePage;
    void* const raw = ::mmap(nullptr, span, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    char* const start = static_cast<char*>(raw);
    char* const aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1));
    if (aligned > start)
        ::munmap(start, std::size_t(aligned - start));
    if (char* const end = aligned + length; end < start + span)
        ::munmap(end, std::size_t(start + span - end));
    return aligned;
}

void MakePages(void* buffer, std::size_t bytes) noexcept
{
    ::madvise(buffer, bytes, MADV_HUGEPAGE);
    // A system without the call makes the pages one fault at a time.
    ::madvise(buffer, bytes, MADV_POPULATE_WRITE);
}

} // namespace

void* TakeLargeBuffer(std::size_t bytes) noexcept
{
    char* const buffer = AlignedRange(bytes, PROT_READ | PROT_WRITE);
    if (buffer)
        MakePages(buffer, bytes);
    return buffer;
}

void* GrowLargeBuffer(void* buffer, std::size_t size, std::size_t bytes) noexcept
{
    // Moved whole to a range of the new size on a large page's bound: its
    // pages go with it (large ones as they are), only the rest is made.
    char* const target = AlignedRange(bytes, PROT_NONE);
    if (!target)
        return nullptr;
    void* const moved = ::mremap(buffer, size, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        ::munmap(target, bytes);
        return nullptr;
    }
    MakePages(moved, bytes);
    return moved;
}

void FreeLargeBuffer(void* buffer, std::size_t bytes) noexcept
{
    if (buffer)
        ::munmap(buffer, bytes);
}

} // namespace mzrImage
