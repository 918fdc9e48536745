#pragma once
// The events between the chroma-key tool bar and the images views, fired on
// the application's event source: the operation changed, and the values the
// bar's pages preview (apply false) or apply (apply true) to the selected
// images.
#include "EventSource.h"
#include "platform/com/Variant.h"
#include "platform/types.h"

#include <string>

// PrimatteOp changed: the bar shows the page of the new operation.
class PrimatteOpChange : public Event
{
};

// A fine-tuned settings text of the keying engine.
class TmpPrimatte : public Event
{
public:
    TmpPrimatte(std::string settings, bool apply) : m_Settings(std::move(settings)), m_Apply(apply)
    {
    }
    std::string m_Settings;
    bool m_Apply;
};

// The automatic key's two factors, each -0.5 to 0.5.
class PrimatteAutoComputeValues : public Event
{
public:
    PrimatteAutoComputeValues(float fg, float bg, bool apply) : m_Fg(fg), m_Bg(bg), m_Apply(apply)
    {
    }
    float m_Fg;
    float m_Bg;
    bool m_Apply;
};

// A solid spill-replacement colour.
class PrimatteSpillSuppressColorValues : public Event
{
public:
    PrimatteSpillSuppressColorValues(COLORREF color, bool apply) : m_Color(color), m_Apply(apply) {}
    COLORREF m_Color;
    bool m_Apply;
};

// Pixels sampled on an image with the chroma-key tool: one colour (VT_I4 or
// VT_UI4) or a two-dimensional array of them.
class PrimatteSendSample : public Event
{
public:
    explicit PrimatteSendSample(Variant sample) : m_Sample(std::move(sample)) {}
    Variant m_Sample;
};
