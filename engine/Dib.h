#pragma once
// Packed DIBs (BITMAPINFOHEADER, colour table, rows padded to 4 bytes) and
// BMP files, which are a 14-byte file header before a packed DIB.
#include "engine/BitmapData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mzrImage {

constexpr std::uint32_t DibHeaderSize = 40;

// Reads a packed DIB of 1, 4, 8, 24 or 32 bits, uncompressed (BI_RGB) or
// 32-bit BI_BITFIELDS, bottom-up or top-down. Throws ComError for damaged
// bytes.
BitmapData ReadPackedDib(std::span<const std::uint8_t> dib);
// A 24-bit bottom-up packed DIB, or 8-bit grey with a grey colour table.
std::vector<std::uint8_t> WritePackedDib(const BitmapData& data, bool grey = false);
// A BMP file: the file header and the packed DIB.
std::vector<std::uint8_t> WriteBmpFile(const BitmapData& data, bool grey = false);

} // namespace mzrImage
