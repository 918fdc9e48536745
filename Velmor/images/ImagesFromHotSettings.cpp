#include "Velmor/images/ImagesFromHotSettings.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Images From Hot";
constexpr const char* kModule = "ImportFromHot";

bool ReadBool(const char* name, bool fallback)
{
    return GetProfileInt(kSection, name, fallback ? 1 : 0) != 0;
}

} // namespace

ImageImportProcessing ImagesFromHotSettings::MakeProcessing() const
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

void ImagesFromHotSettings::Load()
{
    clipboard = ReadBool("OnClipboard", clipboard);
    devices = ReadBool("OnTavelin", devices);
    rotation = std::int32_t(GetProfileInt(kSection, "Rotate", rotation));
    if (rotation < 0 || rotation > 3)
        rotation = 0;
    flipHorizontal = ReadBool("FlipHorizontal", flipHorizontal);
    flipVertical = ReadBool("FlipVertical", flipVertical);
    lutName = GetProfileString(kSection, "LUT", lutName.c_str());
    luts.LoadFromProfile(kModule);
    LoadSharpenSettings(kModule, sharpen);
}

void ImagesFromHotSettings::Save() const
{
    WriteProfileInt(kSection, "OnClipboard", clipboard ? 1 : 0);
    WriteProfileInt(kSection, "OnTavelin", devices ? 1 : 0);
    WriteProfileInt(kSection, "Rotate", rotation);
    WriteProfileInt(kSection, "FlipHorizontal", flipHorizontal ? 1 : 0);
    WriteProfileInt(kSection, "FlipVertical", flipVertical ? 1 : 0);
    WriteProfileString(kSection, "LUT", lutName.c_str());
    (void)luts.SaveToProfile(kModule);
    SaveSharpenSettings(kModule, sharpen);
}

ImagesFromHotSettings& GetImagesFromHotSettings()
{
    static ImagesFromHotSettings settings;
    return settings;
}
