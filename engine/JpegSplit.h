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
// rather than upsampled), and each sample is the block's DC and AC summed
// whole and limited to 0..255 once, as libjpeg does. So the pixels are
// libjpeg's within the rounding of another IDCT: a level of Y, Cb or Cr,
// and so a level of grey and up to three of red, green or blue.
#include <cstddef>
#include <cstdint>
#include <span>

namespace mzrImage {

// Whether DecodeJpegSplit takes the file at a scale of eighths/8: a baseline
// (or extended sequential) 8-bit Huffman-coded JPEG, with quantization steps
// of 255 at most, of one grey or three YCbCr components in one interleaved
// scan, each sampled 1 or 2 across and down, at eighths of 1 to 4, where the
// reduced IDCT gives every component the picture's rows and luma its
// columns, and each chroma component its columns or half of them (doubled
// across as libjpeg does). Of the 63 samplings with factors of 1 and 2 (as
// luma, Cb, Cr) that is 19, each taken at every scale: luma 2x2 with each
// chroma 1x1, 1x2 or 2x2 (4:2:0 among them); luma 2x1 with each chroma 1x1
// or 2x1 (4:2:2); luma 1x1 with both chroma 1x1 (4:4:4), or each 1x1, 1x2
// or 2x2 and one of them 2x2; all three 1x2. None where luma's columns
// would need doubling (as 1x1,2x1,1x1 would) or any component's rows
// upsampling (4:4:0). Reads the markers only; false for anything else,
// including damaged markers and markers libjpeg warns about.
bool JpegSplitTakes(std::span<const std::uint8_t> jpeg, int eighths);

// Decodes the file scaled by eighths/8 into RGB888 rows of `pitch` bytes
// from `rgb`, width x height pixels, which must be TurboJPEG's scaled size
// (ceil(side * eighths / 8)); grey files give R = G = B. Splits the work over
// at most `threads` threads (0 = the cores of the calling thread); the answer
// and the pixels are the same on any number. False, with the rows in any
// state, wherever libjpeg would warn about the data or might take a value
// otherwise: a file it does not take, a bad code, data that ends early,
// bytes left after the last MCU beyond its last byte's padding, restart
// markers out of place, a sample more than a whole range outside 0..255.
// The caller then decodes it the ordinary way, which reports what is
// wrong. Never reads outside the bytes given, and sets aside no more than
// the data's bits can fill beside the rows given.
bool DecodeJpegSplit(std::span<const std::uint8_t> jpeg, int eighths, std::uint8_t* rgb,
                     std::ptrdiff_t pitch, int width, int height, int threads = 0);

// The room DecodeJpegSplitInPlace needs after the file's bytes.
inline constexpr std::size_t kJpegSplitRoom = 4096;

// DecodeJpegSplit with the data's stuffing taken out where the bytes lie
// rather than in a copy of them, which spares a pass over fresh memory as
// large as the file: file[0, size) is the JPEG, and at least kJpegSplitRoom
// bytes of room follow it. Both are written while it decodes; the JPEG's
// bytes are given back as they were before it returns, whatever it
// returns, and the room's are left in any state. False, the bytes untouched,
// where the room is smaller. No other thread may read the bytes meanwhile.
bool DecodeJpegSplitInPlace(std::span<std::uint8_t> file, std::size_t size, int eighths,
                            std::uint8_t* rgb, std::ptrdiff_t pitch, int width, int height,
                            int threads = 0);

} // namespace mzrImage
