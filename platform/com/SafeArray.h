#pragma once
// The platform's multi-dimensional array of one element type. Dimensions are
// numbered from 1, dimension 1 being the leftmost index; elements lie in
// storage order with the first dimension varying fastest, which is the order
// in which stored files carry them.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/VarType.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Variant;

struct SAFEARRAYBOUND
{
    ULONG cElements = 0;
    LONG lLbound = 0;

    friend bool operator==(const SAFEARRAYBOUND&, const SAFEARRAYBOUND&) = default;
};

class SafeArray
{
public:
    // No dimensions and no elements: what Destroy leaves.
    SafeArray();
    // An array of zeroed numbers, null strings, empty VARIANTs or null
    // pointers; bounds[0] is dimension 1. Throws ComError DISP_E_BADVARTYPE for
    // an element type that arrays cannot hold, E_INVALIDARG for no dimension or
    // more than 65535, E_OUTOFMEMORY when the elements would take more than
    // 2 GiB at the platform's element sizes.
    SafeArray(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds);
    // One dimension.
    static SafeArray Vector(VARTYPE vt, LONG lowerBound, ULONG count);

    // Copies are deep (strings, VARIANTs copied; interfaces referenced again)
    // and unlocked.
    SafeArray(const SafeArray& other);
    SafeArray& operator=(const SafeArray& other);
    SafeArray(SafeArray&& other) noexcept;
    SafeArray& operator=(SafeArray&& other) noexcept;
    ~SafeArray();

    VARTYPE VarType() const { return m_vt; }
    UINT GetDim() const { return UINT(m_Bounds.size()); }
    // Bytes of one element at the platform's sizes (see VarTypeElementSize).
    ULONG GetElemsize() const;
    // Bytes of memory one element of an array of vt takes here: the string,
    // VARIANT or pointer object for those types, the raw bytes for numbers.
    static std::size_t MemoryPerElement(VARTYPE vt);
    // Dimension 1 first.
    const std::vector<SAFEARRAYBOUND>& Bounds() const { return m_Bounds; }
    // nDim counts from 1; DISP_E_BADINDEX for a dimension the array lacks.
    HRESULT GetLBound(UINT nDim, LONG* bound) const;
    HRESULT GetUBound(UINT nDim, LONG* bound) const;
    std::size_t ElementCount() const { return m_Count; }

    // The storage position of the element at indices (dimension 1 first);
    // DISP_E_BADINDEX for a wrong count of indices or one out of bounds.
    HRESULT PositionOf(const std::vector<LONG>& indices, std::size_t* position) const;

    // Copies one element out or in. pv points to the element's raw bytes for
    // number types, else to a Bstr, a Variant or a ComPtr<IUnknown>.
    HRESULT GetElement(const std::vector<LONG>& indices, void* pv) const;
    HRESULT PutElement(const std::vector<LONG>& indices, const void* pv);

    // Elements by storage position. Data holds the raw little-endian bytes of
    // number elements (empty for the other element types).
    std::span<std::uint8_t> Data() { return m_Bytes; }
    std::span<const std::uint8_t> Data() const { return m_Bytes; }
    Bstr& BstrAt(std::size_t position) { return m_Bstrs.at(position); }
    const Bstr& BstrAt(std::size_t position) const { return m_Bstrs.at(position); }
    Variant& VariantAt(std::size_t position);
    const Variant& VariantAt(std::size_t position) const;
    ComPtr<IUnknown>& UnknownAt(std::size_t position) { return m_Unknowns.at(position); }
    const ComPtr<IUnknown>& UnknownAt(std::size_t position) const
    {
        return m_Unknowns.at(position);
    }

    // While locked, the array can be neither destroyed nor resized.
    HRESULT Lock();
    // E_UNEXPECTED when it is not locked.
    HRESULT Unlock();
    ULONG LockCount() const { return m_Locks; }
    // Locks the array and gives its first element (raw bytes for numbers, else
    // the first Bstr, Variant or ComPtr<IUnknown>); UnaccessData unlocks.
    HRESULT AccessData(void** ppv);
    HRESULT UnaccessData() { return Unlock(); }

    // Changes the last dimension (the slowest varying), keeping the elements
    // that remain and adding zeroed ones. DISP_E_ARRAYISLOCKED while locked,
    // E_INVALIDARG for an array without dimensions.
    HRESULT Redim(const SAFEARRAYBOUND& last);
    // Frees elements and dimensions; DISP_E_ARRAYISLOCKED while locked.
    HRESULT Destroy();

private:
    VARTYPE m_vt = VT_EMPTY;
    std::vector<SAFEARRAYBOUND> m_Bounds;
    std::size_t m_Count = 0;
    ULONG m_Locks = 0;
    std::vector<std::uint8_t> m_Bytes;
    std::vector<Bstr> m_Bstrs;
    std::vector<Variant> m_Variants;
    std::vector<ComPtr<IUnknown>> m_Unknowns;

    void Resize(std::size_t count);
};
