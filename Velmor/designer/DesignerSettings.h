#pragma once
// The template designer's options: what the canvas shows, snapping, the two
// grids (Layouts for pages in inches or millimetres, Designs/Items for pages
// in abstract units) and the arrow keys' nudge distances. One set for the
// whole run, read from "Designer Settings" at start-up and written at exit.
#include <cstdint>
#include <string>

struct DesignerSettings
{
    bool showRulers = true;
    bool showCutMarks = true;
    bool showGrid = false;
    bool snapToGrid = true;

    // Designs/Items grid: unit index 0 "Units", 1 "Percent".
    bool gridAbstractAuto = true;
    std::int32_t gridAbstractUnits = 0;
    float gridAbstractSpacing = 1.0f;
    std::int32_t gridAbstractSubdivisions = 2;

    // Layouts grid: unit index 0 "Inche(s)", 1 "Cm", 2 "Percent".
    bool gridAbsoluteAuto = true;
    std::int32_t gridAbsoluteUnits = 0;
    float gridAbsoluteSpacing = 1.0f;
    std::int32_t gridAbsoluteSubdivisions = 4;

    double nudgeAbstractX = 0.1;
    double nudgeAbstractY = 0.1;
    // The unit of the two physical nudges: 0 inch, 1 millimetre.
    std::int32_t nudgeAbsoluteUnits = 0;
    double nudgeAbsoluteX = 0.1;
    double nudgeAbsoluteY = 0.1;
};

// The settings of the run (UI thread only).
DesignerSettings& GetDesignerSettings();

void LoadDesignerSettings();
void SaveDesignerSettings();

// The stored codes of the unit lists and the indices they are held as.
std::int32_t GridAbstractUnitsFromStored(std::int32_t stored);
std::int32_t GridAbstractUnitsToStored(std::int32_t held);
std::int32_t GridAbsoluteUnitsFromStored(std::int32_t stored);
std::int32_t GridAbsoluteUnitsToStored(std::int32_t held);

// A spacing or a nudge as the settings keep it: one decimal.
std::string FormatSettingNumber(double value);
