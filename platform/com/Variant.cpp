/*
 * Builds, copies and clears values made of a type code and one storage member per family: raw
 * bits, decimal, string, interface, owned array or borrowed pointer. The factories set the code
 * together with the member it selects, and the readers trust that pairing. Assignment by copy goes
 * through the move assignment, and Clear, Copy and CopyInd add result codes and the check for a
 * locked array.
 */
#include "platform/com/Variant.h"

#include <cstring>

Variant Variant::Null()
{
    Variant v;
    v.m_vt = VT_NULL;
    return v;
}

Variant Variant::FromDecimal(const DECIMAL& value)
{
    Variant v;
    v.m_vt = VT_DECIMAL;
    v.m_Decimal = value;
    return v;
}

Variant Variant::FromBstr(Bstr value)
{
    Variant v;
    v.m_vt = VT_BSTR;
    v.m_Bstr = std::move(value);
    return v;
}

Variant Variant::FromUnknown(ComPtr<IUnknown> value)
{
    Variant v;
    v.m_vt = VT_UNKNOWN;
    v.m_Unknown = std::move(value);
    return v;
}

Variant Variant::FromDispatch(ComPtr<IUnknown> value)
{
    Variant v;
    v.m_vt = VT_DISPATCH;
    v.m_Unknown = std::move(value);
    return v;
}

Variant Variant::FromArray(SafeArray value)
{
    Variant v;
    // The element type must be read before the array is moved away on the next line.
    v.m_vt = VARTYPE(VT_ARRAY | value.VarType());
    v.m_Array = std::make_unique<SafeArray>(std::move(value));
    return v;
}

Variant Variant::FromRawNumber(VARTYPE vt, const void* bytes)
{
    if (!IsNumberVarType(vt))
        throw ComError(DISP_E_BADVARTYPE);
    Variant v;
    v.m_vt = vt;
    if (vt == VT_DECIMAL)
        std::memcpy(&v.m_Decimal, bytes, sizeof v.m_Decimal);
    else
        std::memcpy(&v.m_Bits, bytes, VarTypeElementSize(vt));
    return v;
}

Variant Variant::ByRef(Variant* target)
{
    return ByRef(VT_VARIANT, target);
}

Variant Variant::ByRef(SafeArray* target)
{
    Variant v;
    v.m_vt = VARTYPE(VT_ARRAY | VT_BYREF | target->VarType());
    v.m_Ref = target;
    return v;
}

Variant Variant::ByRef(VARTYPE vt, void* target)
{
    // Size 0 also refuses VT_EMPTY, VT_NULL and codes that carry the array or by-reference flag.
    if (VarTypeElementSize(vt) == 0)
        throw ComError(DISP_E_BADVARTYPE);
    Variant v;
    v.m_vt = VARTYPE(VT_BYREF | vt);
    v.m_Ref = target;
    return v;
}

Variant::Variant(const Variant& other)
    : m_vt(other.m_vt), m_Bits(other.m_Bits), m_Decimal(other.m_Decimal), m_Bstr(other.m_Bstr),
      m_Unknown(other.m_Unknown),
      m_Array(other.m_Array ? std::make_unique<SafeArray>(*other.m_Array) : nullptr),
      m_Ref(other.m_Ref)
{
}

Variant& Variant::operator=(const Variant& other)
{
    // The deep copy is finished before this value changes, so an exception while copying leaves it
    // as it was.
    if (this != &other)
        *this = Variant(other);
    return *this;
}

Variant::Variant(Variant&& other) noexcept
    : m_vt(std::exchange(other.m_vt, VARTYPE(VT_EMPTY))), m_Bits(std::exchange(other.m_Bits, 0)),
      m_Decimal(std::exchange(other.m_Decimal, DECIMAL{})), m_Bstr(std::move(other.m_Bstr)),
      m_Unknown(std::move(other.m_Unknown)), m_Array(std::move(other.m_Array)),
      m_Ref(std::exchange(other.m_Ref, nullptr))
{
    // Leaves the source a plain VT_EMPTY value with no string behind.
    other.m_Bstr = Bstr();
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        m_vt = std::exchange(other.m_vt, VARTYPE(VT_EMPTY));
        m_Bits = std::exchange(other.m_Bits, 0);
        m_Decimal = std::exchange(other.m_Decimal, DECIMAL{});
        m_Bstr = std::exchange(other.m_Bstr, Bstr());
        m_Unknown = std::move(other.m_Unknown);
        m_Array = std::move(other.m_Array);
        m_Ref = std::exchange(other.m_Ref, nullptr);
    }
    return *this;
}

Variant::~Variant() = default;

HRESULT Variant::Clear()
{
    // Someone may still hold a pointer into the elements of a locked array, so it must not be
    // freed. Only an owned array is checked; a by-reference value just forgets its pointer.
    if (m_Array && m_Array->LockCount())
        return DISP_E_ARRAYISLOCKED;
    *this = Variant();
    return S_OK;
}

HRESULT Variant::Copy(const Variant& src)
{
    // Without this test, copying a value to itself would clear it first and lose it.
    if (this == &src)
        return S_OK;
    if (HRESULT hr = Clear(); FAILED(hr))
        return hr;
    *this = src;
    return S_OK;
}

const SafeArray* Variant::Array() const
{
    if (!(m_vt & VT_ARRAY))
        return nullptr;
    return (m_vt & VT_BYREF) ? pparray() : m_Array.get();
}

SafeArray* Variant::Array()
{
    return const_cast<SafeArray*>(std::as_const(*this).Array());
}

HRESULT Variant::CopyInd(const Variant& src)
{
    if (!(src.m_vt & VT_BYREF))
        return Copy(src);
    if (!src.m_Ref)
        return E_INVALIDARG;
    const VARTYPE base = VARTYPE(src.m_vt & ~VT_BYREF);
    // The result is built aside and this value cleared last, so src may be this value or refer to
    // it, and a failure leaves it unchanged.
    Variant value;
    if (base & VT_ARRAY) {
        value = FromArray(*src.pparray());
    } else if (base == VT_VARIANT) {
        if (src.pvarVal()->m_vt & VT_BYREF)
            return E_INVALIDARG;
        value = *src.pvarVal();
    } else if (base == VT_BSTR) {
        value = FromBstr(*static_cast<const Bstr*>(src.m_Ref));
    } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
        value = FromUnknown(*static_cast<const ComPtr<IUnknown>*>(src.m_Ref));
        // FromUnknown has set VT_UNKNOWN; this restores VT_DISPATCH where the reference had it.
        value.m_vt = base;
    } else {
        value = FromRawNumber(base, src.m_Ref);
    }
    if (HRESULT hr = Clear(); FAILED(hr))
        return hr;
    *this = std::move(value);
    return S_OK;
}
