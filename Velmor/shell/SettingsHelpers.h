#pragma once
// The small profile operations that modules share: the general section's
// name, sub-section names and sharpen values.
#include <string>

struct SharpenValues;

// "Settings": the section of the general options.
inline constexpr const char* kSettingsSection = "Settings";
const char* GetSettingsSection();
// first, a backslash, second.
std::string MakeProfileSubsection(const std::string& first, const std::string& second);

// The sharpen values of a module, kept in the section "Sharpen\<name>".
void LoadSharpenSettings(const std::string& name, SharpenValues& values);
void SaveSharpenSettings(const std::string& name, const SharpenValues& values);
