#pragma once
// An exact decimal number (sign, digits, power of ten): the common ground of
// number text, reals and currency, so that rounding happens once, on the
// decimal value a person sees.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DecimalNumber
{
public:
    enum class Rounding
    {
        HalfEven,         // the platform's rounding of conversions
        HalfAwayFromZero, // the arithmetic rounding of amounts
    };

    DecimalNumber() = default;
    // The shortest decimal that reads back as the same double; nothing for
    // infinities and NaN.
    static std::optional<DecimalNumber> FromDouble(double value);
    static DecimalNumber FromInteger(__int128 value);
    // mantissa * 10^-scale.
    static DecimalNumber FromScaledInteger(__int128 mantissa, int scale);
    // Plain ASCII text: optional sign, digits with at most one '.', optional
    // exponent (e or E, optional sign, digits). Nothing when it is not that.
    static std::optional<DecimalNumber> Parse(std::string_view text);

    bool IsNegative() const { return m_Negative; }
    bool IsZero() const { return m_Digits.empty(); }
    // value = digits * 10^exponent; digits have no leading or trailing zeros.
    const std::string& Digits() const { return m_Digits; }
    int Exponent() const { return m_Exponent; }

    // The value times 10^shift, rounded to an integer; nothing when its
    // magnitude reaches 10^36 (more than any platform integer holds).
    std::optional<__int128> ToScaledInteger(int shift, Rounding rounding) const;
    // The nearest double (infinite when out of range).
    double ToDouble() const;
    // Plain decimal text without exponent and without trailing zeros after the
    // point (for example "-0.25", "12"), with '.' as the point.
    std::string ToPlainText() const;

private:
    bool m_Negative = false;
    std::string m_Digits; // no leading or trailing zeros; empty for zero
    int m_Exponent = 0;   // value = digits * 10^exponent

    void Normalize();
};
