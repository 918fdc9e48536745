#pragma once
// The platform's self-describing value: a type code and the value of that
// type. Copies are deep (strings and arrays copied, interfaces referenced
// again); by-reference values point to a value owned elsewhere and copy the
// pointer only.
#include "platform/com/Bstr.h"
#include "platform/com/Currency.h"
#include "platform/com/OleDate.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/VarType.h"

#include <cstdint>
#include <memory>
#include <string_view>

// The interface id that tells a dispatch object; VT_DISPATCH values hold such
// an object through its IUnknown.
constexpr IID IID_IDispatch = Guid("00020400-0000-0000-C000-000000000046");

class Variant
{
public:
    Variant() noexcept = default; // VT_EMPTY
    explicit Variant(std::int32_t value) { *this = FromI4(value); }
    explicit Variant(double value) { *this = FromR8(value); }
    explicit Variant(bool value) { *this = FromBool(value); }
    explicit Variant(Bstr value) { *this = FromBstr(std::move(value)); }
    // VT_BSTR from UTF-8 (without this a literal would pick the bool form).
    explicit Variant(const char* utf8) { *this = FromString(utf8); }
    explicit Variant(SafeArray value) { *this = FromArray(std::move(value)); }

    static Variant Null();
    static Variant FromI1(std::int8_t v) { return Number(VT_I1, v); }
    static Variant FromUI1(std::uint8_t v) { return Number(VT_UI1, v); }
    static Variant FromI2(std::int16_t v) { return Number(VT_I2, v); }
    static Variant FromUI2(std::uint16_t v) { return Number(VT_UI2, v); }
    static Variant FromI4(std::int32_t v) { return Number(VT_I4, v); }
    static Variant FromUI4(std::uint32_t v) { return Number(VT_UI4, v); }
    static Variant FromI8(std::int64_t v) { return Number(VT_I8, v); }
    static Variant FromUI8(std::uint64_t v) { return Number(VT_UI8, v); }
    static Variant FromInt(std::int32_t v) { return Number(VT_INT, v); }
    static Variant FromUInt(std::uint32_t v) { return Number(VT_UINT, v); }
    static Variant FromR4(float v) { return Number(VT_R4, v); }
    static Variant FromR8(double v) { return Number(VT_R8, v); }
    static Variant FromCy(CY v) { return Number(VT_CY, v.int64); }
    static Variant FromDate(DATE v) { return Number(VT_DATE, v); }
    static Variant FromBool(bool v) { return Number(VT_BOOL, v ? VARIANT_TRUE : VARIANT_FALSE); }
    static Variant FromError(SCODE v) { return Number(VT_ERROR, v); }
    static Variant FromDecimal(const DECIMAL& v);
    static Variant FromBstr(Bstr v);
    // A VT_BSTR from UTF-8 text.
    static Variant FromString(std::string_view utf8) { return FromBstr(Bstr::FromUtf8(utf8)); }
    static Variant FromUnknown(ComPtr<IUnknown> v);
    static Variant FromDispatch(ComPtr<IUnknown> v);
    // VT_ARRAY | the array's element type.
    static Variant FromArray(SafeArray v);
    // A number type's value from its raw little-endian bytes (as many as the
    // type's size); for readers of stored values.
    static Variant FromRawNumber(VARTYPE vt, const void* bytes);

    // VT_VARIANT | VT_BYREF.
    static Variant ByRef(Variant* target);
    // VT_ARRAY | element type | VT_BYREF.
    static Variant ByRef(SafeArray* target);
    // VT_BYREF | vt for a base type other than VT_VARIANT: target points to
    // the number itself for number types (a VARIANT_BOOL for VT_BOOL), else
    // to a Bstr, a ComPtr<IUnknown> or a DECIMAL.
    static Variant ByRef(VARTYPE vt, void* target);

    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    // VariantClear: back to VT_EMPTY; DISP_E_ARRAYISLOCKED (value kept) when
    // it holds a locked array.
    HRESULT Clear();
    // VariantCopy: clears this, then copies src deeply (by-reference values
    // copy the reference).
    HRESULT Copy(const Variant& src);
    // VariantCopyInd: as Copy, but a by-reference value is copied as the value
    // it refers to. E_INVALIDARG for a reference to a by-reference VARIANT.
    HRESULT CopyInd(const Variant& src);

    VARTYPE vt() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    bool IsNull() const { return m_vt == VT_NULL; }

    // The value; read as the named type, like the platform's union members.
    std::int8_t cVal() const { return Get<std::int8_t>(); }
    std::uint8_t bVal() const { return Get<std::uint8_t>(); }
    std::int16_t iVal() const { return Get<std::int16_t>(); }
    std::uint16_t uiVal() const { return Get<std::uint16_t>(); }
    std::int32_t lVal() const { return Get<std::int32_t>(); }
    std::uint32_t ulVal() const { return Get<std::uint32_t>(); }
    std::int64_t llVal() const { return Get<std::int64_t>(); }
    std::uint64_t ullVal() const { return Get<std::uint64_t>(); }
    std::int32_t intVal() const { return Get<std::int32_t>(); }
    std::uint32_t uintVal() const { return Get<std::uint32_t>(); }
    float fltVal() const { return Get<float>(); }
    double dblVal() const { return Get<double>(); }
    CY cyVal() const { return CY{Get<std::int64_t>()}; }
    DATE date() const { return Get<double>(); }
    VARIANT_BOOL boolVal() const { return Get<VARIANT_BOOL>(); }
    SCODE scode() const { return Get<SCODE>(); }
    const DECIMAL& decVal() const { return m_Decimal; }
    const Bstr& bstrVal() const { return m_Bstr; }
    const ComPtr<IUnknown>& punkVal() const { return m_Unknown; }
    const ComPtr<IUnknown>& pdispVal() const { return m_Unknown; }
    // The owned array of a VT_ARRAY value (not by reference); null otherwise.
    SafeArray* parray() { return m_Array.get(); }
    const SafeArray* parray() const { return m_Array.get(); }
    // The target of a by-reference value.
    void* byref() const { return m_Ref; }
    Variant* pvarVal() const { return static_cast<Variant*>(m_Ref); }
    SafeArray* pparray() const { return static_cast<SafeArray*>(m_Ref); }
    // The array of a VT_ARRAY value, owned or by reference; null otherwise.
    const SafeArray* Array() const;
    SafeArray* Array();
    // A number value's raw little-endian bytes (VarTypeElementSize of vt;
    // the 16 bytes of the platform's layout for VT_DECIMAL).
    const void* RawNumber() const
    {
        return m_vt == VT_DECIMAL ? static_cast<const void*>(&m_Decimal) : &m_Bits;
    }

private:
    VARTYPE m_vt = VT_EMPTY;
    std::uint64_t m_Bits = 0; // numbers, as their little-endian bytes
    DECIMAL m_Decimal;
    Bstr m_Bstr;
    ComPtr<IUnknown> m_Unknown;
    std::unique_ptr<SafeArray> m_Array;
    void* m_Ref = nullptr;

    template <class T>
    static Variant Number(VARTYPE vt, T value)
    {
        Variant v;
        v.m_vt = vt;
        static_assert(sizeof(T) <= sizeof(m_Bits));
        __builtin_memcpy(&v.m_Bits, &value, sizeof(T));
        return v;
    }
    template <class T>
    T Get() const
    {
        T value;
        __builtin_memcpy(&value, &m_Bits, sizeof(T));
        return value;
    }
};

// The platform's functions, over Variant.
inline void VariantInit(Variant& v)
{
    v = Variant();
}
inline HRESULT VariantClear(Variant& v)
{
    return v.Clear();
}
inline HRESULT VariantCopy(Variant& dest, const Variant& src)
{
    return dest.Copy(src);
}
inline HRESULT VariantCopyInd(Variant& dest, const Variant& src)
{
    return dest.CopyInd(src);
}
