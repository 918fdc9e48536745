#pragma once
// VARIANTs and SAFEARRAYs in stored records, and the VARIANT helpers used
// across the program.
//
// VARIANT: the uint16 type, then its payload: nothing for EMPTY and NULL; 2
// bytes for I2 and BOOL; 4 for I4, R4 and ERROR; 8 for R8, DATE and CY; 1 for
// UI1; for BSTR a uint32 byte length and the UTF-16 bytes; with VT_ARRAY the
// array form. Every other type (interfaces, references, ...) cannot be stored:
// TArchiveException kind 7.
//
// SAFEARRAY: uint16 element type, uint32 dimension count, per dimension int32
// lower bound and uint32 element count, then the elements in storage order
// (first dimension fastest) for number element types only; arrays of other
// element types keep only their bounds.
#include "Archive.h"
#include "platform/com/Variant.h"

// Writes the type word, then the payload. A value that cannot be stored throws
// kind 7 after its type word was written.
mzr::Archive& WriteVariant(mzr::Archive& ar, const Variant& value);
// Reads a stored VARIANT into value. On failure value is left empty. Memory is
// taken only as the bytes arrive; an array whose dimensions cannot be made
// throws kind 0. Strings and arrays are charged to the archive's read budget.
mzr::Archive& ReadVariant(mzr::Archive& ar, Variant& value);
// ReadVariant for a reader that has read the type word vt already.
mzr::Archive& ReadVariantPayload(mzr::Archive& ar, VARTYPE vt, Variant& value);
mzr::Archive& WriteSafeArray(mzr::Archive& ar, const SafeArray& array);
SafeArray ReadSafeArray(mzr::Archive& ar);

// True for the element types whose data the array form carries.
bool IsStoredArrayElementType(VARTYPE vt);

// The most elements an array read with its bounds only may have: no bytes
// back them, so their count alone must not decide what memory is taken.
constexpr std::uint64_t MaxBoundsOnlyElements = 1u << 20;

inline void InitVariant(Variant& value)
{
    VariantInit(value);
}
inline void ClearVariant(Variant& value)
{
    VariantClear(value);
}
inline bool IsVariantEmpty(const Variant& value)
{
    return value.vt() == VT_EMPTY;
}
// Initialises target, then copies source; a failed copy throws ComError.
void CopyVariant(Variant& target, const Variant& source);
