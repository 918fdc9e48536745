/*
 * Puts typed reads and writes on top of the profile's number and text calls. Flags pass through
 * ReadInt and WriteInt, and the sharpen calls build their section name with MakeProfileSubsection
 * and leave the values to SharpenValues.
 */
#include "Velmor/shell/SettingsHelpers.h"

#include "SharpenValues.h"
#include "platform/registry/Profile.h"

const char* GetSettingsSection()
{
    return kSettingsSection;
}

std::string MakeProfileSubsection(const std::string& first, const std::string& second)
{
    return first + '\\' + second;
}

std::int32_t ProfileSection::ReadInt(const char* entry, std::int32_t fallback) const
{
    // The profile call gives an unsigned number; the cast brings a negative one back, 4294967295
    // as -1.
    return std::int32_t(GetProfileInt(m_Name, entry, fallback));
}

bool ProfileSection::ReadBool(const char* entry, bool fallback) const
{
    return ReadInt(entry, fallback ? 1 : 0) != 0;
}

std::string ProfileSection::ReadText(const char* entry, const std::string& fallback) const
{
    return GetProfileString(m_Name, entry, fallback.c_str());
}

bool ProfileSection::WriteInt(const char* entry, std::int32_t value) const
{
    return WriteProfileInt(m_Name, entry, value);
}

bool ProfileSection::WriteBool(const char* entry, bool value) const
{
    return WriteInt(entry, value ? 1 : 0);
}

bool ProfileSection::WriteText(const char* entry, const std::string& value) const
{
    return WriteProfileString(m_Name, entry, value.c_str());
}

void LoadSharpenSettings(const std::string& name, SharpenValues& values)
{
    // The section name is a temporary: its pointer is good only until Load returns.
    values.Load(MakeProfileSubsection("Sharpen", name).c_str());
}

void SaveSharpenSettings(const std::string& name, const SharpenValues& values)
{
    values.Save(MakeProfileSubsection("Sharpen", name).c_str());
}
