#pragma once
// The large pixel buffers that pictures keep for the next one (see
// NewRgbImage), for work that bounds the memory its pictures take.
#include <cstddef>
#include <cstdint>

namespace mzrImage {

// The memory the machine has available for new work (MemAvailable), in
// bytes; 1 GiB when it cannot be told.
std::size_t MemoryAvailable();

// The bytes the pixels of an RGB888 image of the size take, as NewRgbImage
// lays out its rows.
std::size_t RgbImageBytes(std::int32_t width, std::int32_t height);

// Frees kept buffers, the smallest first, until at most `keep` bytes of them
// are kept besides the one a picture of `next` bytes would take: idle buffers
// must not add to what such work allows its pictures.
void TrimPixelBuffers(std::size_t keep, std::size_t next);

// The bytes of the buffers kept idle for the next pictures.
std::size_t KeptPixelBufferBytes();

} // namespace mzrImage
