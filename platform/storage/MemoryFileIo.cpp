/*
 * Serves reads, writes and size changes from one vector, which a write past its end grows, filling
 * any gap with zeros.
 */
#include "platform/storage/MemoryFileIo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

HRESULT MemoryFileIo::ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got)
{
    *got = offset < bytes.size() ? std::min<std::size_t>(n, bytes.size() - offset) : 0;
    // At or past the end this gives 0 bytes and still S_OK; with 10 bytes held, 8 asked for at
    // offset 6 give 4.
    if (*got)
        std::memcpy(buffer, bytes.data() + offset, *got);
    return S_OK;
}

HRESULT MemoryFileIo::WriteAt(std::uint64_t offset, const void* buffer, std::size_t n)
{
    // Were offset + n to wrap round, the small sum would skip the resize and the copy would land
    // outside the vector.
    if (offset > std::numeric_limits<std::size_t>::max() - n)
        return STG_E_MEDIUMFULL;
    try {
        if (bytes.size() < offset + n)
            bytes.resize(offset + n);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    if (n)
        std::memcpy(bytes.data() + offset, buffer, n);
    return S_OK;
}

HRESULT MemoryFileIo::Truncate(std::uint64_t size)
{
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

HRESULT MemoryFileIo::Size(std::uint64_t* size)
{
    *size = bytes.size();
    return S_OK;
}
