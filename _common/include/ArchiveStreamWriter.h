#pragma once
// An archive that writes a platform stream in blocks.
#include "Archive.h"

#include <cstdint>
#include <vector>

namespace mzr {

// An archive that gathers what is written to a platform stream into blocks,
// for records written one value after another: the stream is given a block
// of BlockSize bytes at a time, counted from where the writing began, rather
// than every value. Flush, Seek, SetSize (and so TruncateAtPosition) and Read
// send what is gathered first. A stream that refuses a block throws, as the
// unbuffered archive does on a write, and the block stays gathered. Finish
// with Flush or TruncateAtPosition: a failure while the archive goes cannot
// be told.
class TArchiveStreamWriter : public Archive
{
public:
    static constexpr std::uint32_t BlockSize = 64 * 1024;

    explicit TArchiveStreamWriter(IStream* stream);
    TArchiveStreamWriter(const TArchiveStreamWriter&) = delete;
    TArchiveStreamWriter& operator=(const TArchiveStreamWriter&) = delete;
    ~TArchiveStreamWriter() override;

    std::uint32_t Read(void* buffer, std::uint32_t count) override
    {
        Flush();
        return m_Plain.Read(buffer, count);
    }
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    bool CanRead() const override { return true; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override
    {
        Flush();
        return m_Plain.Seek(offset, origin);
    }
    bool CanSeek() const override { return true; }
    std::int32_t SetSize(std::int32_t size) override
    {
        Flush();
        return m_Plain.SetSize(size);
    }

    // Sends what is gathered to the stream; throws on its failure.
    void Flush();

private:
    TArchiveStream m_Plain; // the stream, unbuffered
    std::vector<std::uint8_t> m_Block;
    int m_Exceptions; // in flight when the archive was made
};

} // namespace mzr
