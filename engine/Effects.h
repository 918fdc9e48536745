#pragma once
// Effects drawn with a design object: drop shadow, outer glow, inner glow,
// outline, bevel and emboss. Every design object has a collection of them
// (IEffects); each effect is an object of its own class with its settings,
// which have defaults and are checked when put: opacities lie between 0 and
// 1, lengths, spreads and chokes are finite and not negative, units are
// known, angles are finite.
#include "engine/EngineObject.h"
#include "engine/Frame.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mzrImage {

class StoreWriter;
class StoreReader;

// What every effect answers.
struct IEffect : IUnknown
{
    static constexpr IID iid = Guid("005B6F6A-F7B6-4DCC-9956-C3A2C29EED50");
    enum Method
    {
        MethodGetClassId = 3,
    };
    // The effect's class (one of the CLSID_ below).
    virtual CLSID GetClassId() = 0;
};

// The effects of a design object, drawn in the order they were added. (The
// names differ from those of composites, which offer both.)
struct IEffects : IUnknown
{
    static constexpr IID iid = Guid("9442E5F2-35E9-11D4-921C-0080C8D812CE");
    enum Method
    {
        MethodAddEffect = 3,
        MethodRemoveAllEffects = 7,
        MethodGetEffectCount = 12,
        MethodGetEffect = 13,
    };
    // Adds an effect of this engine (E_INVALIDARG for another object); it is
    // referenced, so settings put on it later count.
    virtual HRESULT AddEffect(IUnknown* effect) = 0;
    virtual HRESULT RemoveAllEffects() = 0;
    virtual std::int32_t GetEffectCount() = 0;
    // E_INVALIDARG for an index out of range.
    virtual ComPtr<IEffect> GetEffect(std::int32_t index) = 0;
};

constexpr CLSID CLSID_DropShadow = Guid("3FA1B890-D79D-4B09-8840-1D8C3B0F678A");
constexpr CLSID CLSID_OuterGlow = Guid("793D9F50-8F5A-47E0-A971-7EF59629BED9");
constexpr CLSID CLSID_InnerGlow = Guid("9A8F09C0-9BF6-46C6-A4CC-6841BEC31258");
constexpr CLSID CLSID_Outline = Guid("89D2FD00-9CC0-4A39-92A4-FBA6E1A76E89");
constexpr CLSID CLSID_Bevel = Guid("2CDDB490-3654-4801-8B15-E2336DDD8115");

// The settings of a drop shadow, in their order.
struct IDropShadow : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_DropShadow);
    enum Method
    {
        MethodPutOpacity = 3,
        MethodGetOpacity = 4,
        MethodPutAngle = 5,
        MethodGetAngle = 6,
        MethodPutColor = 7,
        MethodGetColor = 8,
        MethodPutUnit = 9,
        MethodGetUnit = 10,
        MethodPutDistance = 11,
        MethodGetDistance = 12,
        MethodPutSize = 13,
        MethodGetSize = 14,
        MethodPutSpread = 15,
        MethodGetSpread = 16,
    };
    virtual HRESULT PutOpacity(double value) = 0;
    virtual double GetOpacity() = 0;
    virtual HRESULT PutAngle(double value) = 0;
    virtual double GetAngle() = 0;
    virtual HRESULT PutColor(COLORREF value) = 0;
    virtual COLORREF GetColor() = 0;
    virtual HRESULT PutUnit(std::int32_t value) = 0;
    virtual std::int32_t GetUnit() = 0;
    virtual HRESULT PutDistance(double value) = 0;
    virtual double GetDistance() = 0;
    virtual HRESULT PutSize(double value) = 0;
    virtual double GetSize() = 0;
    virtual HRESULT PutSpread(double value) = 0;
    virtual double GetSpread() = 0;
};

// The settings of a outer glow, in their order.
struct IOuterGlow : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_OuterGlow);
    enum Method
    {
        MethodPutOpacity = 3,
        MethodGetOpacity = 4,
        MethodPutColor = 5,
        MethodGetColor = 6,
        MethodPutUnit = 7,
        MethodGetUnit = 8,
        MethodPutSize = 9,
        MethodGetSize = 10,
        MethodPutSpread = 11,
        MethodGetSpread = 12,
    };
    virtual HRESULT PutOpacity(double value) = 0;
    virtual double GetOpacity() = 0;
    virtual HRESULT PutColor(COLORREF value) = 0;
    virtual COLORREF GetColor() = 0;
    virtual HRESULT PutUnit(std::int32_t value) = 0;
    virtual std::int32_t GetUnit() = 0;
    virtual HRESULT PutSize(double value) = 0;
    virtual double GetSize() = 0;
    virtual HRESULT PutSpread(double value) = 0;
    virtual double GetSpread() = 0;
};

// The settings of a inner glow, in their order.
struct IInnerGlow : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_InnerGlow);
    enum Method
    {
        MethodPutOpacity = 3,
        MethodGetOpacity = 4,
        MethodPutColor = 5,
        MethodGetColor = 6,
        MethodPutSource = 7,
        MethodGetSource = 8,
        MethodPutUnit = 9,
        MethodGetUnit = 10,
        MethodPutChoke = 11,
        MethodGetChoke = 12,
        MethodPutSize = 13,
        MethodGetSize = 14,
    };
    virtual HRESULT PutOpacity(double value) = 0;
    virtual double GetOpacity() = 0;
    virtual HRESULT PutColor(COLORREF value) = 0;
    virtual COLORREF GetColor() = 0;
    virtual HRESULT PutSource(std::int16_t value) = 0;
    virtual std::int16_t GetSource() = 0;
    virtual HRESULT PutUnit(std::int32_t value) = 0;
    virtual std::int32_t GetUnit() = 0;
    virtual HRESULT PutChoke(double value) = 0;
    virtual double GetChoke() = 0;
    virtual HRESULT PutSize(double value) = 0;
    virtual double GetSize() = 0;
};

// The settings of a outline, in their order.
struct IOutline : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Outline);
    enum Method
    {
        MethodPutReserved = 3,
        MethodGetReserved = 4,
        MethodPutOpacity = 5,
        MethodGetOpacity = 6,
        MethodPutColor = 7,
        MethodGetColor = 8,
        MethodPutUnit = 9,
        MethodGetUnit = 10,
        MethodPutSize = 11,
        MethodGetSize = 12,
    };
    virtual HRESULT PutReserved(std::int32_t value) = 0;
    virtual std::int32_t GetReserved() = 0;
    virtual HRESULT PutOpacity(double value) = 0;
    virtual double GetOpacity() = 0;
    virtual HRESULT PutColor(COLORREF value) = 0;
    virtual COLORREF GetColor() = 0;
    virtual HRESULT PutUnit(std::int32_t value) = 0;
    virtual std::int32_t GetUnit() = 0;
    virtual HRESULT PutSize(double value) = 0;
    virtual double GetSize() = 0;
};

// The settings of a bevel and emboss, in their order.
struct IBevel : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Bevel);
    enum Method
    {
        MethodPutStyle = 3,
        MethodGetStyle = 4,
        MethodPutOpacity = 5,
        MethodGetOpacity = 6,
        MethodPutDirection = 7,
        MethodGetDirection = 8,
        MethodPutUnit = 9,
        MethodGetUnit = 10,
        MethodPutDepth = 11,
        MethodGetDepth = 12,
        MethodPutSize = 13,
        MethodGetSize = 14,
        MethodPutSoften = 15,
        MethodGetSoften = 16,
        MethodPutHighlightColor = 17,
        MethodGetHighlightColor = 18,
        MethodPutShadowColor = 19,
        MethodGetShadowColor = 20,
    };
    virtual HRESULT PutStyle(std::int16_t value) = 0;
    virtual std::int16_t GetStyle() = 0;
    virtual HRESULT PutOpacity(double value) = 0;
    virtual double GetOpacity() = 0;
    virtual HRESULT PutDirection(std::int16_t value) = 0;
    virtual std::int16_t GetDirection() = 0;
    virtual HRESULT PutUnit(std::int32_t value) = 0;
    virtual std::int32_t GetUnit() = 0;
    virtual HRESULT PutDepth(double value) = 0;
    virtual double GetDepth() = 0;
    virtual HRESULT PutSize(double value) = 0;
    virtual double GetSize() = 0;
    virtual HRESULT PutSoften(double value) = 0;
    virtual double GetSoften() = 0;
    virtual HRESULT PutHighlightColor(COLORREF value) = 0;
    virtual COLORREF GetHighlightColor() = 0;
    virtual HRESULT PutShadowColor(COLORREF value) = 0;
    virtual COLORREF GetShadowColor() = 0;
};

// --- the effects of one object ------------------------------------------------

class EffectList
{
public:
    const std::vector<ComPtr<IEffect>>& Items() const { return m_Items; }
    // Throws ComError E_INVALIDARG (naming no interface) for an object that
    // is not an effect of this engine.
    void Add(IUnknown* effect);
    void Clear() { m_Items.clear(); }
    // Deep copies of every effect of other.
    void CopyFrom(const EffectList& other);
    // u32 count, then per effect its class id, u32 n and n f64 settings.
    void Write(StoreWriter& out) const;
    // Throws ComError STG_E_INVALIDHEADER for damaged data.
    void Read(StoreReader& in);

private:
    std::vector<ComPtr<IEffect>> m_Items;
};

// The settings of an effect of this engine in their order (empty for other
// objects).
std::vector<double> EffectSettings(IEffect* effect);

// The implementation of IEffects over an object's list.
class EffectOperations
{
public:
    static HRESULT Add(EffectList& list, IUnknown* effect);
    static HRESULT RemoveAll(EffectList& list);
    static std::int32_t GetCount(EffectList& list);
    static ComPtr<IEffect> GetItem(EffectList& list, std::int32_t index);
};

} // namespace mzrImage
