/*
 * Moves the colour-management settings between one shared object and the profile. Load and Save
 * pass the intent and the colour space through paired static converters, because their stored
 * forms differ from the codes used in memory. The converters also turn stored values out of range
 * into usable defaults, so a change to one of a pair needs the matching change in the other.
 */
#include "Velmor/shell/ColorManagementSettings.h"

#include "platform/icm/ColorServices.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Color Management";

// The intent at each position of the dialog's list: saturation comes second.
constexpr std::int32_t kListIntents[4] = {0, 2, 1, 3};

} // namespace

ColorManagementSettings& ColorManagementSettings::Instance()
{
    static ColorManagementSettings settings;
    return settings;
}

void ColorManagementSettings::Load()
{
    if (!IsIcmSupported())
        return;
    // The current member is the default, so a missing value leaves the setting unchanged.
    m_Enabled = GetProfileInt(kSection, "Enabled", m_Enabled ? 1 : 0) != 0;
    m_SoftProofing = GetProfileInt(kSection, "SoftProofing", m_SoftProofing ? 1 : 0) != 0;
    // Here a missing value reads as -1, which becomes intent 0 and not the current one.
    m_Intent = IntentFromStored(std::int32_t(GetProfileInt(kSection, "Intent", -1)));
    m_BitmapSpace =
        BitmapSpaceFromStored(std::int32_t(GetProfileInt(kSection, "BitmapSpace", 0)),
                              std::int32_t(GetProfileInt(kSection, "BitmapSpaceStd", 0)));
    m_BitmapSpaceIccFile =
        GetProfileString(kSection, "BitmapSpaceIccFile", m_BitmapSpaceIccFile.c_str());
}

void ColorManagementSettings::Save() const
{
    if (!IsIcmSupported())
        return;
    WriteProfileInt(kSection, "Enabled", m_Enabled ? 1 : 0);
    WriteProfileInt(kSection, "SoftProofing", m_SoftProofing ? 1 : 0);
    WriteProfileInt(kSection, "Intent", IntentToStored(m_Intent));
    std::int32_t space = 0, std = 0;
    BitmapSpaceToStored(m_BitmapSpace, space, std);
    WriteProfileInt(kSection, "BitmapSpace", space);
    WriteProfileInt(kSection, "BitmapSpaceStd", std);
    WriteProfileString(kSection, "BitmapSpaceIccFile", m_BitmapSpaceIccFile.c_str());
    // Values of earlier versions, no longer read.
    WriteProfileString(kSection, "BitmapSpaceStdCustom", nullptr);
    WriteProfileString(kSection, "BitmapSpaceIccLink", nullptr);
    WriteProfileString(kSection, "BitmapSpaceIcmBlob", nullptr);
}

// A list position of 1 gives intent 2 (saturation) and 2 gives 1; anything outside 0..3 gives 0.
std::int32_t ColorManagementSettings::IntentFromStored(std::int32_t stored)
{
    return stored >= 0 && stored <= 3 ? kListIntents[stored] : 0;
}

std::int32_t ColorManagementSettings::IntentToStored(std::int32_t intent)
{
    // Swapping the second and third is its own inverse.
    return intent >= 0 && intent <= 3 ? kListIntents[intent] : -1;
}

std::int32_t ColorManagementSettings::BitmapSpaceFromStored(std::int32_t space, std::int32_t std)
{
    if (space == -1)
        return kColorSpaceNone;
    if (space == 1)
        return kColorSpaceProfile;
    if (space != 0)
        return 1;
    // A std of 0, 1 or above 9 falls back to space 1.
    return std >= 2 && std <= 9 ? std : 1;
}

// Code 5 is stored as space 0, std 5, and kColorSpaceProfile as space 1, std 0; both read back
// unchanged. A code with no stored form, such as 0, is written as 0, 0 and reads back as 1.
void ColorManagementSettings::BitmapSpaceToStored(std::int32_t code, std::int32_t& space,
                                                  std::int32_t& std)
{
    space = 0;
    std = 0;
    if (code >= 1 && code <= 9)
        std = code;
    else if (code == kColorSpaceProfile)
        space = 1;
    else if (code == kColorSpaceNone)
        space = -1;
}
