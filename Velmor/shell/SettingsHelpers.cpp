#include "Velmor/shell/SettingsHelpers.h"

#include "SharpenValues.h"

const char* GetSettingsSection()
{
    return kSettingsSection;
}

std::string MakeProfileSubsection(const std::string& first, const std::string& second)
{
    return first + '\\' + second;
}

void LoadSharpenSettings(const std::string& name, SharpenValues& values)
{
    values.Load(MakeProfileSubsection("Sharpen", name).c_str());
}

void SaveSharpenSettings(const std::string& name, const SharpenValues& values)
{
    values.Save(MakeProfileSubsection("Sharpen", name).c_str());
}
