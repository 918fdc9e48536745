/*
 * Converts between an engine effects collection and five plain records that can be edited without
 * touching the object. Read offers each engine effect to the records in turn until one recognises
 * its interface, and Write creates a new engine effect for each record that is on. The templates
 * below carry the shared COM work, so each record type only lists its settings in a lambda. The on
 * flag belongs to the set: the records' own methods neither read nor change it.
 */
#include "Velmor/designer/DesignEffects.h"

#include "engine/EngineObject.h"

using namespace mzrImage;

namespace {

// A length for the unit: 1 (abstract) and 4 (millimetre) have their own,
// every other unit the one for inches.
float LengthFor(const FrameSize& size, float abstract, float millimetre, float other)
{
    // Only the unit of the size matters here; its width and height play no part.
    if (size.unit == UnitAbstract)
        return abstract;
    if (size.unit == UnitMillimetre)
        return millimetre;
    return other;
}

// The object's interface I: null when it has none; any other failure throws.
template <class I>
ComPtr<I> QueryOrNull(IUnknown* object)
{
    ComPtr<I> r;
    if (!object)
        return r;
    const HRESULT hr = object->QueryInterface(I::iid, reinterpret_cast<void**>(r.put()));
    // Lack of the interface is an expected answer, since Read uses it to find out what kind an
    // effect is.
    if (hr == E_NOINTERFACE)
        return nullptr;
    CheckHr(hr, I::iid);
    return r;
}

// A new engine effect of the class with the settings `put` gives it; null
// when the engine offers no such effect.
template <class I, class Put>
ComPtr<IEffect> MakeEffect(const CLSID& clsid, Put&& put)
{
    const ComPtr<I> effect = TryCreateObject<I>(clsid);
    if (!effect)
        return nullptr;
    put(*effect);
    // The settings went in through the specific interface; the collection takes the general one,
    // so that is asked for last.
    return QueryOrNull<IEffect>(effect.get());
}

// Hands the item's interface I to `get`; false when the item has none.
template <class I, class Get>
bool ReadEffect(IEffect* item, Get&& get)
{
    const ComPtr<I> effect = QueryOrNull<I>(item);
    // Returning before `get` runs leaves the record untouched, so the caller can go on to try the
    // next one.
    if (!effect)
        return false;
    get(*effect);
    return true;
}

} // namespace

// --- drop shadow

void CDesignEffects::DropShadow::SetDefaults(const FrameSize& frame)
{
    opacity = 0.5f;
    // An eighth of a turn backwards, which the dialog shows as -45 degrees.
    angle = -0.125f;
    colour = 0;
    unit = frame.unit;
    // The millimetre and inch values are nearly the same length, 0.16 inch being about 4.06
    // millimetres.
    distance = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    // This sets the record's own size; a parameter of that name, as in the header, would hide it.
    size = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    spread = 0;
}

ComPtr<IEffect> CDesignEffects::DropShadow::CreateEngineEffect() const
{
    // The lambda runs inside MakeEffect, before this method returns, so capturing by reference is
    // enough.
    return MakeEffect<IDropShadow>(CLSID_DropShadow, [&](IDropShadow& e) {
        e.PutOpacity(opacity);
        e.PutAngle(angle);
        e.PutColor(colour);
        e.PutUnit(unit);
        e.PutDistance(distance);
        e.PutSize(size);
        e.PutSpread(spread);
    });
}

bool CDesignEffects::DropShadow::ReadEngineEffect(IEffect* item)
{
    return ReadEffect<IDropShadow>(item, [&](IDropShadow& e) {
        // The engine's numbers are narrowed to float, the precision in which the records keep
        // their settings.
        opacity = float(e.GetOpacity());
        angle = float(e.GetAngle());
        colour = e.GetColor();
        unit = e.GetUnit();
        distance = float(e.GetDistance());
        size = float(e.GetSize());
        spread = float(e.GetSpread());
    });
}

// --- outer glow

void CDesignEffects::OuterGlow::SetDefaults(const FrameSize& frame)
{
    opacity = 0.8f;
    // A COLORREF holds blue, green and red from the high byte down, so this is red 255, green 255,
    // blue 224: a pale yellow.
    colour = 0xE0FFFF;
    unit = frame.unit;
    size = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    spread = LengthFor(frame, 0.2f, 8.0f, 0.16f);
}

ComPtr<IEffect> CDesignEffects::OuterGlow::CreateEngineEffect() const
{
    return MakeEffect<IOuterGlow>(CLSID_OuterGlow, [&](IOuterGlow& e) {
        e.PutOpacity(opacity);
        e.PutColor(colour);
        e.PutUnit(unit);
        e.PutSize(size);
        e.PutSpread(spread);
    });
}

bool CDesignEffects::OuterGlow::ReadEngineEffect(IEffect* item)
{
    return ReadEffect<IOuterGlow>(item, [&](IOuterGlow& e) {
        opacity = float(e.GetOpacity());
        colour = e.GetColor();
        unit = e.GetUnit();
        size = float(e.GetSize());
        spread = float(e.GetSpread());
    });
}

// --- inner glow

void CDesignEffects::InnerGlow::SetDefaults(const FrameSize& frame)
{
    // The source setting is not touched here: it is 0 in a new record and otherwise keeps what
    // ReadEngineEffect last brought.
    opacity = 0.8f;
    colour = 0xE0FFFF;
    unit = frame.unit;
    size = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    choke = LengthFor(frame, 0.2f, 8.0f, 0.16f);
}

ComPtr<IEffect> CDesignEffects::InnerGlow::CreateEngineEffect() const
{
    return MakeEffect<IInnerGlow>(CLSID_InnerGlow, [&](IInnerGlow& e) {
        e.PutOpacity(opacity);
        e.PutColor(colour);
        // Passed on as read, so an object's glow source survives editing of the other settings.
        e.PutSource(source);
        e.PutUnit(unit);
        e.PutSize(size);
        e.PutChoke(choke);
    });
}

bool CDesignEffects::InnerGlow::ReadEngineEffect(IEffect* item)
{
    return ReadEffect<IInnerGlow>(item, [&](IInnerGlow& e) {
        opacity = float(e.GetOpacity());
        colour = e.GetColor();
        source = e.GetSource();
        unit = e.GetUnit();
        size = float(e.GetSize());
        choke = float(e.GetChoke());
    });
}

// --- outline

void CDesignEffects::Outline::SetDefaults(const FrameSize& frame)
{
    opacity = 1.0f;
    colour = 0xE0FFFF;
    unit = frame.unit;
    size = LengthFor(frame, 0.1f, 4.0f, 0.16f);
}

ComPtr<IEffect> CDesignEffects::Outline::CreateEngineEffect() const
{
    return MakeEffect<IOutline>(CLSID_Outline, [&](IOutline& e) {
        e.PutOpacity(opacity);
        e.PutColor(colour);
        e.PutUnit(unit);
        e.PutSize(size);
    });
}

bool CDesignEffects::Outline::ReadEngineEffect(IEffect* item)
{
    return ReadEffect<IOutline>(item, [&](IOutline& e) {
        opacity = float(e.GetOpacity());
        colour = e.GetColor();
        unit = e.GetUnit();
        size = float(e.GetSize());
    });
}

// --- bevel and emboss

void CDesignEffects::BevelEmboss::SetDefaults(const FrameSize& frame)
{
    // Of the two 16-bit settings only style is reset; direction keeps its value.
    style = 0;
    opacity = 0.8f;
    highlight = 0xFFFFFF;
    shadow = 0;
    unit = frame.unit;
    depth = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    size = LengthFor(frame, 0.1f, 4.0f, 0.16f);
    soften = 0;
}

ComPtr<IEffect> CDesignEffects::BevelEmboss::CreateEngineEffect() const
{
    return MakeEffect<IBevel>(CLSID_Bevel, [&](IBevel& e) {
        e.PutStyle(style);
        e.PutOpacity(opacity);
        e.PutHighlightColor(highlight);
        e.PutShadowColor(shadow);
        e.PutDirection(direction);
        e.PutUnit(unit);
        e.PutDepth(depth);
        e.PutSize(size);
        e.PutSoften(soften);
    });
}

bool CDesignEffects::BevelEmboss::ReadEngineEffect(IEffect* item)
{
    return ReadEffect<IBevel>(item, [&](IBevel& e) {
        style = e.GetStyle();
        opacity = float(e.GetOpacity());
        highlight = e.GetHighlightColor();
        shadow = e.GetShadowColor();
        direction = e.GetDirection();
        unit = e.GetUnit();
        depth = float(e.GetDepth());
        size = float(e.GetSize());
        soften = float(e.GetSoften());
    });
}

// --- the set

CDesignEffects::CDesignEffects(const FrameSize& size) : m_Size(size)
{
    // The five members are fully built before this body runs, so the virtual calls reach each
    // record's own SetDefaults.
    for (Effect* record : Records()) {
        record->on = false;
        record->SetDefaults(size);
    }
}

void CDesignEffects::Read(IEffects* collection)
{
    if (!collection)
        return;
    // Read whole or not at all: a set read in part would be written (pasted)
    // over objects in place of the effects it failed to read.
    CDesignEffects read(*this);
    // Only the flags are cleared: a kind the collection lacks keeps its earlier settings and shows
    // them again when switched on.
    for (Effect* record : read.Records())
        record->on = false;
    const std::int32_t count = collection->GetEffectCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const ComPtr<IEffect> item = collection->GetEffect(i);
        // Thrown while only the local copy has changed, so the set itself keeps its old contents.
        if (!item)
            ThrowEngineError(E_POINTER, IEffects::iid, "The collection gave no effect");
        for (Effect* record : read.Records())
            if (record->ReadEngineEffect(item.get())) {
                // With two outlines in the collection, the second overwrites the first, and Write
                // will later add just one.
                record->on = true;
                break;
            }
    }
    *this = read;
}

void CDesignEffects::Write(IEffects* collection) const
{
    if (!collection)
        return;
    // Emptied first, so effects of kinds that have no record are removed too. A throw from a later
    // AddEffect leaves the collection with the effects added up to then.
    CheckHr(collection->RemoveAllEffects(), IEffects::iid);
    for (const Effect* record : Records()) {
        if (!record->on)
            continue;
        // A null effect means the engine lacks this kind; the record stays on, and the remaining
        // ones are still added.
        if (const ComPtr<IEffect> effect = record->CreateEngineEffect())
            CheckHr(collection->AddEffect(effect.get()), IEffects::iid);
    }
}
