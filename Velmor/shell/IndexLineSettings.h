#pragma once
// The index line's settings (profile section "Index Line"): the height of its
// text in points, the gap between image and line in percent of that height,
// where it goes and how it is aligned along the side, and the pattern of
// tokens it is made from. Loaded at start-up and saved at exit with the other
// settings; printing reads them.
#include <cstdint>
#include <string>

struct IndexLineSettings
{
    enum Position : std::int32_t
    {
        Anywhere = 0,
        RightOrLeft = 1,
        BelowOrAbove = 2,
    };
    enum Align : std::int32_t
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCentered = 2,
    };

    // The program's settings.
    static IndexLineSettings& Instance();

    // Missing values keep the current ones; a position or alignment outside
    // 0 to 2 becomes 0.
    void Load();
    // "Height", "Gap", "Position", "Align", then "Text".
    void Save() const;

    std::int32_t m_Height = 12;
    std::int32_t m_Gap = 50;
    std::int32_t m_Position = Anywhere;
    std::int32_t m_Align = AlignLeft;
    std::string m_Text = "@f @D @T @n @q @p";
};

void LoadIndexLineSettings();
void SaveIndexLineSettings();
