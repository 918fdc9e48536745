#pragma once
// The stream form of a bitmap, lossless, equal bytes for equal pictures and
// self-delimiting. Little-endian:
//   u16 version 0x0100, u16 flags (1 alpha present), u32 length of the rest;
//   i32 width, i32 height (0 x 0 for an empty bitmap), f64 dpi x, f64 dpi y,
//   u32 transparent colour (0xFFFFFFFF none);
//   u32 size, then the RGB rows as one zstd frame (level 1) of the rows with
//   each byte replaced by its difference to the same channel of the pixel on
//   its left; with alpha, u32 size and the alpha rows coded alike.
// Filtered zstd was chosen by measurement over raw rows and deflate: on
// camera-like pictures it writes about 60 % of the raw size at several
// hundred MB/s, where deflate took over twenty times longer for a larger
// result.
#include "engine/BitmapData.h"
#include "engine/UnclearedBytes.h"
#include "platform/com/Stream.h"

#include <cstdint>
#include <vector>

namespace mzrImage {

constexpr std::uint16_t BitmapStreamVersion = 0x0100;

// Appends the stream form to out, telling progress as the rows are packed.
void SaveBitmapData(const BitmapData& data, UnclearedBytes& out, const WorkProgress& progress = {});
// Reads one stream form from the stream's position, stopping exactly at its
// end. Throws ComError (no interface named) for damaged or short data.
// reuse may offer pictures whose buffers are taken when they have the right
// size and nobody else shares them; they are taken only once all the data
// was read and checked. progress is told as the data is read and unpacked.
BitmapData LoadBitmapData(IStream* stream, BitmapData* reuse = nullptr,
                          const WorkProgress& progress = {});

} // namespace mzrImage
