#pragma once
// A large picture's JPEG made in bands of rows side by side on the cores:
// each band is coded on its own, the bands meet at restart markers, and the
// file is one baseline JPEG whose pixels are those one pass of TurboJPEG
// makes of the whole picture.
#include <QImage>

#include <cstdint>
#include <vector>

namespace mzrImage {

// The JPEG of an RGB888 picture (subsampling TJSAMP_444 or TJSAMP_420) or of
// a Grayscale8 one (TJSAMP_GRAY) at the quality (1 to 100), coded as
// tjCompress2 codes it (the same tables, transform and JFIF header) with a
// restart marker between bands of MCU rows. Empty when the picture is
// smaller than two bands, or of another format or subsampling: one pass is
// then as quick. ComError E_FAIL when the codec fails.
std::vector<std::uint8_t> EncodeJpegInBands(const QImage& picture, int subsampling, int quality);

// The MCU rows of a band.
constexpr int JpegBandMcuRows = 32;

} // namespace mzrImage
