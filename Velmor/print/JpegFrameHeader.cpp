/*
 * Walks the marker segments of a JPEG until it meets the frame header and returns the precision,
 * size and component count found there. One template does the walk for a file on disk and for
 * bytes in memory, as both readers offer the same ReadAt and Size. ReadAt gives the full count or
 * false, so a truncated file ends in E_FILE_INVALID and not in half-read values.
 */
#include "JpegFrameHeader.h"

#include "MyException.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

struct ReadOnlyFile
{
    RegularFile in;

    // Exactly count bytes at the offset, or false. The frame header mostly
    // lies in the first block, which is read once.
    bool ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
    {
        // The flag is set before the read, so the block is tried once. If that read fails,
        // headSize is 0 and the requests go to the file directly.
        if (!headLoaded) {
            headLoaded = true;
            headSize = std::size_t(ReadSome(0, head, sizeof head));
        }
        if (offset >= 0 && std::size_t(offset) + count <= headSize) {
            std::memcpy(out, head + offset, count);
            return true;
        }
        return ReadSome(offset, out, count) == std::int64_t(count);
    }

    std::int64_t ReadSome(std::int64_t offset, std::uint8_t* out, std::size_t count) const
    {
        std::int64_t total = 0;
        while (count > 0) {
            // pread takes its own offset, so no file position has to be kept between calls. An
            // interrupted call is repeated; the end of the file and an error both stop the loop
            // with a short total, which ReadAt turns into false.
            const ssize_t n = ::pread(in.Fd(), out, count, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            out += n;
            offset += n;
            total += n;
            count -= std::size_t(n);
        }
        return total;
    }

    std::int64_t Size() const { return in.Size(); }

    bool headLoaded = false;
    std::size_t headSize = 0;
    std::uint8_t head[4096];
};

struct MemoryFile
{
    std::span<const std::uint8_t> bytes;

    bool ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) const
    {
        // The count is compared with what is left after the offset, because a sum of the two could
        // overflow.
        if (offset < 0 || std::size_t(offset) > bytes.size() ||
            count > bytes.size() - std::size_t(offset))
            return false;
        std::memcpy(out, bytes.data() + offset, count);
        return true;
    }
    std::int64_t Size() const { return std::int64_t(bytes.size()); }
};

template <class File>
JpegFrameHeader WalkToFrameHeader(File& file)
{
    std::uint8_t b[8];
    if (!file.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 66);
    // Every step moves forward by at least two bytes, so the walk ends.
    std::int64_t pos = 2;
    for (;;) {
        if (!file.ReadAt(pos, b, 2) || b[0] != 0xFF)
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 71);
        const std::uint8_t marker = b[1];
        if (marker == 0xFF) { // fill byte
            // Moves one byte, so that the second FF can start the next pair: FF FF C0 is read as
            // FF FF and then as FF C0.
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            pos += 2;
            continue;
        }
        // A scan or the end before a frame.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 82);
        if (!file.ReadAt(pos + 2, b, 2))
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 84);
        // Big-endian, and it counts its own two bytes but not the marker. A segment at 2 with
        // length 16 is therefore followed by a marker at 2 + 2 + 16 = 20.
        const std::int64_t length = (b[0] << 8) | b[1];
        if (length < 2)
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 87);
        // C4, C8 and CC lie in the range of the frame markers but are not frames: Huffman tables,
        // a reserved code and arithmetic coding conditions.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Only Huffman-coded DCT frames decode through the DCT filter.
            if (marker > 0xC2 || length < 8 || !file.ReadAt(pos + 4, b, 6))
                THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 93);
            // Height comes before width: 08 04 38 07 80 03 is 8 bits, 1080 high, 1920 wide, three
            // components.
            JpegFrameHeader header;
            header.precision = b[0];
            header.height = (b[1] << 8) | b[2];
            header.width = (b[3] << 8) | b[4];
            header.components = b[5];
            // Four components are refused too, since CPdf describes the pixels as grey or RGB.
            if (header.precision != 8 || (header.components != 1 && header.components != 3) ||
                header.width == 0 || header.height == 0)
                THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 101);
            return header;
        }
        pos += 2 + length;
        if (pos >= file.Size())
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "JpegFrameHeader", 106);
    }
}

} // namespace

JpegFrameHeader ReadJpegFrameHeader(const std::string& path)
{
    ReadOnlyFile file;
    if (const int err = file.in.Open(path)) {
        // ENOTDIR means that a part of the path is no folder, so the file counts as missing.
        if (err == ENOENT || err == ENOTDIR)
            THROW_MY_EXCEPTION_AT(E_CANNOT_FIND_IMAGE_FILE, "JpegFrameHeader", 60);
        THROW_MY_EXCEPTION_AT(E_CANNOT_OPEN_IMAGE_FILE, "JpegFrameHeader", 61);
    }

    return WalkToFrameHeader(file);
}

JpegFrameHeader ReadJpegFrameHeader(std::span<const std::uint8_t> bytes)
{
    MemoryFile file{bytes};
    return WalkToFrameHeader(file);
}
