#pragma once
// The value forms stored records are made of, byte for byte: version words,
// length-prefixed strings, GUIDs, the chroma-key operation list and (in
// ArchiveVariant.h) VARIANTs and SAFEARRAYs. All little-endian, unpadded.
#include "Archive.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A version word: high byte major version, low byte minor version.
void WriteArchiveWord(mzr::Archive& ar, std::uint16_t value);
inline std::uint8_t MajorVersion(std::uint16_t word)
{
    return std::uint8_t(word >> 8);
}

// The string length prefix: one byte below 255; else 0xFF and a 16-bit length
// up to 0xFFFD; else 0xFF, the 16-bit 0xFFFF and a 32-bit length.
void WriteArchiveLength(mzr::Archive& ar, std::uint32_t length);
// The prefix, then the bytes (UTF-8, as held in memory).
void WriteArchiveString(mzr::Archive& ar, std::string_view text);
// Reads a stored string: the narrow form (valid UTF-8 taken as it is, anything
// else decoded as Windows-1252) or the 16-bit form (0xFF, 0xFFFE, a second
// prefix counting UTF-16 units, the units). The text ends at the first zero.
// Data ending early throws TArchiveException kind 3; memory is only taken as
// the bytes arrive.
mzr::Archive& ReadArchiveString(mzr::Archive& ar, std::string& out);
std::string ReadArchiveString(mzr::Archive& ar);
// ReadArchiveString without a text of its own where it can: a short narrow
// text that is valid UTF-8 (an identifier, a name) is viewed in buffer, any
// other text is made in spare and viewed there. The view lasts while both do.
using ShortTextBuffer = std::array<char, 256>;
std::string_view ReadArchiveString(mzr::Archive& ar, ShortTextBuffer& buffer, std::string& spare);

// GUIDs as they lie in memory: Data1..3 little-endian, then Data4.
void WriteArchiveGuid(mzr::Archive& ar, const GUID& guid);
GUID ReadArchiveGuid(mzr::Archive& ar);

// Exactly count bytes, read in pieces so that a damaged length cannot make
// the reader take more memory than the data holds; kind 3 when they end early.
// Each piece is charged to the archive's read budget.
std::vector<std::uint8_t> ReadArchiveBytes(mzr::Archive& ar, std::uint64_t count);

// One operation of an image's chroma-key list: a kind (0 or 1) and four values.
struct ChromaKeyOperation
{
    std::int32_t kind = 0;
    std::int32_t values[4] = {};
    friend bool operator==(const ChromaKeyOperation&, const ChromaKeyOperation&) = default;
};
using ChromaKeyOperations = std::vector<ChromaKeyOperation>;

// " k a b c d" per operation; the empty list is the empty text.
std::string FormatChromaKeyOperations(const ChromaKeyOperations& ops);
// Groups of five numbers; stops at a missing or malformed number or at a kind
// other than 0 and 1, keeping the operations before it.
ChromaKeyOperations ParseChromaKeyOperations(const std::string& text);
void WriteChromaKeyOperations(mzr::Archive& ar, const ChromaKeyOperations& ops);
