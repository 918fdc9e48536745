#include "Velmor/images/ImagesFromDiskSettings.h"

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

void ImagesFromDiskSettings::Load()
{
    path = ReadText("Path", path);
    prefix = ReadText("FilenamePre", prefix);
    numberWidth = ReadInt("FilenameWidth", numberWidth);
    postfix = ReadText("FilenamePost", postfix);
    extension = ReadText("FilenameExt", extension);
    LoadProcessing(kSection, kModule);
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
    SaveProcessing(kSection, kModule);
    WriteProfileInt(kSection, "Reference", reference ? 1 : 0);
    WriteProfileInt(kSection, "KeepPath", keepPath ? 1 : 0);
    WriteProfileInt(kSection, "Order", order);
}

ImagesFromDiskSettings& GetImagesFromDiskSettings()
{
    static ImagesFromDiskSettings settings;
    return settings;
}
