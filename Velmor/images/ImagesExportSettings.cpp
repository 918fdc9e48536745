#include "Velmor/images/ImagesExportSettings.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "platform/registry/Profile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kSection = "Image Export";
constexpr const char* kModule = "ImageExport";

std::int32_t ReadInt(const char* name, std::int32_t fallback)
{
    return std::int32_t(GetProfileInt(kSection, name, fallback));
}

bool ReadBool(const char* name, bool fallback)
{
    return ReadInt(name, fallback ? 1 : 0) != 0;
}

std::string ReadText(const char* name, const std::string& fallback)
{
    return GetProfileString(kSection, name, fallback.c_str());
}

void WriteBool(const char* name, bool value)
{
    WriteProfileInt(kSection, name, value ? 1 : 0);
}

} // namespace

const std::vector<ImageExportType>& ImageExportTypes()
{
    static const std::vector<ImageExportType> types = {
        {10, "JPEG (JPG)"},          {75, "PNG (PNG)"}, {3, "TIFF (TIF)"},     {4, "TARGA (TGA)"},
        {6, "Windows bitmap (BMP)"}, {1, "PCX (PCX)"},  {56, "MacPict (PCT)"},
    };
    return types;
}

void ImagesExportSettings::Load()
{
    path = ReadText("Path", path);
    keepFileName = ReadBool("OriginalFilename", keepFileName);
    prefix = ReadText("FilenamePre", prefix);
    numberWidth = ReadInt("FilenameWidth", numberWidth);
    postfix = ReadText("FilenamePost", postfix);
    extension = ReadText("FilenameExt", extension);
    type = ReadInt("Type", type);
    const auto& types = ImageExportTypes();
    if (std::none_of(types.begin(), types.end(),
                     [this](const ImageExportType& t) { return t.code == type; }))
        type = 10;
    bits = ReadInt("Bits", bits);
    if (bits != 8 && bits != 24)
        bits = 24;
    sameSize = ReadBool("SameSize", sameSize);
    width = ReadInt("SizeX", width);
    height = ReadInt("SizeY", height);
    dpi = ReadInt("DPI", dpi);
    lutName = ReadText("LUT", lutName);
    luts.LoadFromProfile(kModule);
    LoadSharpenSettings(kModule, sharpen);
    doSelected = ReadBool("DoSelected", doSelected);
    doFiltered = ReadBool("DoFiltered", doFiltered);
    doOff = ReadBool("DoOff", doOff);
    transparencyUse = ReadBool("TransparencyUse", transparencyUse);
    transparencyColor = COLORREF(ReadInt("TransparencyColor", std::int32_t(transparencyColor)));
}

void ImagesExportSettings::Save() const
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteBool("OriginalFilename", keepFileName);
    WriteProfileString(kSection, "FilenamePre", prefix.c_str());
    WriteProfileInt(kSection, "FilenameWidth", numberWidth);
    WriteProfileString(kSection, "FilenamePost", postfix.c_str());
    WriteProfileString(kSection, "FilenameExt", extension.c_str());
    WriteProfileInt(kSection, "Type", type);
    WriteProfileInt(kSection, "Bits", bits);
    WriteBool("SameSize", sameSize);
    WriteProfileInt(kSection, "SizeX", width);
    WriteProfileInt(kSection, "SizeY", height);
    WriteProfileInt(kSection, "DPI", dpi);
    WriteProfileString(kSection, "LUT", lutName.c_str());
    WriteBool("DoSelected", doSelected);
    WriteBool("DoFiltered", doFiltered);
    WriteBool("DoOff", doOff);
    WriteBool("TransparencyUse", transparencyUse);
    WriteProfileInt(kSection, "TransparencyColor", std::int32_t(transparencyColor));
    (void)luts.SaveToProfile(kModule);
    SaveSharpenSettings(kModule, sharpen);
}

ImagesExportSettings& GetImagesExportSettings()
{
    static ImagesExportSettings settings;
    return settings;
}

std::int32_t ClampExportNumberWidth(std::int32_t width)
{
    return std::clamp(width, 1, 9);
}

std::string ExportFileNamePattern(const ImagesExportSettings& settings)
{
    std::string pattern = settings.prefix + "%s" + settings.postfix;
    if (!settings.extension.empty())
        pattern += "." + settings.extension;
    return pattern;
}

std::string ExportFileName(const std::string& pattern, const std::string& namePart)
{
    const auto at = pattern.find("%s");
    if (at == std::string::npos)
        return pattern;
    return pattern.substr(0, at) + namePart + pattern.substr(at + 2);
}

std::string ExportNumberText(std::int32_t number, std::int32_t width)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*d", int(std::clamp(width, 0, 32)), int(number));
    return text;
}

std::string ExportSampleFileName(const std::string& prefix, std::int32_t width,
                                 const std::string& postfix, const std::string& extension)
{
    return prefix + ExportNumberText(3, ClampExportNumberWidth(width)) + postfix + "." + extension;
}
