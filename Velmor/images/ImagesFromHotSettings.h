#pragma once
// The settings of the import from a hot source, kept in the profile section
// "Images From Hot" (its look-up tables in "LUTs" under "ImportFromHot", its
// sharpening in "Sharpen\ImportFromHot") from start-up to exit.
#include "Velmor/images/ImportProcessingSettings.h"

#include <cstdint>
#include <string>

struct ImagesFromHotSettings : ImportProcessingSettings
{
    bool clipboard = false; // take pictures put on the clipboard
    bool devices = false;   // take pictures capture software hands over

    // A rotation outside 0..3 reads 0.
    void Load();
    void Save() const;
};

ImagesFromHotSettings& GetImagesFromHotSettings();
