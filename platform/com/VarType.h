#pragma once
// The type codes of the platform's self-describing values (they are stored in
// job files) and the small value types that go with them.
#include "platform/types.h"

#include <cstdint>

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VERSIONED_STREAM = 73,
    VT_BSTR_BLOB = 0x0FFF,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

// A 96-bit unsigned integer with a power-of-ten scale (0..28) and a sign.
struct DECIMAL
{
    std::uint16_t wReserved = 0;
    std::uint8_t scale = 0;
    std::uint8_t sign = 0; // DECIMAL_NEG or 0
    std::uint32_t Hi32 = 0;
    std::uint64_t Lo64 = 0;

    friend bool operator==(const DECIMAL&, const DECIMAL&) = default;
};
static_assert(sizeof(DECIMAL) == 16, "the platform's layout");
constexpr std::uint8_t DECIMAL_NEG = 0x80;

// Byte size of a value of a base type as the platform lays it out in arrays
// (pointers and VARIANTs at their 64-bit sizes); 0 for types that arrays
// cannot hold.
std::uint32_t VarTypeElementSize(VARTYPE vt);
// True for the fixed-width number types whose value is its raw bytes.
bool IsNumberVarType(VARTYPE vt);
