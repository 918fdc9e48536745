#pragma once
// The platform's currency: a 64-bit count of ten-thousandths of a unit, with
// exact arithmetic that reports overflow instead of wrapping.
#include "platform/types.h"

#include <cstdint>

struct CY
{
    std::int64_t int64 = 0;

    static constexpr std::int64_t Scale = 10000;

    static constexpr CY FromRaw(std::int64_t tenThousandths) { return CY{tenThousandths}; }
    // A whole amount; throws ComError DISP_E_OVERFLOW when it does not fit.
    static CY FromUnits(std::int64_t units);
    // Rounded to the nearest ten-thousandth, halves away from zero; throws
    // ComError DISP_E_OVERFLOW for values out of range and for NaN.
    static CY FromDouble(double value);
    double ToDouble() const { return double(int64) / double(Scale); }
    std::uint32_t Lo() const { return std::uint32_t(std::uint64_t(int64)); }
    std::int32_t Hi() const { return std::int32_t(int64 >> 32); }

    // These throw ComError DISP_E_OVERFLOW instead of wrapping.
    CY operator+(CY o) const;
    CY operator-(CY o) const;
    CY operator-() const;
    CY operator*(std::int64_t factor) const;
    CY& operator+=(CY o) { return *this = *this + o; }
    CY& operator-=(CY o) { return *this = *this - o; }
    CY& operator*=(std::int64_t factor) { return *this = *this * factor; }

    friend bool operator==(const CY&, const CY&) = default;
    friend auto operator<=>(const CY&, const CY&) = default;
};

// The platform's functions over currency: S_OK or DISP_E_OVERFLOW; the result
// is written only on success.
HRESULT VarCyAdd(CY left, CY right, CY* result);
HRESULT VarCySub(CY left, CY right, CY* result);
HRESULT VarCyMulI8(CY left, std::int64_t right, CY* result);
HRESULT VarCyMulI4(CY left, std::int32_t right, CY* result);
HRESULT VarCyFromR8(double value, CY* result); // halves away from zero
HRESULT VarR8FromCy(CY value, double* result);
