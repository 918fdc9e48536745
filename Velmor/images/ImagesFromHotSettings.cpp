#include "Velmor/images/ImagesFromHotSettings.h"

#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Images From Hot";
constexpr const char* kModule = "ImportFromHot";

bool ReadBool(const char* name, bool fallback)
{
    return GetProfileInt(kSection, name, fallback ? 1 : 0) != 0;
}

} // namespace

void ImagesFromHotSettings::Load()
{
    clipboard = ReadBool("OnClipboard", clipboard);
    devices = ReadBool("OnTavelin", devices);
    LoadProcessing(kSection, kModule);
}

void ImagesFromHotSettings::Save() const
{
    WriteProfileInt(kSection, "OnClipboard", clipboard ? 1 : 0);
    WriteProfileInt(kSection, "OnTavelin", devices ? 1 : 0);
    SaveProcessing(kSection, kModule);
}

ImagesFromHotSettings& GetImagesFromHotSettings()
{
    static ImagesFromHotSettings settings;
    return settings;
}
