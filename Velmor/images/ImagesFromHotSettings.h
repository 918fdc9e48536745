#pragma once
// The settings of the import from a hot source, kept in the profile section
// "Images From Hot" (its look-up tables in "LUTs" under "ImportFromHot", its
// sharpening in "Sharpen\ImportFromHot") from start-up to exit.
#include "SharpenValues.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "Velmor/images/LUT.h"

#include <cstdint>
#include <string>

struct ImagesFromHotSettings
{
    ImagesFromHotSettings() { sharpen.m_Strength = 100; }

    bool clipboard = false; // take pictures put on the clipboard
    bool devices = false;   // take pictures capture software hands over
    std::int32_t rotation = 0;
    bool flipVertical = false;
    bool flipHorizontal = false;
    std::string lutName;
    CLutList luts;
    SharpenValues sharpen;

    // The turns, flips, the entry of the LUT name and the sharpening.
    ImageImportProcessing MakeProcessing() const;

    // A rotation outside 0..3 reads 0.
    void Load();
    void Save() const;
};

ImagesFromHotSettings& GetImagesFromHotSettings();
