#include "engine/UnclearedBytes.h"

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace mzrImage {

// From the system, not the allocator: a freed buffer goes back at once
// rather than staying in a thread's arena, out of every count and out of
// reach of other threads. Large pages are a fraction of the faults that fill
// a fresh buffer, and one call makes them all, as the buffer's owner writes
// them all.
void* TakeLargeBuffer(std::size_t bytes) noexcept
{
    void* buffer =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        return nullptr;
    ::madvise(buffer, bytes, MADV_HUGEPAGE);
    // A system without the call makes the pages one fault at a time.
    ::madvise(buffer, bytes, MADV_POPULATE_WRITE);
    return buffer;
}

void FreeLargeBuffer(void* buffer, std::size_t bytes) noexcept
{
    if (buffer)
        ::munmap(buffer, bytes);
}

} // namespace mzrImage
