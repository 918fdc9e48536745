// The five effects and the effect collection of design objects.
#include "engine/Effects.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <cmath>
#include <limits>

namespace mzrImage {

namespace {

// The rule a setting's value must meet, which CheckProperty applies. Settings of different types
// are all held as double, so the kind is what keeps a value convertible to its own type.
enum PropertyKind
{
    PropertyOpacity,
    PropertyTurns,
    PropertyColor,
    PropertyUnit,
    PropertyLength,
    PropertyFraction,
    PropertyShort,
    PropertyLong,
};

// One row of an effect's table. The row's position is the index of the setting in the value list,
// in the getters and setters and in the stored record.
struct EffectProperty
{
    PropertyKind kind;
    double initial;
};

// Throws ComError E_INVALIDARG naming no interface for a value the setting
// cannot take.
void CheckProperty(PropertyKind kind, double v)
{
    const auto refuse = [](const char* what) { ThrowEngineError(E_INVALIDARG, GUID_NULL, what); };
    // This test has to come first: NaN makes comparisons such as v < 0 or v > 1 false and would
    // pass the range checks below.
    if (!std::isfinite(v))
        refuse("An effect's setting is a finite number");
    switch (kind) {
    case PropertyOpacity:
        if (v < 0 || v > 1)
            refuse("An opacity lies between 0 and 1");
        break;
    case PropertyColor:
        // The setters pass whole numbers, but stored settings arrive as arbitrary doubles, so 1.5
        // has to be refused here and in the other integer kinds.
        if (v < 0 || v > 0xFFFFFFFFu || v != std::floor(v))
            refuse("A colour is a COLORREF");
        break;
    case PropertyUnit:
        // Accepts the whole numbers from UnitDevice to UnitTwip, both included, so a unit added
        // outside that range would be refused.
        if (v < double(UnitDevice) || v > double(UnitTwip) || v != std::floor(v))
            refuse("Unknown length unit");
        break;
    case PropertyLength:
    // Despite the name there is no upper limit: 1.5 passes.
    case PropertyFraction:
        if (v < 0)
            refuse("An effect's size is not negative");
        break;
    case PropertyShort:
        if (v < std::numeric_limits<std::int16_t>::min() ||
            v > std::numeric_limits<std::int16_t>::max() || v != std::floor(v))
            refuse("The setting is a 16-bit number");
        break;
    case PropertyLong:
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max() || v != std::floor(v))
            refuse("The setting is a 32-bit number");
        break;
    // Being finite is enough for an angle; it is neither limited nor brought into one turn, so
    // 2.25 is kept as 2.25.
    case PropertyTurns:
        break;
    }
}

// What every effect object is: its class and its settings, each starting at
// its default.
class EffectBase
{
public:
    EffectBase(const CLSID& clsid, std::span<const EffectProperty> properties)
        : m_Clsid(clsid), m_Properties(properties)
    {
        // Makes m_Values as long as m_Properties. The two stay parallel afterwards, since
        // SetValues refuses another length and Put replaces single elements.
        for (const EffectProperty& p : properties)
            m_Values.push_back(p.initial);
    }
    // Makes the class polymorphic, which the dynamic_cast in EffectOf needs.
    virtual ~EffectBase() = default;

    const CLSID& Clsid() const { return m_Clsid; }
    const std::vector<double>& Values() const { return m_Values; }
    // Throws ComError naming no interface; nothing is changed then.
    void SetValues(const std::vector<double>& values)
    {
        if (values.size() != m_Values.size())
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "An effect has another number of settings");
        for (std::size_t i = 0; i < values.size(); ++i)
            CheckProperty(m_Properties[i].kind, values[i]);
        // Assigned only after every value has passed, so a bad fifth setting does not leave the
        // first four changed.
        m_Values = values;
    }

protected:
    CLSID m_Clsid;
    // A view of one of the constant tables below, not a copy. The table must outlive the object,
    // which holds for constants at namespace scope.
    std::span<const EffectProperty> m_Properties;
    // The current settings. A double holds each 16-bit and 32-bit integer exactly, so colours,
    // units and whole-number settings come back unchanged.
    std::vector<double> m_Values;
};

// Joins the COM side of an effect with its settings. Own is the effect's specific interface, and
// its id is passed along with the method number on each put and get, while GetClassId uses the id
// of IEffect.
template <class Own>
class EffectObject : public ComObject<Own, IEffect>, public EffectBase
{
public:
    using EffectBase::EffectBase;

    CLSID GetClassId() override
    {
        return EngineValue(IEffect::iid, IEffect::MethodGetClassId, [&] { return m_Clsid; });
    }

protected:
    // CheckProperty throws before the assignment, so a refused value leaves the old one in place.
    // The index is not checked; the caller must pass one within its own table.
    HRESULT Put(int method, std::size_t index, double value)
    {
        return EngineCall(Own::iid, method, [&] {
            CheckProperty(m_Properties[index].kind, value);
            m_Values[index] = value;
            return S_OK;
        });
    }
    double Get(int method, std::size_t index)
    {
        return EngineValue(Own::iid, method, [&] { return m_Values[index]; });
    }
};

// The order of rows in these tables is part of the stored form. Moving a row changes the meaning
// of existing records and of the indexes used in the class; adding or removing one makes SetValues
// refuse records with the old count.
constexpr EffectProperty DropShadowProperties[] = {
    {PropertyOpacity, 0.75},  {PropertyTurns, -0.125}, {PropertyColor, 0},
    {PropertyUnit, UnitInch}, {PropertyLength, 0.05},  {PropertyLength, 0.05},
    {PropertyFraction, 0},
};

// A COLORREF keeps red in its lowest byte, so 0x00FFFF is full red and green without blue: yellow.
constexpr EffectProperty OuterGlowProperties[] = {
    {PropertyOpacity, 0.75}, {PropertyColor, 0x00FFFF}, {PropertyUnit, UnitInch},
    {PropertyLength, 0.05},  {PropertyFraction, 0},
};

constexpr EffectProperty InnerGlowProperties[] = {
    {PropertyOpacity, 0.75},  {PropertyColor, 0x00FFFF}, {PropertyShort, 0},
    {PropertyUnit, UnitInch}, {PropertyFraction, 0},     {PropertyLength, 0.05},
};

constexpr EffectProperty OutlineProperties[] = {
    {PropertyLong, 0},        {PropertyOpacity, 1},   {PropertyColor, 0},
    {PropertyUnit, UnitInch}, {PropertyLength, 0.01},
};

constexpr EffectProperty BevelProperties[] = {
    {PropertyShort, 0},       {PropertyOpacity, 0.75},   {PropertyShort, 0},
    {PropertyUnit, UnitInch}, {PropertyFraction, 1},     {PropertyLength, 0.05},
    {PropertyLength, 0},      {PropertyColor, 0xFFFFFF}, {PropertyColor, 0},
};

// Each accessor pairs a method number with a row of DropShadowProperties. The compiler does not
// check the pairing, so a change to the table has to be followed here.
class DropShadowObject : public EffectObject<IDropShadow>
{
public:
    DropShadowObject() : EffectObject(CLSID_DropShadow, DropShadowProperties) {}
    HRESULT PutOpacity(double value) override { return Put(MethodPutOpacity, 0, double(value)); }
    double GetOpacity() override { return double(Get(MethodGetOpacity, 0)); }
    HRESULT PutAngle(double value) override { return Put(MethodPutAngle, 1, double(value)); }
    double GetAngle() override { return double(Get(MethodGetAngle, 1)); }
    HRESULT PutColor(COLORREF value) override { return Put(MethodPutColor, 2, double(value)); }
    COLORREF GetColor() override { return COLORREF(Get(MethodGetColor, 2)); }
    // Changes the unit alone. Distance and size keep their numbers, so 0.05 in inches becomes 0.05
    // of the new unit.
    HRESULT PutUnit(std::int32_t value) override { return Put(MethodPutUnit, 3, double(value)); }
    std::int32_t GetUnit() override { return std::int32_t(Get(MethodGetUnit, 3)); }
    HRESULT PutDistance(double value) override { return Put(MethodPutDistance, 4, double(value)); }
    double GetDistance() override { return double(Get(MethodGetDistance, 4)); }
    HRESULT PutSize(double value) override { return Put(MethodPutSize, 5, double(value)); }
    double GetSize() override { return double(Get(MethodGetSize, 5)); }
    HRESULT PutSpread(double value) override { return Put(MethodPutSpread, 6, double(value)); }
    double GetSpread() override { return double(Get(MethodGetSpread, 6)); }
};

// The same accessor pattern over five settings. Size is index 3 here but index 5 in the inner
// glow, so bodies cannot be copied between the classes without adapting the index.
class OuterGlowObject : public EffectObject<IOuterGlow>
{
public:
    OuterGlowObject() : EffectObject(CLSID_OuterGlow, OuterGlowProperties) {}
    HRESULT PutOpacity(double value) override { return Put(MethodPutOpacity, 0, double(value)); }
    double GetOpacity() override { return double(Get(MethodGetOpacity, 0)); }
    HRESULT PutColor(COLORREF value) override { return Put(MethodPutColor, 1, double(value)); }
    COLORREF GetColor() override { return COLORREF(Get(MethodGetColor, 1)); }
    HRESULT PutUnit(std::int32_t value) override { return Put(MethodPutUnit, 2, double(value)); }
    std::int32_t GetUnit() override { return std::int32_t(Get(MethodGetUnit, 2)); }
    HRESULT PutSize(double value) override { return Put(MethodPutSize, 3, double(value)); }
    double GetSize() override { return double(Get(MethodGetSize, 3)); }
    HRESULT PutSpread(double value) override { return Put(MethodPutSpread, 4, double(value)); }
    double GetSpread() override { return double(Get(MethodGetSpread, 4)); }
};

// Six settings, where choke comes before size, both in the table and in the order of the
// interface's methods.
class InnerGlowObject : public EffectObject<IInnerGlow>
{
public:
    InnerGlowObject() : EffectObject(CLSID_InnerGlow, InnerGlowProperties) {}
    HRESULT PutOpacity(double value) override { return Put(MethodPutOpacity, 0, double(value)); }
    double GetOpacity() override { return double(Get(MethodGetOpacity, 0)); }
    HRESULT PutColor(COLORREF value) override { return Put(MethodPutColor, 1, double(value)); }
    COLORREF GetColor() override { return COLORREF(Get(MethodGetColor, 1)); }
    HRESULT PutSource(std::int16_t value) override
    {
        return Put(MethodPutSource, 2, double(value));
    }
    // The cast back cannot lose anything, because PropertyShort admits only whole numbers in the
    // 16-bit range.
    std::int16_t GetSource() override { return std::int16_t(Get(MethodGetSource, 2)); }
    HRESULT PutUnit(std::int32_t value) override { return Put(MethodPutUnit, 3, double(value)); }
    std::int32_t GetUnit() override { return std::int32_t(Get(MethodGetUnit, 3)); }
    HRESULT PutChoke(double value) override { return Put(MethodPutChoke, 4, double(value)); }
    double GetChoke() override { return double(Get(MethodGetChoke, 4)); }
    HRESULT PutSize(double value) override { return Put(MethodPutSize, 5, double(value)); }
    double GetSize() override { return double(Get(MethodGetSize, 5)); }
};

class OutlineObject : public EffectObject<IOutline>
{
public:
    OutlineObject() : EffectObject(CLSID_Outline, OutlineProperties) {}
    // Kept and stored like the other settings, with any 32-bit number accepted and 0 as the
    // default; nothing in the engine code here acts on it.
    HRESULT PutReserved(std::int32_t value) override
    {
        return Put(MethodPutReserved, 0, double(value));
    }
    std::int32_t GetReserved() override { return std::int32_t(Get(MethodGetReserved, 0)); }
    HRESULT PutOpacity(double value) override { return Put(MethodPutOpacity, 1, double(value)); }
    double GetOpacity() override { return double(Get(MethodGetOpacity, 1)); }
    HRESULT PutColor(COLORREF value) override { return Put(MethodPutColor, 2, double(value)); }
    COLORREF GetColor() override { return COLORREF(Get(MethodGetColor, 2)); }
    HRESULT PutUnit(std::int32_t value) override { return Put(MethodPutUnit, 3, double(value)); }
    std::int32_t GetUnit() override { return std::int32_t(Get(MethodGetUnit, 3)); }
    HRESULT PutSize(double value) override { return Put(MethodPutSize, 4, double(value)); }
    double GetSize() override { return double(Get(MethodGetSize, 4)); }
};

// Nine settings, indexes 0 to 8. The two colours come last and start as white for the highlight
// and black for the shadow.
class BevelObject : public EffectObject<IBevel>
{
public:
    BevelObject() : EffectObject(CLSID_Bevel, BevelProperties) {}
    HRESULT PutStyle(std::int16_t value) override { return Put(MethodPutStyle, 0, double(value)); }
    std::int16_t GetStyle() override { return std::int16_t(Get(MethodGetStyle, 0)); }
    HRESULT PutOpacity(double value) override { return Put(MethodPutOpacity, 1, double(value)); }
    double GetOpacity() override { return double(Get(MethodGetOpacity, 1)); }
    HRESULT PutDirection(std::int16_t value) override
    {
        return Put(MethodPutDirection, 2, double(value));
    }
    std::int16_t GetDirection() override { return std::int16_t(Get(MethodGetDirection, 2)); }
    HRESULT PutUnit(std::int32_t value) override { return Put(MethodPutUnit, 3, double(value)); }
    std::int32_t GetUnit() override { return std::int32_t(Get(MethodGetUnit, 3)); }
    HRESULT PutDepth(double value) override { return Put(MethodPutDepth, 4, double(value)); }
    double GetDepth() override { return double(Get(MethodGetDepth, 4)); }
    HRESULT PutSize(double value) override { return Put(MethodPutSize, 5, double(value)); }
    double GetSize() override { return double(Get(MethodGetSize, 5)); }
    HRESULT PutSoften(double value) override { return Put(MethodPutSoften, 6, double(value)); }
    double GetSoften() override { return double(Get(MethodGetSoften, 6)); }
    HRESULT PutHighlightColor(COLORREF value) override
    {
        return Put(MethodPutHighlightColor, 7, double(value));
    }
    COLORREF GetHighlightColor() override { return COLORREF(Get(MethodGetHighlightColor, 7)); }
    HRESULT PutShadowColor(COLORREF value) override
    {
        return Put(MethodPutShadowColor, 8, double(value));
    }
    COLORREF GetShadowColor() override { return COLORREF(Get(MethodGetShadowColor, 8)); }
};

// Makes an effect with default settings, or null for a class id that is not one of the five.
// CopyOf and EffectList::Read create effects only through this function, so a new effect class
// needs a branch here as well as its ClassInfo function at the end.
ComPtr<IEffect> NewEffect(const CLSID& clsid)
{
    if (clsid == CLSID_DropShadow)
        return ComPtr<IEffect>(static_cast<IEffect*>(new DropShadowObject));
    if (clsid == CLSID_OuterGlow)
        return ComPtr<IEffect>(static_cast<IEffect*>(new OuterGlowObject));
    if (clsid == CLSID_InnerGlow)
        return ComPtr<IEffect>(static_cast<IEffect*>(new InnerGlowObject));
    if (clsid == CLSID_Outline)
        return ComPtr<IEffect>(static_cast<IEffect*>(new OutlineObject));
    if (clsid == CLSID_Bevel)
        return ComPtr<IEffect>(static_cast<IEffect*>(new BevelObject));
    return nullptr;
}

// Finds the settings behind an interface pointer, or null if the object is not one of this
// engine's effects. The result is borrowed: the reference taken here is released on return, so the
// caller must keep the object alive while using it.
EffectBase* EffectOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    ComPtr<IEffect> effect;
    if (FAILED(object->QueryInterface(IEffect::iid, reinterpret_cast<void**>(effect.put()))))
        return nullptr;
    // An object of another implementation may answer IEffect too; the cast gives null for it, as
    // it has no EffectBase.
    return dynamic_cast<EffectBase*>(effect.get());
}

// The effect must be one of this engine, since the result of EffectOf is used without a test. The
// lists meet this because Add refuses other objects and Read makes its own.
ComPtr<IEffect> CopyOf(IEffect* effect)
{
    const EffectBase* from = EffectOf(effect);
    ComPtr<IEffect> copy = NewEffect(from->Clsid());
    EffectOf(copy.get())->SetValues(from->Values());
    return copy;
}

} // namespace

// --- EffectList -------------------------------------------------------------------

void EffectList::Add(IUnknown* effect)
{
    EffectBase* e = EffectOf(effect);
    if (!e)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Only effects of this engine can be added");
    // The list keeps the caller's object, not a copy. Adding the same effect twice gives two
    // entries that share their settings.
    ComPtr<IEffect> item;
    CheckHr(effect->QueryInterface(IEffect::iid, reinterpret_cast<void**>(item.put())));
    m_Items.push_back(std::move(item));
}

void EffectList::CopyFrom(const EffectList& other)
{
    // The copies are collected aside, so an exception leaves this list as it was, and copying a
    // list onto itself works. An effect listed twice in other becomes two independent copies.
    std::vector<ComPtr<IEffect>> items;
    for (const ComPtr<IEffect>& e : other.m_Items)
        items.push_back(CopyOf(e.get()));
    m_Items = std::move(items);
}

// The settings go out in table order, each as an f64 whatever its own type. A drop shadow takes 16
// + 4 + 7 * 8 = 76 bytes, so a list holding just that one takes 80 with its count.
void EffectList::Write(StoreWriter& out) const
{
    out.U32(std::uint32_t(m_Items.size()));
    for (const ComPtr<IEffect>& item : m_Items) {
        const EffectBase* e = EffectOf(item.get());
        out.Bytes(e->Clsid().ToBytes());
        out.U32(std::uint32_t(e->Values().size()));
        for (double v : e->Values())
            out.F64(v);
    }
}

void EffectList::Read(StoreReader& in)
{
    std::vector<ComPtr<IEffect>> items;
    // The count is not used to reserve memory. Each effect needs at least 20 bytes of input, so a
    // count that is too large ends in a read failure when the data runs out.
    for (std::uint32_t n = in.U32(); n > 0; --n) {
        const CLSID clsid = GUID::FromBytes(in.Bytes(16).data());
        ComPtr<IEffect> effect = NewEffect(clsid);
        if (!effect)
            StoreReader::Damaged("an effect is of an unknown kind");
        const std::uint32_t count = in.U32();
        // Each setting takes 8 bytes, so this bounds the loop below by the bytes that remain.
        // Whether the count suits the class is decided later by SetValues.
        if (count > in.Remaining() / 8)
            StoreReader::Damaged("an effect's settings are longer than the data");
        std::vector<double> values;
        for (std::uint32_t i = 0; i < count; ++i)
            values.push_back(in.F64());
        // SetValues reports a wrong count or value as E_INVALIDARG, which is meant for callers of
        // the API. In stored data the same fault means damage, so it is thrown again as the
        // reader's error with its text kept.
        try {
            EffectOf(effect.get())->SetValues(values);
        } catch (const ComError& e) {
            StoreReader::Damaged(e.what());
        }
        items.push_back(std::move(effect));
    }
    // Reached only when the whole list was read; until then the old effects stay in place.
    m_Items = std::move(items);
}

// Returns a copy, so later puts on the effect do not show in it. Null also gives the empty vector.
std::vector<double> EffectSettings(IEffect* effect)
{
    const EffectBase* e = EffectOf(effect);
    return e ? e->Values() : std::vector<double>();
}

// --- IEffects -------------------------------------------------------------------------

HRESULT EffectOperations::Add(EffectList& list, IUnknown* effect)
{
    return EngineCall(IEffects::iid, IEffects::MethodAddEffect, [&] {
        // Null is answered with E_POINTER here; without this test EffectList::Add would report it
        // as E_INVALIDARG, like a foreign object.
        if (!effect)
            return E_POINTER;
        list.Add(effect);
        return S_OK;
    });
}

HRESULT EffectOperations::RemoveAll(EffectList& list)
{
    return EngineCall(IEffects::iid, IEffects::MethodRemoveAllEffects, [&] {
        // Drops only the list's references; an effect that a caller still holds lives on with its
        // settings.
        list.Clear();
        return S_OK;
    });
}

std::int32_t EffectOperations::GetCount(EffectList& list)
{
    return EngineValue(IEffects::iid, IEffects::MethodGetEffectCount,
                       [&] { return std::int32_t(list.Items().size()); });
}

ComPtr<IEffect> EffectOperations::GetItem(EffectList& list, std::int32_t index)
{
    return EngineValue(IEffects::iid, IEffects::MethodGetEffect, [&] {
        // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
        // An empty list refuses every index.
        if (index < 0 || std::size_t(index) >= list.Items().size())
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "No effect has this index");
        // Hands out the listed object itself, so a setting put on the result changes the effect in
        // the list.
        return list.Items()[std::size_t(index)];
    });
}

// This and the four functions below describe the classes for creation by class id. The id must be
// the one the object's constructor passes to EffectBase, because that one is written to the store
// and looked up by NewEffect.
ClassInfo DropShadowClass()
{
    return EngineClass<DropShadowObject, IDropShadow>(CLSID_DropShadow, "mzrImage.DropShadow.1",
                                                      "Effect: drop shadow");
}

ClassInfo OuterGlowClass()
{
    return EngineClass<OuterGlowObject, IOuterGlow>(CLSID_OuterGlow, "mzrImage.OuterGlow.1",
                                                    "Effect: outer glow");
}

ClassInfo InnerGlowClass()
{
    return EngineClass<InnerGlowObject, IInnerGlow>(CLSID_InnerGlow, "mzrImage.InnerGlow.1",
                                                    "Effect: inner glow");
}

ClassInfo OutlineClass()
{
    return EngineClass<OutlineObject, IOutline>(CLSID_Outline, "mzrImage.Outline.1",
                                                "Effect: outline");
}

ClassInfo BevelClass()
{
    return EngineClass<BevelObject, IBevel>(CLSID_Bevel, "mzrImage.Bevel.1",
                                            "Effect: bevel and emboss");
}

} // namespace mzrImage
