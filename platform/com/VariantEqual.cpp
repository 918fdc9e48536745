/*
 * Compares the type tags first and then the values, by a rule chosen for the type. Nothing is
 * converted, so a VT_R4 and a VT_R8 that both hold 1.0 are unequal.
 */
#include "platform/com/VariantEqual.h"

#include <cmath>
#include <cstring>

namespace {

template <class Real>
bool SameReal(Real a, Real b)
{
    // NaN is unequal to itself under ==, so the second test is what lets two NaNs match.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

bool VariantEqual(const Variant& a, const Variant& b)
{
    if (a.vt() != b.vt())
        return false;
    switch (a.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_R4:
        return SameReal(a.fltVal(), b.fltVal());
    case VT_R8:
    case VT_DATE:
        return SameReal(a.dblVal(), b.dblVal());
    case VT_BSTR:
        return a.bstrVal().ByteLength() == b.bstrVal().ByteLength() && a.bstrVal() == b.bstrVal();
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return a.punkVal().get() == b.punkVal().get();
    case VT_DECIMAL:
        return a.decVal() == b.decVal();
    default:
        if ((a.vt() & (VT_ARRAY | VT_BYREF | VT_VECTOR)) != 0)
            return false;
        // The integer types, currency, booleans and error codes: their bytes,
        // which hold their value and zeros above it.
        return std::memcmp(a.RawNumber(), b.RawNumber(), sizeof(std::uint64_t)) == 0;
    }
}
