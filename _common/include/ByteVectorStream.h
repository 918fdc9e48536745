#pragma once
// A stream over a growable byte vector that the stream owns, with the MD5
// digest of its content. Bitmaps of the job's backgrounds and masks are saved
// into one and stored under the digest of their bytes.
//
// Positions and sizes are 32-bit: the high half of a Seek offset is not used.
// Make one with MakeCom<CByteVectorStream>().
#include "MD5.h"
#include "platform/com/Stream.h"

#include <cstdint>
#include <vector>

class CByteVectorStream : public ComObject<IStream>
{
public:
    CByteVectorStream() = default;

    // ISequentialStream
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // IStream: Seek fails with STG_E_INVALIDFUNCTION for an unknown origin and
    // with STG_E_INVALIDPOINTER for a position beyond the end (the position
    // stays); SetSize does nothing; the rest is not implemented.
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override;
    HRESULT SetSize(std::uint64_t newSize) override;
    HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead,
                   std::uint64_t* pcbWritten) override;
    HRESULT Commit(DWORD grfCommitFlags) override;
    HRESULT Revert() override;
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream** ppstm) override;

    // The digest of the whole content; position and size are unaffected.
    MD5Digest GetMD5Digest() const;
    // The content.
    const std::vector<std::uint8_t>& GetData() const { return m_Data; }
    // Releases the content: size and position 0.
    void FreeBuffer();

private:
    std::vector<std::uint8_t> m_Data;
    std::uint32_t m_Position = 0;
};
