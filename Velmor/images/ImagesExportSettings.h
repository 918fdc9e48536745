#pragma once
// The settings of the images export, kept in the profile section "Image
// Export" (its look-up tables in "LUTs" under "ImageExport", its sharpening in
// "Sharpen\ImageExport", places of its own that no import shares) from
// start-up to exit. The export dialog edits the folder and the choice of
// images, its set-up dialog the rest.
#include "SharpenValues.h"
#include "Velmor/images/LUT.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

// A file type of the export: the engine's format code, the name the type
// choice shows and the type's own file-name extension.
struct ImageExportType
{
    std::int32_t code;
    const char* name;
    const char* extension;
};

// The file types in the order of the type choice.
const std::vector<ImageExportType>& ImageExportTypes();

// The type's own extension; "jpg" for a code that is not one of the types.
std::string ImageExportTypeExtension(std::int32_t type);

struct ImagesExportSettings
{
    ImagesExportSettings() = default;

    std::string path;
    bool keepFileName = false; // name the files after the linked file's title
    std::string prefix;
    std::int32_t numberWidth = 1;
    std::string postfix;
    std::string extension = "jpg"; // free text (see ExportFileName)
    std::int32_t type = 10;        // an engine format code of ImageExportTypes
    std::int32_t bits = 24;        // 24 or 8
    bool sameSize = true;
    std::int32_t width = 100;
    std::int32_t height = 100;
    std::int32_t dpi = 75;
    std::string lutName; // the chosen entry of luts; empty: no table
    CLutList luts;
    SharpenValues sharpen;
    bool doSelected = false;
    bool doFiltered = false;
    bool doOff = false;
    bool transparencyUse = false;
    COLORREF transparencyColor = 0;

    // A type that is not one of ImageExportTypes reads 10, bits other than 8
    // or 24 read 24, any non-zero boolean is on.
    void Load();
    void Save() const;
};

ImagesExportSettings& GetImagesExportSettings();

// The number width held to 1..9.
std::int32_t ClampExportNumberWidth(std::int32_t width);

// The name of an exported file: prefix, name part, postfix, then "." and the
// extension when there is one (dots typed before it are not doubled). A name
// that then ends in an extension of a picture type other than `type` (jpg,
// jpeg, jpe, png, tif, tiff, tga, bmp, pcx, pct, pict, without regard to
// case), which would put one type's data under another's name, ends in the
// type's own instead; other endings, the type's own spellings among them,
// stay as typed.
std::string ExportFileName(const std::string& prefix, const std::string& namePart,
                           const std::string& postfix, const std::string& extension,
                           std::int32_t type);

// The number with at least width digits, zero-padded.
std::string ExportNumberText(std::int32_t number, std::int32_t width);

// What the set-up dialog shows as an example: the name ExportFileName gives
// the number 3 with the number width held to 1..9.
std::string ExportSampleFileName(const std::string& prefix, std::int32_t width,
                                 const std::string& postfix, const std::string& extension,
                                 std::int32_t type);
