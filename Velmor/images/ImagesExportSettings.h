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

// The extension the files of that type are written with: the typed one,
// unless it names another of the picture types the export writes (jpg, jpeg,
// png, tif, tiff, bmp, without regard to case), which would put one type's
// data under another's name: then the type's own.
std::string ExportExtensionForType(const std::string& typed, std::int32_t type);

struct ImagesExportSettings
{
    ImagesExportSettings() = default;

    std::string path;
    bool keepFileName = false; // name the files after the linked file's title
    std::string prefix;
    std::int32_t numberWidth = 1;
    std::string postfix;
    std::string extension = "jpg"; // free text (see ExportExtensionForType)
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

// The file-name pattern: prefix, "%s" and postfix, then "." and the extension
// (ExportExtensionForType) when there is one.
std::string ExportFileNamePattern(const ImagesExportSettings& settings);

// The pattern with the name part in place of its "%s".
std::string ExportFileName(const std::string& pattern, const std::string& namePart);

// The number with at least width digits, zero-padded.
std::string ExportNumberText(std::int32_t number, std::int32_t width);

// What the set-up dialog shows as an example: the number 3 in the prefix,
// number width (held to 1..9), postfix, a dot and the extension.
std::string ExportSampleFileName(const std::string& prefix, std::int32_t width,
                                 const std::string& postfix, const std::string& extension);
