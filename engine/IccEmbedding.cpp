/*
 * Puts an ICC profile into an already encoded PNG or JPEG without decoding the picture.
 * WithIccProfile picks the format from the first bytes and passes file and profile to that
 * format's function, which builds a new vector and only reads its input. The PNG path walks the
 * file chunk by chunk, while the JPEG path splices its segments in at one point and copies the
 * rest unread. Trouble it detects is reported as an empty vector, so callers must test for that.
 */
#include "engine/IccEmbedding.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace mzrImage {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The profile's share of an APP2 segment: 65535 less the length, the
// "ICC_PROFILE\0" tag and the two counters.
constexpr std::size_t kJpegChunk = 65535 - 2 - 14;

std::uint32_t Be32(const std::uint8_t* p)
{
    // The casts come before the shifts, since a byte promoted to signed int could be shifted into
    // the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

std::vector<std::uint8_t> PngWithProfile(std::span<const std::uint8_t> file,
                                         std::span<const std::uint8_t> profile)
{
    // The chunk: a name, its terminator, compression 0, the deflated profile.
    std::vector<std::uint8_t> data = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    // On input size is the room in packed, the worst case for this profile; compress2 sets it to
    // the bytes really used.
    uLongf size = compressBound(uLong(profile.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, profile.data(), uLong(profile.size()), 9) != Z_OK)
        return {};
    data.insert(data.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
    std::vector<std::uint8_t> chunk;
    // The length counts the data alone, without type or checksum: 13 leading bytes and 500 packed
    // ones give 513.
    PutBe32(chunk, std::uint32_t(data.size()));
    const std::uint8_t type[4] = {'i', 'C', 'C', 'P'};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, and is carried from one call to the
    // next.
    uLong crc = crc32(0, type, 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    PutBe32(chunk, std::uint32_t(crc));

    std::vector<std::uint8_t> out(file.begin(), file.begin() + 8);
    std::size_t at = 8;
    bool inserted = false;
    while (at + 12 <= file.size()) {
        const std::size_t length = Be32(&file[at]);
        // The loop's condition keeps this subtraction from wrapping below zero.
        if (length > file.size() - at - 12)
            return {};
        const std::string kind(file.begin() + std::ptrdiff_t(at + 4),
                               file.begin() + std::ptrdiff_t(at + 8));
        const auto begin = file.begin() + std::ptrdiff_t(at);
        const auto end = begin + std::ptrdiff_t(length + 12);
        if (kind == "iCCP")
            return {}; // it has one
        if (kind != "sRGB")
            out.insert(out.end(), begin, end);
        if (kind == "IHDR" && !inserted) {
            out.insert(out.end(), chunk.begin(), chunk.end());
            inserted = true;
        }
        at += length + 12;
    }
    // Without a header chunk, or with a few stray bytes at the end, the result is empty.
    return inserted && at == file.size() ? out : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> JpegWithProfile(std::span<const std::uint8_t> file,
                                          std::span<const std::uint8_t> profile)
{
    // Where the segments go. A JFIF length of 16 counts its own two bytes but not the marker, so
    // at becomes 4 + 16 = 20.
    std::size_t at = 2;
    // After a JFIF segment, which must come first.
    if (file.size() > 6 && file[2] == 0xFF && file[3] == 0xE0)
        at = 4 + (std::size_t(file[4]) << 8 | file[5]);
    if (at > file.size())
        return {};
    // Rounds up: 100000 bytes make two chunks, of 65519 and 34481. Number and count take one byte
    // each, hence the limit of 255.
    const std::size_t count = (profile.size() + kJpegChunk - 1) / kJpegChunk;
    if (count == 0 || count > 255)
        return {};
    std::vector<std::uint8_t> out(file.begin(), file.begin() + std::ptrdiff_t(at));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * kJpegChunk;
        const std::size_t n = std::min(kJpegChunk, profile.size() - from);
        const std::size_t length = 2 + 14 + n;
        out.insert(out.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length)});
        const char tag[] = "ICC_PROFILE";
        out.insert(out.end(), tag, tag + sizeof tag); // with its terminator
        out.push_back(std::uint8_t(i + 1));
        out.push_back(std::uint8_t(count));
        out.insert(out.end(), profile.begin() + std::ptrdiff_t(from),
                   profile.begin() + std::ptrdiff_t(from + n));
    }
    out.insert(out.end(), file.begin() + std::ptrdiff_t(at), file.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> WithIccProfile(std::span<const std::uint8_t> file,
                                         std::span<const std::uint8_t> profile)
{
    // EncodeImage skips the call for an empty profile, because it takes an empty result as a
    // failure.
    if (profile.empty())
        return {};
    if (file.size() > 8 && std::memcmp(file.data(), kPngSignature, 8) == 0)
        return PngWithProfile(file, profile);
    if (file.size() > 4 && file[0] == 0xFF && file[1] == 0xD8)
        return JpegWithProfile(file, profile);
    return {};
}

} // namespace mzrImage
