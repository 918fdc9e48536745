#include "Velmor/images/ImportProcessingSettings.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "platform/registry/Profile.h"

ImageImportProcessing ImportProcessingSettings::MakeProcessing() const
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

void ImportProcessingSettings::LoadProcessing(const char* section, const char* module)
{
    rotation = std::int32_t(GetProfileInt(section, "Rotate", rotation));
    if (rotation < 0 || rotation > 3)
        rotation = 0;
    flipHorizontal = GetProfileInt(section, "FlipHorizontal", flipHorizontal ? 1 : 0) != 0;
    flipVertical = GetProfileInt(section, "FlipVertical", flipVertical ? 1 : 0) != 0;
    lutName = GetProfileString(section, "LUT", lutName.c_str());
    luts.LoadFromProfile(module);
    LoadSharpenSettings(module, sharpen);
}

void ImportProcessingSettings::SaveProcessing(const char* section, const char* module) const
{
    WriteProfileInt(section, "Rotate", rotation);
    WriteProfileInt(section, "FlipHorizontal", flipHorizontal ? 1 : 0);
    WriteProfileInt(section, "FlipVertical", flipVertical ? 1 : 0);
    WriteProfileString(section, "LUT", lutName.c_str());
    (void)luts.SaveToProfile(module);
    SaveSharpenSettings(module, sharpen);
}
