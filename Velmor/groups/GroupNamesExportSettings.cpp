/*
 * Keeps the path and extra strings of the export in one object shared by the whole program; Load
 * fills it from the profile and Save writes it back.
 */
#include "Velmor/groups/GroupNamesExportSettings.h"

#include "platform/registry/Profile.h"

namespace {
constexpr const char* kSection = "Group Names Export";
}

void GroupNamesExportSettings::Load()
{
    path = GetProfileString(kSection, "Path", "");
    extra = GetProfileString(kSection, "Extra", "");
}

void GroupNamesExportSettings::Save() const
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteProfileString(kSection, "Extra", extra.c_str());
}

GroupNamesExportSettings& GetGroupNamesExportSettings()
{
    static GroupNamesExportSettings settings;
    return settings;
}
