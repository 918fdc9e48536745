#include "ArchiveVariant.h"

#include "ArchiveValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using mzr::TArchiveException;

// Bytes of a VARIANT payload for the plain number types that can be stored.
std::uint32_t StoredNumberSize(VARTYPE vt)
{
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY: // low 32 bits, then high 32 bits: the int64 as it lies
        return 8;
    default:
        return 0;
    }
}

[[noreturn]] void ThrowKind(std::int32_t kind)
{
    throw TArchiveException(kind);
}

} // namespace

bool IsStoredArrayElementType(VARTYPE vt)
{
    return (vt >= VT_I2 && vt <= VT_DATE) || vt == VT_ERROR || vt == VT_BOOL ||
           (vt >= VT_I1 && vt <= VT_UI4);
}

mzr::Archive& WriteSafeArray(mzr::Archive& ar, const SafeArray& array)
{
    const VARTYPE vt = array.VarType();
    ar.WriteValue(std::uint16_t(vt));
    ar.WriteValue(std::uint32_t(array.GetDim()));
    for (UINT dim = 1; dim <= array.GetDim(); ++dim) {
        LONG lower = 0, upper = 0;
        if (FAILED(array.GetLBound(dim, &lower)) || FAILED(array.GetUBound(dim, &upper)))
            ThrowKind(TArchiveException::Unknown);
        ar.WriteValue(std::int32_t(lower));
        ar.WriteValue(std::uint32_t(std::int64_t(upper) - lower + 1));
    }
    if (IsStoredArrayElementType(vt)) {
        const auto data = array.Data();
        if (data.size() != std::uint64_t(array.ElementCount()) * array.GetElemsize() ||
            data.size() > 0xFFFFFFFFu)
            ThrowKind(TArchiveException::Unknown);
        if (!data.empty())
            ar.Write(data.data(), std::uint32_t(data.size()));
    }
    return ar;
}

SafeArray ReadSafeArray(mzr::Archive& ar)
{
    const VARTYPE vt = ar.ReadArchiveWord();
    const auto dims = std::uint32_t(ar.ReadInt32());
    if (dims == 0 || dims > 0xFFFF)
        ThrowKind(TArchiveException::Unknown);
    std::vector<SAFEARRAYBOUND> bounds;
    std::uint64_t count = 1;
    for (std::uint32_t i = 0; i < dims; ++i) {
        SAFEARRAYBOUND b;
        b.lLbound = ar.ReadInt32();
        b.cElements = std::uint32_t(ar.ReadInt32());
        bounds.push_back(b);
        // Beyond 2^32 elements no array can be made; stop counting there.
        count = std::min<std::uint64_t>(count * b.cElements, std::uint64_t(1) << 32);
    }

    const bool stored = IsStoredArrayElementType(vt);
    std::vector<std::uint8_t> data;
    if (stored) {
        // The elements come first, so that the array is only made for bytes
        // that are really there.
        data = ReadArchiveBytes(ar, count * VarTypeElementSize(vt));
    } else if (count > MaxBoundsOnlyElements) {
        ThrowKind(TArchiveException::Unknown);
    }
    // Every array is charged for what it holds in memory; for one stored with
    // its bounds only, a few bytes of data stand for any number of elements.
    ar.ChargeRead(count * SafeArray::MemoryPerElement(vt));
    try {
        // Arrays stored with their bounds only keep the elements as they are
        // made: zero, null or empty.
        SafeArray array(vt, std::move(bounds));
        if (!stored)
            return array;
        const auto target = array.Data();
        if (target.size() != data.size())
            ThrowKind(TArchiveException::Unknown);
        if (!data.empty())
            std::memcpy(target.data(), data.data(), data.size());
        return array;
    } catch (const ComError&) {
        ThrowKind(TArchiveException::Unknown);
    }
}

mzr::Archive& WriteVariant(mzr::Archive& ar, const Variant& value)
{
    const VARTYPE vt = value.vt();
    ar.WriteValue(std::uint16_t(vt));
    if (vt & VT_ARRAY) {
        const SafeArray* array = value.Array();
        if (!array)
            ThrowKind(TArchiveException::Unknown);
        return WriteSafeArray(ar, *array);
    }
    if (vt & VT_BYREF)
        ThrowKind(TArchiveException::BadSchema);
    if (vt == VT_EMPTY || vt == VT_NULL)
        return ar;
    if (vt == VT_BSTR) {
        // The code units as little-endian bytes, a block at a time: a save
        // writes every text of the job, and none of them is copied whole.
        const Bstr& text = value.bstrVal();
        const std::size_t count = text.ByteLength();
        if (count > 0xFFFFFFFFu)
            ThrowKind(TArchiveException::Unknown);
        ar.WriteValue(std::uint32_t(count));
        std::uint8_t block[512];
        std::size_t unit = 0;
        for (std::size_t done = 0; done < count;) {
            std::size_t n = 0;
            for (; n + 2 <= sizeof block && unit < text.Length(); ++unit) {
                const char16_t c = text.Text()[unit];
                block[n++] = std::uint8_t(c & 0xFF);
                block[n++] = std::uint8_t(c >> 8);
            }
            n = std::min(n, count - done);
            ar.Write(block, std::uint32_t(n));
            done += n;
        }
        return ar;
    }
    if (const std::uint32_t size = StoredNumberSize(vt)) {
        ar.Write(value.RawNumber(), size);
        return ar;
    }
    ThrowKind(TArchiveException::BadSchema);
}

mzr::Archive& ReadVariant(mzr::Archive& ar, Variant& value)
{
    // Whatever fails below, value holds nothing half-built.
    value = Variant();
    return ReadVariantPayload(ar, ar.ReadArchiveWord(), value);
}

mzr::Archive& ReadVariantPayload(mzr::Archive& ar, VARTYPE vt, Variant& value)
{
    value = Variant();
    if (vt & VT_ARRAY) {
        // The array is owned by the value, whatever reference flag was stored.
        value = Variant::FromArray(ReadSafeArray(ar));
        return ar;
    }
    if (vt & VT_BYREF)
        ThrowKind(TArchiveException::BadSchema);
    if (vt == VT_EMPTY)
        return ar;
    if (vt == VT_NULL) {
        value = Variant::Null();
        return ar;
    }
    if (vt == VT_BSTR) {
        const auto length = std::uint32_t(ar.ReadInt32());
        if (length == 0) {
            value = Variant::FromBstr(Bstr());
            return ar;
        }
        const auto bytes = ReadArchiveBytes(ar, length);
        value = Variant::FromBstr(Bstr::FromBytes(bytes.data(), bytes.size()));
        return ar;
    }
    if (const std::uint32_t size = StoredNumberSize(vt)) {
        std::uint8_t bytes[8] = {};
        ar.ReadExactly(bytes, size);
        value = Variant::FromRawNumber(vt, bytes);
        return ar;
    }
    ThrowKind(TArchiveException::BadSchema);
}

void CopyVariant(Variant& target, const Variant& source)
{
    InitVariant(target);
    CheckHr(VariantCopy(target, source));
}
