#pragma once
// What the imports (from disk, from a hot source) do to each image they
// bring in, as the user set it: the quarter turns, the flips, the chosen
// look-up table and the sharpening. Each import keeps it in its own profile
// section and module name.
#include "SharpenValues.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "Velmor/images/LUT.h"

#include <cstdint>
#include <string>

struct ImportProcessingSettings
{
    ImportProcessingSettings() { sharpen.m_Strength = 100; }

    std::int32_t rotation = 0; // quarter turns 0..3
    bool flipVertical = false;
    bool flipHorizontal = false;
    std::string lutName; // the chosen entry of luts; empty: no table
    CLutList luts;
    SharpenValues sharpen;

    // The processing an imported image gets: the turns and flips, the
    // entry of that name (an empty entry when there is none) and the
    // sharpening.
    ImageImportProcessing MakeProcessing() const;

    // "Rotate", "FlipHorizontal", "FlipVertical" and "LUT" in section; the
    // tables in "LUTs" and the sharpening in "Sharpen" under module. A
    // missing value keeps what is there; a rotation outside 0..3 reads 0.
    void LoadProcessing(const char* section, const char* module);
    void SaveProcessing(const char* section, const char* module) const;
};
