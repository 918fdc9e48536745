#include "ArchiveStreamWriter.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace mzr {

TArchiveStreamWriter::TArchiveStreamWriter(IStream* stream)
    : m_Stream(stream), m_Exceptions(std::uncaught_exceptions())
{
}

TArchiveStreamWriter::~TArchiveStreamWriter()
{
    // Bytes still gathered after a failure that is on its way are dropped
    // with the work that failed; otherwise the writer forgot to finish.
    if (m_Block.empty() || std::uncaught_exceptions() != m_Exceptions || !m_Stream)
        return;
    assert(!"TArchiveStreamWriter: Flush before the archive goes");
    ULONG done = 0;
    m_Stream->Write(m_Block.data(), ULONG(m_Block.size()), &done);
}

void TArchiveStreamWriter::Send(const void* bytes, std::uint32_t count)
{
    ULONG done = 0;
    const HRESULT hr = m_Stream->Write(bytes, count, &done);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
}

void TArchiveStreamWriter::Flush()
{
    if (m_Block.empty())
        return;
    if (!m_Stream)
        ThrowArchiveUninitialized();
    Send(m_Block.data(), std::uint32_t(m_Block.size()));
    m_Block.clear();
}

std::uint32_t TArchiveStreamWriter::Write(const void* buffer, std::uint32_t count)
{
    if (!m_Stream)
        ThrowArchiveUninitialized();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t left = count;
    while (left) {
        if (m_Block.empty() && left >= BlockSize) {
            // Whole blocks go as they are.
            const std::uint32_t whole = left - left % BlockSize;
            Send(bytes, whole);
            bytes += whole;
            left -= whole;
            continue;
        }
        if (m_Block.capacity() < BlockSize)
            m_Block.reserve(BlockSize);
        const std::uint32_t take = std::min<std::uint32_t>(left, BlockSize - m_Block.size());
        m_Block.insert(m_Block.end(), bytes, bytes + take);
        bytes += take;
        left -= take;
        if (m_Block.size() == BlockSize)
            Flush();
    }
    return count;
}

std::uint32_t TArchiveStreamWriter::Read(void* buffer, std::uint32_t count)
{
    Flush();
    if (!m_Stream)
        ThrowArchiveUninitialized();
    ULONG done = 0;
    const HRESULT hr = m_Stream->Read(buffer, count, &done);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return done;
}

std::int32_t TArchiveStreamWriter::Seek(std::int32_t offset, std::int32_t origin)
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    Flush();
    std::uint64_t position = 0;
    const HRESULT hr = m_Stream->Seek(std::int64_t(offset), DWORD(origin), &position);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return std::int32_t(std::uint32_t(position));
}

std::int32_t TArchiveStreamWriter::SetSize(std::int32_t size)
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    Flush();
    const HRESULT hr = m_Stream->SetSize(std::uint64_t(std::int64_t(size)));
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return size;
}

} // namespace mzr
