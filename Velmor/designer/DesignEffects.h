#pragma once
// The editable copy of one design object's effects: five fixed records (drop
// shadow, outer glow, inner glow, outline, bevel and emboss), each with an on
// flag and its settings, loaded from and written to the object's effects
// collection. Every walk over the records goes in that fixed order: it is
// the order of matching when reading and of adding when writing.
#include "engine/Effects.h"
#include "engine/Frame.h"
#include "platform/types.h"

#include <array>
#include <cstdint>

class CDesignEffects
{
public:
    // The base of the five records. A record changes only through
    // SetDefaults, ReadEngineEffect and the effects dialog's pages.
    struct Effect
    {
        bool on = false;

        // Fills every setting for the size's unit; leaves the on flag alone.
        virtual void SetDefaults(const mzrImage::FrameSize& size) = 0;
        // A new engine effect carrying the record's values, null when the
        // engine offers no such effect. The engine's answers to the puts are
        // not checked. Throws ComError on any other failure.
        virtual ComPtr<mzrImage::IEffect> CreateEngineEffect() const = 0;
        // True after copying the item's values, when it is of this kind.
        virtual bool ReadEngineEffect(mzrImage::IEffect* item) = 0;

    protected:
        Effect() = default;
        Effect(const Effect&) = default;
        Effect& operator=(const Effect&) = default;
        ~Effect() = default;
    };

    // Lengths are in the record's own unit; opacities run from 0 to 1; an
    // angle is a fraction of a full turn. The 16-bit settings have no
    // control in the dialog: they travel from the engine and back unchanged,
    // and are 0 in a record never read from an engine effect.
    struct DropShadow final : Effect
    {
        float opacity = 0;
        float angle = 0;
        COLORREF colour = 0;
        std::int32_t unit = 0;
        float distance = 0;
        float size = 0;
        float spread = 0;
        void SetDefaults(const mzrImage::FrameSize& size) override;
        ComPtr<mzrImage::IEffect> CreateEngineEffect() const override;
        bool ReadEngineEffect(mzrImage::IEffect* item) override;
    };
    struct OuterGlow final : Effect
    {
        float opacity = 0;
        COLORREF colour = 0;
        std::int32_t unit = 0;
        float size = 0;
        float spread = 0;
        void SetDefaults(const mzrImage::FrameSize& size) override;
        ComPtr<mzrImage::IEffect> CreateEngineEffect() const override;
        bool ReadEngineEffect(mzrImage::IEffect* item) override;
    };
    struct InnerGlow final : Effect
    {
        std::int16_t source = 0;
        float opacity = 0;
        COLORREF colour = 0;
        std::int32_t unit = 0;
        float size = 0;
        float choke = 0;
        void SetDefaults(const mzrImage::FrameSize& size) override;
        ComPtr<mzrImage::IEffect> CreateEngineEffect() const override;
        bool ReadEngineEffect(mzrImage::IEffect* item) override;
    };
    struct Outline final : Effect
    {
        float opacity = 0;
        COLORREF colour = 0;
        std::int32_t unit = 0;
        float size = 0;
        void SetDefaults(const mzrImage::FrameSize& size) override;
        ComPtr<mzrImage::IEffect> CreateEngineEffect() const override;
        bool ReadEngineEffect(mzrImage::IEffect* item) override;
    };
    struct BevelEmboss final : Effect
    {
        std::int16_t style = 0;
        float opacity = 0;
        COLORREF highlight = 0;
        COLORREF shadow = 0;
        std::int16_t direction = 0;
        std::int32_t unit = 0;
        float depth = 0;
        float size = 0;
        float soften = 0;
        void SetDefaults(const mzrImage::FrameSize& size) override;
        ComPtr<mzrImage::IEffect> CreateEngineEffect() const override;
        bool ReadEngineEffect(mzrImage::IEffect* item) override;
    };

    // Every record off, with the defaults for the size's unit.
    explicit CDesignEffects(const mzrImage::FrameSize& size);

    const mzrImage::FrameSize& GetSize() const { return m_Size; }

    // Loads the set from a collection: every record off, then each effect
    // goes to the first record of its kind, which is switched on (a later
    // effect of the same kind wins); effects of no known kind are ignored.
    // A null collection changes nothing. Throws ComError naming IEffects
    // when the collection fails, and the set stays as it was.
    void Read(mzrImage::IEffects* collection);
    // Replaces the collection's effects by the records that are on, in the
    // fixed order; a kind the engine does not offer is left out. A null
    // collection is left alone. Throws ComError naming IEffects.
    void Write(mzrImage::IEffects* collection) const;

    // The records in their fixed order.
    std::array<Effect*, 5> Records()
    {
        return {&dropShadow, &outerGlow, &innerGlow, &outline, &bevelEmboss};
    }
    std::array<const Effect*, 5> Records() const
    {
        return {&dropShadow, &outerGlow, &innerGlow, &outline, &bevelEmboss};
    }

    DropShadow dropShadow;
    OuterGlow outerGlow;
    InnerGlow innerGlow;
    Outline outline;
    BevelEmboss bevelEmboss;

private:
    mzrImage::FrameSize m_Size;
};

// What the effects dialog calls after every change on a page: the designer
// view writes the set to the object and repaints it.
using EffectApplyCallback = void (*)(void* context);
