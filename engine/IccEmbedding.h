#pragma once
// Puts a colour profile into the header of an encoded picture file: an "iCCP"
// chunk after a PNG's header chunk (an "sRGB" chunk, which may not stand
// beside it, is dropped), "ICC_PROFILE" APP2 segments after a JPEG's start
// (and its JFIF segment), the profile's chunks numbered. Other formats take
// theirs in their encoders (TIFF) or none.
#include <cstdint>
#include <span>
#include <vector>

namespace mzrImage {

// The file's bytes with the profile put in; empty for a format that takes
// none here, bytes that are not of the format, a PNG that has a profile
// already, or a profile too large for a JPEG's 255 segments.
std::vector<std::uint8_t> WithIccProfile(std::span<const std::uint8_t> file,
                                         std::span<const std::uint8_t> profile);

} // namespace mzrImage
