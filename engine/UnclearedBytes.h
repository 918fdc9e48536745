#pragma once
// Byte buffers that a read or a copy fills at once: grown without clearing
// (a pass over every byte, and every page made twice), and large ones taken
// from the system in large pages, made in one call rather than one fault
// per page.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace mzrImage {

// From this size on a buffer comes from the system in large pages.
inline constexpr std::size_t kLargeBuffer = std::size_t(1) << 20;

// `bytes` of memory in large pages, their pages made; null when there is
// none. Given back with FreeLargeBuffer and the same size.
void* TakeLargeBuffer(std::size_t bytes) noexcept;
void FreeLargeBuffer(void* buffer, std::size_t bytes) noexcept;
// A buffer of TakeLargeBuffer's of `size` bytes grown to `bytes`, keeping
// its contents and pages (it may move); null, the buffer as it was, when it
// cannot be (a range that is not one mapping).
void* GrowLargeBuffer(void* buffer, std::size_t size, std::size_t bytes) noexcept;

// An allocator whose elements a resize leaves unset, and whose large
// blocks are large pages.
template <class T>
struct UnclearedAllocator
{
    using value_type = T;

    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBuffer) {
            if (void* buffer = TakeLargeBuffer(bytes))
                return static_cast<T*>(buffer);
            throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBuffer)
            FreeLargeBuffer(p, bytes);
        else
            ::operator delete(p);
    }

    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const UnclearedAllocator<U>&) const noexcept
    {
        return true;
    }
};

using UnclearedBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

} // namespace mzrImage
