/*
 * Moves the settings of the import from disk between memory and one profile section. Load and Save
 * use the same value names, so a name changed in one must change in the other. The processing part
 * goes through the base class, under the module name.
 */
#include "Velmor/images/ImagesFromDiskSettings.h"

#include "Velmor/shell/SettingsHelpers.h"

namespace {

constexpr ProfileSection kSection{"Image From Disk"};
constexpr const char* kModule = "ImportFromDisk";

} // namespace

void ImagesFromDiskSettings::Load()
{
    path = kSection.ReadText("Path", path);
    prefix = kSection.ReadText("FilenamePre", prefix);
    numberWidth = kSection.ReadInt("FilenameWidth", numberWidth);
    postfix = kSection.ReadText("FilenamePost", postfix);
    extension = kSection.ReadText("FilenameExt", extension);
    LoadProcessing(kSection.Name(), kModule);
    reference = kSection.ReadBool("Reference", reference);
    keepPath = kSection.ReadBool("KeepPath", keepPath);
    order = kSection.ReadInt("Order", order);
    // A stored 2, for example, loads as 0, the numeric order.
    if (order != 0 && order != 1)
        order = 0;
}

void ImagesFromDiskSettings::Save() const
{
    kSection.WriteText("Path", path);
    kSection.WriteText("FilenamePre", prefix);
    kSection.WriteInt("FilenameWidth", numberWidth);
    kSection.WriteText("FilenamePost", postfix);
    kSection.WriteText("FilenameExt", extension);
    SaveProcessing(kSection.Name(), kModule);
    kSection.WriteBool("Reference", reference);
    kSection.WriteBool("KeepPath", keepPath);
    kSection.WriteInt("Order", order);
}

ImagesFromDiskSettings& GetImagesFromDiskSettings()
{
    // Built with its defaults on the first call; stored values arrive when Load is called on it.
    static ImagesFromDiskSettings settings;
    return settings;
}
