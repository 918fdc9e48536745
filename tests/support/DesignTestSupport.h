/*
 * Builds small composites and a tiny metafile, cuts a stored page short, and compares two design
 * objects through their interfaces. SameTree is the way in: it checks size, fit mode and
 * attributes, leaves the data of the kind to SameKind, which calls SameText and SameSettings, and
 * then descends into the items of a composite. SameSettings calls SameTree again for what a holder
 * contains, so the recursion has two branches. The first difference ends the comparison and
 * travels up as a failed assertion result whose message tells where it was found.
 */
#pragma once
// Composites for the tests, and the tests' own structural comparison of two
// object trees.
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/DesignObject.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace designtest {

using namespace mzrImage;

inline ComPtr<ICompositeDocument> NewComposite()
{
    return CreateObject<ICompositeDocument>(CLSID_Composite);
}

inline ComPtr<IImage> ImageOf(const ComPtr<ICompositeDocument>& c)
{
    return c.as<IImage>();
}

// Names an item by the object it holds, where Index names it by position.
inline Variant Key(const ComPtr<IImage>& object)
{
    return Variant::FromUnknown(ComPtr<IUnknown>(object.get()));
}

// The position travels as a 16-bit integer, so i must not go above 32767.
inline Variant Index(int i)
{
    return Variant::FromI2(std::int16_t(i));
}

// Adds an object with a frame; gives the object.
inline ComPtr<IImage> AddChild(const ComPtr<ICompositeDocument>& c, const ComPtr<IImage>& object,
                               const TMzrFrame& frame, const char* name = nullptr)
{
    EXPECT_EQ(
        c->AddItem(Variant(), name ? Bstr::FromUtf8(name) : Bstr(), &frame, nullptr, object.get()),
        S_OK);
    // The new item is taken to stand last: when the composite holds three items after the
    // addition, index 2 is read.
    return c->GetItemObject(Index(c->GetCount() - 1));
}

// Cuts the page of the design file at path ("@Images/Default") to its first
// size bytes, as a copy that stopped early leaves it.
inline void CutPageShort(const std::string& path, std::uint64_t size = 20)
{
    // Declared from the outside in, so that the stream is released first and the storage holding
    // it last.
    ComPtr<IStorage> storage, images;
    ComPtr<IStream> page;
    // A failed ASSERT only returns from this function; a caller that must not go on has to check
    // HasFatalFailure itself.
    ASSERT_EQ(StgOpenStorage(path, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                             storage.put()),
              S_OK);
    ASSERT_EQ(storage->OpenStorage("@Images", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                   nullptr, 0, images.put()),
              S_OK);
    ASSERT_EQ(images->OpenStream("Default", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                 page.put()),
              S_OK);
    // This cuts only when size is below the stream's present length.
    ASSERT_EQ(page->SetSize(size), S_OK);
    ASSERT_EQ(storage->Commit(0), S_OK);
}

// A plain leaf object: an empty composite.
inline ComPtr<IImage> NewLeaf()
{
    return ImageOf(NewComposite());
}

// Expects call to fail with the engine's error hr naming the interface iid,
// with a message.
template <class Call>
void ExpectError(HRESULT hr, const IID& iid, Call&& call)
{
    // Only ComError is caught. An exception of another type passes through and fails the test on
    // its own.
    try {
        call();
        // Reached only when call returned without throwing.
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr) << e.what();
        EXPECT_EQ(e.Interface(), iid);
        EXPECT_STRNE(e.what(), "");
    }
}

// Equal values as the store would keep them.
inline ::testing::AssertionResult SameValue(const Variant& a, const Variant& b)
{
    // The types must match exactly: a 16-bit 5 and a 32-bit 5 differ. From here on both values can
    // be read in the same way.
    if (a.vt() != b.vt())
        return ::testing::AssertionFailure() << "types " << a.vt() << " and " << b.vt();
    // A null text and an empty one count as different, whatever the comparison of their characters
    // says.
    if (a.vt() == VT_BSTR)
        return a.bstrVal() == b.bstrVal() && a.bstrVal().IsNull() == b.bstrVal().IsNull()
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "texts differ";
    // The element type is part of vt and already equal, so the sizes and the raw bytes are left to
    // compare. The size test comes first because memcmp reads da.size() bytes from both.
    if (a.vt() & VT_ARRAY) {
        const auto da = a.Array()->Data();
        const auto db = b.Array()->Data();
        return da.size() == db.size() && std::memcmp(da.data(), db.data(), da.size()) == 0
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "arrays differ";
    }
    // Compares bits, not numbers: a double 0.0 differs from -0.0, while two NaNs with the same
    // bits are equal.
    return std::memcmp(a.RawNumber(), b.RawNumber(), 8) == 0
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "values differ";
}

// Padding counts as well, so T has to be a plain record whose padding is filled alike on both
// sides.
template <class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Reads one range at a time until Next gives something other than S_OK. The enumerator is used up,
// so each comparison asks for a new one.
inline std::vector<TextRange> AllRanges(const ComPtr<IEnumTextRanges>& e)
{
    std::vector<TextRange> ranges;
    for (TextRange r; e->Next(1, &r, nullptr) == S_OK;)
        ranges.push_back(r);
    return ranges;
}

// Copies the names out in the enumerator's order; comparing two such lists therefore compares the
// order too.
inline std::vector<std::u16string> AllNames(const ComPtr<IEnumNames>& e)
{
    std::vector<std::u16string> names;
    for (Bstr name; e->Next(&name) == S_OK;)
        names.push_back(name.Text());
    return names;
}

// Equal texts, seen through the interfaces: characters, format runs and
// their formats, labels, paragraph alignments, the insertion format and the
// layout settings.
inline ::testing::AssertionResult SameText(const ComPtr<IImage>& a, const ComPtr<IImage>& b)
{
    auto ma = a.query<ITextMerge>(), mb = b.query<ITextMerge>();
    // Either both objects are texts or neither is. Two objects that are not texts pass, so
    // SameKind can call this for objects of every kind.
    if (bool(ma) != bool(mb))
        return ::testing::AssertionFailure() << "kinds differ";
    if (!ma)
        return ::testing::AssertionSuccess();
    auto fail = [](const std::string& what) { return ::testing::AssertionFailure() << what; };
    Bstr ta, tb;
    ma->Range(0, -1, &ta);
    mb->Range(0, -1, &tb);
    if (!(ta == tb))
        return fail("texts differ");
    // Equal runs are settled first, since the loop below uses the ranges of a to ask b for its
    // formats.
    const auto runs = AllRanges(ma->Runs(0, -1, -1));
    if (runs != AllRanges(mb->Runs(0, -1, -1)))
        return fail("runs differ");
    for (const TextRange& r : runs) {
        CharFormat fa, fb;
        ma->RangeFormat(r.start, r.count, &fa);
        mb->RangeFormat(r.start, r.count, &fb);
        // A byte comparison takes in the fields that the format's mask leaves out.
        if (!SameBytes(fa, fb))
            return fail("formats of the run at " + std::to_string(r.start) + " differ");
    }
    // The insertion format belongs to no run, so texts with equal runs can still differ here.
    CharFormat ia, ib;
    ma->InsertionFormat(&ia);
    mb->InsertionFormat(&ib);
    if (!SameBytes(ia, ib))
        return fail("insertion formats differ");
    auto la = a.query<ITextLabels>(), lb = b.query<ITextLabels>();
    // A text is expected to offer its labels as well, since la and lb are used without a check.
    const auto names = AllNames(la->LabelNames(0, -1));
    if (names != AllNames(lb->LabelNames(0, -1)))
        return fail("label names differ");
    // The name lists are equal by now, so the names of a serve for both. One label may cover
    // several ranges.
    for (const auto& name : names)
        if (AllRanges(la->LabelRanges(0, -1, Bstr(name))) !=
            AllRanges(lb->LabelRanges(0, -1, Bstr(name))))
            return fail("ranges of a label differ");
    if (auto pa = a.query<ITextParagraphs>()) {
        auto pb = b.query<ITextParagraphs>();
        // Asks at every character, with a count of 1, so it need not know where paragraphs begin.
        // The length of a fits b because their characters are equal; an empty text has no position
        // to ask at.
        for (std::int32_t i = 0; i < ma->Length(); ++i) {
            ParaFormat fa, fb;
            pa->ParagraphFormat(i, 1, &fa);
            pb->ParagraphFormat(i, 1, &fb);
            if (!SameBytes(fa, fb))
                return fail("paragraph formats differ at " + std::to_string(i));
        }
    }
    if (auto xa = a.query<ITextBox>()) {
        auto xb = b.query<ITextBox>();
        // Numbers are compared without tolerance: a scale of 0.9 and one of 0.9000001 differ.
        if (xa->GetAutoFit() != xb->GetAutoFit() ||
            !SameBytes(xa->GetReferenceLength(), xb->GetReferenceLength()) ||
            xa->GetScale() != xb->GetScale() ||
            xa->GetVerticalAlignment() != xb->GetVerticalAlignment() ||
            xa->GetWordWrap() != xb->GetWordWrap())
            return fail("text settings differ");
    }
    if (auto ca = a.query<ICurvedText>()) {
        auto cb = b.query<ICurvedText>();
        if (ca->GetKerning() != cb->GetKerning() ||
            !SameBytes(ca->GetReferenceLength(), cb->GetReferenceLength()) ||
            ca->GetScale() != cb->GetScale() || ca->GetAlignment() != cb->GetAlignment())
            return fail("curved text settings differ");
    }
    return ::testing::AssertionSuccess();
}

// A placeable WMF of one filled rectangle over the whole picture, which is
// width x height units at 96 units an inch (so as many pixels).
inline std::vector<std::uint8_t> SmallWmf(std::int16_t width, std::int16_t height)
{
    std::vector<std::uint8_t> b;
    // WMF words are stored low byte first: 0x041B becomes 1B 04.
    auto u16 = [&](unsigned v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(0x9AC6CDD7u); // placeable header: key, handle, box, units an inch
    u16(0);
    // Left, top, right and bottom of the box, then the units an inch; a width of 192 is thus two
    // inches.
    for (unsigned v : {0u, 0u, unsigned(width), unsigned(height), 96u})
        u16(v);
    u32(0);
    unsigned sum = 0;
    // The checksum is the XOR of the ten words before it, so it must be taken when exactly these
    // 20 bytes are written. For 64 x 32 the size and the 96 cancel out, and the two halves of the
    // key leave 0x5711.
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= unsigned(b[i]) | unsigned(b[i + 1]) << 8;
    u16(sum);
    for (unsigned v : {1u, 9u, 0x300u}) // the header: 9 + 7 + 3 words
        u16(v);
    // The file's length in words, without the placeable header. It must change along with the
    // records, as must the 7 below, the length of the longest record.
    u32(19);
    u16(0);
    u32(7);
    u16(0);
    // Seven words: two for this length, one for the function and four for the corners. No pen or
    // brush is created, so the player's default ones draw it.
    u32(7); // Rectangle(bottom, right, top, left)
    u16(0x041B);
    for (unsigned v : {unsigned(height), unsigned(width), 0u, 0u})
        u16(v);
    u32(3); // end of file
    u16(0);
    return b;
}

inline std::vector<std::uint8_t> GraphicBytes(const ComPtr<IVectorGraphic>& graphic)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(graphic->GetBytes(&bytes), S_OK);
    return bytes;
}

// Equal pictures (pixels, mask, transparent colour), or both null.
inline bool SameBitmap(const ComPtr<IBitmap>& a, const ComPtr<IBitmap>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->ToImage() != b->ToImage() || a->HasMask() != b->HasMask() ||
        a->GetTransparentColor() != b->GetTransparentColor())
        return false;
    // By now both have a mask or neither has, so b's mask can be read whenever a's can.
    return !a->HasMask() || a->GetMask()->ToImage() == b->GetMask()->ToImage();
}

// Declared ahead because SameSettings and SameTree call each other. The default for where stands
// on the definition, as C++ lets it be given only once, so calls above that must pass it.
inline ::testing::AssertionResult SameTree(const ComPtr<IImage>& a, const ComPtr<IImage>& b,
                                           const std::string& where);

// Equal settings of holders, bitmap and metafile render objects, fills and
// barcodes.
inline ::testing::AssertionResult SameSettings(const ComPtr<IImage>& a, const ComPtr<IImage>& b)
{
    auto fail = [](const std::string& what) { return ::testing::AssertionFailure() << what; };
    // From here on the interfaces of a decide what is compared, and b is expected to offer the
    // same ones; SameKind has compared the class ids before.
    if (auto ma = a.query<IMaskable>();
        ma && !SameBitmap(ma->GetMask(), b.as<IMaskable>()->GetMask()))
        return fail("masks differ");
    if (auto ha = a.query<IHolder>()) {
        auto hb = b.as<IHolder>();
        HolderRecord ra, rb;
        ha->GetRecord(&ra);
        hb->GetRecord(&rb);
        if (!(ra == rb))
            return fail("holder records differ");
        auto ca = ha->GetContent(), cb = hb->GetContent();
        // Both holders are filled or both are empty; only then may the contents be compared.
        if (bool(ca) != bool(cb))
            return fail("contents differ");
        // The path starts anew at "content", and the outer SameTree puts its own in front: a wrong
        // size inside the third item reads "root/2: content: sizes differ".
        if (ca)
            if (auto r = SameTree(ca, cb, "content"); !r)
                return r;
    }
    if (auto la = a.query<ILabeledHolder>()) {
        auto lb = b.as<ILabeledHolder>();
        Variant va, vb;
        la->GetLabel(&va);
        lb->GetLabel(&vb);
        Bstr na, nb;
        la->GetName(&na);
        lb->GetName(&nb);
        if (!SameValue(va, vb) || !(na == nb) || na.IsNull() != nb.IsNull())
            return fail("labels differ");
    }
    if (auto ra = a.query<IBitmapRender>()) {
        auto rb = b.as<IBitmapRender>();
        // Crop, aspect and background are further interfaces of the same render object, not
        // objects of their own.
        auto ca = a.as<IBitmapCrop>(), cb = b.as<IBitmapCrop>();
        auto pa = a.as<IBitmapAspect>(), pb = b.as<IBitmapAspect>();
        if (!SameBitmap(ra->GetBitmap(), rb->GetBitmap()) ||
            !SameBitmap(a.as<IBitmapBackground>()->GetBackground(),
                        b.as<IBitmapBackground>()->GetBackground()))
            return fail("pictures differ");
        if (ca->GetCropX() != cb->GetCropX() || ca->GetCropY() != cb->GetCropY() ||
            ca->GetScale() != cb->GetScale() || pa->GetFixedAspect() != pb->GetFixedAspect() ||
            pa->GetAspectWidth() != pb->GetAspectWidth() ||
            pa->GetAspectHeight() != pb->GetAspectHeight())
            return fail("crop or aspect differ");
    }
    if (auto ma = a.query<IMetafileRender>()) {
        auto ga = ma->GetContent(), gb = b.as<IMetafileRender>()->GetContent();
        // Two renders without a graphic are equal. The test of ga keeps the calls behind it off
        // null pointers, and gb is then set too.
        if (bool(ga) != bool(gb) ||
            (ga && (ga->GetFormat() != gb->GetFormat() || GraphicBytes(ga) != GraphicBytes(gb))))
            return fail("graphics differ");
    }
    if (auto fa = a.query<IFill>()) {
        auto fb = b.as<IFill>();
        if (fa->GetOpacity() != fb->GetOpacity() || fa->GetType() != fb->GetType() ||
            fa->GetAngle() != fb->GetAngle() || fa->GetFromColor() != fb->GetFromColor() ||
            fa->GetToColor() != fb->GetToColor())
            return fail("fills differ");
    }
    // Both kinds of group names share one settings interface. Whichever of the two a offers is
    // asked of b as well, and the comparison below then serves both.
    ComPtr<IGroupNamesSettings> ga = a.query<IGroupNames>(), gb = b.query<IGroupNames>();
    if (!ga) {
        ga = a.query<IGroupNamesColumns>();
        gb = b.query<IGroupNamesColumns>();
    }
    if (ga) {
        // The flag selects between two fonts and colours, so both values are tried.
        for (bool names : {false, true}) {
            FontSpec fa, fb;
            ga->GetFont(names, &fa);
            gb->GetFont(names, &fb);
            if (!(fa == fb) || ga->GetColor(names) != gb->GetColor(names))
                return fail("fonts or colours of names differ");
        }
        // Running up to SettingCount takes in settings added later, as long as the enumerators
        // stay consecutive from 0.
        for (int i = 0; i < IGroupNamesSettings::SettingCount; ++i) {
            const auto which = IGroupNamesSettings::Setting(i);
            if (ga->GetSetting(which) != gb->GetSetting(which))
                return fail("settings of names differ");
        }
        if (ga->GetRowCount() != gb->GetRowCount())
            return fail("row counts differ");
        for (std::int16_t r = 0; r < ga->GetRowCount(); ++r) {
            Bstr ca, cb;
            std::vector<Bstr> na, nb;
            ga->GetRow(r, &ca, &na);
            gb->GetRow(r, &cb, &nb);
            // The sizes have to be compared first, because std::equal reads as many names from nb
            // as na holds. The order of the names counts.
            if (!(ca == cb) || na.size() != nb.size() ||
                !std::equal(na.begin(), na.end(), nb.begin()))
                return fail("rows of names differ");
        }
    }
    if (auto ba = a.query<IBarcode>()) {
        auto bb = b.as<IBarcode>();
        if (!(ba->GetText() == bb->GetText()) || ba->GetSymbology() != bb->GetSymbology() ||
            ba->GetCharsPerInch() != bb->GetCharsPerInch() ||
            ba->GetBarColor() != bb->GetBarColor())
            return fail("barcodes differ");
    }
    return ::testing::AssertionSuccess();
}

// Equal kind data: whatever each kind holds beyond the shared part.
inline ::testing::AssertionResult SameKind(const ComPtr<IImage>& a, const ComPtr<IImage>& b)
{
    const DesignObject* oa = DesignObjectOf(a.get());
    const DesignObject* ob = DesignObjectOf(b.get());
    // The class ids are compared only when both pointers lead to a design object.
    if (oa && ob && oa->ClassId() != ob->ClassId())
        return ::testing::AssertionFailure() << "classes differ";
    auto ea = a.query<IEffects>(), eb = b.query<IEffects>();
    if (ea && eb) {
        if (ea->GetEffectCount() != eb->GetEffectCount())
            return ::testing::AssertionFailure() << "effect counts differ";
        // Effects are compared place by place, so the same two effects in the opposite order make
        // a difference.
        for (std::int32_t i = 0; i < ea->GetEffectCount(); ++i) {
            auto fa = ea->GetEffect(i), fb = eb->GetEffect(i);
            if (fa->GetClassId() != fb->GetClassId() ||
                EffectSettings(fa.get()) != EffectSettings(fb.get()))
                return ::testing::AssertionFailure() << "effect " << i << " differs";
        }
    }
    if (auto r = SameText(a, b); !r)
        return r;
    return SameSettings(a, b);
}

// Two objects with equal shared parts and, for composites, equal items
// (key, name, frame, placement) holding equal objects, at every depth.
inline ::testing::AssertionResult SameTree(const ComPtr<IImage>& a, const ComPtr<IImage>& b,
                                           const std::string& where = "root")
{
    auto fail = [&](const std::string& what) {
        return ::testing::AssertionFailure() << where << ": " << what;
    };
    if (!(a->GetSize() == b->GetSize()))
        return fail("sizes differ");
    if (a->GetFitMode() != b->GetFitMode())
        return fail("fit modes differ");
    auto na = a->EnumAttributeNames();
    auto nb = b->EnumAttributeNames();
    // Steps through both name lists together, so attributes must also come in the same order. With
    // two attributes against three, the third step gives S_FALSE on one side and S_OK on the
    // other, which is reported as a difference in count.
    for (;;) {
        Bstr x, y;
        const HRESULT ha = na->Next(&x), hb = nb->Next(&y);
        if (ha != hb)
            return fail("attribute counts differ");
        // The results are equal here, so S_FALSE means that both lists ended together.
        if (ha == S_FALSE)
            break;
        if (!(x == y))
            return fail("attribute names differ");
        Variant vx, vy;
        a->GetAttribute(x, &vx);
        b->GetAttribute(y, &vy);
        if (auto r = SameValue(vx, vy); !r)
            return fail("attribute " + x.ToUtf8() + ": " + r.message());
    }
    if (auto r = SameKind(a, b); !r)
        return fail(r.message());
    auto ca = a.query<ICompositeDocument>();
    auto cb = b.query<ICompositeDocument>();
    if (bool(ca) != bool(cb))
        return fail("kinds differ");
    // Neither object is a composite, so there are no items to descend into.
    if (!ca)
        return ::testing::AssertionSuccess();
    if (ca->GetCount() != cb->GetCount())
        return fail("item counts differ");
    auto ka = ca.as<IItemKey>();
    auto kb = cb.as<IItemKey>();
    for (int i = 0; i < ca->GetCount(); ++i) {
        const std::string at = where + "/" + std::to_string(i);
        // Items are matched by position, and their keys must agree as numbers; the same items in
        // another order are therefore different.
        if (ka->GetItemKey(Index(i)).ulVal() != kb->GetItemKey(Index(i)).ulVal())
            return fail("keys of item " + std::to_string(i) + " differ");
        // An item without a name is not the same as one with an empty name.
        const Bstr xa = ca->GetItemName(Index(i)), xb = cb->GetItemName(Index(i));
        if (!(xa == xb) || xa.IsNull() != xb.IsNull())
            return fail("names of item " + std::to_string(i) + " differ");
        if (!(ca->GetItemFrame(Index(i)) == cb->GetItemFrame(Index(i))))
            return fail("frames of item " + std::to_string(i) + " differ");
        if (!(ca->GetItemPlacement(Index(i)) == cb->GetItemPlacement(Index(i))))
            return fail("placements of item " + std::to_string(i) + " differ");
        // The path grows by one index a level: "root/2/0" is the first item of the root's third.
        // The inner result carries its path already and is returned as it is.
        if (auto r = SameTree(ca->GetItemObject(Index(i)), cb->GetItemObject(Index(i)), at); !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

} // namespace designtest
