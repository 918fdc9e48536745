// Fills and barcodes.
#include "engine/DesignKinds.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <cmath>

namespace mzrImage {

namespace {

// The negated test also refuses NaN, for which both comparisons are false; `opacity < 0 || opacity
// > 1` would let it through. The error names GUID_NULL, which GuardEngineErrors replaces with the
// interface of the operation that ran the check.
void CheckOpacity(double opacity)
{
    if (!(opacity >= 0 && opacity <= 1))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The opacity lies between 0 and 1");
}

void CheckFillType(std::int32_t type)
{
    if (type != IFill::Solid && type != IFill::Gradient)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The fill type is 0 or 1");
}

// Any finite number of turns passes and is kept unreduced: 2.5 stays 2.5 and -0.25 stays negative.
void CheckAngle(double turns)
{
    if (!std::isfinite(turns))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The angle is a finite number");
}

// Both ends are allowed: 0 is refused, while 1 and MaxCharsPerInch pass.
void CheckCharsPerInch(std::int32_t cpi)
{
    if (cpi < 1 || cpi > IBarcode::MaxCharsPerInch)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Characters per inch lie between 1 and 32767");
}

// The setters and ReadKindData go through the same checks, so the opacity stays within 0 to 1, the
// type is Solid or Gradient and the angle is finite. The getters rely on that and check nothing.
class FillObject : public DesignObjectBase<IFill>
{
public:
    CLSID ClassId() const override { return CLSID_Fill; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<FillObject> copy(new FillObject);
        // The shared state comes from the base; the fill's own fields are copied one by one. A new
        // field has to be added here, in WriteKindData and in ReadKindData, or clones or stored
        // fills lose it.
        copy->CopySharedState(*this);
        copy->m_Opacity = m_Opacity;
        copy->m_Type = m_Type;
        copy->m_Angle = m_Angle;
        copy->m_From = m_From;
        copy->m_To = m_To;
        return ComPtr<IImage>(copy.get());
    }
    // f64 opacity, i32 type, f64 angle, u32 from and to colours.
    void WriteKindData(StoreWriter& out) const override
    {
        // Order and widths are the stored layout, and ReadKindData must mirror them. Widening a
        // float to 64 bits is exact, so narrowing it again on reading gives back the same value.
        out.F64(m_Opacity);
        out.I32(m_Type);
        out.F64(m_Angle);
        out.U32(m_From);
        out.U32(m_To);
    }
    void ReadKindData(StoreReader& in) override
    {
        // Values go into locals first, and the members are set after the checks, so an exception
        // on the way leaves the fill as it was. The opacity is checked after narrowing: a stored
        // 1.00000001 becomes 1.0f and passes.
        const float opacity = float(in.F64());
        const std::int32_t type = in.I32();
        const float angle = float(in.F64());
        // Declarators are initialised from left to right, so `from` is read before `to`, as
        // WriteKindData wrote them.
        const COLORREF from = in.U32(), to = in.U32();
        try {
            CheckOpacity(opacity);
            CheckFillType(type);
            CheckAngle(angle);
        } catch (const ComError& e) {
            // A bad value here comes from the stored data and not from a caller, so the argument
            // error is reported as damage, with its text kept.
            StoreReader::Damaged(e.what());
        }
        m_Opacity = opacity;
        m_Type = type;
        m_Angle = angle;
        m_From = from;
        m_To = to;
    }

    HRESULT PutOpacity(float opacity) override
    {
        return EngineCall(IFill::iid, MethodPutOpacity, [&] {
            // The check throws before the assignment, so a refused value leaves the old opacity in
            // place. PutType and PutAngle work the same way.
            CheckOpacity(opacity);
            m_Opacity = opacity;
            return S_OK;
        });
    }
    float GetOpacity() override
    {
        return EngineValue(IFill::iid, MethodGetOpacity, [&] { return m_Opacity; });
    }
    HRESULT PutType(std::int32_t type) override
    {
        return EngineCall(IFill::iid, MethodPutType, [&] {
            CheckFillType(type);
            m_Type = type;
            return S_OK;
        });
    }
    std::int32_t GetType() override
    {
        return EngineValue(IFill::iid, MethodGetType, [&] { return m_Type; });
    }
    HRESULT PutAngle(float turns) override
    {
        return EngineCall(IFill::iid, MethodPutAngle, [&] {
            CheckAngle(turns);
            m_Angle = turns;
            return S_OK;
        });
    }
    float GetAngle() override
    {
        return EngineValue(IFill::iid, MethodGetAngle, [&] { return m_Angle; });
    }
    HRESULT PutColors(COLORREF from, COLORREF to) override
    {
        // Both colours change in one call, and any 32-bit value is taken.
        return EngineCall(IFill::iid, MethodPutColors, [&] {
            m_From = from;
            m_To = to;
            return S_OK;
        });
    }
    COLORREF GetFromColor() override
    {
        return EngineValue(IFill::iid, MethodGetFromColor, [&] { return m_From; });
    }
    COLORREF GetToColor() override
    {
        return EngineValue(IFill::iid, MethodGetToColor, [&] { return m_To; });
    }

private:
    // A new fill is opaque and solid, with white as its first colour and black as its second;
    // these values satisfy the checks above.
    float m_Opacity = 1.0f;
    std::int32_t m_Type = Solid;
    float m_Angle = 0;
    COLORREF m_From = 0xFFFFFF;
    COLORREF m_To = 0;
};

// Only the characters per inch are range-checked. Text, symbology and colour are kept as given,
// both from the setters and from the store, so GetSymbology may answer any 32-bit number.
class BarcodeObject : public DesignObjectBase<IBarcode>
{
public:
    CLSID ClassId() const override { return CLSID_Barcode; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<BarcodeObject> copy(new BarcodeObject);
        copy->CopySharedState(*this);
        copy->m_Text = m_Text;
        copy->m_Symbology = m_Symbology;
        copy->m_Cpi = m_Cpi;
        copy->m_Color = m_Color;
        return ComPtr<IImage>(copy.get());
    }
    // The text, i32 symbology, i32 characters per inch, u32 bar colour.
    void WriteKindData(StoreWriter& out) const override
    {
        out.String(m_Text);
        out.I32(m_Symbology);
        out.I32(m_Cpi);
        out.U32(m_Color);
    }
    void ReadKindData(StoreReader& in) override
    {
        Bstr text = in.String();
        // The symbology is read before the characters per inch; swapping the two declarators would
        // exchange the stored values.
        const std::int32_t symbology = in.I32(), cpi = in.I32();
        const COLORREF color = in.U32();
        try {
            CheckCharsPerInch(cpi);
        } catch (const ComError& e) {
            StoreReader::Damaged(e.what());
        }
        // The members change only once the check is past; the text is moved, since the local is
        // not needed again.
        m_Text = std::move(text);
        m_Symbology = symbology;
        m_Cpi = cpi;
        m_Color = color;
    }

    HRESULT PutText(const Bstr& text) override
    {
        return EngineCall(IBarcode::iid, MethodPutText, [&] {
            m_Text = text;
            return S_OK;
        });
    }
    Bstr GetText() override
    {
        return EngineValue(IBarcode::iid, MethodGetText, [&] { return m_Text; });
    }
    HRESULT PutSymbology(std::int32_t symbology) override
    {
        return EngineCall(IBarcode::iid, MethodPutSymbology, [&] {
            m_Symbology = symbology;
            return S_OK;
        });
    }
    std::int32_t GetSymbology() override
    {
        return EngineValue(IBarcode::iid, MethodGetSymbology, [&] { return m_Symbology; });
    }
    HRESULT PutCharsPerInch(std::int32_t cpi) override
    {
        return EngineCall(IBarcode::iid, MethodPutCharsPerInch, [&] {
            CheckCharsPerInch(cpi);
            m_Cpi = cpi;
            return S_OK;
        });
    }
    std::int32_t GetCharsPerInch() override
    {
        return EngineValue(IBarcode::iid, MethodGetCharsPerInch, [&] { return m_Cpi; });
    }
    HRESULT PutBarColor(COLORREF color) override
    {
        return EngineCall(IBarcode::iid, MethodPutBarColor, [&] {
            m_Color = color;
            return S_OK;
        });
    }
    COLORREF GetBarColor() override
    {
        return EngineValue(IBarcode::iid, MethodGetBarColor, [&] { return m_Color; });
    }

private:
    Bstr m_Text{std::u16string()};
    std::int32_t m_Symbology = Code39;
    std::int32_t m_Cpi = 10;
    COLORREF m_Color = 0;
};

} // namespace

// FillObject lives in the unnamed namespace, so other files reach it through this entry and the
// IFill interface.
ClassInfo FillClass()
{
    return DesignKindClass<FillObject, IFill>(CLSID_Fill, "mzrImage.Fill.1", "Fill");
}

ClassInfo BarcodeClass()
{
    return DesignKindClass<BarcodeObject, IBarcode>(CLSID_Barcode, "mzrImage.Barcode.1", "Barcode");
}

} // namespace mzrImage
