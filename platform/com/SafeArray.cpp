/*
 * Keeps the elements of a multi-dimensional array in one flat vector, picked by element type:
 * strings, VARIANTs, interface pointers or raw bytes. The constructor checks type and bounds and
 * then lets Resize fill that vector; element access turns indices into a position in it through
 * PositionOf. A lock count guards the storage: Redim and Destroy refuse to work while it is above
 * zero, so a pointer from AccessData survives them until it is given back.
 */
#include "platform/com/SafeArray.h"

#include "platform/com/Variant.h"

#include <cstring>

namespace {

constexpr std::uint64_t kMaxBytes = 0x7FFFFFFF;

} // namespace

// These members are defined here because the header only declares Variant, and handling a vector
// of it needs the complete type.
SafeArray::SafeArray() = default;
SafeArray::~SafeArray() = default;
SafeArray::SafeArray(SafeArray&& other) noexcept = default;
SafeArray& SafeArray::operator=(SafeArray&& other) noexcept = default;

SafeArray::SafeArray(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds)
{
    const std::uint64_t size = VarTypeElementSize(vt);
    if (size == 0)
        throw ComError(DISP_E_BADVARTYPE);
    if (bounds.empty() || bounds.size() > 0xFFFF)
        throw ComError(E_INVALIDARG);
    std::uint64_t count = 1;
    for (const auto& b : bounds) {
        // Checking after each dimension keeps the 64-bit product from overflowing, since the part
        // already accepted is at most kMaxBytes. A dimension of 0 elements is allowed and makes
        // the array empty.
        count *= b.cElements;
        if (count * size > kMaxBytes) // also stops the product growing further
            throw ComError(E_OUTOFMEMORY);
    }
    m_vt = vt;
    m_Bounds = std::move(bounds);
    Resize(std::size_t(count));
}

SafeArray SafeArray::Vector(VARTYPE vt, LONG lowerBound, ULONG count)
{
    return SafeArray(vt, {SAFEARRAYBOUND{count, lowerBound}});
}

// The lock count is left out on purpose of the list, so a copy starts with 0 locks.
SafeArray::SafeArray(const SafeArray& other)
    : m_vt(other.m_vt), m_Bounds(other.m_Bounds), m_Count(other.m_Count), m_Bytes(other.m_Bytes),
      m_Bstrs(other.m_Bstrs), m_Variants(other.m_Variants), m_Unknowns(other.m_Unknowns)
{
}

SafeArray& SafeArray::operator=(const SafeArray& other)
{
    // The copy is complete before anything is moved in, so if copying throws, this array keeps its
    // contents.
    if (this != &other)
        *this = SafeArray(other);
    return *this;
}

void SafeArray::Resize(std::size_t count)
{
    // Only the vector that belongs to m_vt grows or shrinks; the others stay empty. New entries
    // are value-initialised, which gives zero bytes for numbers.
    m_Count = count;
    switch (m_vt) {
    case VT_BSTR:
        m_Bstrs.resize(count);
        break;
    case VT_VARIANT:
        m_Variants.resize(count);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        m_Unknowns.resize(count);
        break;
    default:
        m_Bytes.resize(count * VarTypeElementSize(m_vt));
        break;
    }
}

// Differs from GetElemsize, which reports the platform's sizes; the 2 GiB limit is reckoned with
// those, not with the sizes here.
std::size_t SafeArray::MemoryPerElement(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return sizeof(Bstr);
    case VT_VARIANT:
        return sizeof(Variant);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(ComPtr<IUnknown>);
    default:
        return VarTypeElementSize(vt);
    }
}

ULONG SafeArray::GetElemsize() const
{
    return VarTypeElementSize(m_vt);
}

HRESULT SafeArray::GetLBound(UINT nDim, LONG* bound) const
{
    if (nDim < 1 || nDim > GetDim())
        return DISP_E_BADINDEX;
    *bound = m_Bounds[nDim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArray::GetUBound(UINT nDim, LONG* bound) const
{
    if (nDim < 1 || nDim > GetDim())
        return DISP_E_BADINDEX;
    // The sum is formed in 64 bits. Lower bound 1 with 3 elements gives 3; a dimension without
    // elements gives one less than its lower bound.
    const auto& b = m_Bounds[nDim - 1];
    *bound = LONG(std::int64_t(b.lLbound) + std::int64_t(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArray::PositionOf(const std::vector<LONG>& indices, std::size_t* position) const
{
    if (indices.size() != m_Bounds.size() || m_Bounds.empty())
        return DISP_E_BADINDEX;
    std::size_t pos = 0;
    std::size_t stride = 1;
    // The stride is the product of the dimensions already passed, so the first index moves by 1.
    // With bounds of 2 and 3 elements starting at 1, indices (2, 3) have offsets 1 and 2 and give
    // 1 + 2 * 2 = 5.
    for (std::size_t d = 0; d < m_Bounds.size(); ++d) {
        const std::int64_t offset = std::int64_t(indices[d]) - m_Bounds[d].lLbound;
        if (offset < 0 || offset >= std::int64_t(m_Bounds[d].cElements))
            return DISP_E_BADINDEX;
        pos += std::size_t(offset) * stride;
        stride *= m_Bounds[d].cElements;
    }
    *position = pos;
    return S_OK;
}

Variant& SafeArray::VariantAt(std::size_t position)
{
    return m_Variants.at(position);
}

const Variant& SafeArray::VariantAt(std::size_t position) const
{
    return m_Variants.at(position);
}

HRESULT SafeArray::GetElement(const std::vector<LONG>& indices, void* pv) const
{
    std::size_t pos;
    // PositionOf runs only when pv is given, and pos is read only after it succeeded.
    if (HRESULT hr = pv ? PositionOf(indices, &pos) : E_INVALIDARG; FAILED(hr))
        return hr;
    // For the object types pv must point to a live object of the matching class, because it is
    // assigned to and not constructed.
    switch (m_vt) {
    case VT_BSTR:
        *static_cast<Bstr*>(pv) = m_Bstrs[pos];
        return S_OK;
    case VT_VARIANT:
        return static_cast<Variant*>(pv)->Copy(m_Variants[pos]);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        *static_cast<ComPtr<IUnknown>*>(pv) = m_Unknowns[pos];
        return S_OK;
    default: {
        const std::size_t size = GetElemsize();
        // A byte copy asks no alignment of pv, but it needs room for GetElemsize bytes.
        std::memcpy(pv, m_Bytes.data() + pos * size, size);
        return S_OK;
    }
    }
}

HRESULT SafeArray::PutElement(const std::vector<LONG>& indices, const void* pv)
{
    std::size_t pos;
    if (HRESULT hr = pv ? PositionOf(indices, &pos) : E_INVALIDARG; FAILED(hr))
        return hr;
    switch (m_vt) {
    case VT_BSTR:
        m_Bstrs[pos] = *static_cast<const Bstr*>(pv);
        return S_OK;
    case VT_VARIANT:
        // Copying a VARIANT can fail, so its result is passed on.
        return m_Variants[pos].Copy(*static_cast<const Variant*>(pv));
    case VT_UNKNOWN:
    case VT_DISPATCH:
        m_Unknowns[pos] = *static_cast<const ComPtr<IUnknown>*>(pv);
        return S_OK;
    default: {
        const std::size_t size = GetElemsize();
        std::memcpy(m_Bytes.data() + pos * size, pv, size);
        return S_OK;
    }
    }
}

HRESULT SafeArray::Lock()
{
    if (m_Locks == 0xFFFF) // the platform's lock counter is 16 bits
        return E_UNEXPECTED;
    ++m_Locks;
    return S_OK;
}

HRESULT SafeArray::Unlock()
{
    if (m_Locks == 0)
        return E_UNEXPECTED;
    --m_Locks;
    return S_OK;
}

HRESULT SafeArray::AccessData(void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    // The lock is taken before the pointer is given out, and each successful call needs its own
    // UnaccessData. For an array without elements the pointer may be null.
    if (HRESULT hr = Lock(); FAILED(hr))
        return hr;
    switch (m_vt) {
    case VT_BSTR:
        *ppv = m_Bstrs.data();
        break;
    case VT_VARIANT:
        *ppv = m_Variants.data();
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        *ppv = m_Unknowns.data();
        break;
    default:
        *ppv = m_Bytes.data();
        break;
    }
    return S_OK;
}

HRESULT SafeArray::Redim(const SAFEARRAYBOUND& last)
{
    if (m_Locks)
        return DISP_E_ARRAYISLOCKED;
    if (m_Bounds.empty())
        return E_INVALIDARG;
    // The other dimensions passed the constructor's limit, so their product with a new last one
    // still fits 64 bits.
    std::uint64_t count = last.cElements;
    for (std::size_t d = 0; d + 1 < m_Bounds.size(); ++d)
        count *= m_Bounds[d].cElements;
    if (count * GetElemsize() > kMaxBytes)
        return E_OUTOFMEMORY;
    // The last dimension varies slowest, so resizing only adds or cuts at the end of the storage.
    // Going from 2 x 3 to 2 x 5 adds positions 6 to 9, and positions 0 to 5 keep their elements.
    m_Bounds.back() = last;
    Resize(std::size_t(count));
    return S_OK;
}

HRESULT SafeArray::Destroy()
{
    if (m_Locks)
        return DISP_E_ARRAYISLOCKED;
    *this = SafeArray();
    return S_OK;
}
