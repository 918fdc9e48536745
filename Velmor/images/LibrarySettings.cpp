/*
 * Holds one settings object for each of three libraries and moves it to and from its profile
 * section through a shared pair of helpers. The getters give out the same objects that the load
 * and save functions work on, so a change made through a getter is what the next save writes.
 * Loading has to come before saving, or the defaults overwrite the stored values.
 */
#include "Velmor/images/LibrarySettings.h"

#include "platform/registry/Profile.h"

namespace {

// A missing value resets its member to the default given here, an empty text or true, whatever it
// held before. Without withField, fromField is left untouched.
void Load(const char* section, LibrarySettings& settings, bool withField)
{
    settings.path = GetProfileString(section, "Path", "");
    settings.reference = GetProfileInt(section, "Reference", 1) != 0;
    settings.keepPath = GetProfileInt(section, "KeepPath", 1) != 0;
    if (withField)
        settings.fromField = GetProfileString(section, "FromField", "");
}

void Save(const char* section, const LibrarySettings& settings, bool withField)
{
    WriteProfileString(section, "Path", settings.path.c_str());
    WriteProfileInt(section, "Reference", settings.reference ? 1 : 0);
    WriteProfileInt(section, "KeepPath", settings.keepPath ? 1 : 0);
    if (withField)
        WriteProfileString(section, "FromField", settings.fromField.c_str());
}

} // namespace

LibrarySettings& GetBackgroundsSettings()
{
    static LibrarySettings settings;
    return settings;
}

LibrarySettings& GetMasksSettings()
{
    static LibrarySettings settings;
    return settings;
}

LibrarySettings& GetGraphicsSettings()
{
    static LibrarySettings settings;
    return settings;
}

void LoadBackgroundsSettings()
{
    Load("Backgrounds", GetBackgroundsSettings(), true);
}

void LoadMasksSettings()
{
    Load("Masks", GetMasksSettings(), true);
}

void LoadGraphicsSettings()
{
    Load("Graphics", GetGraphicsSettings(), false);
}

void SaveBackgroundsSettings()
{
    Save("Backgrounds", GetBackgroundsSettings(), true);
}

void SaveMasksSettings()
{
    Save("Masks", GetMasksSettings(), true);
}

void SaveGraphicsSettings()
{
    Save("Graphics", GetGraphicsSettings(), false);
}

std::string FolderOfChosenFile(const std::string& path)
{
    // Either kind of slash counts, and the separator stays: "a/b\c.jpg" gives "a/b\". A bare file
    // name gives an empty text.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
