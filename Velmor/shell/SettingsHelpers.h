#pragma once
// The small profile operations that modules share: the general section's
// name, sub-section names, typed values of a section and sharpen values.
#include <cstdint>
#include <string>

struct SharpenValues;

// "Settings": the section of the general options.
inline constexpr const char* kSettingsSection = "Settings";
const char* GetSettingsSection();
// first, a backslash, second.
std::string MakeProfileSubsection(const std::string& first, const std::string& second);

// The values of one profile section as a module keeps them. A value that is
// missing or stored as another type reads as the fallback; a flag is stored
// as the number 1 or 0 and any other number reads as set.
class ProfileSection
{
public:
    explicit constexpr ProfileSection(const char* name) : m_Name(name) {}
    const char* Name() const { return m_Name; }

    std::int32_t ReadInt(const char* entry, std::int32_t fallback) const;
    bool ReadBool(const char* entry, bool fallback) const;
    std::string ReadText(const char* entry, const std::string& fallback) const;

    // Each gives false when the settings file could not be written.
    bool WriteInt(const char* entry, std::int32_t value) const;
    bool WriteBool(const char* entry, bool value) const;
    bool WriteText(const char* entry, const std::string& value) const;

private:
    const char* m_Name;
};

// The sharpen values of a module, kept in the section "Sharpen\<name>".
void LoadSharpenSettings(const std::string& name, SharpenValues& values);
void SaveSharpenSettings(const std::string& name, const SharpenValues& values);
