#include "Velmor/images/ImagesFromDiskSettings.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Image From Disk";
constexpr const char* kModule = "ImportFromDisk";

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

} // namespace

ImageImportProcessing ImagesFromDiskSettings::MakeProcessing() const
{
    ImageImportProcessing processing;
    processing.rotation = rotation >= 0 && rotation <= 3 ? rotation : 0;
    processing.flipVertical = flipVertical;
    processing.flipHorizontal = flipHorizontal;
    if (!lutName.empty())
        processing.lut = luts.FindByName(lutName);
    processing.sharpen = sharpen;
    return processing;
}

void ImagesFromDiskSettings::Load()
{
    path = ReadText("Path", path);
    prefix = ReadText("FilenamePre", prefix);
    numberWidth = ReadInt("FilenameWidth", numberWidth);
    postfix = ReadText("FilenamePost", postfix);
    extension = ReadText("FilenameExt", extension);
    rotation = ReadInt("Rotate", rotation);
    if (rotation < 0 || rotation > 3)
        rotation = 0;
    flipHorizontal = ReadBool("FlipHorizontal", flipHorizontal);
    flipVertical = ReadBool("FlipVertical", flipVertical);
    lutName = ReadText("LUT", lutName);
    luts.LoadFromProfile(kModule);
    LoadSharpenSettings(kModule, sharpen);
    reference = ReadBool("Reference", reference);
    keepPath = ReadBool("KeepPath", keepPath);
    order = ReadInt("Order", order);
    if (order != 0 && order != 1)
        order = 0;
}

void ImagesFromDiskSettings::Save() const
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteProfileString(kSection, "FilenamePre", prefix.c_str());
    WriteProfileInt(kSection, "FilenameWidth", numberWidth);
    WriteProfileString(kSection, "FilenamePost", postfix.c_str());
    WriteProfileString(kSection, "FilenameExt", extension.c_str());
    WriteProfileInt(kSection, "Rotate", rotation);
    WriteProfileInt(kSection, "FlipHorizontal", flipHorizontal ? 1 : 0);
    WriteProfileInt(kSection, "FlipVertical", flipVertical ? 1 : 0);
    WriteProfileString(kSection, "LUT", lutName.c_str());
    (void)luts.SaveToProfile(kModule);
    SaveSharpenSettings(kModule, sharpen);
    WriteProfileInt(kSection, "Reference", reference ? 1 : 0);
    WriteProfileInt(kSection, "KeepPath", keepPath ? 1 : 0);
    WriteProfileInt(kSection, "Order", order);
}

ImagesFromDiskSettings& GetImagesFromDiskSettings()
{
    static ImagesFromDiskSettings settings;
    return settings;
}
