/*
 * Carries one process-wide settings object to and from the profile; both free functions go through
 * Instance, and a key must be spelled alike in Load and Save to be read back.
 */
#include "Velmor/shell/IndexLineSettings.h"

#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Index Line";

// Not a clamp to the nearest bound: 2 stays 2, but 3 and -1 both give 0.
std::int32_t ZeroToTwo(std::int32_t value)
{
    return value < 0 || value > 2 ? 0 : value;
}

} // namespace

IndexLineSettings& IndexLineSettings::Instance()
{
    static IndexLineSettings settings;
    return settings;
}

void IndexLineSettings::Load()
{
    // The current member is the fallback, so a first load without stored values leaves height 12
    // and gap 50.
    m_Height = std::int32_t(GetProfileInt(kSection, "Height", m_Height));
    m_Gap = std::int32_t(GetProfileInt(kSection, "Gap", m_Gap));
    m_Position = ZeroToTwo(std::int32_t(GetProfileInt(kSection, "Position", m_Position)));
    m_Align = ZeroToTwo(std::int32_t(GetProfileInt(kSection, "Align", m_Align)));
    m_Text = GetProfileString(kSection, "Text", m_Text.c_str());
}

void IndexLineSettings::Save() const
{
    WriteProfileInt(kSection, "Height", m_Height);
    WriteProfileInt(kSection, "Gap", m_Gap);
    WriteProfileInt(kSection, "Position", m_Position);
    WriteProfileInt(kSection, "Align", m_Align);
    WriteProfileString(kSection, "Text", m_Text.c_str());
}

void LoadIndexLineSettings()
{
    IndexLineSettings::Instance().Load();
}

void SaveIndexLineSettings()
{
    IndexLineSettings::Instance().Save();
}
