/*
 * Does currency arithmetic on the raw count of ten-thousandths, with overflow checked by the
 * compiler's builtins. The VarCy functions compute and report overflow as a code, leaving the
 * result unwritten; the CY members call them and throw ComError on a failing code.
 */
#include "platform/com/Currency.h"

#include "platform/com/DecimalNumber.h"
#include "platform/com/Unknown.h"

#include <cstdint>

namespace {

CY Checked(HRESULT hr, CY value)
{
    if (FAILED(hr))
        throw ComError(hr);
    return value;
}

} // namespace

HRESULT VarCyAdd(CY left, CY right, CY* result)
{
    std::int64_t r;
    if (__builtin_add_overflow(left.int64, right.int64, &r))
        return DISP_E_OVERFLOW;
    *result = CY{r};
    return S_OK;
}

HRESULT VarCySub(CY left, CY right, CY* result)
{
    std::int64_t r;
    if (__builtin_sub_overflow(left.int64, right.int64, &r))
        return DISP_E_OVERFLOW;
    *result = CY{r};
    return S_OK;
}

HRESULT VarCyMulI8(CY left, std::int64_t right, CY* result)
{
    // The factor is a plain integer, not a scaled amount, so the product needs no division by
    // Scale.
    std::int64_t r;
    if (__builtin_mul_overflow(left.int64, right, &r))
        return DISP_E_OVERFLOW;
    *result = CY{r};
    return S_OK;
}

HRESULT VarCyMulI4(CY left, std::int32_t right, CY* result)
{
    return VarCyMulI8(left, right, result);
}

HRESULT VarCyFromR8(double value, CY* result)
{
    // Round the decimal that the double shows, so that 1.00005 gives 1.0001.
    const auto decimal = DecimalNumber::FromDouble(value);
    if (!decimal)
        return DISP_E_OVERFLOW;
    // Four decimals are kept: 1.00005 becomes 10000.5 ten-thousandths and rounds to 10001.
    const auto scaled = decimal->ToScaledInteger(4, DecimalNumber::Rounding::HalfAwayFromZero);
    // The scaled number can be missing or exceed 64 bits, so it is checked before the narrowing
    // cast.
    if (!scaled || *scaled < INT64_MIN || *scaled > INT64_MAX)
        return DISP_E_OVERFLOW;
    *result = CY{std::int64_t(*scaled)};
    return S_OK;
}

HRESULT VarR8FromCy(CY value, double* result)
{
    *result = value.ToDouble();
    return S_OK;
}

CY CY::FromUnits(std::int64_t units)
{
    CY r;
    return Checked(VarCyMulI8(CY{units}, Scale, &r), r);
}

CY CY::FromDouble(double value)
{
    CY r;
    return Checked(VarCyFromR8(value, &r), r);
}

CY CY::operator+(CY o) const
{
    CY r;
    return Checked(VarCyAdd(*this, o, &r), r);
}

CY CY::operator-(CY o) const
{
    CY r;
    return Checked(VarCySub(*this, o, &r), r);
}

CY CY::operator-() const
{
    CY r;
    // Subtracting from zero lets the overflow check catch the lowest 64-bit value, which has no
    // positive counterpart.
    return Checked(VarCySub(CY{}, *this, &r), r);
}

CY CY::operator*(std::int64_t factor) const
{
    CY r;
    return Checked(VarCyMulI8(*this, factor, &r), r);
}
