#pragma once
// A baseline JPEG decoded at a reduced size on several cores. The
// entropy-coded data, which a decoder must otherwise read from its first bit
// to its last on one thread, is cut into pieces: the first piece is decoded
// from the start, each other one from a guessed place, and the decoder of
// the piece before it, going on past its end, finds the block where the two
// readings meet (Huffman codes fall back into step within a few blocks).
// From there the guessed reading is the true one; its blocks move to their
// place in the picture and its DC levels take the true predictor's offset.
// Restart markers, where the file has them, give exact places to cut.
//
// Scaling follows libjpeg-turbo's reduced decoding (the same output size,
// the same kind of reduced IDCT per component, chroma scaled in the IDCT
// rather than upsampled), so the pixels are those of TurboJPEG's decoding
// within the rounding of another IDCT: a level of Y, Cb or Cr, up to three
// of red or blue.
#include <cstddef>
#include <cstdint>
#include <span>

namespace mzrImage {

// Whether DecodeJpegSplit takes the file at a scale of eighths/8: a baseline
// (or extended sequential) 8-bit Huffman-coded JPEG of one grey or three
// YCbCr components in one interleaved scan, sampled 4:4:4, 4:2:2 or 4:2:0
// (chroma that would need its rows upsampled, as in 4:4:0, is not taken),
// at eighths of 1 to 4. Reads the markers only;
// false for anything else, including damaged markers.
bool JpegSplitTakes(std::span<const std::uint8_t> jpeg, int eighths);

// Decodes the file scaled by eighths/8 into RGB888 rows of `pitch` bytes
// from `rgb`, width x height pixels, which must be TurboJPEG's scaled size
// (ceil(side * eighths / 8)); grey files give R = G = B. Splits the work over
// at most `threads` threads (0 = the cores of the calling thread). False,
// with the rows in any state, when the file is not one it takes or anything
// in its data is wrong (a bad code, data that ends early, markers out of
// place): the caller then decodes it the ordinary way, which reports what
// is wrong. Never reads outside the bytes given.
bool DecodeJpegSplit(std::span<const std::uint8_t> jpeg, int eighths, std::uint8_t* rgb,
                     std::ptrdiff_t pitch, int width, int height, int threads = 0);

} // namespace mzrImage
