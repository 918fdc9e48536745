/*
 * Maps type codes to their array element sizes, from which the test for raw-byte numbers is
 * derived.
 */
#include "platform/com/VarType.h"

std::uint32_t VarTypeElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return 8;
    case VT_DECIMAL:
        return 16;
    case VT_VARIANT:
        return 24;
    default:
        return 0;
    }
}

bool IsNumberVarType(VARTYPE vt)
{
    // These four have an element size but hold a pointer or a nested value; VT_DECIMAL, VT_BOOL
    // and VT_ERROR do count as numbers.
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_VARIANT:
        return false;
    default:
        return VarTypeElementSize(vt) != 0;
    }
}
