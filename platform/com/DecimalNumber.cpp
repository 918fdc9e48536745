/*
 * Builds an exact decimal from text, a double or an integer and turns it back into a scaled
 * integer, a double or plain text. Every way in passes through Normalize, which leaves one form
 * per value: digits without outer zeros and a matching power of ten. The ways out rely on that
 * form, to know zero by its empty digit string and to tell an exact half from more than a half.
 */
#include "platform/com/DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

// Dropping leading zeros leaves the value alone, but each trailing zero dropped raises the
// exponent: "1200" with exponent 0 becomes "12" with exponent 2. If nothing but zeros is left, the
// whole object is reset, so zero carries no sign and no exponent.
void DecimalNumber::Normalize()
{
    const auto first = m_Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        *this = DecimalNumber{};
        return;
    }
    m_Digits.erase(0, first);
    const auto last = m_Digits.find_last_not_of('0');
    m_Exponent += int(m_Digits.size() - last - 1);
    m_Digits.erase(last + 1);
}

std::optional<DecimalNumber> DecimalNumber::Parse(std::string_view text)
{
    DecimalNumber d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        d.m_Negative = text[i++] == '-';
    bool anyDigit = false;
    bool point = false;
    int fraction = 0;
    // Leading zeros are not stored, yet those after the point still count in fraction. "-0.0250"
    // collects "250" with fraction 4, so the exponent is -4, and Normalize makes it "25" with
    // exponent -3.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (c == '0' && d.m_Digits.empty()) {
                fraction += point ? 1 : 0;
                continue;
            }
            d.m_Digits += c;
            fraction += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // ".5" and "5." pass this test; a lone "." or sign does not.
    if (!anyDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negExp = text[i++] == '-';
        const std::size_t start = i;
        // The cap keeps a long run of digits from overflowing, while the loop still consumes them
        // all for the end-of-text test.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
        if (i == start)
            return std::nullopt;
        exponent = negExp ? -exponent : exponent;
    }
    if (i != text.size())
        return std::nullopt;
    d.m_Exponent = int(exponent) - fraction;
    d.Normalize();
    return d;
}

std::optional<DecimalNumber> DecimalNumber::FromDouble(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc{})
        return std::nullopt;
    // Infinities and NaN are written as letters, which Parse refuses because it finds no digit.
    return Parse(std::string_view(buf, std::size_t(res.ptr - buf)));
}

DecimalNumber DecimalNumber::FromInteger(__int128 value)
{
    DecimalNumber d;
    d.m_Negative = value < 0;
    // The magnitude is taken in unsigned arithmetic because the most negative __int128 has no
    // positive counterpart.
    unsigned __int128 v = d.m_Negative ? -static_cast<unsigned __int128>(value)
                                       : static_cast<unsigned __int128>(value);
    while (v) {
        d.m_Digits.insert(d.m_Digits.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    d.Normalize();
    return d;
}

DecimalNumber DecimalNumber::FromScaledInteger(__int128 mantissa, int scale)
{
    DecimalNumber d = FromInteger(mantissa);
    // Zero must keep exponent 0. Otherwise 12500 with scale 4 goes from "125" with exponent 2 to
    // exponent -2, which is 1.25.
    if (!d.IsZero())
        d.m_Exponent -= scale;
    return d;
}

std::optional<__int128> DecimalNumber::ToScaledInteger(int shift, Rounding rounding) const
{
    if (IsZero())
        return __int128(0);
    // Any 36-digit number, even when rounded up to 10^36, fits __int128, whose limit is about 1.7
    // * 10^38.
    constexpr int kMaxDigits = 36;
    const long exponent = long(m_Exponent) + shift;
    // Digits before the point of the scaled value.
    const long whole = long(m_Digits.size()) + exponent;
    if (whole > kMaxDigits)
        return std::nullopt;
    __int128 result = 0;
    for (long i = 0; i < whole; ++i) {
        const long k = i;
        result = result * 10 + (k < long(m_Digits.size()) ? m_Digits[std::size_t(k)] - '0' : 0);
    }
    // The dropped part: compare with one half.
    if (whole < long(m_Digits.size())) {
        const long firstDropped = std::max(whole, -1L);
        int cmp; // dropped part against 0.5: -1 below, 0 equal, 1 above
        if (firstDropped < 0) {
            cmp = -1; // at least one zero after the point: below half
        } else {
            const char d = m_Digits[std::size_t(firstDropped)];
            // With no trailing zeros stored, any further digit means more than half. 2.5 with
            // shift 0 has none, so it is a tie: HalfEven keeps 2, HalfAwayFromZero gives 3.
            const bool more = std::size_t(firstDropped) + 1 < m_Digits.size();
            cmp = d < '5' ? -1 : d > '5' ? 1 : (more ? 1 : 0);
        }
        const bool up =
            cmp > 0 || (cmp == 0 && (rounding == Rounding::HalfAwayFromZero || (result % 2) != 0));
        if (up)
            ++result;
    }
    // The sign comes last, so rounding works on the magnitude and is symmetric around zero.
    return m_Negative ? -result : result;
}

double DecimalNumber::ToDouble() const
{
    if (IsZero())
        return m_Negative ? -0.0 : 0.0;
    const std::string text = (m_Negative ? "-" : "") + m_Digits + "e" + std::to_string(m_Exponent);
    double value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: tell overflow from underflow.
        const long magnitude = long(m_Digits.size()) + m_Exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
        return m_Negative ? -value : value;
    }
    return value;
}

std::string DecimalNumber::ToPlainText() const
{
    if (IsZero())
        return "0";
    std::string text;
    const long n = long(m_Digits.size());
    const long point = n + m_Exponent; // digits before the point
    // The three cases for point: 25 * 10^-3 gives -1 and "0.025", 12 * 10^2 gives 4 and "1200",
    // 125 * 10^-2 gives 1 and "1.25".
    if (point <= 0) {
        text = "0." + std::string(std::size_t(-point), '0') + m_Digits;
    } else if (point >= n) {
        text = m_Digits + std::string(std::size_t(point - n), '0');
    } else {
        text = m_Digits.substr(0, std::size_t(point)) + "." + m_Digits.substr(std::size_t(point));
    }
    return (m_Negative ? "-" : "") + text;
}
