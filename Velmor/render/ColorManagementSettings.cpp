/*
 * Keeps one set of colour-management settings for the whole process and carries it to and from the
 * stored profile section. Load and Save do nothing where IsIcmSupported says no, so neither the
 * members nor the stored values change there. The intent and the bitmap space are numbered
 * differently in the store than in memory, and the converters at the end translate each way.
 */
#include "Velmor/render/ColorManagementSettings.h"

#include "platform/icm/ColorServices.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Color Management";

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
    // The present value is the default, so a missing switch or file name changes nothing. A
    // missing intent reads as -1 and becomes 0; a missing bitmap space reads as 0 and 0 and
    // becomes 1.
    m_Enabled = GetProfileInt(kSection, "Enabled", m_Enabled ? 1 : 0) != 0;
    m_SoftProofing = GetProfileInt(kSection, "SoftProofing", m_SoftProofing ? 1 : 0) != 0;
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

// Swaps 1 and 2 and keeps 3; other numbers, the -1 of a missing entry among them, become 0.
std::int32_t ColorManagementSettings::IntentFromStored(std::int32_t stored)
{
    switch (stored) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

// Undoes IntentFromStored for 0 to 3: intent 1 is stored as 2 and read back as 1. Other values are
// stored as -1, which reads back as 0.
std::int32_t ColorManagementSettings::IntentToStored(std::int32_t intent)
{
    switch (intent) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return -1;
    }
}

std::int32_t ColorManagementSettings::BitmapSpaceFromStored(std::int32_t space, std::int32_t std)
{
    if (space == -1)
        return -1;
    if (space == 1)
        return -2;
    if (space != 0)
        return 1;
    // Space 0 with std 5 gives 5; a std of 0 or 12 falls back to 1.
    return std >= 2 && std <= 9 ? std : 1;
}

void ColorManagementSettings::BitmapSpaceToStored(std::int32_t code, std::int32_t& space,
                                                  std::int32_t& std)
{
    // Code 5 is stored as 0 and 5, code -2 as 1 and 0. A code outside the known ones leaves 0 and
    // 0, which reads back as 1.
    space = 0;
    std = 0;
    if (code >= 1 && code <= 9)
        std = code;
    else if (code == -2)
        space = 1;
    else if (code == -1)
        space = -1;
}
