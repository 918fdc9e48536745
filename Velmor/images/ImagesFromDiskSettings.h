#pragma once
// The settings of the import from disk, kept in the profile section "Image
// From Disk" (its look-up tables in "LUTs" under "ImportFromDisk", its
// sharpening in "Sharpen\ImportFromDisk") from start-up to exit.
#include "Velmor/images/ImportProcessingSettings.h"

#include <cstdint>
#include <string>

struct ImagesFromDiskSettings : ImportProcessingSettings
{

    std::string path;             // the last folder used
    std::int32_t firstNumber = 0; // masked selection limits (0 none), not stored
    std::int32_t lastNumber = 0;
    std::string prefix;           // masked selection: before the number
    std::int32_t numberWidth = 1; // digits of the number; 0: names carry none
    std::string postfix;          // after the number, before the dot
    std::string extension;        // without the dot
    bool reference = true;        // refer to the source file (a preview only)
    bool keepPath = true;         // with reference: the full path, else the name
    std::int32_t order = 0;       // files added: 0 numeric, 1 alphabetic

    // A missing value keeps what is there; a rotation outside 0..3 and an
    // order other than 0 or 1 read 0.
    void Load();
    void Save() const;
};

ImagesFromDiskSettings& GetImagesFromDiskSettings();
