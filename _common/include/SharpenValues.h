#pragma once
// Whether and how an image is sharpened: on or off, the kernel size (3, 5 or
// 7) and the strength. Kept in the registry for the modules that sharpen, and
// in the image records of the job file.
#include <cstdint>

namespace mzr {
class Archive;
}

struct SharpenValues
{
    bool m_On = false;
    std::int16_t m_Kernel = 3;
    std::int16_t m_Strength = 50;

    // The integer values "On", "Kernel" and "Strength" of the section; a
    // missing value keeps its default (off, 3, 50), a kernel other than 3, 5
    // or 7 reads as 3.
    void Load(const char* section);
    // Writes the three values; false when the store could not be written.
    bool Save(const char* section) const;

    friend bool operator==(const SharpenValues&, const SharpenValues&) = default;
};

// Stored form: the marker byte 42 ('*'), the version word 0x0100, a byte on,
// int16 kernel, int16 strength. The reader throws the archive exception
// kind 7 for another marker or major version, kind 3 for a short record; it
// does not check the kernel.
mzr::Archive& WriteSharpenValues(mzr::Archive& ar, const SharpenValues& values);
mzr::Archive& ReadSharpenValues(mzr::Archive& ar, SharpenValues& values);
