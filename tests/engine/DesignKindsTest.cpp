/*
 * Takes each kind of design object through the store, cloning, bad input and effects, and checks
 * that its settings come out as they went in. Most tests start from Kinds, which builds six
 * configured objects, and compare results with SameTree. Where a test changes things or provokes
 * errors, a second Kinds that nothing touches is the reference, so the constructor has to give
 * equal objects every time. ComPtr shares its object, so a copy that may be changed freely has to
 * come from Clone.
 */
#include "engine/DesignKinds.h"

#include "BitmapTestSupport.h"
#include "DesignTestSupport.h"
#include "engine/ImageStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mzrImage;
using namespace designtest;
using namespace bitmaptest;

namespace {

ComPtr<IBitmap> Grey(int w, int h, int level)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    // For an 8-bit format fill() takes the raw pixel value, so level is the grey itself, from 0 to
    // 255, and not a colour.
    image.fill(level);
    return MakeBitmap(image);
}

// One object of every kind here, each with every setting away from its
// default, holding bitmaps and content.
struct Kinds
{
    // These initialisers run before the constructor body, so all six pointers can be used as soon
    // as the body starts to fill the objects in.
    ComPtr<IHolder> hole = CreateObject<IHolder>(CLSID_ImageHole);
    ComPtr<ILabeledHolder> labeled = CreateObject<ILabeledHolder>(CLSID_LabeledHolder);
    ComPtr<IBitmapRender> render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    ComPtr<IFill> fill = CreateObject<IFill>(CLSID_Fill);
    ComPtr<IBarcode> barcode = CreateObject<IBarcode>(CLSID_Barcode);
    ComPtr<IMetafileRender> metafile = CreateObject<IMetafileRender>(CLSID_MetafileRender);

    Kinds()
    {
        auto bitmap = MakeBitmap(Pattern(6, 4));
        // This mask belongs to the bitmap. The render object gets a separate one below with level
        // 200 instead of 128, so the two can be told apart.
        bitmap->SetMask(Grey(6, 4, 128).get());

        render->SetBitmap(bitmap.get());
        render.as<IMaskable>()->SetMask(Grey(6, 4, 200).get());
        render.as<IBitmapBackground>()->SetBackground(MakeBitmap(Pattern(3, 3)).get());
        auto crop = render.as<IBitmapCrop>();
        // X, Y and scale all differ and Y is negative, so two values swapped or a sign lost on the
        // way through the store would change the result.
        crop->PutCropX(0.1);
        crop->PutCropY(-0.2);
        crop->PutScale(1.5);
        auto aspect = render.as<IBitmapAspect>();
        aspect->PutFixedAspect(1);
        aspect->PutAspectWidth(5);
        aspect->PutAspectHeight(7);
        render.as<IImage>()->SetAttribute(Bstr(u"_Velmor_IcmTransform"), Variant(std::int32_t(-1)));

        HolderRecord record;
        record.fitMode = IImage::FitFill;
        // Bytes 0 and 59 are both marked, so a copy of the record that stops short of index 59
        // loses the second mark.
        record.rest[0] = 0x5A;
        record.rest[59] = 0xA5;
        hole->SetRecord(record);
        // The hole holds a clone, so its content and the render member are separate objects. With
        // the pointer itself, a change to one would show in the other and blur which object a test
        // had altered.
        hole->SetContent(render.as<IImage>()->Clone().get());
        hole.as<IMaskable>()->SetMask(Grey(3, 2, 7).get());
        // A default-constructed Variant makes this an attribute without a value, an edge case next
        // to the integers and the text used on the other objects.
        hole.as<IImage>()->SetAttribute(Bstr(u"image"), Variant());

        labeled->PutLabel(Variant("Team photo"));
        labeled->PutName(Bstr(u"Team photo"));
        labeled.as<IImage>()->SetFitMode(IImage::FitStretch);

        fill->PutOpacity(0.25f);
        fill->PutType(IFill::Gradient);
        // 0.125 and the opacity 0.25 are exact in binary, so rounding cannot disturb a comparison
        // after the round trip.
        fill->PutAngle(0.125f);
        fill->PutColors(0x0000FF, 0x00FF00);
        fill.as<IImage>()->SetAttribute(Bstr(u"color1field"), Variant("Colour:1"));

        barcode->PutText(Bstr(u"@StudentID"));
        barcode->PutSymbology(9); // unknown codes are kept
        barcode->PutCharsPerInch(IBarcode::MaxCharsPerInch);
        barcode->PutBarColor(0x123456);

        auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
        graphic->LoadBytes(SmallWmf(120, 80));
        metafile->SetContent(graphic.get());
        metafile.as<IImage>()->SetFitMode(IImage::FitFill);
        metafile.as<IImage>()->SetAttribute(Bstr(u"_Velmor_IcmTransform"),
                                            Variant(std::int32_t(0)));
    }

    // Returns pointers to the six objects themselves, not copies, in a fixed order. Index i
    // therefore means the same kind in two Kinds instances, and the loops that compare against an
    // untouched instance rely on that.
    std::vector<ComPtr<IImage>> All() const
    {
        return {hole.as<IImage>(), labeled.as<IImage>(), render.as<IImage>(),
                fill.as<IImage>(), barcode.as<IImage>(), metafile.as<IImage>()};
    }

    ComPtr<IImage> Page() const
    {
        // The page receives clones, so the members stay off the page and can still be changed or
        // placed elsewhere without altering it.
        auto page = NewComposite();
        for (const auto& object : All())
            AddChild(page, object->Clone(), TMzrFrame(UnitRelative, 0.5, 0.5, 0.5, 0.5));
        return ImageOf(page);
    }
};

} // namespace

TEST(DesignKindsTest, EveryKindRoundTripsThroughTheStore)
{
    const Kinds kinds;
    const auto page = kinds.Page();
    const auto written = WriteStoreEntry(page.get());
    const auto back = ReadStoreEntry(written);
    EXPECT_TRUE(SameTree(back, page));
    // Writing the object that was read must give the same bytes again. This also covers whatever
    // SameTree might not compare, such as the order in which things are written.
    EXPECT_EQ(WriteStoreEntry(back.get()), written);

    // The comparison sees each setting: a fresh object of each kind differs.
    for (std::size_t i = 0; i < kinds.All().size(); ++i) {
        SCOPED_TRACE(i);
        const auto object = kinds.All()[i];
        // The fresh object is made from the class id of the object under test, so the loop follows
        // All() and needs no second list of kinds.
        const auto fresh = ClassRegistry::Instance()
                               .Find(DesignObjectOf(object.get())->ClassId())
                               ->factory()
                               .as<IImage>();
        // With the fit mode made equal, a difference in fit mode alone cannot satisfy the check
        // below. It has to come from another setting, an attribute or the content.
        fresh->SetFitMode(object->GetFitMode());
        EXPECT_FALSE(SameTree(fresh, object));
        // An object left nearly at its defaults must survive the store as well, for instance a
        // hole with neither content nor mask.
        EXPECT_TRUE(SameTree(ReadStoreEntry(WriteStoreEntry(fresh.get())), fresh));
    }
}

// Alters the clones in depth, then compares the originals with a separately built instance. A
// clone would be a poor reference here: if it shared parts with the original, both would change
// together and still look equal.
TEST(DesignKindsTest, ClonesAreIndependent)
{
    const Kinds kinds;
    const Kinds untouched;
    for (const auto& object : kinds.All())
        EXPECT_TRUE(SameTree(object->Clone(), object));

    // Change everything a clone holds, pictures included.
    auto render = kinds.render.as<IImage>()->Clone().as<IBitmapRender>();
    // The bitmap is changed in place through the clone. Had Clone copied only the pointer, the
    // original's picture would be altered too.
    render->GetBitmap()->Rotate(0.25f);
    render.as<IMaskable>()->GetMask()->Rotate(0.25f);
    render.as<IBitmapBackground>()->GetBackground()->Rotate(0.25f);
    render.as<IBitmapCrop>()->PutScale(3);
    auto hole = kinds.hole.as<IImage>()->Clone().as<IHolder>();
    // This reaches two levels down, to the bitmap inside the render object inside the hole, so a
    // clone that copies only its own level is caught.
    hole->GetContent().as<IBitmapRender>()->GetBitmap()->Rotate(0.25f);
    hole.as<IMaskable>()->GetMask()->Rotate(0.25f);
    auto labeled = kinds.labeled.as<IImage>()->Clone().as<ILabeledHolder>();
    labeled->PutLabel(Variant("Other"));
    auto fill = kinds.fill.as<IImage>()->Clone().as<IFill>();
    fill->PutColors(1, 2);
    auto barcode = kinds.barcode.as<IImage>()->Clone().as<IBarcode>();
    barcode->PutText(Bstr(u"x"));
    auto metafile = kinds.metafile.as<IImage>()->Clone().as<IMetafileRender>();
    // Checked before the load, because new bytes loaded into a shared graphic would overwrite the
    // original's picture. ASSERT ends the test at that point.
    ASSERT_NE(metafile->GetContent().get(), kinds.metafile->GetContent().get());
    metafile->GetContent()->LoadBytes(SmallWmf(30, 40));

    for (std::size_t i = 0; i < kinds.All().size(); ++i)
        EXPECT_TRUE(SameTree(kinds.All()[i], untouched.All()[i])) << i;
}

// The fit mode can be reached both as an image property and as a field of the record, and the two
// must agree in both directions: FitStretch put as the property appears in the record, and FitFill
// put with the record appears as the property.
TEST(DesignKindsTest, HolderRecordCarriesTheFitModeAndKeepsItsBytes)
{
    auto hole = CreateObject<IHolder>(CLSID_ImageHole);
    HolderRecord record;
    hole->GetRecord(&record);
    EXPECT_EQ(record.fitMode, IImage::FitInside);
    hole.as<IImage>()->SetFitMode(IImage::FitStretch);
    hole->GetRecord(&record);
    EXPECT_EQ(record.fitMode, IImage::FitStretch);
    record.fitMode = IImage::FitFill;
    // Filling the whole array lets the comparison of the two records cover each byte of it.
    record.rest.fill(0xEE);
    hole->SetRecord(record);
    EXPECT_EQ(hole.as<IImage>()->GetFitMode(), IImage::FitFill);
    HolderRecord back;
    hole->GetRecord(&back);
    EXPECT_EQ(back, record);
    // Setting a record must not bring content or a mask into being.
    EXPECT_FALSE(hole->GetContent());
    EXPECT_FALSE(hole.as<IMaskable>()->GetMask());
}

TEST(DesignKindsTest, BadSettingsAreRefusedAndChangeNothing)
{
    // The const reaches only the ComPtr members, not the objects behind them, so the setters below
    // can still be called.
    const Kinds kinds;
    const Kinds untouched;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row pairs a call with the result and the interface its error must name. The lambdas
    // capture by reference and run only in the loop, so kinds and nan have to outlive the table.
    const struct
    {
        const char* what;
        HRESULT hr;
        IID iid;
        std::function<void()> call;
    } cases[] = {
        {"opacity above 1", E_INVALIDARG, IFill::iid, [&] { kinds.fill->PutOpacity(1.5f); }},
        {"opacity NaN", E_INVALIDARG, IFill::iid, [&] { kinds.fill->PutOpacity(nan); }},
        {"fill type 2", E_INVALIDARG, IFill::iid, [&] { kinds.fill->PutType(2); }},
        {"angle infinite", E_INVALIDARG, IFill::iid,
         [&] { kinds.fill->PutAngle(std::numeric_limits<float>::infinity()); }},
        {"no characters per inch", E_INVALIDARG, IBarcode::iid,
         [&] { kinds.barcode->PutCharsPerInch(0); }},
        // Would wrap to a small positive number at 16 bits.
        {"characters per inch past 16 bits", E_INVALIDARG, IBarcode::iid,
         [&] { kinds.barcode->PutCharsPerInch(65536 + 12); }},
        {"characters per inch 32768", E_INVALIDARG, IBarcode::iid,
         [&] { kinds.barcode->PutCharsPerInch(32768); }},
        {"aspect side 0", E_INVALIDARG, IBitmapAspect::iid,
         [&] { kinds.render.as<IBitmapAspect>()->PutAspectWidth(0); }},
        {"crop scale 0", E_INVALIDARG, IBitmapCrop::iid,
         [&] { kinds.render.as<IBitmapCrop>()->PutScale(0); }},
        {"crop NaN", E_INVALIDARG, IBitmapCrop::iid,
         [&] { kinds.render.as<IBitmapCrop>()->PutCropX(nan); }},
        {"holder fit mode 4", E_INVALIDARG, IHolder::iid,
         [&] {
             // The whole record must be refused because of this one field, leaving the hole with
             // the FitFill it was given at construction.
             HolderRecord r;
             r.fitMode = 4;
             kinds.hole->SetRecord(r);
         }},
        {"label holding an interface", DISP_E_BADVARTYPE, ILabeledHolder::iid,
         [&] {
             kinds.labeled->PutLabel(Variant::FromUnknown(ComPtr<IUnknown>(kinds.fill.get())));
         }},
        {"null out", E_POINTER, ILabeledHolder::iid, [&] { kinds.labeled->GetName(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectError(c.hr, c.iid, c.call);
    }
    // Comparing after all the calls shows that a refused value was not stored, so a setter has to
    // check its argument before it changes anything.
    for (std::size_t i = 0; i < kinds.All().size(); ++i)
        EXPECT_TRUE(SameTree(kinds.All()[i], untouched.All()[i])) << i;
}

// Follows five effects from creation through adding, storing and cloning. The barcode itself goes
// on the page, not a clone, so later changes to its effects are still seen when the page is
// written.
TEST(DesignKindsTest, EffectsHaveDefaultsAndTravelWithTheirObject)
{
    auto shadow = CreateObject<IDropShadow>(CLSID_DropShadow);
    EXPECT_EQ(shadow->GetOpacity(), 0.75);
    EXPECT_EQ(shadow->GetUnit(), UnitInch);
    EXPECT_EQ(shadow->GetSpread(), 0.0);
    shadow->PutAngle(0.125);
    shadow->PutColor(0x202020);
    shadow->PutDistance(0.1);
    auto bevel = CreateObject<IBevel>(CLSID_Bevel);
    EXPECT_EQ(bevel->GetHighlightColor(), 0xFFFFFFu);
    bevel->PutStyle(2);
    bevel->PutShadowColor(0x0000FF);
    auto glow = CreateObject<IInnerGlow>(CLSID_InnerGlow);
    glow->PutSource(-1);
    glow->PutChoke(0.5);
    auto outline = CreateObject<IOutline>(CLSID_Outline);
    outline->PutSize(0.02);
    auto outer = CreateObject<IOuterGlow>(CLSID_OuterGlow);
    outer->PutUnit(UnitMillimetre);

    const Kinds kinds;
    auto effects = kinds.barcode.as<IEffects>();
    for (const ComPtr<IUnknown>& e :
         {shadow.as<IUnknown>(), bevel.as<IUnknown>(), glow.as<IUnknown>(), outline.as<IUnknown>(),
          outer.as<IUnknown>()})
        ASSERT_EQ(effects->AddEffect(e.get()), S_OK);
    auto page = NewComposite();
    // The page has an outline of its own, so effects on a parent and on its child are stored in
    // one entry and must not be mixed.
    ImageOf(page).as<IEffects>()->AddEffect(CreateObject<IOutline>(CLSID_Outline).get());
    AddChild(page, kinds.barcode.as<IImage>(), TMzrFrame(UnitInch, 1, 1, 2, 0.5));
    // Settings put after adding count.
    shadow->PutOpacity(0.5);

    const auto back = ReadStoreEntry(WriteStoreEntry(ImageOf(page).get()));
    EXPECT_TRUE(SameTree(back, ImageOf(page)));
    auto backEffects = back.as<ICompositeDocument>()->GetItemObject(Index(0)).as<IEffects>();
    // Five is the barcode's own count, without the page's outline. ASSERT guards the lookups by
    // index that follow.
    ASSERT_EQ(backEffects->GetEffectCount(), 5);
    EXPECT_EQ(backEffects->GetEffect(0)->GetClassId(), CLSID_DropShadow);
    // The default is 0.75 and 0.5 was put after AddEffect, so reading 0.5 shows that the list
    // holds the effect object itself and not a snapshot of it.
    EXPECT_EQ(backEffects->GetEffect(0).as<IDropShadow>()->GetOpacity(), 0.5);
    // The inner glow was added third, so finding it at index 2 also confirms that the order of
    // adding is kept.
    EXPECT_EQ(backEffects->GetEffect(2).as<IInnerGlow>()->GetSource(), -1);

    // A clone has effects of its own.
    const auto clone = ImageOf(page)->Clone();
    auto cloned = clone.as<ICompositeDocument>()->GetItemObject(Index(0)).as<IEffects>();
    // First a setting inside one effect is changed, then the list is emptied, so the checks below
    // cover sharing of the effect objects as well as of the list.
    cloned->GetEffect(0).as<IDropShadow>()->PutOpacity(1);
    cloned->RemoveAllEffects();
    EXPECT_EQ(shadow->GetOpacity(), 0.5);
    EXPECT_EQ(effects->GetEffectCount(), 5);
    EXPECT_TRUE(SameTree(back, ImageOf(page)));
}

TEST(DesignKindsTest, BadEffectsAndSettingsAreRefused)
{
    auto shadow = CreateObject<IDropShadow>(CLSID_DropShadow);
    ExpectError(E_INVALIDARG, IDropShadow::iid, [&] { shadow->PutOpacity(1.5); });
    ExpectError(E_INVALIDARG, IDropShadow::iid, [&] { shadow->PutUnit(9); });
    ExpectError(E_INVALIDARG, IDropShadow::iid, [&] { shadow->PutSize(-1); });
    ExpectError(E_INVALIDARG, IDropShadow::iid,
                [&] { shadow->PutAngle(std::numeric_limits<double>::quiet_NaN()); });
    // A new shadow serves as the reference: equal settings mean that none of the four refused
    // values was kept.
    EXPECT_EQ(EffectSettings(shadow.as<IEffect>().get()),
              EffectSettings(CreateObject<IEffect>(CLSID_DropShadow).get()));

    auto effects = CreateObject<IEffects>(CLSID_Fill);
    // A leaf is an object but no effect, so it must be turned away. The count of 0 at the end
    // shows that neither this nor the null was added.
    ExpectError(E_INVALIDARG, IEffects::iid, [&] { effects->AddEffect(NewLeaf().get()); });
    ExpectError(E_POINTER, IEffects::iid, [&] { effects->AddEffect(nullptr); });
    ExpectError(E_INVALIDARG, IEffects::iid, [&] { effects->GetEffect(0); });
    EXPECT_EQ(effects->GetEffectCount(), 0);
}

TEST(DesignKindsTest, GroupNamesInRowsAndColumns)
{
    // The two kinds have different default interfaces but share IGroupNamesSettings, which lets
    // one loop run the same checks on both.
    auto rows = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
    auto columns = CreateObject<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    // Each kind is told by the interface it answers.
    EXPECT_FALSE(rows.query<IGroupNamesColumns>());
    EXPECT_FALSE(columns.query<IGroupNames>());

    for (const ComPtr<IGroupNamesSettings>& names :
         {ComPtr<IGroupNamesSettings>(rows.get()), ComPtr<IGroupNamesSettings>(columns.get())}) {
        FontSpec label{u"Georgia", 14, true, false, true};
        ASSERT_EQ(names->PutFont(false, label), S_OK);
        names->PutFont(true, {u"No Such Family", 10.5, false, true, false});
        names->PutColor(false, 0x112233);
        names->PutColor(true, 0x445566);
        names->PutSetting(IGroupNamesSettings::ScaleRule, 1);
        names->PutSetting(IGroupNamesSettings::FirstGap, 150);
        names->PutSetting(IGroupNamesSettings::Alignment, 3);
        names->PutSetting(IGroupNamesSettings::Vertical, 2);
        // Starting from -1 makes the expected 0 proof that AddRow wrote the index. The same
        // variable then receives the position of a name within its row.
        std::int16_t index = -1;
        names->AddRow(Bstr(u"Front row"), &index);
        EXPECT_EQ(index, 0);
        names->AddName(0, Bstr(u"Ann"), &index);
        names->AddName(0, Bstr(u""), &index); // an empty place
        EXPECT_EQ(index, 1);
        names->AddRow(Bstr(u"Back row"), &index);
        // The index is optional: null is accepted by a caller that does not need it.
        names->AddName(1, Bstr(u"Bo"), nullptr);

        // Rows 0 and 1 exist, so row 2 is one past the end. The call goes through the shared base,
        // yet the error must name the interface of the actual kind, which the pointer comparison
        // selects.
        ExpectError(E_INVALIDARG,
                    IID(names.get() == static_cast<IGroupNamesSettings*>(rows.get())
                            ? IGroupNames::iid
                            : IGroupNamesColumns::iid),
                    [&] { names->AddName(2, Bstr(u"x"), nullptr); });
        EXPECT_THROW(names->PutSetting(IGroupNamesSettings::Alignment, 4), ComError);
        EXPECT_THROW(names->PutSetting(IGroupNamesSettings::FirstGap, -1), ComError);
        EXPECT_THROW(names->PutFont(false, {u"", 10}), ComError);
        FontSpec kept;
        names->GetFont(false, &kept);
        // The font with an empty face was refused, so the one put at the start of the loop must
        // still be there.
        EXPECT_EQ(kept, label);
    }

    auto page = NewComposite();
    AddChild(page, rows.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.8, 1, 0.2));
    AddChild(page, columns.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.2, 1, 0.2));
    const auto back = ReadStoreEntry(WriteStoreEntry(ImageOf(page).get()));
    EXPECT_TRUE(SameTree(back, ImageOf(page)));
    auto backRows = back.as<ICompositeDocument>()->GetItemObject(Index(0)).as<IGroupNames>();
    Bstr caption;
    std::vector<Bstr> list;
    backRows->GetRow(0, &caption, &list);
    EXPECT_EQ(caption.Text(), u"Front row");
    // The empty name counts as a place, so the row comes back with two entries and not one.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Text(), u"Ann");
    FontSpec font;
    backRows->GetFont(true, &font);
    EXPECT_EQ(font.face, u"No Such Family"); // the stored name is kept

    const auto clone = ImageOf(page)->Clone();
    auto cloneRows = clone.as<ICompositeDocument>()->GetItemObject(Index(0)).as<IGroupNames>();
    // Emptying the clone must leave the original with its two rows, and the page still equal to
    // what was read from the store.
    cloneRows->RemoveAllRows();
    cloneRows->PutColor(true, 0);
    EXPECT_EQ(rows->GetRowCount(), 2);
    EXPECT_TRUE(SameTree(back, ImageOf(page)));
}
