/*
 * Keeps one settings object for the run and moves it between memory and a profile section. Loading
 * overwrites the object's fields one by one and saving writes the same keys back, so a key renamed
 * in one function must be renamed in the other. The grid units pass through small code tables on
 * the way, because stored codes and held indices differ, while spacings and nudges travel as text.
 */
#include "Velmor/designer/DesignerSettings.h"

#include "TextFunctions.h"
#include "platform/registry/Profile.h"

namespace {

constexpr const char* kSection = "Designer Settings";

// The current value is the default, so a missing key leaves the field as it was; a stored number
// other than 0 reads as true.
bool ReadBool(const char* key, bool current)
{
    return GetProfileInt(kSection, key, current ? 1 : 0) != 0;
}

std::int32_t ReadInt(const char* key, std::int32_t current)
{
    return std::int32_t(GetProfileInt(kSection, key, current));
}

// The fallback is text and goes through the same parser as a stored value. A missing key therefore
// gives this fixed fallback and not what the field held, unlike the switches and the subdivision
// counts.
double ReadNumber(const char* key, const char* fallback)
{
    return StrtodC(GetProfileString(kSection, key, fallback).c_str(), nullptr);
}

void WriteInt(const char* key, std::int32_t value)
{
    WriteProfileInt(kSection, key, value);
}

void WriteNumber(const char* key, double value)
{
    WriteProfileString(kSection, key, FormatSettingNumber(value).c_str());
}

} // namespace

DesignerSettings& GetDesignerSettings()
{
    static DesignerSettings settings;
    return settings;
}

// Code 1 gives index 0; code 2 and every other number give 1, so the result is a valid index
// whatever the profile holds.
std::int32_t GridAbstractUnitsFromStored(std::int32_t stored)
{
    return stored == 1 ? 0 : 1;
}

// Index 0 is stored as 1 and index 1 as 2. Any other index is stored as 0, which reads back as
// index 1.
std::int32_t GridAbstractUnitsToStored(std::int32_t held)
{
    switch (held) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

// Code 1 needs no case of its own: like 0 and unknown codes it falls to index 0.
std::int32_t GridAbsoluteUnitsFromStored(std::int32_t stored)
{
    switch (stored) {
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

std::int32_t GridAbsoluteUnitsToStored(std::int32_t held)
{
    switch (held) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 0;
    }
}

std::string FormatSettingNumber(double value)
{
    return FixedPointText(value, 1);
}

void LoadDesignerSettings()
{
    DesignerSettings& s = GetDesignerSettings();
    s.showRulers = ReadBool("ShowRulers", s.showRulers);
    s.showCutMarks = ReadBool("ShowCutMarks", s.showCutMarks);
    s.showGrid = ReadBool("ShowGrid", s.showGrid);
    s.snapToGrid = ReadBool("SnapToGrid", s.snapToGrid);
    s.gridAbstractAuto = ReadBool("GridAbstractAuto", s.gridAbstractAuto);
    // The default passed here is a stored code, not an index: 1 becomes index 0.
    s.gridAbstractUnits = GridAbstractUnitsFromStored(ReadInt("GridAbstractUnits", 1));
    s.gridAbstractSpacing = float(ReadNumber("GridAbstractSpacing", "1"));
    s.gridAbstractSubdivisions = ReadInt("GridAbstractSubdivisions", s.gridAbstractSubdivisions);
    s.gridAbsoluteAuto = ReadBool("GridAbsoluteAuto", s.gridAbsoluteAuto);
    s.gridAbsoluteUnits = GridAbsoluteUnitsFromStored(ReadInt("GridAbsoluteUnits", 1));
    s.gridAbsoluteSpacing = float(ReadNumber("GridAbsoluteSpacing", "1"));
    s.gridAbsoluteSubdivisions = ReadInt("GridAbsoluteSubdivisions", s.gridAbsoluteSubdivisions);
    s.nudgeAbstractX = ReadNumber("NudgeAbstractX", "0.1");
    s.nudgeAbstractY = ReadNumber("NudgeAbstractY", "0.1");
    // Any number but 0 counts as 1, so the field holds 0 or 1 after loading.
    s.nudgeAbsoluteUnits = ReadInt("NudgeAbsoluteUnits", 0) == 0 ? 0 : 1;
    s.nudgeAbsoluteX = ReadNumber("NudgeAbsoluteX", "0.1");
    s.nudgeAbsoluteY = ReadNumber("NudgeAbsoluteY", "0.1");
}

void SaveDesignerSettings()
{
    const DesignerSettings& s = GetDesignerSettings();
    WriteInt("ShowRulers", s.showRulers);
    WriteInt("ShowCutMarks", s.showCutMarks);
    WriteInt("ShowGrid", s.showGrid);
    WriteInt("SnapToGrid", s.snapToGrid);
    WriteInt("GridAbstractAuto", s.gridAbstractAuto);
    WriteInt("GridAbstractUnits", GridAbstractUnitsToStored(s.gridAbstractUnits));
    WriteNumber("GridAbstractSpacing", s.gridAbstractSpacing);
    WriteInt("GridAbstractSubdivisions", s.gridAbstractSubdivisions);
    WriteInt("GridAbsoluteAuto", s.gridAbsoluteAuto);
    WriteInt("GridAbsoluteUnits", GridAbsoluteUnitsToStored(s.gridAbsoluteUnits));
    WriteNumber("GridAbsoluteSpacing", s.gridAbsoluteSpacing);
    WriteInt("GridAbsoluteSubdivisions", s.gridAbsoluteSubdivisions);
    // The nudges are kept as doubles and written in single precision.
    WriteNumber("NudgeAbstractX", float(s.nudgeAbstractX));
    WriteNumber("NudgeAbstractY", float(s.nudgeAbstractY));
    WriteInt("NudgeAbsoluteUnits", s.nudgeAbsoluteUnits);
    WriteNumber("NudgeAbsoluteX", float(s.nudgeAbsoluteX));
    WriteNumber("NudgeAbsoluteY", float(s.nudgeAbsoluteY));
}
