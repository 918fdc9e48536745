// The effects of a design object as the designer edits them: the records'
// defaults by unit, the exchange with an object's effects collection, what
// an effects page shows and writes back, and a page drawn with each effect.
//
// The golden picture lives in tests/data/designer/; VELMOR_UPDATE_GOLDEN=1
// writes it again (look at it before committing it).
#include "Velmor/designer/DesignEffectPage.h"
#include "Velmor/designer/DesignEffects.h"

#include "DesignTestSupport.h"
#include "GoldenImage.h"
#include "RenderTestSupport.h"
#include "engine/EngineObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mzrImage;
using namespace designtest;

namespace {

ComPtr<IEffects> EffectsOf(const ComPtr<IImage>& object)
{
    return object.as<IEffects>();
}

std::vector<CLSID> ClassesIn(IEffects* collection)
{
    std::vector<CLSID> classes;
    for (std::int32_t i = 0; i < collection->GetEffectCount(); ++i)
        classes.push_back(collection->GetEffect(i)->GetClassId());
    return classes;
}

// An effect of no kind the designer knows.
class ForeignEffect : public ComObject<IEffect>
{
public:
    CLSID GetClassId() override { return Guid("0BADC0DE-0000-4000-8000-000000000001"); }
};

// A collection that holds any effect, as another engine's would.
class LooseEffects : public ComObject<IEffects>
{
public:
    HRESULT AddEffect(IUnknown* effect) override
    {
        m_Items.push_back(ComPtr<IUnknown>(effect).query<IEffect>());
        return S_OK;
    }
    HRESULT RemoveAllEffects() override
    {
        m_Items.clear();
        return S_OK;
    }
    std::int32_t GetEffectCount() override { return std::int32_t(m_Items.size()); }
    ComPtr<IEffect> GetEffect(std::int32_t index) override { return m_Items[std::size_t(index)]; }

    std::vector<ComPtr<IEffect>> m_Items;
};

} // namespace

TEST(DesignEffects, DefaultsFollowTheUnitAndEveryRecordStartsOff)
{
    const struct
    {
        std::int32_t unit;
        float length, wide; // size and distance; outer glow spread and choke
    } rows[] = {
        {UnitAbstract, 0.1f, 0.2f}, {UnitMillimetre, 4.0f, 8.0f}, {UnitRelative, 0.16f, 0.16f},
        {UnitInch, 0.16f, 0.16f},   {UnitTwip, 0.16f, 0.16f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unit);
        const CDesignEffects set(FrameSize(row.unit, 2, 1));
        for (const CDesignEffects::Effect* record : set.Records())
            EXPECT_FALSE(record->on);
        const auto& d = set.dropShadow;
        EXPECT_EQ(d.opacity, 0.5f);
        EXPECT_EQ(d.angle, -0.125f);
        EXPECT_EQ(d.colour, 0u);
        EXPECT_EQ(d.unit, row.unit);
        EXPECT_EQ(d.distance, row.length);
        EXPECT_EQ(d.size, row.length);
        EXPECT_EQ(d.spread, 0.0f);
        EXPECT_EQ(set.outerGlow.opacity, 0.8f);
        EXPECT_EQ(set.outerGlow.colour, 0xE0FFFFu);
        EXPECT_EQ(set.outerGlow.size, row.length);
        EXPECT_EQ(set.outerGlow.spread, row.wide);
        EXPECT_EQ(set.innerGlow.choke, row.wide);
        EXPECT_EQ(set.innerGlow.size, row.length);
        EXPECT_EQ(set.outline.opacity, 1.0f);
        EXPECT_EQ(set.outline.size, row.length);
        EXPECT_EQ(set.bevelEmboss.highlight, 0xFFFFFFu);
        EXPECT_EQ(set.bevelEmboss.depth, row.length);
        EXPECT_EQ(set.bevelEmboss.soften, 0.0f);
        // The settings the dialog has no control for start at 0, so an inner
        // glow switched on for an object that had none passes a known value.
        EXPECT_EQ(set.innerGlow.source, 0);
        EXPECT_EQ(set.bevelEmboss.style, 0);
        EXPECT_EQ(set.bevelEmboss.direction, 0);
    }
}

TEST(DesignEffects, WriteThenReadGivesTheSameRecordsInTheFixedOrder)
{
    CDesignEffects set(FrameSize(UnitInch, 4, 2));
    for (CDesignEffects::Effect* record : set.Records())
        record->on = true;
    set.dropShadow.angle = 0.3f;
    set.dropShadow.colour = RGB(10, 20, 30);
    set.innerGlow.source = 1;
    set.innerGlow.choke = 0.05f;
    set.outline.unit = UnitMillimetre;
    set.outline.size = 1.5f;
    set.bevelEmboss.style = 2;
    set.bevelEmboss.direction = 1;
    set.bevelEmboss.shadow = RGB(1, 2, 3);

    const ComPtr<IImage> object = NewLeaf();
    set.Write(EffectsOf(object).get());
    EXPECT_EQ(ClassesIn(EffectsOf(object).get()),
              (std::vector<CLSID>{CLSID_DropShadow, CLSID_OuterGlow, CLSID_InnerGlow, CLSID_Outline,
                                  CLSID_Bevel}));

    CDesignEffects back(FrameSize(UnitMillimetre, 1, 1));
    back.Read(EffectsOf(object).get());
    for (const CDesignEffects::Effect* record : back.Records())
        EXPECT_TRUE(record->on);
    EXPECT_EQ(back.dropShadow.angle, 0.3f);
    EXPECT_EQ(back.dropShadow.colour, RGB(10, 20, 30));
    EXPECT_EQ(back.dropShadow.distance, 0.16f);
    EXPECT_EQ(back.innerGlow.source, 1);
    EXPECT_EQ(back.innerGlow.choke, 0.05f);
    EXPECT_EQ(back.outline.unit, UnitMillimetre);
    EXPECT_EQ(back.outline.size, 1.5f);
    EXPECT_EQ(back.bevelEmboss.style, 2);
    EXPECT_EQ(back.bevelEmboss.direction, 1);
    EXPECT_EQ(back.bevelEmboss.shadow, RGB(1, 2, 3));

    // Switched off, a record leaves the collection.
    back.outerGlow.on = false;
    back.bevelEmboss.on = false;
    back.Write(EffectsOf(object).get());
    EXPECT_EQ(ClassesIn(EffectsOf(object).get()),
              (std::vector<CLSID>{CLSID_DropShadow, CLSID_InnerGlow, CLSID_Outline}));
}

TEST(DesignEffects, ReadKeepsTheLaterOfTwoAndDropsUnknownEffects)
{
    const auto loose = MakeCom<LooseEffects>();
    const auto shadow = [](double opacity) {
        const auto e = CreateObject<IDropShadow>(CLSID_DropShadow);
        e->PutOpacity(opacity);
        return e;
    };
    loose->AddEffect(CreateObject<IOutline>(CLSID_Outline).get());
    loose->AddEffect(shadow(0.3).get());
    loose->AddEffect(MakeCom<ForeignEffect>().get());
    loose->AddEffect(shadow(0.7).get());

    CDesignEffects set(FrameSize(UnitInch, 1, 1));
    set.outerGlow.on = true; // Read switches off what the object lacks
    set.Read(loose.get());
    EXPECT_TRUE(set.dropShadow.on);
    EXPECT_TRUE(set.outline.on);
    EXPECT_FALSE(set.outerGlow.on);
    EXPECT_FLOAT_EQ(set.dropShadow.opacity, 0.7f);

    set.Write(loose.get());
    EXPECT_EQ(ClassesIn(loose.get()), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));
}

// A set read in part would go over objects in place of the effects it did
// not read (a Paste after a failed Copy): a failed read leaves it as it was.
TEST(DesignEffects, AReadThatFailsLeavesTheSetAsItWas)
{
    const ComPtr<IImage> object = NewLeaf();
    CDesignEffects written(FrameSize(UnitInch, 1, 1));
    written.outline.on = true;
    written.Write(EffectsOf(object).get());
    CDesignEffects set(FrameSize(UnitInch, 1, 1));
    set.dropShadow.on = set.innerGlow.on = true;
    {
        ForcedResult failing(IEffects::iid, IEffects::MethodGetEffect, E_FAIL);
        EXPECT_THROW(set.Read(EffectsOf(object).get()), ComError);
    }
    EXPECT_TRUE(set.dropShadow.on && set.innerGlow.on);
    EXPECT_FALSE(set.outline.on);
}

TEST(DesignEffects, NullCollectionChangesNothing)
{
    CDesignEffects set(FrameSize(UnitInch, 1, 1));
    set.outline.on = true;
    set.Read(nullptr);
    set.Write(nullptr);
    EXPECT_TRUE(set.outline.on);
}

TEST(DesignEffectPage, ConversionsOfTheShownValues)
{
    EXPECT_EQ(DisplayScale(1), 100.0f);
    EXPECT_EQ(DisplayScale(2), 100.0f);
    EXPECT_EQ(DisplayScale(3), 100.0f);
    EXPECT_EQ(DisplayScale(4), 10.0f);
    EXPECT_EQ(DisplayScale(5), 1.0f);
    EXPECT_EQ(DisplayScale(0), 1.0f);

    const struct
    {
        float turns;
        int degrees;
    } angles[] = {{-0.125f, -45}, {-0.75f, -270}, {0.5f, -180}, {0.75f, -90},
                  {0.25f, 90},    {1.125f, 45},   {0.0f, 0}};
    for (const auto& a : angles)
        EXPECT_EQ(TurnsToDegrees(a.turns), a.degrees) << a.turns;
    EXPECT_FLOAT_EQ(DegreesToTurns(-45), 0.875f);
    EXPECT_FLOAT_EQ(DegreesToTurns(-270), 0.25f);
    EXPECT_FLOAT_EQ(DegreesToTurns(90), 0.25f);
    EXPECT_FLOAT_EQ(DegreesToTurns(0), 0.0f);
}

TEST(DesignEffectPage, RangesFollowTheLargerSideOfTheObject)
{
    const struct
    {
        EffectPageKind kind;
        FrameSize size;
        std::vector<int> maxima;
    } rows[] = {
        {EffectPageKind::DropShadow, FrameSize(UnitInch, 4, 2), {400, 40, 40}},
        {EffectPageKind::InnerGlow, FrameSize(UnitInch, 2, 4), {40, 20}},
        {EffectPageKind::OuterGlow, FrameSize(UnitInch, 4, 2), {40, 40}},
        {EffectPageKind::Outline, FrameSize(UnitInch, 4, 2), {40}},
        {EffectPageKind::DropShadow, FrameSize(UnitRelative, 0.5, 0.25), {100, 10, 10}},
        {EffectPageKind::InnerGlow, FrameSize(UnitAbstract, 3, 3), {10, 5}},
        {EffectPageKind::DropShadow, FrameSize(UnitMillimetre, 100, 50), {1000, 100, 100}},
    };
    for (const auto& row : rows) {
        CDesignEffects set(row.size);
        const CDesignEffectPageValues page(set, row.kind);
        EXPECT_EQ(page.GetLengthMaxima(), row.maxima) << int(row.kind) << " " << row.size.unit;
    }
    // The ranges of the other unit once it is chosen.
    CDesignEffects set(FrameSize(UnitInch, 4, 2));
    CDesignEffectPageValues page(set, EffectPageKind::DropShadow);
    page.SetUnit(UnitMillimetre);
    EXPECT_EQ(page.GetLengthMaxima(), (std::vector<int>{1016, 101, 101}));
}

TEST(DesignEffectPage, ShowsTruncatedValuesAndWritesOnlyWhatWasChanged)
{
    CDesignEffects set(FrameSize(UnitInch, 4, 2));
    set.dropShadow.opacity = 0.8f;
    CDesignEffectPageValues page(set, EffectPageKind::DropShadow);
    EXPECT_EQ(page.GetShown().opacity, 80);
    EXPECT_EQ(page.GetShown().angle, -45);
    // 0.16 is held just below, and shown cut toward zero.
    EXPECT_EQ(page.GetShown().lengths, (std::vector<int>{15, 15, 0}));
    EXPECT_EQ(page.GetLengthFallback(0), 15);

    // A change of the colour writes the record, but leaves the lengths and
    // the angle as they were read.
    page.SetColour(RGB(200, 0, 0));
    EXPECT_EQ(set.dropShadow.colour, RGB(200, 0, 0));
    EXPECT_EQ(set.dropShadow.distance, 0.16f);
    EXPECT_EQ(set.dropShadow.size, 0.16f);
    EXPECT_EQ(set.dropShadow.angle, -0.125f);
    EXPECT_EQ(set.dropShadow.opacity, 0.8f);

    // What the user changes is written from the page.
    page.SetLength(1, 15);
    page.SetAngle(-45);
    page.SetOpacity(33);
    EXPECT_FLOAT_EQ(set.dropShadow.size, 0.15f);
    EXPECT_EQ(set.dropShadow.distance, 0.16f);
    EXPECT_FLOAT_EQ(set.dropShadow.angle, 0.875f);
    EXPECT_FLOAT_EQ(set.dropShadow.opacity, 0.33f);

    page.SetOn(true);
    EXPECT_TRUE(set.dropShadow.on);
    page.SetOn(false);
    EXPECT_FALSE(set.dropShadow.on);
    EXPECT_FLOAT_EQ(set.dropShadow.size, 0.15f);
}

TEST(DesignEffectPage, UnitChangesConvertTheShownLengthsAndKeepTheStoredOnes)
{
    CDesignEffects set(FrameSize(UnitInch, 4, 2));
    set.outerGlow.size = 0.16f;
    CDesignEffectPageValues page(set, EffectPageKind::OuterGlow);
    page.SetLength(1, 16); // spread, typed
    page.SetUnit(UnitMillimetre);
    EXPECT_EQ(page.GetShown().lengths, (std::vector<int>{40, 40}));
    EXPECT_EQ(set.outerGlow.unit, UnitMillimetre);
    EXPECT_NEAR(set.outerGlow.size, 4.064, 1e-5);
    page.SetUnit(UnitInch);
    EXPECT_EQ(page.GetShown().lengths, (std::vector<int>{15, 15}));
    EXPECT_EQ(page.GetLengthFallback(0), 15);
    EXPECT_EQ(set.outerGlow.unit, UnitInch);
    // There and back gives the stored value again, not its cut display.
    EXPECT_EQ(set.outerGlow.size, 0.16f);
    EXPECT_EQ(set.outerGlow.spread, 0.16f);

    // A record in twips converts too, instead of taking its numbers into
    // another unit.
    CDesignEffects twips(FrameSize(UnitTwip, 2880, 1440));
    twips.outline.size = 144;
    CDesignEffectPageValues outline(twips, EffectPageKind::Outline);
    EXPECT_EQ(outline.GetShown().lengths, (std::vector<int>{144}));
    outline.SetUnit(UnitInch);
    EXPECT_EQ(outline.GetShown().lengths, (std::vector<int>{10}));
    EXPECT_FLOAT_EQ(twips.outline.size, 0.1f);
}

TEST(DesignEffectPage, AbstractUnitOpensAsRelative)
{
    CDesignEffects set(FrameSize(UnitAbstract, 1, 1));
    const CDesignEffectPageValues page(set, EffectPageKind::InnerGlow);
    EXPECT_EQ(set.innerGlow.unit, UnitRelative);
    EXPECT_EQ(page.GetShown().unit, UnitRelative);
    EXPECT_EQ(page.GetShown().lengths, (std::vector<int>{10, 20}));
    EXPECT_EQ(set.dropShadow.unit, UnitAbstract); // only the page's own record
}

// Five squares, each with one effect written through the designer's records.
TEST(DesignEffects, PageWithEachEffectMatchesGolden)
{
    auto page = NewComposite();
    ASSERT_EQ(ImageOf(page)->SetSize(FrameSize(UnitInch, 5.0, 1.2)), S_OK);
    for (int i = 0; i < 5; ++i) {
        auto fill = CreateObject<IFill>(CLSID_Fill);
        fill->PutColors(RGB(60, 110, 200), 0);
        fill->PutType(IFill::Solid);
        const ComPtr<IImage> object =
            AddChild(page, fill.as<IImage>(), TMzrFrame(UnitInch, 0.5 + i, 0.6, 0.6, 0.6));
        CDesignEffects set(FrameSize(UnitInch, 0.6, 0.6));
        set.Records()[std::size_t(i)]->on = true;
        set.outline.colour = RGB(230, 30, 30);
        set.outline.size = 0.05f;
        set.outerGlow.colour = RGB(255, 190, 0);
        set.Write(EffectsOf(object).get());
    }
    std::vector<RenderFailure> failures;
    HRESULT hr = E_FAIL;
    const QImage image = Render(ImageOf(page).get(), 100, nullptr, &failures, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(
        testsupport::MatchesGolden(image, VELMOR_TEST_DATA "/designer/effects-page.png", 6, 60));
}
