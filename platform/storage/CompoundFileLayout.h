#pragma once
// Where the compound-file format keeps its fields: byte offsets in the
// 512-byte header and in a 128-byte directory entry, and the fixed values the
// header holds. Every number is little-endian (see platform/LittleEndian.h).
#include <cstddef>
#include <cstdint>

namespace cfb {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifat = 109; // FAT sector numbers the header itself holds
constexpr std::size_t kEntrySize = 128;

constexpr std::uint16_t kMinorVersion = 0x003E;
constexpr std::uint16_t kByteOrderMark = 0xFFFE;
constexpr std::uint16_t kMiniSectorShift = 6;

// Offsets in the header.
namespace hdr {
constexpr std::size_t kSignature = 0;        // 8 bytes
constexpr std::size_t kMinorVersion = 24;    // 16 bits
constexpr std::size_t kMajorVersion = 26;    // 16 bits: 3 or 4
constexpr std::size_t kByteOrder = 28;       // 16 bits
constexpr std::size_t kSectorShift = 30;     // 16 bits: 9 or 12
constexpr std::size_t kMiniSectorShift = 32; // 16 bits
constexpr std::size_t kDirSectors = 40;      // 32 bits, 0 in version 3
constexpr std::size_t kFatSectors = 44;      // 32 bits
constexpr std::size_t kFirstDirSector = 48;  // 32 bits
constexpr std::size_t kTransaction = 52;     // 32 bits
constexpr std::size_t kMiniCutoff = 56;      // 32 bits
constexpr std::size_t kFirstMiniFat = 60;    // 32 bits
constexpr std::size_t kMiniFatSectors = 64;  // 32 bits
constexpr std::size_t kFirstDifat = 68;      // 32 bits
constexpr std::size_t kDifatSectors = 72;    // 32 bits
constexpr std::size_t kDifat = 76;           // kHeaderDifat sector numbers of 32 bits
} // namespace hdr

// Offsets in a directory entry.
namespace ent {
constexpr std::size_t kName = 0;          // up to 32 UTF-16 units, the last one a zero
constexpr std::size_t kNameBytes = 64;    // 16 bits, the zero included
constexpr std::size_t kType = 66;         // 8 bits
constexpr std::size_t kColor = 67;        // 8 bits: red-black tree colour
constexpr std::size_t kLeft = 68;         // 32 bits: left sibling
constexpr std::size_t kRight = 72;        // 32 bits: right sibling
constexpr std::size_t kChild = 76;        // 32 bits: the root of the children's tree
constexpr std::size_t kClsid = 80;        // 16 bytes
constexpr std::size_t kStateBits = 96;    // 32 bits
constexpr std::size_t kCreated = 100;     // 64 bits
constexpr std::size_t kModified = 108;    // 64 bits
constexpr std::size_t kStartSector = 116; // 32 bits
constexpr std::size_t kSize = 120;        // 32 bits in version 3, 64 in version 4
} // namespace ent

} // namespace cfb
