/*
 * A stream over a byte vector in memory, with one position shared by reading, writing and seeking.
 * Write extends the vector as needed, and offsets are 32-bit, so the contents stay below 4 GiB.
 * Operations it does not support answer E_NOTIMPL.
 */
#include "ByteVectorStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

HRESULT CByteVectorStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    const std::uint32_t size = std::uint32_t(m_Data.size());
    // Comparing first keeps the unsigned subtraction from wrapping. A read at or past the end
    // still succeeds, with a count of 0.
    const ULONG n = m_Position < size ? std::min<ULONG>(cb, size - m_Position) : 0;
    if (n && !pv)
        return STG_E_INVALIDPOINTER;
    if (n)
        std::memcpy(pv, m_Data.data() + m_Position, n);
    m_Position += n;
    if (pcbRead)
        *pcbRead = n;
    return S_OK;
}

HRESULT CByteVectorStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    // Summed in 64 bits so that an end past the 32-bit limit is seen instead of wrapping to a
    // small number.
    const std::uint64_t end = std::uint64_t(m_Position) + cb;
    if (end > std::numeric_limits<std::uint32_t>::max())
        return E_OUTOFMEMORY;
    try {
        // Only the part past the end grows the vector: 4 bytes at position 8 of 10 make the size
        // 12. If growing fails, contents and position stay as they were.
        if (m_Data.size() < end)
            m_Data.resize(std::size_t(end));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_Data.data() + m_Position, pv, cb);
    m_Position = std::uint32_t(end);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CByteVectorStream::Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition)
{
    // Negative moves work through unsigned wraparound: -4 from position 10 gives 6.
    const std::uint32_t offset = std::uint32_t(std::uint64_t(move));
    const std::uint32_t size = std::uint32_t(m_Data.size());
    std::uint32_t position;
    switch (origin) {
    case STREAM_SEEK_SET:
        position = offset;
        break;
    case STREAM_SEEK_CUR:
        position = m_Position + offset;
        break;
    case STREAM_SEEK_END:
        position = size + offset;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // The end itself is allowed, which is where appending starts.
    if (position > size)
        return STG_E_INVALIDPOINTER;
    m_Position = position;
    if (newPosition)
        *newPosition = position;
    return S_OK;
}

HRESULT CByteVectorStream::SetSize(std::uint64_t)
{
    // The requested size is ignored; the vector grows only through Write.
    return S_OK;
}

HRESULT CByteVectorStream::CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*)
{
    return E_NOTIMPL;
}

HRESULT CByteVectorStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT CByteVectorStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CByteVectorStream::Stat(STATSTG*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CByteVectorStream::Clone(IStream** ppstm)
{
    if (ppstm)
        *ppstm = nullptr;
    return E_NOTIMPL;
}

MD5Digest CByteVectorStream::GetMD5Digest() const
{
    return ComputeMD5(m_Data.data(), std::uint32_t(m_Data.size()));
}

void CByteVectorStream::FreeBuffer()
{
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<std::uint8_t>().swap(m_Data);
    m_Position = 0;
}
