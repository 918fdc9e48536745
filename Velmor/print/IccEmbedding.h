#pragma once
// Puts a colour profile into the header of an image file that was written
// without one: an "iCCP" chunk after a PNG's header chunk (an "sRGB" chunk,
// which may not stand beside it, is dropped), "ICC_PROFILE" APP2 segments
// after a JPEG's start (and its JFIF segment). The file is replaced whole
// through a safe save. Other formats are left as they are.
#include <cstdint>
#include <string>
#include <vector>

// The file's bytes with the profile put in; empty for a format that takes
// none here or bytes that are not of the format.
std::vector<std::uint8_t> WithIccProfile(const std::vector<std::uint8_t>& file,
                                         const std::vector<std::uint8_t>& profile);
// Rewrites the file with the profile in its header; 0 when done or nothing
// was to be done, else an errno value (the file is then as it was).
int EmbedIccProfile(const std::string& path, const std::vector<std::uint8_t>& profile);
