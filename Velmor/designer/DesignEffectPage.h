#pragma once
// What one page of the effects dialog shows of an effect record, without the
// widgets: opacity in whole percent, the drop shadow's angle in whole
// degrees, lengths as whole hundredths of an inch, tenths of a millimetre or
// hundredths of the relative unit, and the slider ranges.
//
// A value the user did not change on the page is written back as it was
// read, never as its rounded display: a stored 0.16 inch shows as 15 and
// stays 0.16 after a change of the colour. A changed value is written from
// what the page shows.
#include "Velmor/designer/DesignEffects.h"
#include "Velmor/designer/DesignerGeometry.h"

#include <cstdint>
#include <vector>

// 100 for units 1, 2 and 3, 10 for 4 (millimetre), 1 for any other.
float DisplayScale(std::int32_t unit);
// Whole degrees of a fraction of a turn, cut toward zero; 180 and above
// turn negative, below -180 stays as it is (-0.75 turn shows -270).
int TurnsToDegrees(float turns);
// (DegreesToTurns, the fraction of a turn of whole degrees, is the tool
// bar's, in DesignerGeometry.h.)
double MmFromInch(double inches);
double InchFromMm(double millimetres);

enum class EffectPageKind
{
    DropShadow,
    OuterGlow,
    InnerGlow,
    Outline,
};

class CDesignEffectPageValues
{
public:
    // What the page's controls show.
    struct Shown
    {
        bool on = false;
        int opacity = 0; // percent
        int angle = 0;   // degrees; drop shadow only
        COLORREF colour = 0;
        std::int32_t unit = 0;
        std::vector<int> lengths; // in display units
    };

    // The page of the kind over the set's record. The record's unit 1 becomes
    // 2 in the record itself.
    CDesignEffectPageValues(CDesignEffects& set, EffectPageKind kind);

    EffectPageKind GetKind() const { return m_Kind; }
    bool HasAngle() const { return m_Kind == EffectPageKind::DropShadow; }
    std::size_t GetLengthCount() const { return m_Lengths.size(); }

    const Shown& GetShown() const { return m_Shown; }
    // What an edit that holds no number reads back as.
    int GetOpacityFallback() const { return m_OpacityFallback; }
    int GetAngleFallback() const { return m_AngleFallback; }
    int GetLengthFallback(std::size_t i) const;

    // The current display unit and its scale (the integer part of
    // DisplayScale).
    std::int32_t GetDisplayUnit() const { return m_DisplayUnit; }
    int GetScale() const { return m_Scale; }
    // The upper ends of the length sliders for the unit (their lower ends
    // are 0); the unit becomes the display unit.
    const std::vector<int>& SetRanges(std::int32_t unit);
    const std::vector<int>& GetLengthMaxima() const { return m_Maxima; }

    // The user changed a control. Each returns after changing the record
    // with the page's values.
    void SetOn(bool on);
    void SetOpacity(int percent);
    void SetAngle(int degrees);
    void SetColour(COLORREF colour);
    void SetLength(std::size_t i, int shown);
    // The unit list's choice: between inch/100 and mm/10 the lengths, their
    // fallbacks and the ranges are converted; any other pair only changes
    // the unit written. -1 (nothing chosen) keeps the record's unit.
    void SetUnit(std::int32_t unit);

    // Writes the page's values into the record.
    void WriteRecord();

private:
    struct Length
    {
        float* field;
        double rangeFactor;
    };

    CDesignEffects& m_Set;
    EffectPageKind m_Kind;
    CDesignEffects::Effect* m_Record;
    float* m_Opacity = nullptr;
    float* m_Angle = nullptr;
    COLORREF* m_Colour = nullptr;
    std::int32_t* m_Unit = nullptr;
    std::vector<Length> m_Lengths;

    Shown m_Shown;
    // The values the record gets: as read until the user changes them.
    float m_OpacityValue = 0;
    float m_AngleValue = 0;
    std::vector<double> m_LengthValues;
    int m_OpacityFallback = 0;
    int m_AngleFallback = 0;
    // The lengths as read, converted along with the unit.
    std::vector<double> m_LengthFallbacks;
    std::int32_t m_DisplayUnit = 2;
    int m_Scale = 100;
    std::vector<int> m_Maxima;
};
