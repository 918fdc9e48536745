/*
 * Holds the state of one effects page between its controls and the effect record it edits. The
 * constructor binds pointers to the fields of the chosen record, then reads each value twice: as
 * the whole number shown and as the exact value to store. A setter changes both for its own
 * control and calls WriteRecord, which writes the whole page back. The pointers lead into the
 * caller's CDesignEffects, which must therefore outlive this object.
 */
#include "Velmor/designer/DesignEffectPage.h"

#include <algorithm>

using namespace mzrImage;

float DisplayScale(std::int32_t unit)
{
    switch (unit) {
    case UnitAbstract:
    case UnitRelative:
    case UnitInch:
        return 100;
    case UnitMillimetre:
        return 10;
    default:
        return 1;
    }
}

int TurnsToDegrees(float turns)
{
    // Cut toward zero from the exact product, as a float's 0.16 is cut to 15
    // hundredths below.
    int degrees = int(double(turns) * double(360.0f));
    // The remainder keeps its sign: 1.25 turns are 450 degrees and show as 90, while 0.875 turns
    // are 315 and show as -45.
    degrees %= 360;
    if (degrees >= 180)
        degrees -= 360;
    return degrees;
}

double MmFromInch(double inches)
{
    return inches * 25.4;
}

double InchFromMm(double millimetres)
{
    return millimetres * 0.03937007874015748;
}

namespace {

int ScaleOf(std::int32_t unit)
{
    return int(DisplayScale(unit));
}

bool IsPhysical(std::int32_t unit)
{
    return unit == UnitInch || unit == UnitMillimetre || unit == UnitTwip;
}

double ConvertBetween(double value, std::int32_t from, std::int32_t to)
{
    if (from == UnitInch && to == UnitMillimetre)
        return MmFromInch(value);
    if (from == UnitMillimetre && to == UnitInch)
        return InchFromMm(value);
    // Reached for pairs with twips; inch and millimetre use the two fixed factors above.
    return ConvertLength(value, from, to);
}

// A whole display value of a length, cut toward zero.
int ShownLength(double value, int scale)
{
    // The product is taken in double on purpose of the cut: the float nearest 0.16 lies just below
    // it and gives 15, where a float product would round up to 16.
    return int(double(scale) * value);
}

} // namespace

CDesignEffectPageValues::CDesignEffectPageValues(CDesignEffects& set, EffectPageKind kind)
    : m_Set(set), m_Kind(kind)
{
    switch (kind) {
    case EffectPageKind::DropShadow: {
        CDesignEffects::DropShadow& r = set.dropShadow;
        m_Record = &r;
        m_Opacity = &r.opacity;
        m_Angle = &r.angle;
        m_Colour = &r.colour;
        m_Unit = &r.unit;
        // Each length is paired with the share of the larger side that its slider spans, as used
        // by SetRanges.
        m_Lengths = {{&r.distance, 1.0}, {&r.size, 0.1}, {&r.spread, 0.1}};
        break;
    }
    case EffectPageKind::OuterGlow: {
        CDesignEffects::OuterGlow& r = set.outerGlow;
        m_Record = &r;
        m_Opacity = &r.opacity;
        m_Colour = &r.colour;
        m_Unit = &r.unit;
        m_Lengths = {{&r.size, 0.1}, {&r.spread, 0.1}};
        break;
    }
    case EffectPageKind::InnerGlow: {
        CDesignEffects::InnerGlow& r = set.innerGlow;
        m_Record = &r;
        m_Opacity = &r.opacity;
        m_Colour = &r.colour;
        m_Unit = &r.unit;
        m_Lengths = {{&r.size, 0.1}, {&r.choke, 0.05}};
        break;
    }
    case EffectPageKind::Outline: {
        CDesignEffects::Outline& r = set.outline;
        m_Record = &r;
        m_Opacity = &r.opacity;
        m_Colour = &r.colour;
        m_Unit = &r.unit;
        m_Lengths = {{&r.size, 0.1}};
        break;
    }
    }

    if (*m_Unit == UnitAbstract)
        *m_Unit = UnitRelative;
    // Must come before the lengths are read below, because it sets the m_Scale they are shown
    // with.
    SetRanges(*m_Unit);

    m_Shown.on = m_Record->on;
    m_OpacityValue = *m_Opacity;
    m_Shown.opacity = int(double(m_OpacityValue) * double(100.0f));
    if (m_Angle) {
        m_AngleValue = *m_Angle;
        m_Shown.angle = TurnsToDegrees(m_AngleValue);
    }
    m_Shown.unit = *m_Unit;
    m_Shown.colour = *m_Colour;
    for (const Length& length : m_Lengths) {
        m_LengthValues.push_back(*length.field);
        m_Shown.lengths.push_back(ShownLength(*length.field, m_Scale));
    }
    m_OpacityFallback = m_Shown.opacity;
    m_AngleFallback = m_Shown.angle;
    // Kept as exact lengths, not shown numbers, so that GetLengthFallback can follow a later
    // change of unit and scale.
    m_LengthFallbacks.assign(m_LengthValues.begin(), m_LengthValues.end());
}

int CDesignEffectPageValues::GetLengthFallback(std::size_t i) const
{
    return ShownLength(m_LengthFallbacks[i], m_Scale);
}

const std::vector<int>& CDesignEffectPageValues::SetRanges(std::int32_t unit)
{
    m_Scale = ScaleOf(unit);
    double most = 1;
    // The larger side sets the range: with 4 inches, a factor of 1.0 gives 400, 0.1 gives 40 and
    // 0.05 gives 20. In the relative unit the whole is 1, so the same factors give 100, 10 and 5.
    if (unit != UnitRelative) {
        const FrameSize& size = m_Set.GetSize();
        most = std::max(ConvertLength(size.width, size.unit, unit),
                        ConvertLength(size.height, size.unit, unit));
    }
    m_Maxima.clear();
    for (const Length& length : m_Lengths)
        m_Maxima.push_back(int(double(m_Scale) * most * length.rangeFactor));
    m_DisplayUnit = unit;
    return m_Maxima;
}

void CDesignEffectPageValues::SetOn(bool on)
{
    m_Shown.on = on;
    WriteRecord();
}

void CDesignEffectPageValues::SetOpacity(int percent)
{
    m_Shown.opacity = percent;
    m_OpacityValue = float(percent) * 0.01f;
    WriteRecord();
}

void CDesignEffectPageValues::SetAngle(int degrees)
{
    m_Shown.angle = degrees;
    m_AngleValue = float(DegreesToTurns(degrees));
    WriteRecord();
}

void CDesignEffectPageValues::SetColour(COLORREF colour)
{
    m_Shown.colour = colour;
    WriteRecord();
}

void CDesignEffectPageValues::SetLength(std::size_t i, int shown)
{
    m_Shown.lengths[i] = shown;
    // Rounded through float at once, so the value kept here is exactly what the record's field
    // will hold: 25 at scale 100 is 0.25.
    m_LengthValues[i] = double(float(double(shown) / m_Scale));
    WriteRecord();
}

void CDesignEffectPageValues::SetUnit(std::int32_t unit)
{
    if (unit < 0) {
        // The page's values are still written, with the unit left as it was.
        WriteRecord();
        return;
    }
    // Taken before SetRanges, which overwrites m_DisplayUnit; the conversions below need the unit
    // being left.
    const std::int32_t from = m_DisplayUnit;
    if (unit != from && IsPhysical(from) && IsPhysical(unit)) {
        // The lengths are converted as stored, not from their cut display,
        // so that switching back and forth changes nothing.
        SetRanges(unit);
        // A stored 0.16 inch becomes about 4.064 millimetres and shows as 40; going back it shows
        // as 15 again.
        for (std::size_t i = 0; i < m_Lengths.size(); ++i) {
            m_LengthValues[i] = ConvertBetween(m_LengthValues[i], from, unit);
            m_LengthFallbacks[i] = ConvertBetween(m_LengthFallbacks[i], from, unit);
            m_Shown.lengths[i] = ShownLength(m_LengthValues[i], m_Scale);
        }
    }
    m_Shown.unit = unit;
    WriteRecord();
}

// Writing every field is harmless to the untouched ones: they come from the exact values, and a
// float widened to double and narrowed again is unchanged. Only the drop shadow has an angle to
// write.
void CDesignEffectPageValues::WriteRecord()
{
    m_Record->on = m_Shown.on;
    *m_Opacity = m_OpacityValue;
    if (m_Angle)
        *m_Angle = m_AngleValue;
    *m_Colour = m_Shown.colour;
    *m_Unit = m_Shown.unit;
    for (std::size_t i = 0; i < m_Lengths.size(); ++i)
        *m_Lengths[i].field = float(m_LengthValues[i]);
}
