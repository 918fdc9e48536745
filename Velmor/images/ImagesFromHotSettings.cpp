/*
 * Reads and writes two switches and the inherited processing settings of the import from a hot
 * source; both directions share the section, the value names and the module name.
 */
#include "Velmor/images/ImagesFromHotSettings.h"

#include "Velmor/shell/SettingsHelpers.h"

namespace {

constexpr ProfileSection kSection{"Images From Hot"};
constexpr const char* kModule = "ImportFromHot";

} // namespace

void ImagesFromHotSettings::Load()
{
    clipboard = kSection.ReadBool("OnClipboard", clipboard);
    devices = kSection.ReadBool("OnTavelin", devices);
    LoadProcessing(kSection.Name(), kModule);
}

void ImagesFromHotSettings::Save() const
{
    kSection.WriteBool("OnClipboard", clipboard);
    kSection.WriteBool("OnTavelin", devices);
    SaveProcessing(kSection.Name(), kModule);
}

ImagesFromHotSettings& GetImagesFromHotSettings()
{
    // One object for all callers, built on the first call.
    static ImagesFromHotSettings settings;
    return settings;
}
