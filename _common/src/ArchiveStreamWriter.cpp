/*
 * Gathers small writes into a block and passes them to the wrapped stream archive when the block
 * is full, so that many short values cost few stream calls. The owner calls Flush after the last
 * write; the destructor is no substitute, as it cannot report a failure.
 */
#include "ArchiveStreamWriter.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace mzr {

// The count of exceptions in flight is noted so that the destructor can tell whether a new one is
// unwinding it.
TArchiveStreamWriter::TArchiveStreamWriter(IStream* stream)
    : m_Plain(stream), m_Exceptions(std::uncaught_exceptions())
{
}

TArchiveStreamWriter::~TArchiveStreamWriter()
{
    // Bytes still gathered after a failure that is on its way are dropped
    // with the work that failed; otherwise the writer forgot to finish.
    if (m_Block.empty() || std::uncaught_exceptions() != m_Exceptions || !m_Plain.GetStream())
        return;
    assert(!"TArchiveStreamWriter: Flush before the archive goes");
    // Writes to the stream directly, because m_Plain.Write can throw and a destructor must not.
    ULONG done = 0;
    m_Plain.GetStream()->Write(m_Block.data(), ULONG(m_Block.size()), &done);
}

void TArchiveStreamWriter::Flush()
{
    if (m_Block.empty())
        return;
    m_Plain.Write(m_Block.data(), std::uint32_t(m_Block.size()));
    // Cleared only after the write returned; if it throws, the bytes stay gathered.
    m_Block.clear();
}

std::uint32_t TArchiveStreamWriter::Write(const void* buffer, std::uint32_t count)
{
    if (!m_Plain.GetStream())
        ThrowArchiveUninitialized();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t left = count;
    while (left) {
        // Only an empty block may be bypassed, or these bytes would overtake gathered ones. If
        // BlockSize were 4096, 10000 bytes would send 8192 directly and gather 1808.
        if (m_Block.empty() && left >= BlockSize) {
            // Whole blocks go as they are.
            const std::uint32_t whole = left - left % BlockSize;
            m_Plain.Write(bytes, whole);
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

} // namespace mzr
